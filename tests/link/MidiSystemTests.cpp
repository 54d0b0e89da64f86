#include "LinkFixture.h"

#include <midi/MidiSystem.h>


#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    struct ChangeRecorder : Midi::WatchedMidiPorts::Listener
    {
        std::vector<juce::String> reasons;
        void midiSystemChanged (const juce::String& reason) override   { reasons.push_back (reason); }
    };
}

// The system's MIDI service goes missing and comes back while the scan runs: the listener hears
// each change once however many scans see it, and a tracker plugged in afterwards is found as
// usual.
TEST (WatchedMidiPorts, ReportsEachChangeOnceAndTheScanFindsTrackersAgain)
{
    Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
    juce::String missing = "ALSA sequencer: No such file or directory";
    int probes = 0;
    Midi::WatchedMidiPorts watched (ports, [&] { ++probes; return missing; });
    ChangeRecorder changes;
    watched.setListener (&changes);

    Midi::MidiScanner scanner (watched);
    scanner.trackerPortNames.add ("Head Tracker");
    test::ScanRecorder recorder;
    scanner.addListener (&recorder);

    const auto tick = [&] (int times) { for (int i = 0; i < times; ++i) { scanner.scan(); ports.flush(); } };

    tick (20);
    EXPECT_EQ (changes.reasons, std::vector<juce::String> { missing });
    EXPECT_EQ (watched.getUnavailableReason(), missing);
    EXPECT_EQ (watched.getListingCount(), 20);

    missing.clear();
    tick (5);
    EXPECT_EQ (changes.reasons.size(), 2u);
    EXPECT_EQ (changes.reasons.back(), "");

    Emulator::HeadTrackerInfo info;
    info.serial = "100.001";
    Emulator::EmulatedHeadTracker tracker (ports, 1, info);
    tracker.plug();
    probes = 0;
    tick (3);
    EXPECT_EQ (recorder.events, std::vector<std::string> { "+100.001" });
    EXPECT_EQ (probes, 0) << "a listing with ports in it needs no probe";
    EXPECT_EQ (changes.reasons.size(), 2u);

    scanner.closeAll();
}

// ALSA writes a line on stderr for every failed open of the sequencer; once routed, it writes
// nothing, while the reason is still there to tell. ALSA is pointed at a configuration without
// a sequencer, so this holds on any machine.
TEST (MidiSystem, WithoutASequencerAlsaIsQuietAndTheReasonIsKnown)
{
    const juce::TemporaryFile config (".conf");
    ASSERT_TRUE (config.getFile().replaceWithText ("# no sequencer here\n"));
    ::setenv ("ALSA_CONFIG_PATH", config.getFile().getFullPathName().toRawUTF8(), 1);

    Midi::MidiSystem::quietLibraryMessages();
    const int before = Midi::MidiSystem::libraryMessageCount();

    const juce::TemporaryFile captured (".err");
    std::fflush (stderr);
    const int savedStderr = ::dup (2);
    const int file = ::open (captured.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2 (file, 2);

    Midi::JuceMidiPorts ports;
    for (int scan = 0; scan < 10; ++scan)
    {
        EXPECT_TRUE (ports.getAvailableInputs().isEmpty());
        EXPECT_TRUE (ports.getAvailableOutputs().isEmpty());
    }
    const auto reason = Midi::MidiSystem::unavailableReason();

    std::fflush (stderr);
    ::dup2 (savedStderr, 2);
    ::close (savedStderr);
    ::close (file);
    ::unsetenv ("ALSA_CONFIG_PATH");

    EXPECT_EQ (captured.getFile().loadFileAsString(), "");
    EXPECT_GE (Midi::MidiSystem::libraryMessageCount() - before, 20);
    EXPECT_TRUE (reason.startsWith ("ALSA sequencer: ")) << reason;
}
