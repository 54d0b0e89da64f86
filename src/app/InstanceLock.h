#pragma once

#include <juce_core/juce_core.h>

// One running instance per name and user session. The lock is a file in the user's runtime
// folder held with flock(), so the kernel lets go of it when the holder ends, however it ends:
// a file left behind by a killed process never blocks the next start.
class InstanceLock
{
public:
    // Tries to take the lock `name`; `holder` is written into the file for whoever finds it
    // taken (see holderOf).
    InstanceLock (const juce::String& name, const juce::String& holder);
    ~InstanceLock();

    bool isHeld() const noexcept                    { return fd >= 0; }

    // Why the lock could not be taken when that was a failure (the folder or the file cannot be
    // opened, the system refuses the lock), with the path and the system's reason; empty when
    // the lock is held, here or by another holder.
    const juce::String& getError() const noexcept   { return error; }

    // Who holds the lock `name` now, as they described themselves; empty when nobody does.
    static juce::String holderOf (const juce::String& name);

    // $XDG_RUNTIME_DIR, a private per-user folder that lives as long as the user's session,
    // when it is one: a real folder, ours, closed to everyone else and writable. Otherwise (not
    // set, or another user's, as `su` leaves it) a folder of the user's own with mode 0700 in
    // the temporary folder.
    static juce::File runtimeFolder();

private:
    int fd = -1;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
