/*
 * Times the same SysEx samples, as angles or as a quaternion, on two paths. decodeOnly() hands the
 * payload straight to the decoder with a local record, while throughConnection() hands the whole
 * message to a connection that a Rig has brought up by scanning emulated trackers. Both take their
 * bytes from sample(), so for one form the difference between the two times is what the connection
 * adds.
 */
#include "emulator/PluggedDevice.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"

#include <benchmark/benchmark.h>

// One orientation sample through the tracker connection: find the record, decode, publish,
// build the matrix again and call the listener. The baseline is the decoder alone.
namespace
{
    // Adds up one matrix element per call, so the callback leaves a result that
    // throughConnection() can keep the compiler from discarding.
    struct Sink : Midi::TrackerConnection::OrientationListener
    {
        float sum = 0.0f;
        void orientationChanged (const juce::String&, const float* m) override    { sum += m[0]; }
    };

    juce::MidiMessage sample (bool quaternion)
    {
        const std::uint8_t angles[] { 0x00, 0x21, 0x42, 0x40, 0x00, 0x03, 0x10, 0x7f, 0x70, 0x00, 0x20 };
        const std::uint8_t quat[] { 0x00, 0x21, 0x42, 0x40, 0x01, 0x0f, 0x70, 0x01, 0x00, 0x7f, 0x60, 0x00, 0x40 };
        return quaternion ? juce::MidiMessage::createSysExMessage (quat, sizeof (quat))
                          : juce::MidiMessage::createSysExMessage (angles, sizeof (angles));
    }

    // Four connected trackers; the sample comes from the last one announced.
    struct Rig
    {
        Rig()
        {
            scanner.watchHeadTrackerPorts();
            connection.addOrientationListener (&sink);
            for (int i = 0; i < 4; ++i)
            {
                Emulator::HeadTrackerInfo info;
                // The last round, i = 3, gives "300.003", the serial looked up below and in
                // throughConnection().
                info.serial = "300.00" + juce::String (i);
                trackers.push_back (std::make_unique<Emulator::EmulatedHeadTracker> (ports, i + 1, info));
                trackers.back()->plug();
            }
            // A fixed number of rounds with no check here; if the tracker is still missing, device
            // stays null and throughConnection() skips with an error.
            for (int i = 0; i < 6; ++i)
            {
                scanner.scan();
                ports.flush();
            }
            device = scanner.findDevice ("300.003");
        }

        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        // Declared before the scanner and the connection, so the emulated trackers outlive both on
        // destruction.
        std::vector<std::unique_ptr<Emulator::EmulatedHeadTracker>> trackers;
        Midi::MidiScanner scanner { ports };
        Midi::TrackerConnection connection { scanner };
        Sink sink;
        const Midi::MidiScanner::Device* device = nullptr;
    };

    void decodeOnly (benchmark::State& state, bool quaternion)
    {
        Tracker record ("300.003");
        const auto message = sample (quaternion);
        // createSysExMessage() adds the F0 and F7 bytes around the payload, and the decoder gets
        // neither: the 11 angle bytes make a 13-byte message, passed on from its second byte with
        // length 13 - 2 = 11.
        for (auto _ : state)
            decodeTrackerMessage (nullptr, record, message.getRawData() + 1, (std::size_t) message.getRawDataSize() - 2);
        benchmark::DoNotOptimize (record.orientation.isFresh());
    }

    void throughConnection (benchmark::State& state, bool quaternion)
    {
        Rig rig;
        if (rig.device == nullptr || rig.connection.findTracker ("300.003") == nullptr)
        {
            state.SkipWithError ("tracker not connected");
            return;
        }

        const auto message = sample (quaternion);
        for (auto _ : state)
            rig.connection.messageReceived (*rig.device, message);
        benchmark::DoNotOptimize (rig.sink.sum);
    }
}

BENCHMARK_CAPTURE (decodeOnly, angles, false);
BENCHMARK_CAPTURE (decodeOnly, quaternion, true);
BENCHMARK_CAPTURE (throughConnection, angles, false);
BENCHMARK_CAPTURE (throughConnection, quaternion, true);
