#include <platform/WholeFile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace
{
    juce::Result failure (int error)
    {
        return juce::Result::fail (std::strerror (error));
    }

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    // The path with every link on the way followed, as many as the system itself would follow.
    // A link to nothing gives the path it names, where the file is then created.
    juce::Result followLinks (std::string& path)
    {
        for (int hops = 0; hops < 40; ++hops)
        {
            struct stat info {};
            if (::lstat (path.c_str(), &info) != 0)
                return errno == ENOENT ? juce::Result::ok() : failure (errno);

            if (! S_ISLNK (info.st_mode))
                return juce::Result::ok();

            char target[4096];
            const auto n = ::readlink (path.c_str(), target, sizeof target);
            if (n < 0)
                return failure (errno);
            if ((std::size_t) n >= sizeof target)
                return failure (ENAMETOOLONG);

            const std::string next (target, (std::size_t) n);
            path = next.front() == '/' ? next : folderOf (path) + "/" + next;
        }

        return failure (ELOOP);
    }

    // The folder and any missing folder above it. By bytes, as the rest: the library's own
    // way takes the path apart by characters, which a path that is not UTF-8 does not have.
    juce::Result makeFolder (const std::string& folder)
    {
        struct stat info {};
        if (::stat (folder.c_str(), &info) == 0)
            return S_ISDIR (info.st_mode) ? juce::Result::ok() : failure (ENOTDIR);
        if (errno != ENOENT)
            return failure (errno);

        if (const auto parent = folderOf (folder); parent != folder)
            if (const auto made = makeFolder (parent); made.failed())
                return made;

        return ::mkdir (folder.c_str(), 0777) == 0 || errno == EEXIST ? juce::Result::ok() : failure (errno);
    }

    bool writeAll (int fd, const char* data, std::size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto n = ::write (fd, data, numBytes);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }

            data += n;
            numBytes -= (std::size_t) n;
        }

        return true;
    }

    // A name beside the file that no one else uses: hidden, with this process and a count in it.
    std::string temporaryName (const std::string& path)
    {
        static std::atomic<unsigned> counter { 0 };
        const auto slash = path.rfind ('/');
        return path.substr (0, slash + 1) + "." + path.substr (slash + 1) + "." + std::to_string (::getpid())
             + "-" + std::to_string (counter.fetch_add (1)) + ".tmp";
    }
}

juce::Result replaceWholeFile (const juce::File& file, const void* data, std::size_t numBytes, NewFileAccess newFileAccess)
{
    const mode_t newFileMode = newFileAccess == NewFileAccess::owner ? 0600 : 0666;
    std::string path = file.getFullPathName().toStdString();

    const auto folder = folderOf (path);
    if (const auto made = makeFolder (folder); made.failed())
        return juce::Result::fail ("the folder " + juce::String::fromUTF8 (folder.data(), (int) folder.size()) + " cannot be made: "
                                   + made.getErrorMessage());

    if (const auto followed = followLinks (path); followed.failed())
        return followed;

    struct stat existing {};
    const bool exists = ::stat (path.c_str(), &existing) == 0;
    if (exists && ! S_ISREG (existing.st_mode))
        return juce::Result::fail (S_ISDIR (existing.st_mode) ? std::strerror (EISDIR) : "it is not a regular file");

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt)
    {
        temporary = temporaryName (path);
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? (mode_t) 0600 : newFileMode);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            return failure (errno);
    }

    int error = 0;
    if (exists)
    {
        // Only the owner may hand a file over; where that is not allowed the mode still holds.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
        {
            [[maybe_unused]] const auto ignored = ::fchown (fd, existing.st_uid, existing.st_gid);
        }

        if (::fchmod (fd, existing.st_mode & 07777) != 0)
            error = errno;
    }

    if (error == 0 && ! writeAll (fd, static_cast<const char*> (data), numBytes))
        error = errno;
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename (temporary.c_str(), path.c_str()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (temporary.c_str());
        return failure (error);
    }

    // The new name is only lasting once the folder is synced too. Some file systems cannot sync
    // a folder; the content is whole either way.
    if (const int directory = ::open (folderOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); directory >= 0)
    {
        ::fsync (directory);
        ::close (directory);
    }

    return juce::Result::ok();
}

namespace
{
    // Why a file with this status is not read; empty when it can be.
    juce::String unreadableBecause (const struct stat& info, std::int64_t maxBytes, bool& tooLarge)
    {
        if (! S_ISREG (info.st_mode))
            return "it is not a regular file.";

        tooLarge = info.st_size > maxBytes;
        return {};
    }
}

WholeFileRead readWholeRegularFile (const juce::File& file, std::int64_t maxBytes)
{
    WholeFileRead read;
    const auto path = file.getFullPathName();

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        read.problem = std::strerror (errno);
        return read;
    }

    if ((read.problem = unreadableBecause (info, maxBytes, read.tooLarge)).isNotEmpty() || read.tooLarge)
        return read;

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        read.problem = std::strerror (errno);
        return read;
    }

    // What was opened is what counts: the path may have changed since it was looked at.
    if (::fstat (fd, &info) != 0)
        read.problem = std::strerror (errno);
    else
        read.problem = unreadableBecause (info, maxBytes, read.tooLarge);

    // The file may still grow while it is read, so the limit holds for what is read too.
    if (read.problem.isEmpty() && ! read.tooLarge)
    {
        read.bytes.reserve ((std::size_t) info.st_size);
        char chunk[65536];

        for (;;)
        {
            const auto n = ::read (fd, chunk, sizeof chunk);
            if (n == 0)
                break;

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                read.problem = std::strerror (errno);
                break;
            }

            if ((std::int64_t) (read.bytes.size() + (std::size_t) n) > maxBytes)
            {
                read.tooLarge = true;
                break;
            }

            read.bytes.append (chunk, (std::size_t) n);
        }
    }

    ::close (fd);
    if (read.problem.isNotEmpty() || read.tooLarge)
        read.bytes.clear();
    return read;
}

juce::Result removeFile (const juce::File& file)
{
    if (::unlink (file.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
        return failure (errno);
    return juce::Result::ok();
}
