#include <platform/QuitSignals.h>

#include <juce_events/juce_events.h>

#include <windows.h>

#include <atomic>
#include <thread>

// The console's control events (Ctrl+C, Ctrl+Break, the console closed, log-off, shutdown) come
// on a thread the system makes for them; each becomes a quit on the message thread. A window
// program's log-off and shutdown come to its windows instead, which JUCE turns into
// systemRequestedQuit. Where the program has a console of its own, its R key asks for a reload,
// as SIGHUP does elsewhere.
struct QuitSignals::Watch
{
    explicit Watch (std::function<void (Request)> handler)
        : onRequest (std::move (handler)),
          alive (std::make_shared<bool> (true))
    {
        current = this;
        ::SetConsoleCtrlHandler (controlHandler, TRUE);

        // Keys are read only from a real console: a pipe or a file as standard input is left
        // to whoever reads it.
        const auto input = ::GetStdHandle (STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode (input, &mode))
        {
            stopKeys = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
            if (stopKeys != nullptr)
                keys = std::thread ([this, input] { readKeys (input); });
        }
    }

    ~Watch()
    {
        ::SetConsoleCtrlHandler (controlHandler, FALSE);
        current = nullptr;
        *alive = false;

        if (keys.joinable())
        {
            ::SetEvent (stopKeys);
            keys.join();
        }

        if (stopKeys != nullptr)
            ::CloseHandle (stopKeys);
    }

    // Any thread.
    void post (Request request)
    {
        juce::MessageManager::callAsync ([a = alive, this, request]
        {
            if (*a)
                onRequest (request);
        });
    }

    static BOOL WINAPI controlHandler (DWORD event)
    {
        auto* watch = current.load();
        if (watch == nullptr)
            return FALSE;

        watch->post (Request::quit);

        // The system ends the process as soon as the handler returns from these: it waits here
        // while the message thread ends the program, whose own return from main gives status 0.
        // Should that take longer than the system allows, the system ends it anyway.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            ::Sleep (INFINITE);

        return TRUE;
    }

    void readKeys (HANDLE input)
    {
        const HANDLE waitFor[] = { stopKeys, input };

        while (::WaitForMultipleObjects (2, waitFor, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        {
            INPUT_RECORD records[16];
            DWORD count = 0;
            if (! ::ReadConsoleInputW (input, records, 16, &count))
                return;

            for (DWORD i = 0; i < count; ++i)
            {
                const auto& r = records[i];
                if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown
                    && (r.Event.KeyEvent.uChar.UnicodeChar == L'r' || r.Event.KeyEvent.uChar.UnicodeChar == L'R'))
                    post (Request::reload);
            }
        }
    }

    static inline std::atomic<Watch*> current { nullptr };

    const std::function<void (Request)> onRequest;
    std::shared_ptr<bool> alive;        // message thread only
    HANDLE stopKeys = nullptr;
    std::thread keys;
};

QuitSignals::QuitSignals (std::function<void()> onQuit)
    : QuitSignals (std::function<void (Request)> ([quit = std::move (onQuit)] (Request) { quit(); }))
{
}

QuitSignals::QuitSignals (std::function<void (Request)> onRequest)
    : watch (std::make_unique<Watch> (std::move (onRequest)))
{
}

QuitSignals::~QuitSignals() = default;
