/*
 * Checks the emulated MIDI ports that stand in for a driver: plugging and unplugging, starting and
 * stopping inputs, and buffering towards the program. With synchronous delivery the tests are
 * plain sequences of calls, where flush() hands over what is waiting. With threaded delivery the
 * callbacks run on another thread, so those tests hold a callback inside with atomic flags and
 * look at the ports meanwhile.
 */
#include "emulator/VirtualMidiPorts.h"

#include "support/Polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Emulator::VirtualMidiPorts;

namespace
{
    struct Collect : Midi::MidiPortCallback
    {
        // Atomic, so that a callback on a delivery thread could count while the test reads.
        std::atomic<int> count { 0 };
        void handleIncomingMidiMessage (Midi::MidiInputPort*, const juce::MidiMessage&) override   { ++count; }
    };

    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
}

TEST (VirtualMidiPorts, PortsComeAndGoWithIdentifiersThatNeverRepeat)
{
    VirtualMidiPorts ports (VirtualMidiPorts::Delivery::synchronous);
    const int a = ports.plug ("Head Tracker 1", "Head Tracker 1", nullptr);
    // Kept from before the unplugging, to show that an old identifier opens nothing and is not
    // given out again, even to a device with the same names.
    const auto firstId = ports.inputIdentifier (a);
    ASSERT_EQ (ports.getAvailableInputs().size(), 1);
    EXPECT_EQ (ports.getAvailableOutputs()[0].name, "Head Tracker 1");

    ports.unplug (a);
    EXPECT_TRUE (ports.getAvailableInputs().isEmpty());
    EXPECT_EQ (ports.openInput (firstId, nullptr), nullptr);
    EXPECT_FALSE (ports.sendFromDevice (a, note));

    const int b = ports.plug ("Head Tracker 1", "Head Tracker 1", nullptr);
    EXPECT_NE (ports.inputIdentifier (b), firstId);
}

TEST (VirtualMidiPorts, InputDeliversOnlyWhileStartedAndKeepsWhatWasBufferedAtUnplugging)
{
    VirtualMidiPorts ports (VirtualMidiPorts::Delivery::synchronous);
    int fromProgram = 0;
    const int d = ports.plug ("in", "out", [&fromProgram] (const juce::MidiMessage&) { ++fromProgram; });

    Collect collect;
    auto input = ports.openInput (ports.inputIdentifier (d), &collect);
    ASSERT_NE (input, nullptr);

    ports.sendFromDevice (d, note);
    ports.flush();
    // What is sent before start() is lost and not saved up: the total below is 2, not 3.
    EXPECT_EQ (collect.count, 0);       // not started

    input->start();
    ports.sendFromDevice (d, note);
    ports.sendFromDevice (d, note);
    // Unplugged before the flush, so both messages are still waiting and must be delivered all the
    // same.
    ports.unplug (d);
    ports.flush();
    EXPECT_EQ (collect.count, 2);

    // An output opened before unplugging reaches nobody afterwards.
    const int e = ports.plug ("in", "out", [&fromProgram] (const juce::MidiMessage&) { ++fromProgram; });
    auto output = ports.openOutput (ports.outputIdentifier (e));
    output->sendMessageNow (note);
    ports.unplug (e);
    // The output object outlives its device. Sending through it is allowed but reaches nobody, so
    // the count stays at 1.
    output->sendMessageNow (note);
    EXPECT_EQ (fromProgram, 1);
}

// The contract the scanner relies on: once stop() returns, no callback for that input is
// running. Here a callback is held inside while another thread stops the input.
TEST (VirtualMidiPorts, StopWaitsForTheCallbackInProgress)
{
    VirtualMidiPorts ports (VirtualMidiPorts::Delivery::threaded);
    const int d = ports.plug ("in", "out", nullptr);

    struct Blocking : Midi::MidiPortCallback
    {
        // A handshake between two threads: inside tells the test that the callback has begun, and
        // release lets it finish. The wait has a limit, so a failing test cannot hang here for
        // good.
        std::atomic<bool> inside { false }, release { false };
        void handleIncomingMidiMessage (Midi::MidiInputPort*, const juce::MidiMessage&) override
        {
            inside = true;
            test::pollUntil ([this] { return release.load(); }, 60000);
            inside = false;
        }
    } blocking;

    auto input = ports.openInput (ports.inputIdentifier (d), &blocking);
    input->start();
    ports.sendFromDevice (d, note);

    ASSERT_TRUE (test::pollUntil ([&] { return blocking.inside.load(); })) << "the message was never delivered";

    // Starts as true, so the final check passes only if the stopping thread really found the
    // callback finished.
    std::atomic<bool> stopped { false }, insideWhenStopped { true };
    std::thread stopper ([&]
    {
        input->stop();
        insideWhenStopped = blocking.inside.load();
        stopped = true;
    });

    // Give a stop() that does not wait every chance to return early.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (stopped);
    // Must come before join(): the stopping thread waits for the callback, and the callback waits
    // for this flag.
    blocking.release = true;
    stopper.join();
    EXPECT_FALSE (insideWhenStopped);

    input.reset();
    ports.flush();
}

// A program that falls behind loses what its devices send once the driver's buffer is full,
// as with a real driver; the loss is counted, and what fitted arrives in order.
TEST (VirtualMidiPorts, AFullBufferDropsAndCountsWhatDoesNotFit)
{
    VirtualMidiPorts ports (VirtualMidiPorts::Delivery::threaded);
    const int d = ports.plug ("in", "out", nullptr);

    struct Slow : Midi::MidiPortCallback
    {
        std::atomic<bool> inside { false }, release { false };
        // A plain vector filled by the delivery thread. The test reads it only after flush() and
        // after closing the input, when no callback is adding to it.
        std::vector<int> velocities;
        void handleIncomingMidiMessage (Midi::MidiInputPort*, const juce::MidiMessage& m) override
        {
            inside = true;
            test::pollUntil ([this] { return release.load(); }, 60000);
            velocities.push_back (m.getVelocity());
        }
    } slow;

    auto input = ports.openInput (ports.inputIdentifier (d), &slow);
    input->start();
    ports.sendFromDevice (d, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    ASSERT_TRUE (test::pollUntil ([&] { return slow.inside.load(); })) << "the first message was never delivered";

    // The first message is being delivered; the buffer takes its capacity and no more.
    const int extra = 5;
    // Velocities run from 2 to 101 and then repeat, which keeps them in the MIDI range and away
    // from 0, which would mean note off. The five sent last find the buffer full.
    for (int i = 0; i < (int) VirtualMidiPorts::bufferCapacity + extra; ++i)
        ports.sendFromDevice (d, juce::MidiMessage::noteOn (1, 60, (juce::uint8) (2 + i % 100)));
    EXPECT_EQ (ports.droppedMessages(), extra);

    slow.release = true;
    ports.flush();
    input.reset();
    ASSERT_EQ (slow.velocities.size(), 1 + VirtualMidiPorts::bufferCapacity);
    // Entry 0 is the message that was held in the callback, so entry i belongs to loop index i -
    // 1.
    for (size_t i = 1; i < slow.velocities.size(); ++i)
        EXPECT_EQ (slow.velocities[i], (int) (2 + (i - 1) % 100)) << i;
}
