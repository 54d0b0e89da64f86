#include "support/EmulatedTrackers.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "midi/TrackerMessages.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

// Four emulated trackers stream at 100 Hz on virtual ports that deliver on their own thread,
// and are plugged and unplugged at random every 5 to 50 ms, while this thread (the message
// thread here) scans and sends commands, until a fixed number of appearances has been checked.
// Every sample a tracker sends between its announcement and its unplugging must reach the
// orientation listener. Meant to run under ThreadSanitizer.
namespace
{
    constexpr int numTrackers = 4;

    int indexOf (const juce::String& key)
    {
        const int i = (int) key.getLastCharacter() - '1';
        return key.startsWith ("200.00") && i >= 0 && i < numTrackers ? i : -1;
    }

    struct Counter : Midi::TrackerConnection::OrientationListener
    {
        std::array<std::atomic<int>, numTrackers> received {};
        std::atomic<int> unknown { 0 };

        void orientationChanged (const juce::String& key, const float*) override
        {
            if (const int i = indexOf (key); i >= 0)
                ++received[(size_t) i];
            else
                ++unknown;
        }
    };

    // Starts each announced tracker streaming, so that every sample it sends comes after its
    // announcement. Message thread.
    struct Starter : Midi::MidiScanner::Listener
    {
        Starter (Midi::TrackerConnection& t, Counter& c) : connection (t), counter (c) {}

        void deviceConnected (const juce::String& key) override
        {
            const int i = indexOf (key);
            ASSERT_GE (i, 0);
            EXPECT_FALSE (announced[(size_t) i]);
            announced[(size_t) i] = true;
            interrupted[(size_t) i] = false;
            counter.received[(size_t) i] = 0;
            connection.sendStreamConfiguration (key, 2, i % 2 == 1, false);
        }

        void deviceDisconnected (const juce::String& key) override
        {
            const int i = indexOf (key);
            ASSERT_GE (i, 0);
            announced[(size_t) i] = false;
        }

        Midi::TrackerConnection& connection;
        Counter& counter;
        std::array<bool, numTrackers> announced {};
        std::array<bool, numTrackers> interrupted {};      // its ports were closed for a while
    };
}

TEST (LinkStress, EverySampleOfAnAnnouncedTrackerReachesTheListenerWhileTrackersComeAndGo)
{
    using Clock = std::chrono::steady_clock;

    test::EmulatedTrackers emulated (test::EmulatedTrackers::Delivery::threaded);
    auto& ports = emulated.ports;
    std::vector<Emulator::EmulatedHeadTracker*> trackers;
    for (int i = 0; i < numTrackers; ++i)
    {
        trackers.push_back (&emulated.addTracker ("200.00" + juce::String (i + 1), {}, false));
        trackers.back()->startRealTime (0.002);
    }

    Midi::MidiScanner scanner (ports);
    scanner.watchHeadTrackerPorts();
    Counter counter;
    Midi::TrackerConnection connection (scanner);
    Starter starter (connection, counter);
    connection.addOrientationListener (&counter);
    scanner.addListener (&starter);

    std::mt19937 random (12345);
    const auto between = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    const auto start = Clock::now();
    std::array<Clock::time_point, numTrackers> nextToggle;
    for (auto& t : nextToggle)
        t = start + std::chrono::milliseconds (between (5, 50));

    int sessionsChecked = 0, sessionsInterrupted = 0, samplesChecked = 0, commands = 0;
    const auto enoughChecked = [&] { return sessionsChecked >= 60 && sessionsInterrupted >= 10 && samplesChecked >= 600; };

    // However slow the machine, the work is the same; the bound only catches a link that stopped.
    while (! enoughChecked())
    {
        ASSERT_LT (Clock::now() - start, std::chrono::minutes (5))
            << "never checked enough appearances: " << sessionsChecked << " whole (of 60), " << sessionsInterrupted
            << " interrupted (of 10), " << samplesChecked << " samples (of 600)";

        scanner.scan();

        for (size_t i = 0; i < (size_t) numTrackers; ++i)
        {
            if (Clock::now() < nextToggle[i])
                continue;

            auto& tracker = *trackers[i];
            const auto key = "200.00" + juce::String ((int) i + 1);

            auto* device = scanner.findDevice (key);

            if (tracker.isPlugged() && device != nullptr && starter.announced[i] && between (0, 3) == 0)
            {
                // Now and then the user closes a tracker's ports, or opens them again, while it
                // streams. What it sends meanwhile is lost, so this appearance is only checked
                // for receiving no more than was sent.
                if (device->connected)
                    device->disconnect();
                else
                    device->reconnect();
                starter.interrupted[i] = true;
            }
            else if (tracker.isPlugged())
            {
                tracker.unplug();

                if (starter.announced[i])
                {
                    // What it sent before the cable came out is still on its way: let it arrive.
                    ports.flush();
                    const int sent = tracker.withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.orientationSamplesSent(); });

                    if (starter.interrupted[i])
                    {
                        EXPECT_LE (counter.received[i].load(), sent) << key;
                        ++sessionsInterrupted;
                    }
                    else
                    {
                        EXPECT_EQ (counter.received[i].load(), sent) << key;
                        ++sessionsChecked;
                        samplesChecked += sent;
                    }
                }
            }
            else if (device == nullptr && ! starter.announced[i])
            {
                // Plugged in again only once its last appearance has been fully forgotten.
                tracker.plug();
            }

            nextToggle[i] = Clock::now() + std::chrono::milliseconds (between (5, 50));
        }

        // Commands from the message thread, to one tracker or to all.
        const auto target = between (0, numTrackers) == numTrackers ? juce::String() : "200.00" + juce::String (between (1, numTrackers));
        switch (between (0, 5))
        {
            case 0: connection.zero (target); break;
            case 1: connection.setTravelMode (target, (TravelMode) between (0, 2)); break;
            case 2: connection.setCompass (target.isEmpty() ? "200.001" : target, between (0, 1) == 1, between (0, 1) == 1); break;
            case 3: connection.setCableOnRight (target.isEmpty() ? "200.002" : target, between (0, 1) == 1); break;
            case 4: connection.setShakeToZero (target, between (0, 1) == 1); break;
            default: connection.calibrateGyroscopes (target); break;
        }
        ++commands;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    for (auto& t : trackers)
        t->stopRealTime();

    EXPECT_EQ (counter.unknown.load(), 0);
    std::printf ("sessions checked: %d (and %d interrupted), samples checked: %d, commands: %d\n",
                 sessionsChecked, sessionsInterrupted, samplesChecked, commands);

    scanner.closeAll();
}
