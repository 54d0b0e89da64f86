#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// One running instance per name and user session. The system lets go of the lock when the holder
// ends, however it ends: nothing left behind by a killed process blocks the next start. (How it
// is held: src/platform/<system>/InstanceLock.cpp.)
class InstanceLock
{
public:
    // Tries to take the lock `name`; `holder` is kept beside it, while it is held, for whoever
    // finds it taken (see holderOf).
    InstanceLock (const juce::String& name, const juce::String& holder);
    ~InstanceLock();

    bool isHeld() const noexcept                    { return held != nullptr; }

    // Why the lock could not be taken when that was a failure (the folder or the file cannot be
    // opened, the system refuses the lock), with the path and the system's reason; empty when
    // the lock is held, here or by another holder.
    const juce::String& getError() const noexcept   { return error; }

    // Who holds the lock `name` now, as they described themselves; "another program" when it is
    // held by something that left no description of its own; empty when nobody holds it.
    static juce::String holderOf (const juce::String& name);

    // A folder of this user's own, closed to everyone else, for the lock and the instance
    // channel of the user's session.
    static juce::File runtimeFolder();

private:
    // The system's hold on the lock (src/platform/<system>/InstanceLock.cpp); null when not held.
    struct Held;
    std::unique_ptr<Held> held;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
