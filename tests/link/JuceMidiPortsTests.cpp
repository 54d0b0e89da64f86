#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"

#include <gtest/gtest.h>

// The product's own ports, on a machine that may have no MIDI at all: listing works, unknown
// identifiers do not open, and a scan over whatever the system offers neither crashes nor
// announces anything that is not a tracker.
TEST (JuceMidiPorts, UnknownPortsDoNotOpenAndAScanCopesWithWhateverIsThere)
{
    Midi::JuceMidiPorts ports;
    for (const auto& p : ports.getAvailableInputs())
        EXPECT_TRUE (p.identifier.isNotEmpty());

    struct Callback : Midi::MidiPortCallback
    {
        void handleIncomingMidiMessage (Midi::MidiInputPort*, const juce::MidiMessage&) override {}
    } callback;

    EXPECT_EQ (ports.openInput ("no such port", &callback), nullptr);
    EXPECT_EQ (ports.openOutput ("no such port"), nullptr);

    Midi::MidiScanner scanner (ports);
    scanner.watchHeadTrackerPorts();
    scanner.scan();
    scanner.scan();
    Midi::TrackerConnection connection (scanner);
    connection.zero ({});
}
