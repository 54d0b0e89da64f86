#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// How another start, or an installer, reaches the running instance of the same user session,
// through a channel only this user can reach (see src/platform/<system>/InstanceChannel.cpp).
// Two requests travel there: "show" (the running instance brings its window to the front) and
// "quit" (it ends as "Quit Vantorel" does).
class InstanceChannel
{
public:
    enum class Request { show, quit };

    // Takes requests for the instance `name`. Only the holder of that name's InstanceLock may
    // listen: the lock is what makes anything left by a dead holder safe to replace. A request
    // is taken only where it has a handler; the others go unanswered. Handlers run on the
    // message thread, never after this object is gone, and at most one of each kind is on its
    // way there at a time: a request that comes meanwhile is answered, and that one call serves
    // it too.
    InstanceChannel (const juce::String& name, std::function<void()> onShow, std::function<void()> onQuit = {});
    ~InstanceChannel();

    bool isListening() const noexcept;

    // From another program: asks the running instance `name` to show its window, or to quit, and
    // waits at most `timeoutMs` for it to take the request. False when nobody takes it (yet).
    static bool askToShow (const juce::String& name, int timeoutMs)     { return ask (name, Request::show, timeoutMs); }
    static bool askToQuit (const juce::String& name, int timeoutMs)     { return ask (name, Request::quit, timeoutMs); }

    static juce::File socketFile (const juce::String& name);

private:
    static bool ask (const juce::String& name, Request request, int timeoutMs);

    // The handlers and the hand-over to the message thread, shared by every system's listener
    // (src/platform/InstanceChannel.cpp).
    struct Delivery
    {
        Delivery (std::function<void()> onShow, std::function<void()> onQuit)
            : handlers { std::move (onShow), std::move (onQuit) } {}

        const std::function<void()> handlers[2];
        std::atomic<bool> pending[2] {};
        std::atomic<bool> alive { true };

        bool takes (Request request) const noexcept     { return handlers[(int) request] != nullptr; }
    };

    // Any thread: hands a request that `delivery` takes to the message thread, unless one of the
    // same kind is on its way there already.
    static void deliver (const std::shared_ptr<Delivery>& delivery, Request request);

    struct Listener;
    std::shared_ptr<Delivery> delivery;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
