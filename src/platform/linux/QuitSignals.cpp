/*
 * Turns SIGHUP, SIGINT and SIGTERM into calls on the message thread. A signal travels from
 * forwardSignal through the pipe to Watch::run, which posts it to onSignal; there SIGHUP becomes a
 * reload and the others a quit. The handler finds the pipe through the global signalPipe, which
 * holds one write end at a time.
 */
#include <app/QuitSignals.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

// The handler only writes the signal into a pipe; a thread of this object's own reads it and
// hands the quit to the message thread.
namespace
{
    constexpr int handled[] = { SIGHUP, SIGINT, SIGTERM };

    // The pipe's write end, for the handler; -1 while no QuitSignals exists.
    std::atomic<int> signalPipe { -1 };

    void forwardSignal (int number)
    {
        // The interrupted code may be about to read errno, which write() can change.
        const int savedErrno = errno;
        const auto byte = (char) number;
        if (const int fd = signalPipe.load(); fd >= 0)
            [[maybe_unused]] const auto written = ::write (fd, &byte, 1);   // async-signal-safe
        errno = savedErrno;
    }
}

struct QuitSignals::Watch
{
    explicit Watch (std::function<void (int)> handler)
        : onSignal (std::move (handler)),
          alive (std::make_shared<bool> (true))
    {
        // Without a pipe no handler is installed, and the destructor finds no thread and nothing
        // to undo.
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;

        // A full pipe only drops signals that would each have asked for the same quit.
        ::fcntl (fds[1], F_SETFL, O_NONBLOCK);
        signalPipe = fds[1];
        thread = std::thread ([this] { run(); });

        // Installed last, so that the first signal already finds a pipe and a reader.
        for (size_t i = 0; i < std::size (handled); ++i)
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

        // The old handlers return before the pipe is withdrawn and closed.
        for (size_t i = 0; i < std::size (handled); ++i)
            ::sigaction (handled[i], &previous[i], nullptr);

        signalPipe = -1;
        *alive = false;

        // Zero is no signal's number, so run() takes it as the order to end.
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
                // A call still queued after the Watch has gone holds its own share of alive, and
                // reads false before touching this.
                if (*a)
                    onSignal (number);
            });
        }
    }

    const std::function<void (int)> onSignal;
    std::shared_ptr<bool> alive;        // message thread only
    int fds[2] = { -1, -1 };
    struct sigaction previous[std::size (handled)] {};
    std::thread thread;
};

// The request is ignored here, so SIGHUP quits as well.
QuitSignals::QuitSignals (std::function<void()> onQuit)
    : QuitSignals (std::function<void (Request)> ([quit = std::move (onQuit)] (Request) { quit(); }))
{
}

QuitSignals::QuitSignals (std::function<void (Request)> onRequest)
    : watch (std::make_unique<Watch> ([request = std::move (onRequest)] (int signal)
      {
          request (signal == SIGHUP ? Request::reload : Request::quit);
      }))
{
}

QuitSignals::~QuitSignals() = default;
