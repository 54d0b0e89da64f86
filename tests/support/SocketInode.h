#pragma once

#include <juce_core/juce_core.h>

namespace test
{
    // The inode of the socket bound to this local UDP port, read from the kernel's tables (IPv4
    // and IPv6): a socket made again has another one. 0 while none is bound there. Linux only.
    inline unsigned long udpSocketInode (int port)
    {
        for (const auto* table : { "/proc/net/udp", "/proc/net/udp6" })
        {
            juce::StringArray lines;
            lines.addLines (juce::File (table).loadFileAsString());
            for (int i = 1; i < lines.size(); ++i)
            {
                // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
                auto columns = juce::StringArray::fromTokens (lines[i], " ", {});
                columns.removeEmptyStrings();
                if (columns.size() > 9 && columns[1].fromLastOccurrenceOf (":", false, false).getHexValue32() == port)
                    return (unsigned long) columns[9].getLargeIntValue();
            }
        }
        return 0;
    }
}
