#include <app/InstanceChannel.h>

#include <juce_events/juce_events.h>

#include <windows.h>

#include <atomic>
#include <thread>

// The channel is a pair of named events in the session's own namespace (Local\), which only
// this user's processes can open: a second start sets "show", the running instance takes it and
// sets "shown".
namespace
{
    std::wstring eventName (const juce::String& name, const char* which)
    {
        return (juce::String ("Local\\org.example.vantorel.") + name + "." + which).toWideCharPointer();
    }
}

//==============================================================================
struct InstanceChannel::Listener
{
    Listener (const juce::String& name, std::function<void()> show)
        : onShow (std::move (show)),
          alive (std::make_shared<std::atomic<bool>> (true))
    {
        showEvent = ::CreateEventW (nullptr, FALSE, FALSE, eventName (name, "show").c_str());
        shownEvent = ::CreateEventW (nullptr, FALSE, FALSE, eventName (name, "shown").c_str());
        stopEvent = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);

        if (showEvent == nullptr || shownEvent == nullptr || stopEvent == nullptr)
            return;

        // A request set before we listened (by a start that found the lock free a moment ago)
        // is taken as well.
        thread = std::thread ([this] { run(); });
    }

    ~Listener()
    {
        *alive = false;

        if (thread.joinable())
        {
            ::SetEvent (stopEvent);
            thread.join();
        }

        for (auto handle : { showEvent, shownEvent, stopEvent })
            if (handle != nullptr)
                ::CloseHandle (handle);
    }

    bool isListening() const noexcept       { return thread.joinable(); }

    void run()
    {
        const HANDLE waitFor[] = { stopEvent, showEvent };

        while (::WaitForMultipleObjects (2, waitFor, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        {
            juce::MessageManager::callAsync ([a = alive, this]
            {
                if (*a)
                    onShow();
            });
            ::SetEvent (shownEvent);
        }
    }

    const std::function<void()> onShow;
    std::shared_ptr<std::atomic<bool>> alive;
    HANDLE showEvent = nullptr, shownEvent = nullptr, stopEvent = nullptr;
    std::thread thread;
};

//==============================================================================
InstanceChannel::InstanceChannel (const juce::String& name, std::function<void()> onShow)
    : listener (std::make_unique<Listener> (name, std::move (onShow)))
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::isListening() const noexcept
{
    return listener->isListening();
}

// Not a file here: the events live in the session's namespace.
juce::File InstanceChannel::socketFile (const juce::String&)
{
    return {};
}

bool InstanceChannel::askToShow (const juce::String& name, int timeoutMs)
{
    const auto show = ::OpenEventW (EVENT_MODIFY_STATE, FALSE, eventName (name, "show").c_str());
    const auto shown = ::OpenEventW (SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, eventName (name, "shown").c_str());

    bool answered = false;
    if (show != nullptr && shown != nullptr)
    {
        // The start the user just made may bring a window to the front; the running instance
        // may only when it is let.
        ::AllowSetForegroundWindow (ASFW_ANY);
        ::ResetEvent (shown);
        answered = ::SetEvent (show) && ::WaitForSingleObject (shown, (DWORD) juce::jmax (0, timeoutMs)) == WAIT_OBJECT_0;
    }

    for (auto handle : { show, shown })
        if (handle != nullptr)
            ::CloseHandle (handle);

    return answered;
}
