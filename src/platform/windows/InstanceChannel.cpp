#include <platform/InstanceChannel.h>

#include "SessionObjects.h"

#include <windows.h>

#include <thread>
#include <vector>

// The channel is a pair of named events per request in the session's namespace: the asker sets
// "show" (or "quit") and waits for the running instance to take it and set "shown" (or
// "quitting").
namespace
{
    struct EventNames
    {
        const char* request;
        const char* answer;
    };

    constexpr EventNames eventNames[] = { { "show", "shown" }, { "quit", "quitting" } };

    // An event of that name that exists already was left by someone else: an asker that still
    // holds it from an earlier instance, or a program that is not ours, made in whatever kind and
    // state it chose. What is set there is no request for us.
    HANDLE makeEvent (const std::wstring& name)
    {
        const auto event = ::CreateEventW (nullptr, FALSE, FALSE, name.c_str());
        if (event != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS)
            ::ResetEvent (event);
        return event;
    }
}

//==============================================================================
struct InstanceChannel::Listener
{
    Listener (const juce::String& name, std::shared_ptr<Delivery> shared)
        : delivery (std::move (shared))
    {
        stopEvent = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
        if (stopEvent == nullptr)
            return;

        // Only the requests this instance takes have events: any other is not even heard, and
        // its asker learns at once that nobody takes it.
        for (const auto request : { Request::show, Request::quit })
        {
            if (! delivery->takes (request))
                continue;

            const auto& names = eventNames[(int) request];
            const auto& added = requests.emplace_back (Requested { request,
                                                                   makeEvent (sessionObjectName (name, names.request)),
                                                                   makeEvent (sessionObjectName (name, names.answer)) });
            if (added.event == nullptr || added.answer == nullptr)
                return;     // the name is another kind of object, or not ours to use: refused
        }

        // A request set before the thread waits (by a start that found the lock taken a moment
        // ago) is taken as well.
        thread = std::thread ([this] { run(); });
    }

    ~Listener()
    {
        if (thread.joinable())
        {
            ::SetEvent (stopEvent);
            thread.join();
        }

        for (const auto& r : requests)
            for (auto handle : { r.event, r.answer })
                if (handle != nullptr)
                    ::CloseHandle (handle);

        if (stopEvent != nullptr)
            ::CloseHandle (stopEvent);
    }

    bool isListening() const noexcept       { return thread.joinable(); }

    void run()
    {
        std::vector<HANDLE> waitFor { stopEvent };
        for (const auto& r : requests)
            waitFor.push_back (r.event);

        for (;;)
        {
            const auto woken = ::WaitForMultipleObjects ((DWORD) waitFor.size(), waitFor.data(), FALSE, INFINITE);
            if (woken <= WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + waitFor.size())
                return;     // stopped, or the wait failed

            // One wake is one request, whether the event lets go by itself or was made by someone
            // else to stay set: it waits again only once it is reset.
            const auto& r = requests[woken - WAIT_OBJECT_0 - 1];
            ::ResetEvent (r.event);
            deliver (delivery, r.request);
            ::SetEvent (r.answer);
        }
    }

    struct Requested
    {
        Request request;
        HANDLE event = nullptr, answer = nullptr;
    };

    const std::shared_ptr<Delivery> delivery;
    std::vector<Requested> requests;
    HANDLE stopEvent = nullptr;
    std::thread thread;
};

//==============================================================================
InstanceChannel::InstanceChannel (const juce::String& name, std::function<void()> onShow, std::function<void()> onQuit)
    : delivery (std::make_shared<Delivery> (std::move (onShow), std::move (onQuit))),
      listener (std::make_unique<Listener> (name, delivery))
{
}

InstanceChannel::~InstanceChannel()
{
    listener.reset();
    delivery->alive = false;
}

bool InstanceChannel::isListening() const noexcept
{
    return listener->isListening();
}

// Not a file here: the events live in the session's namespace.
juce::File InstanceChannel::socketFile (const juce::String&)
{
    return {};
}

bool InstanceChannel::ask (const juce::String& name, Request request, int timeoutMs)
{
    const auto& names = eventNames[(int) request];
    const auto event = ::OpenEventW (EVENT_MODIFY_STATE, FALSE, sessionObjectName (name, names.request).c_str());
    const auto answer = ::OpenEventW (SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, sessionObjectName (name, names.answer).c_str());

    bool answered = false;
    if (event != nullptr && answer != nullptr)
    {
        // The start the user just made may bring a window to the front; the running instance
        // may only when it is let.
        if (request == Request::show)
            ::AllowSetForegroundWindow (ASFW_ANY);

        ::ResetEvent (answer);
        answered = ::SetEvent (event) && ::WaitForSingleObject (answer, (DWORD) juce::jmax (0, timeoutMs)) == WAIT_OBJECT_0;
    }

    for (auto handle : { event, answer })
        if (handle != nullptr)
            ::CloseHandle (handle);

    return answered;
}
