#include <app/InstanceLock.h>

#include "../Platform.h"
#include "SystemMessage.h"

#include <windows.h>

// The lock is a named mutex in the session's own namespace (Local\), so one instance runs per
// user session, and the system lets go of it when the holder ends. Who holds it is a small file
// beside it, only read while the mutex exists. The header's `fd` keeps the mutex's handle:
// Windows' handles are 32 bits wide by design, so they fit in an int.
namespace
{
    std::wstring mutexName (const juce::String& name)
    {
        return (juce::String ("Local\\org.example.vantorel.") + name).toWideCharPointer();
    }

    juce::File holderFile (const juce::String& name)
    {
        return InstanceLock::runtimeFolder().getChildFile (name + ".lock");
    }
}

InstanceLock::InstanceLock (const juce::String& name, const juce::String& holder)
{
    const auto mutex = ::CreateMutexW (nullptr, TRUE, mutexName (name).c_str());
    const auto reason = ::GetLastError();

    if (mutex == nullptr)
    {
        if (reason != ERROR_ACCESS_DENIED)     // another user's object of that name: taken
            error = "cannot make the lock " + name + ": " + systemMessage (reason);
        return;
    }

    if (reason == ERROR_ALREADY_EXISTS)
    {
        ::CloseHandle (mutex);
        return;
    }

    fd = (int) (std::intptr_t) mutex;
    holderFile (name).replaceWithText (holder);
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::CloseHandle ((HANDLE) (std::intptr_t) fd);   // the file stays, empty of meaning until taken again
}

juce::String InstanceLock::holderOf (const juce::String& name)
{
    const auto mutex = ::OpenMutexW (SYNCHRONIZE, FALSE, mutexName (name).c_str());
    if (mutex == nullptr)
        return {};

    ::CloseHandle (mutex);
    const auto holder = holderFile (name).loadFileAsString().substring (0, 256);
    return holder.isNotEmpty() ? holder : juce::String ("another program");
}

// The user's own local application data (not roaming: it belongs to this machine's sessions),
// which other users cannot reach.
juce::File InstanceLock::runtimeFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getChildFile ("Vantorel");
    folder.createDirectory();
    return folder;
}
