#include <platform/InstanceLock.h>

#include <platform/ThisSystem.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The lock is a file in the user's runtime folder held with flock(), so the kernel lets go of it
// when the holder ends: a file left behind by a killed process is just a file.
namespace
{
    juce::File lockFile (const juce::String& name)
    {
        return InstanceLock::runtimeFolder().getChildFile (name + ".lock");
    }

    int openLockFile (const juce::String& name)
    {
        return ::open (lockFile (name).getFullPathName().toRawUTF8(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }

    // A folder we made or found that only this user can reach and write: a real directory (not
    // a link), ours, and closed to everyone else.
    bool isPrivateFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toRawUTF8();
        struct stat info {};
        return ::lstat (path, &info) == 0
            && S_ISDIR (info.st_mode)
            && info.st_uid == ::getuid()
            && (info.st_mode & 077) == 0
            && ::access (path, W_OK | X_OK) == 0;
    }
}

// The lock file's descriptor, which holds the lock for as long as it is open.
struct InstanceLock::Held
{
    explicit Held (int file) : fd (file) {}
    ~Held()     { ::close (fd); }   // lets go of the lock; the file stays, empty of meaning until taken again

    const int fd;
};

InstanceLock::InstanceLock (const juce::String& name, const juce::String& holder)
{
    const int file = openLockFile (name);
    if (file < 0)
    {
        const int reason = errno;
        error = "cannot open " + lockFile (name).getFullPathName() + ": " + juce::String (std::strerror (reason));
        return;
    }

    if (::flock (file, LOCK_EX | LOCK_NB) != 0)
    {
        if (const int reason = errno; reason != EWOULDBLOCK)
            error = "cannot lock " + lockFile (name).getFullPathName() + ": " + juce::String (std::strerror (reason));

        ::close (file);
        return;
    }

    held = std::make_unique<Held> (file);
    const auto text = holder.toStdString();
    [[maybe_unused]] const bool written = ::ftruncate (file, 0) == 0
                                       && ::pwrite (file, text.data(), text.size(), 0) == (ssize_t) text.size();
}

InstanceLock::~InstanceLock() = default;

juce::String InstanceLock::holderOf (const juce::String& name)
{
    const int file = openLockFile (name);
    if (file < 0)
        return {};

    juce::String holder;
    if (::flock (file, LOCK_SH | LOCK_NB) != 0)
    {
        char text[256];
        const auto length = ::pread (file, text, sizeof (text), 0);
        holder = length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String ("another program");
    }
    ::close (file);
    return holder;
}

// $XDG_RUNTIME_DIR, a private per-user folder that lives as long as the user's session, when it
// is one: a real folder, ours, closed to everyone else and writable. Otherwise (not set, or
// another user's, as `su` leaves it) a folder of the user's own with mode 0700 in the temporary
// folder.
juce::File InstanceLock::runtimeFolder()
{
    if (const char* runtime = ::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
        if (const juce::File folder (runtime); isPrivateFolder (folder))
            return folder;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vantorel-" + juce::String ((int) ::getuid()));
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);

    // Someone else's folder in its place (the temporary folder is everybody's): use the user's
    // own settings folder instead, which nobody else can make.
    if (isPrivateFolder (folder))
        return folder;

    const auto own = Platform::settingsFolder();
    own.createDirectory();
    return own;
}
