#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// How a second start reaches the running instance of the same user session, through a channel
// only this user can reach (see src/platform/<system>/InstanceChannel.cpp). The one request there
// is "show": the running instance brings its window to the front.
class InstanceChannel
{
public:
    // Takes requests for the instance `name`. Only the holder of that name's InstanceLock may
    // listen: the lock is what makes a socket left by a dead holder safe to replace. `onShow`
    // runs on the message thread, never after this object is gone.
    InstanceChannel (const juce::String& name, std::function<void()> onShow);
    ~InstanceChannel();

    bool isListening() const noexcept;

    // From a second start: asks the running instance `name` to show its window and waits at
    // most `timeoutMs` for it to take the request. False when nobody is listening (yet).
    static bool askToShow (const juce::String& name, int timeoutMs);

    static juce::File socketFile (const juce::String& name);

private:
    struct Listener;
    std::unique_ptr<Listener> listener;

    JUCE_DECLARE_NON_COPYABLE (InstanceChannel)
};
