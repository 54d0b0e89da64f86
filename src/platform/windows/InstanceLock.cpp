#include <platform/InstanceLock.h>

#include "SessionObjects.h"
#include "SystemMessage.h"

#include <windows.h>

#include <cstring>

// The lock is a named mutex in the session's own namespace (Local\), so one instance runs per
// user session, and the system lets go of it when the holder ends. Who holds it is kept in a
// small named block of shared memory that the holder makes once it has the lock and keeps open
// for as long as it holds it: the system removes it with the holder's last handle, so a holder
// that has ended, or was killed, is never named for whatever holds the lock's name after it.
namespace
{
    constexpr DWORD recordSize = 256;

    void writeRecord (HANDLE record, const juce::String& holder)
    {
        if (auto* view = static_cast<char*> (::MapViewOfFile (record, FILE_MAP_WRITE, 0, 0, recordSize)))
        {
            const auto text = holder.toStdString().substr (0, recordSize - 1);
            std::memset (view, 0, recordSize);
            std::memcpy (view, text.data(), text.size());
            ::UnmapViewOfFile (view);
        }
    }
}

struct InstanceLock::Held
{
    explicit Held (HANDLE heldMutex) : mutex (heldMutex) {}

    ~Held()
    {
        // Emptied first: whoever still has it open must not find us in it once we let go.
        if (record != nullptr)
        {
            writeRecord (record, {});
            ::CloseHandle (record);
        }

        ::CloseHandle (mutex);
    }

    const HANDLE mutex;
    HANDLE record = nullptr;
};

InstanceLock::InstanceLock (const juce::String& name, const juce::String& holder)
{
    const auto mutex = ::CreateMutexW (nullptr, TRUE, sessionObjectName (name).c_str());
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

    held = std::make_unique<Held> (mutex);

    // It may exist still, held open for a moment by someone who looked at the holder before us:
    // ours to fill all the same, as we hold the lock now. Without it we are "another program".
    held->record = ::CreateFileMappingW (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, recordSize,
                                         sessionObjectName (name, "holder").c_str());
    if (held->record != nullptr)
        writeRecord (held->record, holder);
}

InstanceLock::~InstanceLock() = default;

juce::String InstanceLock::holderOf (const juce::String& name)
{
    const auto mutex = ::OpenMutexW (SYNCHRONIZE, FALSE, sessionObjectName (name).c_str());
    if (mutex == nullptr)
        return {};

    ::CloseHandle (mutex);

    juce::String holder;
    if (const auto record = ::OpenFileMappingW (FILE_MAP_READ, FALSE, sessionObjectName (name, "holder").c_str()))
    {
        if (const auto* view = static_cast<const char*> (::MapViewOfFile (record, FILE_MAP_READ, 0, 0, recordSize)))
        {
            holder = juce::String::fromUTF8 (view, (int) ::strnlen (view, recordSize));
            ::UnmapViewOfFile (view);
        }

        ::CloseHandle (record);
    }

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
