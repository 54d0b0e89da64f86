#pragma once

#include "Profile.h"

// The profile file and its errors file in the settings folder, which whoever loads them is given.

// "Profiles.txt" and "ProfileErrors.txt" in the settings folder.
juce::File profileFileIn (const juce::File& folder);
juce::File profileErrorsFileIn (const juce::File& folder);

// Writes the default text as the file (making its folder), whole or not at all: see
// replaceWholeFile.
juce::Result writeDefaultProfileFile (const juce::File& file);

// The largest profile file that is read: 4 MiB, some seven hundred times the default file.
// Anything larger counts as unreadable.
constexpr std::int64_t maxProfileFileBytes = 4 * 1024 * 1024;

// Reads the profile file and rewrites the errors file from the result: deleted, then written
// only when there are errors (joined by LF, no line end after the last), with what happened in
// `errorsFile` of the result.
//
// A file that is missing (or a folder in its place), or holds nothing but blanks, line ends and
// zero bytes (what a write that failed part way may leave), counts as missing: the default text
// is written in its place and used. Where it cannot be written, the default text is used all
// the same, with an entry saying why first among the errors.
//
// Only a regular file (after following links) of at most maxProfileFileBytes is read, and it is
// never opened in a way that could wait; anything else counts as empty, with an entry in the
// errors file.
ProfileSet loadProfileFile (const juce::File& file, const juce::File& errorsFile);

// What loadProfileFile would find, touching nothing: the default text when the file counts as
// missing, and no errors file written.
ProfileSet readProfileFile (const juce::File& file);
