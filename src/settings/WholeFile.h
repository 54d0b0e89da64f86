#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <cstddef>

// Replaces a file's content whole or not at all. The bytes go to a new file beside it, which is
// synced to the disk and only then renamed over it, so a full disk, a crash or a killed process
// leaves the old content or the new one, never a part of it or an empty file. The file's folder
// is made when it is missing.
//
// A link is written through: the file it names (after every link on the way) is replaced and
// the link stays. A file that exists keeps its mode, and its owner and group where the system
// allows; a new one is created with `newFileMode`, less the umask. Anything but a regular file
// in the way is left alone. On failure nothing has changed, and the result says why.
juce::Result replaceWholeFile (const juce::File& file, const void* data, std::size_t numBytes, mode_t newFileMode);
