#pragma once

#include <juce_core/juce_core.h>

namespace test
{
    // A UDP port on 127.0.0.1 that nothing was bound to a moment ago.
    inline int freePort()
    {
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }

    // oscdump (liblo's) on a port, writing one line per message into a file.
    struct OscDump
    {
        explicit OscDump (int listenPort = freePort()) : port (listenPort)
        {
            process.start (juce::StringArray { "sh", "-c", "exec oscdump -L " + juce::String (port) + " > '"
                                                              + output.getFile().getFullPathName() + "'" });
        }

        ~OscDump()  { process.kill(); }

        juce::StringArray lines() const
        {
            juce::StringArray all;
            all.addLines (output.getFile().loadFileAsString());
            all.removeEmptyStrings();
            return all;
        }

        // The message part of each line, without the time tag in front.
        juce::StringArray messages() const
        {
            juce::StringArray all;
            for (const auto& line : lines())
                all.add (line.fromFirstOccurrenceOf (" ", false, false));
            return all;
        }

        juce::TemporaryFile output;
        int port;
        juce::ChildProcess process;
    };
}
