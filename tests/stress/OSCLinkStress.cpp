#include "support/EmulatedTrackers.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "osc/TrackerOSCWiring.h"
#include "osc/OSCTestSupport.h"
#include "support/TempHome.h"
#include "support/Polling.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Four emulated trackers stream at 100 Hz through virtual ports that deliver on their own
// thread, through the tracker connection and into the OSC bridge, while this thread (the
// message thread here) presses "Refresh" two hundred times: the profile file is read again,
// every tracker's destinations rebuilt, the trackers reconfigured and the listening socket reopened.
// Meant to run under ThreadSanitizer: no report, no crash, and every datagram comes from the
// bridge's own sending socket, never through one that was closed and whose number was reused.
namespace
{
    constexpr int numTrackers = 4;

    // Reads one UDP port on all local interfaces until stopped, checking every datagram.
    struct Sink
    {
        Sink()  { reader = std::thread ([this] { run(); }); }

        ~Sink()
        {
            stop = true;
            reader.join();
        }

        void run()
        {
            while (! stop.load())
            {
                const auto r = listener.receive (20);
                if (! r)
                    continue;

                if (! test::parse (r->bytes))
                    ++malformed;

                // Every datagram must leave through the one socket the bridge keeps for sending.
                int expected = 0;
                if (! sourcePort.compare_exchange_strong (expected, r->fromPort) && expected != r->fromPort)
                    ++foreignSource;

                ++received;
            }
        }

        test::UdpListener listener;
        const int port = listener.port;
        std::atomic<int> received { 0 }, malformed { 0 }, foreignSource { 0 };
        std::atomic<int> sourcePort { 0 };
        std::atomic<bool> stop { false };
        std::thread reader;
    };
}

TEST (OSCLinkStress, RefreshWhileTrackersStreamThroughTheConnectionIntoTheBridge)
{
    test::TempHome home;
    profileFileIn (AppSettings::getFolder()).getParentDirectory().createDirectory();

    Sink orientation, raw;
    int rxPort = 0;
    {
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        rxPort = probe.getBoundPort();
    }

    // Every tracker is forced onto the same port on an address of its own, so that none is
    // moved up to a port nobody listens on. The two files swap the profiles' order, raw data
    // and the format, so that every "Refresh" changes what the trackers are asked for.
    juce::String forced;
    for (int i = 1; i <= numTrackers; ++i)
        forced << "force 300.00" << i << " 127.0.0." << i << " " << orientation.port << "\r\n";

    const auto ypr = "\r\nY\r\n/[y,p,r]\r\nyaw,pitch,roll\r\nlocal 1\r\n";
    const auto quaternion = "\r\nQ\r\n/q\r\nqw,qx,s:x,qz\r\nlocal 1\r\n";
    const juce::String files[] {
        "rx=" + juce::String (rxPort) + "\r\nraw=local " + juce::String (raw.port) + "\r\n" + forced + ypr + quaternion,
        "rx=" + juce::String (rxPort) + "\r\n" + forced + quaternion + ypr,
    };
    profileFileIn (AppSettings::getFolder()).replaceWithText (files[0]);

    test::EmulatedTrackers emulated (test::EmulatedTrackers::Delivery::threaded);
    auto& ports = emulated.ports;
    std::vector<Emulator::EmulatedHeadTracker*> trackers;
    for (int i = 0; i < numTrackers; ++i)
    {
        trackers.push_back (&emulated.addTracker ("300.00" + juce::String (i + 1)));
        trackers.back()->startRealTime (0.002);
    }

    Midi::MidiScanner scanner (ports);
    scanner.watchHeadTrackerPorts();
    Midi::TrackerConnection connection (scanner);
    auto link = std::make_unique<TrackerOSCWiring> (connection, AppSettings::getFolder());
    auto& controller = link->getOSCControl();
    controller.initialise (2, "Y");

    const auto allStreaming = [&]
    {
        for (auto& t : trackers)
            if (t->withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.orientationSamplesSent(); }) == 0)
                return false;
        return true;
    };

    // Each scan waits for what the devices answered, as the real 400 ms between scans would.
    ASSERT_TRUE (test::pollUntil ([&]
    {
        scanner.scan();
        ports.flush();
        return connection.getNumTrackers() == numTrackers && allStreaming();
    }, 20000));
    ASSERT_TRUE (test::pollUntil ([&] { return orientation.received.load() > 0 && raw.received.load() > 0; }));

    const int before = orientation.received.load();

    for (int round = 0; round < 200; ++round)
    {
        profileFileIn (AppSettings::getFolder()).replaceWithText (files[round & 1]);
        controller.refreshProfiles (true);
        controller.restartListening();

        if (round % 20 == 10)
            controller.selectProfile (controller.getSelectedName() == "Y" ? controller.getChooserNames().indexOf ("Q") - 1
                                                                          : controller.getChooserNames().indexOf ("Y") - 1, false);

        // Let some samples through before the next rebuild: every rebuilt bridge sends.
        const int seen = orientation.received.load();
        ASSERT_TRUE (test::pollUntil ([&] { return orientation.received.load() > seen; }, 60000))
            << "no datagram arrived after refresh " << round;
    }

    EXPECT_EQ (connection.getNumTrackers(), numTrackers);
    EXPECT_GE (orientation.received.load(), before + 200);

    for (auto& t : trackers)
        t->stopRealTime();

    link.reset();
    scanner.closeAll();

    for (auto* sink : { &orientation, &raw })
    {
        EXPECT_EQ (sink->malformed.load(), 0);
        EXPECT_EQ (sink->foreignSource.load(), 0);
    }

    EXPECT_EQ (orientation.sourcePort.load(), raw.sourcePort.load());
    std::printf ("orientation datagrams: %d, raw datagrams: %d\n", orientation.received.load(), raw.received.load());
}
