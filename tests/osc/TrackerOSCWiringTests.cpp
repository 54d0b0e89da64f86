// The OSC bridge joined to the tracker connection: remote commands reaching emulated trackers,
// the stream configuration they are sent, and samples travelling from their SysEx to datagrams.
#include "link/LinkFixture.h"
#include "osc/TrackerOSCWiring.h"
#include "OSCTestSupport.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"
#include "osc/BuiltInProfiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

using test::OSCBytes;

namespace
{
    const char* modeName (TravelMode mode)
    {
        return mode == TravelMode::Fast ? "Fast" : mode == TravelMode::Slow ? "Slow" : "Off";
    }

    // The travel mode as the emulated tracker holds it (the value written: 4 off, 6 slow, 7 fast).
    const char* modeName (std::uint8_t written)
    {
        return written == 7 ? "Fast" : written == 6 ? "Slow" : written == 4 ? "Off" : "?";
    }

    // A head tracker that also notes every stream configuration it is sent, as hex.
    struct ConfiguredTracker final : Emulator::EmulatedDevice
    {
        explicit ConfiguredTracker (Emulator::HeadTrackerInfo info) : device (std::move (info)) {}

        void powerOn() override                                             { device.powerOn(); }
        void advance (double seconds, Emulator::Messages& out) override     { device.advance (seconds, out); }

        void receive (const juce::MidiMessage& m, Emulator::Messages& out) override
        {
            // Property writes starting at property 0: F0 00 21 42 00 00 ...
            if (m.getRawDataSize() > 6 && m.getRawData()[4] == 0x00 && m.getRawData()[5] == 0x00)
                configurations.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()).toUpperCase());

            device.receive (m, out);
        }

        juce::StringArray take()
        {
            auto all = configurations;
            configurations.clear();
            return all;
        }

        Emulator::HeadTrackerDevice device;
        juce::StringArray configurations;
    };

    // What the tracker connection hands on, as the bridge receives it.
    struct Heard : Midi::TrackerConnection::RawDataListener,
                   Midi::TrackerConnection::PropertyListener
    {
        struct Sample
        {
            juce::String name;
            int kind;           // -2 angles, -1 quaternion, 0 to 5 a raw sensor
            float v[4];
        };

        void rawAngles (const juce::String& n, float y, float p, float r) override                  { samples.push_back ({ n, -2, { y, p, r, 0 } }); }
        void rawQuaternion (const juce::String& n, float w, float x, float y, float z) override     { samples.push_back ({ n, -1, { w, x, y, z } }); }
        void rawSensorData (const juce::String& n, const float* xyz, std::uint8_t s, std::uint8_t) override
        {
            samples.push_back ({ n, s, { xyz[0], xyz[1], xyz[2], 0 } });
        }

        void travelModeChanged (const Tracker& t) override    { travel.add (t.getName() + " " + modeName (t.travelMode)); }

        std::vector<Sample> samples;
        juce::StringArray travel;
    };

    class TrackerOSCWiringTest : public test::LinkTest
    {
    protected:
        TrackerOSCWiringTest()
        {
            profileFileIn (AppSettings::getFolder()).getParentDirectory().createDirectory();
            connection.addPropertyListener (&heard);
            connection.addRawDataListener (&heard);
        }

        // The default profile file, listening on `rxPort`, with extra lines in front.
        void writeProfiles (int rxPort, const juce::String& extraLines = {})
        {
            const auto text = defaultProfileText().replace ("\r\nrx=9010\r\n", "\r\nrx=" + juce::String (rxPort) + "\r\n");
            ASSERT_NE (text, defaultProfileText());
            profileFileIn (AppSettings::getFolder()).replaceWithText (extraLines + text);
        }

        ConfiguredTracker& plugTracker (const juce::String& serial)
        {
            Emulator::HeadTrackerInfo info;
            info.serial = serial;
            auto device = std::make_unique<ConfiguredTracker> (info);
            auto& ref = *device;
            devices.push_back (std::make_unique<Emulator::PluggedDevice> (ports, std::move (device),
                                                                           "Head Tracker " + juce::String ((int) devices.size() + 1)));
            devices.back()->plug();
            return ref;
        }

        int indexOf (const juce::String& name) const    { return controller.getChooserNames().indexOf (name) - 1; }

        test::TempHome home;
        Heard heard;
        Midi::TrackerConnection connection { scanner };
        TrackerOSCWiring link { connection, AppSettings::getFolder() };
        OSCControl& controller { link.getOSCControl() };
    };

    int freePort()
    {
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }
}

//==============================================================================
TEST_F (TrackerOSCWiringTest, RemoteCommandsReachTheTrackersAndTheDisplaysHearOfTravelModes)
{
    const int rxPort = freePort();
    writeProfiles (rxPort);
    auto& a = plugTracker ("100.414");
    auto& b = plugTracker ("100.415");
    controller.initialise (0, "Disabled");
    tick (3);
    ASSERT_EQ (connection.getNumTrackers(), 2);
    ASSERT_TRUE (controller.getReceiver().isConnected());
    heard.travel.clear();       // the settings reports on connection

    // Each row: the datagram, then the zeros each tracker has had so far, the modes they are in
    // (the tracker's own and its record's) and the notifications the displays heard.
    struct Case { test::Datagram datagram; int zerosA, zerosB; const char* modeA; const char* modeB; juce::StringArray heard; };
    const Case cases[] {
        { OSCBytes().string ("/zero").string (",").bytes,                           1, 1, "Off", "Off", {} },
        { OSCBytes().string ("/zero").string (",s").string ("100.414").bytes,       2, 1, "Off", "Off", {} },
        { OSCBytes().string ("/zero").string (",i").int32 (7).bytes,                3, 2, "Off", "Off", {} },
        { OSCBytes().string ("/zero").string (",s").string ("999.999").bytes,       3, 2, "Off", "Off", {} },
        { OSCBytes().string ("/*").string (",i").int32 (2).bytes,                   4, 3, "Off", "Off", {} },   // a zero, not a travel
        { OSCBytes().string ("/travel").string (",i").int32 (2).bytes,              4, 3, "Fast", "Fast", { "100.414 Fast", "100.415 Fast" } },
        { OSCBytes().string ("/travel").string (",sf").string ("100.415").float32 (1.7f).bytes,
                                                                                    4, 3, "Fast", "Slow", { "100.415 Slow" } },
        { OSCBytes().string ("/tr?vel").string (",ss").string ("100.414").string ("1").bytes,
                                                                                    4, 3, "Slow", "Slow", { "100.414 Slow" } },
        { OSCBytes().string ("/travel").string (",s").string ("2").bytes,           4, 3, "Slow", "Slow", {} },  // a serial number, no value
        { OSCBytes().string ("/travel").string (",si").string ("999.999").int32 (2).bytes,
                                                                                    4, 3, "Slow", "Slow", {} },
        { OSCBytes().string ("/{travel,x}").string (",f").float32 (0.9f).bytes,     4, 3, "Off", "Off", { "100.414 Off", "100.415 Off" } },
    };

    juce::DatagramSocket out;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        out.write ("127.0.0.1", rxPort, c.datagram.data(), (int) c.datagram.size());
        ASSERT_TRUE (test::pollUntil ([&] { return controller.getReceiver().getNumQueued() >= 1; })) << "case " << i;
        controller.getReceiver().flush();
        ports.flush();

        EXPECT_EQ (a.device.zeroCount(), c.zerosA) << "case " << i;
        EXPECT_EQ (b.device.zeroCount(), c.zerosB) << "case " << i;
        EXPECT_STREQ (modeName (a.device.getSettings().travelMode), c.modeA) << "case " << i;
        EXPECT_STREQ (modeName (b.device.getSettings().travelMode), c.modeB) << "case " << i;
        EXPECT_STREQ (modeName (connection.findTracker ("100.414")->travelMode), c.modeA) << "case " << i;
        EXPECT_STREQ (modeName (connection.findTracker ("100.415")->travelMode), c.modeB) << "case " << i;
        EXPECT_EQ (heard.travel, c.heard) << "case " << i;
        heard.travel.clear();
    }
}

TEST_F (TrackerOSCWiringTest, EachEventSendsTheTrackersTheirStreamConfiguration)
{
    writeProfiles (0);
    auto& a = plugTracker ("100.414");
    auto& b = plugTracker ("100.415");
    controller.initialise (0, "Disabled");

    // The first connects and is asked for quaternions at 25 Hz; the second is held disconnected
    // (its ports closed, as the owner does) and asked for nothing until the user connects it.
    tick (2);
    link.setHoldNewTrackersDisconnected (true);
    tick();
    ASSERT_EQ (connection.getNumTrackers(), 2);
    EXPECT_EQ (a.take(), juce::StringArray ({ "F0 00 21 42 00 00 18 01 05 03 40 F7" }));
    EXPECT_TRUE (b.take().isEmpty());
    auto* recordA = connection.findTracker ("100.414");
    auto* recordB = connection.findTracker ("100.415");
    EXPECT_EQ (recordA->usesQuaternion.load(), 1);
    EXPECT_EQ (recordA->rateIndex.load(), 0);

    scanner.findDevice ("100.415")->disconnect();
    link.connectionToggled ("100.415", false);
    EXPECT_TRUE (b.take().isEmpty());
    ASSERT_TRUE (scanner.findDevice ("100.415")->reconnect());
    link.connectionToggled ("100.415", true);
    EXPECT_EQ (b.take(), juce::StringArray ({ "F0 00 21 42 00 00 18 01 05 03 40 F7" }));
    EXPECT_EQ (recordB->rateIndex.load(), 0);

    // Every tracker with an output hears of a profile, a rate and the raw data flag.
    const auto both = [&] (const char* hex)
    {
        EXPECT_EQ (a.take(), juce::StringArray ({ hex }));
        EXPECT_EQ (b.take(), juce::StringArray ({ hex }));
    };

    controller.selectProfile (indexOf ("Yaw/Pitch/Roll (learnable)"), false);
    both ("F0 00 21 42 00 00 18 01 01 03 40 F7");
    EXPECT_EQ (recordA->usesQuaternion.load(), 0);
    EXPECT_EQ (recordB->usesQuaternion.load(), 0);

    controller.setRateChoice (2);
    both ("F0 00 21 42 00 00 28 01 01 03 40 F7");
    EXPECT_EQ (recordB->rateIndex.load(), 2);

    controller.setRawViewRequested (true);
    both ("F0 00 21 42 00 00 28 01 21 03 40 F7");

    controller.selectProfile (-1, false);
    both ("F0 00 21 42 00 00 28 01 25 03 40 F7");
    EXPECT_EQ (recordA->usesQuaternion.load(), 1);

    const auto stream = a.device.getStream();
    EXPECT_TRUE (stream.on && stream.quaternion && stream.rawData);
    EXPECT_EQ (stream.rateHz, 100);

    // A tracker that went away is no longer configured; an unknown one never is.
    devices[1]->unplug();
    tick();
    ASSERT_EQ (connection.getNumTrackers(), 1);
    controller.setRawViewRequested (false);
    EXPECT_EQ (a.take(), juce::StringArray ({ "F0 00 21 42 00 00 28 01 05 03 40 F7" }));
    controller.setRateChoice (1);
    EXPECT_EQ (a.take(), juce::StringArray ({ "F0 00 21 42 00 00 08 01 05 03 40 F7" }));
    controller.configureTracker ("100.415");
    controller.configureTracker ("999.999");
    EXPECT_TRUE (a.take().isEmpty());
    EXPECT_TRUE (b.take().isEmpty());

    // A raw= line appearing at "Refresh" turns raw data on. (The load has removed the
    // destinations by the time the flag changes; the selection made again sends it.)
    profileFileIn (AppSettings::getFolder()).replaceWithText ("raw=local 9\n");
    controller.refreshProfiles (true);
    EXPECT_EQ (a.take(), juce::StringArray ({ "F0 00 21 42 00 00 08 01 25 03 40 F7" }));
}

//==============================================================================
namespace
{
    struct ExpectedMessage
    {
        juce::String address;
        std::vector<float> values;
    };

    // The messages a default profile sends for one sample: one per address, or one carrying
    // every term when it has a single address.
    std::vector<ExpectedMessage> expectedFor (const Profile& p, const Heard::Sample& s)
    {
        const auto value = [&] (int term)
        {
            const auto& t = p.parameters[term];
            return s.kind == -1 ? quaternionValue (t, s.v[0], s.v[1], s.v[2], s.v[3])
                                : eulerValue (t, -s.v[0], s.v[1], s.v[2]);     // the bridge's yaw turns the other way
        };

        std::vector<ExpectedMessage> messages;
        if (p.addresses.size() == 1)
        {
            messages.push_back ({ p.addresses[0], {} });
            for (int i = 0; i < p.parameterCount; ++i)
                messages.back().values.push_back (value (i));
        }
        else
        {
            for (int i = 0; i < p.parameterCount; ++i)
                messages.push_back ({ p.addresses[i], { value (i) } });
        }
        return messages;
    }

    const Profile& defaultProfile (const juce::String& name)
    {
        static const auto set = parseProfiles (defaultProfileText());
        for (const auto& p : set.profiles)
            if (p.name == name)
                return p;
        throw std::runtime_error ("no such profile");
    }
}

TEST_F (TrackerOSCWiringTest, SamplesTravelFromTheTrackersToTheirOwnPorts)
{
    // Each tracker pinned to a listener of its own; raw data to a third.
    test::UdpListener listenerA, listenerB, rawListener;
    writeProfiles (0, "force 100.414 local " + juce::String (listenerA.port) + "\r\n"
                      "force 100.415 local " + juce::String (listenerB.port) + "\r\n"
                      "raw=local " + juce::String (rawListener.port) + "\r\n");

    plugTracker ("100.414");
    auto& b = plugTracker ("100.415");
    controller.initialise (0, "Quaternion (composite)");
    tick (3);
    ASSERT_EQ (connection.getNumTrackers(), 2);

    // Zeroed now, the second tracker's head is turned differently from the first's from here on.
    connection.zero ("100.415");
    ports.flush();
    ASSERT_EQ (b.device.zeroCount(), 1);

    for (const char* name : { "Quaternion (composite)", "Yaw/Pitch/Roll (learnable)", "Nuendo (HeadPose, 25Hz)" })
    {
        SCOPED_TRACE (name);
        controller.selectProfile (indexOf (name), false);
        heard.samples.clear();
        advance (0.15);     // four samples each at 25 Hz

        const auto& profile = defaultProfile (name);
        int orientationSamples = 0, rawSamples = 0;

        for (const auto& s : heard.samples)
        {
            if (s.kind < 0)
            {
                ++orientationSamples;
                ASSERT_EQ (s.kind, profile.usesQuaternion ? -1 : -2);
                auto& listener = s.name == "100.414" ? listenerA : listenerB;

                for (const auto& expected : expectedFor (profile, s))
                {
                    OSCBytes bytes;
                    bytes.string (expected.address.toStdString()).string ("," + std::string (expected.values.size(), 'f'));
                    for (auto v : expected.values)
                        bytes.float32 (v);

                    const auto received = listener.receive();
                    ASSERT_TRUE (received.has_value());
                    EXPECT_EQ (received->bytes, bytes.bytes) << expected.address << " from " << s.name;
                }
            }
            else
            {
                ++rawSamples;
                const auto received = rawListener.receive();
                ASSERT_TRUE (received.has_value());
                const auto m = test::parse (received->bytes);
                ASSERT_TRUE (m.has_value());
                EXPECT_EQ (m->address, OSCBridge::rawAddress (s.kind));
                ASSERT_EQ (m->arguments.size(), 4u);
                EXPECT_EQ (m->arguments[0].text, s.name);
                for (int i = 0; i < 3; ++i)
                    EXPECT_FLOAT_EQ (m->arguments[(size_t) i + 1].floatValue, s.v[i] * OSCBridge::rawScale (s.kind));
            }
        }

        EXPECT_EQ (orientationSamples, 8);
        EXPECT_EQ (rawSamples, 8 * 6);
        EXPECT_FALSE (listenerA.receive (50).has_value());
        EXPECT_FALSE (listenerB.receive (50).has_value());
        EXPECT_FALSE (rawListener.receive (50).has_value());
    }
}
