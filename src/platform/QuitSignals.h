#pragma once

#include <functional>
#include <memory>

// Ends the program the way "Quit Vantorel" does when the session asks it to: SIGTERM (logout,
// shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) no longer kill it on the spot.
class QuitSignals
{
public:
    // `onQuit` runs on the message thread, once per signal, never after this object is gone.
    // Only one QuitSignals may exist at a time.
    explicit QuitSignals (std::function<void()> onQuit);

    // What the user or the session asks of a program that reads its files again on request.
    enum class Request
    {
        quit,       // SIGINT, SIGTERM, and SIGHUP when the terminal the program was started from
                    // goes away; Ctrl+C, Ctrl+Break, the console closed, log-off, shutdown
        reload      // SIGUSR1, and SIGHUP to a program without a terminal (a service); the R key
                    // in the program's console on Windows
    };

    // The same, telling a request to read the files again apart from one to quit: for a
    // program that gives it a meaning of its own.
    explicit QuitSignals (std::function<void (Request)> onRequest);

    // Puts the previous handlers back.
    ~QuitSignals();

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
