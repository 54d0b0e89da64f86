#include <platform/QuitSignals.h>

#include "CloseOnExec.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The handler only writes the signal into a pipe; a thread of this object's own reads it and
// hands the quit to the message thread.
namespace
{
    // The pipe's write end, for the handler; -1 while no QuitSignals exists.
    std::atomic<int> signalPipe { -1 };

    void forwardSignal (int number)
    {
        const int savedErrno = errno;
        const auto byte = (char) number;
        if (const int fd = signalPipe.load(); fd >= 0)
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);   // async-signal-safe
        errno = savedErrno;
    }

    // Whether the program has a terminal whose going away ends it: one it was started from (its
    // controlling terminal), unless whoever started it asked for hang-ups to pass it by, as
    // nohup does. A service (systemd's, or anything started with setsid) has none.
    bool endsWithItsTerminal()
    {
        struct sigaction hangUp {};
        if (::sigaction (SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler == SIG_IGN)
            return false;

        const int terminal = ::open ("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (terminal < 0)
            return false;

        ::close (terminal);
        return true;
    }
}

struct QuitSignals::Watch
{
    Watch (std::function<void (int)> handler, std::vector<int> signalsToHandle)
        : onSignal (std::move (handler)),
          alive (std::make_shared<bool> (true)),
          handled (std::move (signalsToHandle)),
          previous (handled.size())
    {
        if (! CloseOnExec::pipe (fds))
            return;

        // A full pipe drops a signal only behind thousands still unread, which ask the same.
        ::fcntl (fds[1], F_SETFL, O_NONBLOCK);
        signalPipe = fds[1];
        thread = std::thread ([this] { run(); });

        for (size_t i = 0; i < handled.size(); ++i)
        {
            struct sigaction action {};
            action.sa_handler = forwardSignal;
            sigemptyset (&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction (handled[i], &action, &previous[i]);
        }
    }

    ~Watch()
    {
        if (! thread.joinable())
            return;

        for (size_t i = 0; i < handled.size(); ++i)
            ::sigaction (handled[i], &previous[i], nullptr);

        signalPipe = -1;
        *alive = false;

        const char stop = 0;
        [[maybe_unused]] const auto written = ::write (fds[1], &stop, 1);
        thread.join();
        ::close (fds[0]);
        ::close (fds[1]);
    }

    void run()
    {
        for (;;)
        {
            char byte = 0;
            const auto got = ::read (fds[0], &byte, 1);

            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || byte == 0)
                return;

            juce::MessageManager::callAsync ([a = alive, this, number = (int) byte]
            {
                if (*a)
                    onSignal (number);
            });
        }
    }

    const std::function<void (int)> onSignal;
    std::shared_ptr<bool> alive;        // message thread only
    int fds[2] = { -1, -1 };
    const std::vector<int> handled;
    std::vector<struct sigaction> previous;
    std::thread thread;
};

QuitSignals::QuitSignals (std::function<void()> onQuit)
    : watch (std::make_unique<Watch> ([quit = std::move (onQuit)] (int) { quit(); },
                                      std::vector<int> { SIGHUP, SIGINT, SIGTERM }))
{
}

// SIGHUP means two things: a service manager's "read your files again" to a program without a
// terminal, and "your terminal is gone" to one started from it, which then has nobody left to
// stop it and ends as at Ctrl+C. SIGUSR1 is a reload whatever the program was started from.
QuitSignals::QuitSignals (std::function<void (Request)> onRequest)
    : watch (std::make_unique<Watch> ([request = std::move (onRequest), hangUpQuits = endsWithItsTerminal()] (int signal)
      {
          const bool reload = signal == SIGUSR1 || (signal == SIGHUP && ! hangUpQuits);
          request (reload ? Request::reload : Request::quit);
      },
      std::vector<int> { SIGHUP, SIGINT, SIGTERM, SIGUSR1 }))
{
}

QuitSignals::~QuitSignals() = default;
