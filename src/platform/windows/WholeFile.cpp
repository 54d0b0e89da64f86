/*
 * Replaces, reads and removes whole files, with failures told in the system's own words. A
 * replacement is written under a temporary name in the target's folder and renamed only once it is
 * complete, so a failed write leaves the old content in place. Reading is bounded by a size the
 * caller gives, and yields either the full content or none of it.
 */
#include <platform/WholeFile.h>

#include "SystemMessage.h"

#include <windows.h>

#include <atomic>

// The new content goes to a file beside the old one, is flushed to the disk and then moved over
// it in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING, which NTFS does atomically). Files
// have no Unix mode here: the user's own profile folder is closed to other users already.
namespace
{
    juce::Result failure (DWORD error)
    {
        return juce::Result::fail (systemMessage (error));
    }

    // Returns a copy because the path is a temporary juce::String; the callers' c_str() pointers
    // last until the end of the full expression that makes them.
    std::wstring wide (const juce::File& file)
    {
        return file.getFullPathName().toWideCharPointer();
    }

    // WriteFile counts in a DWORD, so larger content goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three writes. The loop advances by what was really written, which may be less
    // than asked for.
    bool writeAll (HANDLE handle, const char* data, std::size_t numBytes)
    {
        while (numBytes > 0)
        {
            DWORD written = 0;
            const auto chunk = (DWORD) juce::jmin<std::size_t> (numBytes, 1 << 30);
            if (! ::WriteFile (handle, data, chunk, &written, nullptr) || written == 0)
                return false;
            data += written;
            numBytes -= written;
        }
        return true;
    }
}

juce::Result replaceWholeFile (const juce::File& file, const void* data, std::size_t numBytes, NewFileAccess)
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        if (const auto made = folder.createDirectory(); made.failed())
            return juce::Result::fail ("the folder " + folder.getFullPathName() + " cannot be made: " + made.getErrorMessage());

    // Checked before the temporary file is made, so a folder in the way costs no write. A path
    // that does not exist yet gives INVALID_FILE_ATTRIBUTES, which has the directory bit set too
    // and must be ruled out first.
    const auto attributes = ::GetFileAttributesW (wide (file).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return juce::Result::fail ("Is a directory");

    // Shared by all calls in the process: the counter keeps threads apart and the process id in
    // the name keeps programs apart.
    static std::atomic<unsigned> counter { 0 };
    HANDLE handle = INVALID_HANDLE_VALUE;
    juce::File temporary;
    for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = folder.getChildFile ("." + file.getFileName() + "." + juce::String ((int) ::GetCurrentProcessId())
                                         + "-" + juce::String (counter.fetch_add (1)) + ".tmp");
        // CREATE_NEW refuses a name already taken, such as one left by an earlier process with the
        // same id, so no other file is overwritten.
        handle = ::CreateFileW (wide (temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another try with the next counter value; after 101 names, or
        // on another error, the call gives up.
        if (handle == INVALID_HANDLE_VALUE)
            if (const auto error = ::GetLastError(); error != ERROR_FILE_EXISTS || attempt >= 100)
                return failure (error);
    }

    DWORD error = 0;
    // The flush comes before the rename, so the final name is not given to content still waiting
    // in the cache. The error is read before CloseHandle, which may change it.
    if (! writeAll (handle, static_cast<const char*> (data), numBytes) || ! ::FlushFileBuffers (handle))
        error = ::GetLastError();
    ::CloseHandle (handle);

    // The handle must be closed by now: it was opened without sharing, and the move would be
    // refused while it is open.
    if (error == 0 && ! ::MoveFileExW (wide (temporary).c_str(), wide (file).c_str(),
                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();

    if (error != 0)
    {
        ::DeleteFileW (wide (temporary).c_str());
        // Uses the saved error, since DeleteFileW may have set another.
        return failure (error);
    }

    return juce::Result::ok();
}

WholeFileRead readWholeRegularFile (const juce::File& file, std::int64_t maxBytes)
{
    WholeFileRead read;

    // Opened without following to anything but a file: a folder or a device name refuses here.
    const auto handle = ::CreateFileW (wide (file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        read.problem = failure (::GetLastError()).getErrorMessage();
        return read;
    }

    LARGE_INTEGER size {};
    if (::GetFileType (handle) != FILE_TYPE_DISK || ! ::GetFileSizeEx (handle, &size))
    {
        read.problem = "it is not a regular file.";
    }
    else if (size.QuadPart > maxBytes)
    {
        read.tooLarge = true;
    }
    else
    {
        // Only a hint from the size at opening; the loop below reads to the end of the file,
        // however long it has become.
        read.bytes.reserve ((std::size_t) size.QuadPart);
        char chunk[65536];

        for (;;)
        {
            DWORD n = 0;
            if (! ::ReadFile (handle, chunk, sizeof chunk, &n, nullptr))
            {
                read.problem = failure (::GetLastError()).getErrorMessage();
                break;
            }

            if (n == 0)
                break;

            // Writers are let in while this reads, so the file may have grown since its size was
            // checked. With a limit of 100000, a first chunk of 65536 fits, and a second full one
            // would make 131072 and stops the reading.
            if ((std::int64_t) (read.bytes.size() + n) > maxBytes)
            {
                read.tooLarge = true;
                break;
            }

            read.bytes.append (chunk, n);
        }
    }

    ::CloseHandle (handle);
    // A part of a file is not handed out as if it were the whole; empty bytes with neither mark
    // set mean an empty file.
    if (read.problem.isNotEmpty() || read.tooLarge)
        read.bytes.clear();
    return read;
}

juce::Result removeFile (const juce::File& file)
{
    // A file or folder that is already missing counts as removed, so calling this twice succeeds.
    if (! ::DeleteFileW (wide (file).c_str()))
        if (const auto error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return failure (error);

    return juce::Result::ok();
}
