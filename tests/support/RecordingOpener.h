#pragma once

#include "ScopedEnvironment.h"

namespace test
{
    // A stand-in for the desktop's opener, "xdg-open", first on PATH for the life of the object
    // (programs started meanwhile inherit it). It opens nothing: it writes how many arguments it
    // got and then each of them, one a line, into a file, which appears whole once complete.
    struct RecordingOpener
    {
        explicit RecordingOpener (const juce::File& folder)
            : bin (folder.getChildFile ("opener-bin")),
              record (folder.getChildFile ("opener-arguments.txt")),
              path ("PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"))
        {
            bin.createDirectory();
            const auto partial = record.getFullPathName() + ".part";
            const auto script = bin.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\n"
                                    "{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + partial + "'\n"
                                    "mv '" + partial + "' '" + record.getFullPathName() + "'\n",
                                    false, false, "\n");
            script.setExecutePermission (true);
        }

        bool wasCalled() const          { return record.existsAsFile(); }

        // The arguments of the call, or nothing while there was none. A count that does not
        // match the lines (an argument holding a line break) gives the lines with a marker.
        juce::StringArray arguments() const
        {
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString().trimEnd());
            if (lines.isEmpty())
                return {};

            const int count = lines[0].getIntValue();
            lines.remove (0);
            if (count != lines.size())
                lines.add ("<" + juce::String (count) + " arguments>");
            return lines;
        }

        const juce::File bin, record;
        ScopedEnvironment path;
    };
}
