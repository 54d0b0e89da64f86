#pragma once

#include "ScopedEnvironment.h"

#include <platform/DesktopOpener.h>

namespace test
{
    // A stand-in for the desktop's opener program, "xdg-open", at `program`. It opens nothing: it
    // writes how many arguments it got and then each of them, one a line, into a file, which
    // appears whole once complete.
    struct RecordingOpener
    {
        explicit RecordingOpener (const juce::File& folder)
            : bin (folder.getChildFile ("opener-bin")),
              program (bin.getChildFile ("xdg-open")),
              record (folder.getChildFile ("opener-arguments.txt"))
        {
            bin.createDirectory();
            const auto partial = record.getFullPathName() + ".part";
            program.replaceWithText ("#!/bin/sh\n"
                                     "{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + partial + "'\n"
                                     "mv '" + partial + "' '" + record.getFullPathName() + "'\n",
                                     false, false, "\n");
            program.setExecutePermission (true);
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

        const juce::File bin, program, record;
    };

    // The same, first on PATH for the life of the object, for the programs started meanwhile.
    struct RecordingOpenerOnPath : RecordingOpener
    {
        explicit RecordingOpenerOnPath (const juce::File& folder)
            : RecordingOpener (folder),
              path ("PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"))
        {
        }

        ScopedEnvironment path;
    };

    // A desktop opener for the panels that opens nothing and keeps what it was handed, in order.
    // Message thread, as the panels call it.
    struct RecordingDesktopOpener : DesktopOpener
    {
        bool open (const juce::URL& address) override      { opened.add (address.toString (true)); return opens; }
        bool showFile (const juce::File& file) override     { shown.add (file); return opens; }

        bool opens = true;          // false: as where no opener program exists
        juce::StringArray opened;
        juce::Array<juce::File> shown;
    };
}
