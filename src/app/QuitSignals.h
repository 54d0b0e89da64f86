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

    // The same, telling which signal came (SIGHUP, SIGINT or SIGTERM): for a program that
    // gives SIGHUP a meaning of its own.
    explicit QuitSignals (std::function<void (int signal)> onSignal);

    // Puts the previous handlers back.
    ~QuitSignals();

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
