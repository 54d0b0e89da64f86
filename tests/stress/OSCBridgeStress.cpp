#include "osc/OSCBridge.h"
#include "osc/OSCCommandReceiver.h"
#include "osc/OSCPacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // A bound socket nobody reads: whatever is sent to it is accepted and then dropped.
    int bindSink (juce::DatagramSocket& socket)
    {
        socket.bindToPort (0, "127.0.0.1");
        return socket.getBoundPort();
    }
}

// Four trackers stream angles, quaternions and raw data from their own thread while the
// message thread loads profiles and rebuilds every tracker's destinations two hundred times,
// and trackers come and go, their handles closed under the senders' feet. Meant to run under ThreadSanitizer: no report, no crash.
TEST (OSCBridgeStress, SendingWhileTheBridgeIsRebuilt)
{
    juce::DatagramSocket sinkA, sinkB;
    const auto portA = juce::String (bindSink (sinkA));
    const auto portB = juce::String (bindSink (sinkB));

    const juce::String texts[] {
        "raw=local " + portA + "\n\nQ\n/q\nqw,qx,qy,qz\nlocal " + portA + "\nlocal " + portB + "\n\nY\n/[y,p,r]\nyaw,pitch,s:x\nlocal " + portB + "\n",
        "force T2 local " + portB + "\n\nY\n/[y,p,r]\nyaw:0,pitch:1,roll\nlocal " + portA + "\n\nQ\n/q/[w,x]\nqw,-qx\nlocal " + portA + "\n",
    };

    OSCBridge bridge;
    const juce::StringArray serials { "T0", "T1", "T2", "T3" };
    std::atomic<Midi::SampleHandle> handles[4];
    for (int t = 0; t < 4; ++t)
    {
        handles[t] = bridge.openOutput (serials[t]);
        bridge.trackerConnected (serials[t]);
    }

    std::atomic<bool> done { false };
    std::atomic<long> samples { 0 };
    SentCopy::Messages lastSent;

    std::thread midi ([&]
    {
        const float xyz[] { 0.5f, -0.25f, 0.125f };
        for (int i = 0; ! done.load(); ++i)
        {
            const auto handle = handles[i & 3].load();
            bridge.sendEuler (handle, (i % 5) - 1, 0.1f * (float) i, 0.2f, 0.3f, i);
            bridge.sendQuaternion (handle, -1, 1.0f, 0.0f, 0.0f, 0.0f);
            bridge.sendRaw (handle, i % 7, xyz[0], xyz[1], xyz[2]);
            ++samples;
        }
    });

    // The rebuilding starts once samples flow.
    while (samples.load() == 0)
        std::this_thread::yield();

    for (int round = 0; round < 200; ++round)
    {
        bridge.loadProfiles (parseProfiles (texts[round & 1]));
        bridge.selectProfile (round % 3 - 1, true);

        if (round % 10 == 0)
        {
            const int t = round % 4;
            bridge.trackerDisconnected (serials[t]);
            bridge.closeOutput (handles[t].load());
            handles[t] = bridge.openOutput (serials[t]);
            bridge.trackerConnected (serials[t]);
        }

        bridge.setStatisticsEnabled (round % 4 == 0);

        // What a panel showing the figures reads meanwhile: the copy of a sample's datagrams is
        // whole messages, never one torn by the sender's next.
        bridge.takeStatistics (0.01);
        for (const auto& serial : serials)
            if (bridge.takeLastSent (serial, lastSent))
                for (const auto& datagram : lastSent)
                {
                    OSCPacket::Message m;
                    EXPECT_EQ (OSCPacket::parse (datagram.data(), datagram.size(), m, Profile::maxParameters), OSCPacket::Kind::message);
                }
    }

    const long duringRebuilds = samples.load();
    done = true;
    midi.join();
    EXPECT_GT (duringRebuilds, 1);
}

// Datagrams keep arriving while the receiver is connected and disconnected again and again.
TEST (OSCBridgeStress, ReceiverRestartsWhileDatagramsArrive)
{
    std::atomic<int> handled { 0 };
    OSCCommandReceiver receiver ([&] (const OSCPacket::Message&) { ++handled; });
    ASSERT_TRUE (receiver.connect (0));
    const int port = receiver.getBoundPort();

    std::atomic<bool> done { false };
    std::thread sender ([&]
    {
        const char zero[] = "/zero\0\0\0,\0\0\0";
        juce::DatagramSocket out;
        while (! done.load())
            out.write ("127.0.0.1", port, zero, 12);
    });

    for (int i = 0; i < 20; ++i)
    {
        receiver.disconnect();
        EXPECT_TRUE (receiver.connect (port));
        receiver.flush();
    }

    done = true;
    sender.join();
    receiver.disconnect();
    receiver.flush();
}

// Two trackers that give the same serial number share their counters: two senders offer their
// datagrams to one copy while a reader takes it. Every copy is one sender's, never a mix.
TEST (OSCBridgeStress, TwoSendersOfferingToOneCopyNeverMix)
{
    SentCopy copy;
    std::atomic<bool> done { false };

    const auto sender = [&] (std::uint8_t fill, std::size_t size)
    {
        return std::thread ([&copy, &done, fill, size]
        {
            const std::vector<std::uint8_t> bytes (size, fill);
            const UdpSender::Payload payloads[] { { bytes.data(), bytes.size() }, { bytes.data(), bytes.size() } };
            while (! done.load())
                copy.offer (payloads, 2);
        });
    };

    auto a = sender (0xaa, 8);
    auto b = sender (0xbb, 12);

    SentCopy::Messages messages;
    int taken = 0;
    for (long i = 0; taken < 200 && i < 10'000'000; ++i)
    {
        if (! copy.take (messages))
        {
            std::this_thread::yield();
            continue;
        }

        ++taken;
        ASSERT_EQ (messages.size(), 2u);
        const auto expected = messages[0].size() == 8 ? std::vector<std::uint8_t> (8, 0xaa) : std::vector<std::uint8_t> (12, 0xbb);
        EXPECT_EQ (messages[0], expected);
        EXPECT_EQ (messages[1], expected);
    }

    done = true;
    a.join();
    b.join();
    EXPECT_EQ (taken, 200) << "the senders stopped filling the copy";
}
