#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Who may read and write a file that replaceWholeFile creates, where files have modes.
enum class NewFileAccess
{
    owner,          // the user alone (0600)
    everyone        // everyone the umask leaves it to (0666 less the umask)
};

// Replaces a file's content whole or not at all. The bytes go to a new file beside it, which is
// synced to the disk and only then renamed over it, so a full disk, a crash or a killed process
// leaves the old content or the new one, never a part of it or an empty file. The file's folder
// is made when it is missing.
//
// A link is written through: the file it names (after every link on the way) is replaced and
// the link stays. A file that exists keeps its mode, and its owner and group where the system
// allows; a new one is created for `newFileAccess`, less the umask. Anything but a regular file
// in the way is left alone. On failure nothing has changed, and the result says why.
//
// (Each system's own is in src/platform/<system>/WholeFile.cpp.)
juce::Result replaceWholeFile (const juce::File& file, const void* data, std::size_t numBytes, NewFileAccess newFileAccess);

// A regular file's bytes, read whole, with at most `maxBytes` of them. Anything but a regular
// file (a FIFO, a device, a folder) is not opened at all, so nothing can hold up the reading or
// make it endless; the limit holds for what is read too, as the file may grow meanwhile.
struct WholeFileRead
{
    std::string bytes;          // empty when the file could not be read whole
    juce::String problem;       // the system's reason, or that it is not a regular file
    bool tooLarge = false;      // more than maxBytes, found before or while reading
};

WholeFileRead readWholeRegularFile (const juce::File& file, std::int64_t maxBytes);

// Deletes the file; ok too when there was none. Otherwise the system's reason.
juce::Result removeFile (const juce::File& file);
