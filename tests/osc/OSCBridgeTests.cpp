/*
 * Feeds profile text through the parser into an OSCBridge, then checks what leaves it, either as
 * datagrams caught on loopback by a test listener or as the ports, status texts and statistics it
 * reports. The usual path is to load, connect a tracker, select a profile, open an output handle
 * and send samples through that handle. Connecting and selecting may come in either order, since
 * destinations are assigned once both have happened. Handles and connections are separate matters:
 * a handle can be opened before its tracker connects, and raw data needs no connection at all.
 * Port expectations depend on the order in which trackers connected, so reordering those calls
 * changes the numbers.
 */
#include "midi/InputArrival.h"
#include "osc/OSCBridge.h"
#include "OSCTestSupport.h"
#include "osc/BuiltInProfiles.h"

#include <gtest/gtest.h>

using test::Datagram;

namespace
{
    // Builds one profile entry in the file format: name, address, parameters, then one line per
    // destination. The blank line at the end closes the entry, so results can be joined with + or
    // put after a "force" line.
    juce::String block (const juce::String& name, const juce::String& address, const juce::String& parameters,
                        std::initializer_list<juce::String> destinations)
    {
        auto text = name + "\n" + address + "\n" + parameters + "\n";
        for (const auto& d : destinations)
            text << d << "\n";
        return text + "\n";
    }

    // Parses the text and hands the set to the bridge. A failed ASSERT returns from this helper
    // alone, so after a parse error the calling test runs on with whatever the bridge held before,
    // and the first failure printed is the one to read.
    void load (OSCBridge& bridge, const juce::String& text)
    {
        auto set = parseProfiles (text);
        ASSERT_TRUE (set.errors.isEmpty()) << set.errors.joinIntoString (" | ");
        bridge.loadProfiles (std::move (set));
    }

    // Gives the ports after any moving up, in destination order. An unknown serial and a tracker
    // without destinations both give an empty vector, so this cannot tell the two apart.
    std::vector<int> portsOf (const OSCBridge& bridge, const juce::String& serial)
    {
        std::vector<int> ports;
        const int index = bridge.findBroadcaster (serial);
        if (index >= 0)
            for (const auto& d : bridge.getBroadcaster (index).getDestinations())
                ports.push_back (d.port);
        return ports;
    }

    // The messages the bridge should send for one sample, built with the OSC library; a sample
    // of the other form than the profile's terms read goes in theirs.
    std::vector<Datagram> referenceMessages (const Profile& p, const juce::StringArray& literals, int teachColumn,
                                             bool quaternion, const float* values)
    {
        auto sample = quaternion ? SampleValues::rotation (values[0], values[1], values[2], values[3])
                                 : SampleValues::angles (values[0], values[1], values[2]);
        if (quaternion != p.usesQuaternion)
            sample = sample.converted();
        // The flag has to follow the conversion, because it decides whether three or four values
        // are read from the sample and which argument function gets them. An angle sample for a
        // quaternion profile ends up here with quaternion true and four values.
        quaternion = sample.quaternion;
        const float* v = sample.v;

        const auto argument = [&] (int i)
        {
            return quaternion ? quaternionArgument (p.parameters[i], literals, v[0], v[1], v[2], v[3])
                              : eulerArgument (p.parameters[i], literals, v[0], v[1], v[2]);
        };

        std::vector<Datagram> out;
        // One address with several parameters makes a single message carrying them all, and the
        // teach column plays no part: "/ypr" with yaw,pitch,roll gives one datagram with three
        // arguments for teach -1, 0 and 1 alike. One address with one parameter takes the other
        // branch, where teach does count.
        if (p.addresses.size() == 1 && p.parameterCount > 1)
        {
            juce::OSCMessage m { juce::OSCAddressPattern (p.addresses[0]) };
            for (int i = 0; i < p.parameterCount; ++i)
                m.addArgument (argument (i));
            out.push_back (test::juceBytes (m));
        }
        else
        {
            for (int i = 0; i < p.parameterCount; ++i)
            {
                // A negative column sends the whole set, any other sends just that message. With
                // three addresses, -1 gives three datagrams and 1 gives the second alone; a column
                // past the end gives an empty list, so the caller expects silence.
                if (teachColumn >= 0 && i != teachColumn)
                    continue;
                juce::OSCMessage m { juce::OSCAddressPattern (p.addresses[i]) };
                m.addArgument (argument (i));
                out.push_back (test::juceBytes (m));
            }
        }
        return out;
    }
}

TEST (OSCBridge, DatagramsAreByteForByteWhatTheOSCLibrarySends)
{
    test::UdpListener listener;
    // The default profiles' local ports are rewritten to this one, so that a single socket hears
    // each of them. A default profile on a port missing from the replacements below would fail at
    // the receive, with its name in the message.
    const auto port = juce::String (listener.port);

    // Every default profile, plus texts, a bare "/", trailing slashes, and a message too long
    // to be built on the stack beside a short one.
    auto text = defaultProfileText().replace ("local 8000", "local " + port)
                                    .replace ("local 9001", "local " + port).replace ("local 4040", "local " + port)
                                    .replace ("local 8585", "local " + port).replace ("local 7001", "local " + port)
                                    .replace ("local 5005", "local " + port).replace ("local 9000", "local " + port)
                                    .replace ("local 9898", "local " + port).replace ("local 9902", "local " + port)
                                    .replace ("local 7000", "local " + port);
    text << "\r\n" << block ("Texts", "/t/", juce::CharPointer_UTF8 ("s:Hello World,yaw:r,S:\xc3\x9cn\xc3\xaf,0_,qw"), { "local " + port })
         << block ("Slash", "/", "pitch:1", { "local " + port })
         << block ("Split", "/a/[x/,y]", "s:,roll", { "local " + port })
         << block ("Long", "/l/[a,b]", "s:" + juce::String::repeatedString ("x", 1500) + ",yaw", { "local " + port });

    OSCBridge bridge;
    load (bridge, text);
    // Opened before the tracker connects: the handle stays good, and samples sent through it later
    // go to the destinations assigned in between.
    const auto t = bridge.openOutput ("T");
    bridge.trackerConnected ("T");

    // The values differ in size and sign, so a swapped or wrongly negated component changes the
    // bytes. The quaternion is not of unit length, its squares adding up to about 0.83, so a step
    // that normalised on one side only would show as well.
    const float angles[] { 0.5236f, -0.1745f, 3.0f };
    const float quaternion[] { 0.7071f, -0.5f, 0.25f, -0.125f };

    for (int index = 0; index < (int) bridge.getProfiles().size(); ++index)
    {
        const auto& profile = bridge.getProfiles()[(size_t) index];
        bridge.selectProfile (index, false);

        // Six sends per profile: whole set, first column and second column, each as angles and as
        // a quaternion. One of the two forms is not the one the profile reads, so the bridge's
        // conversion is compared too.
        for (int teach : { -1, 0, 1 })
        {
            for (bool useQuaternion : { false, true })
            {
                if (useQuaternion)
                    bridge.sendQuaternion (t, teach, quaternion[0], quaternion[1], quaternion[2], quaternion[3]);
                else
                    bridge.sendEuler (t, teach, angles[0], angles[1], angles[2]);

                const auto expected = referenceMessages (profile, bridge.getProfileSet().stringLiterals, teach,
                                                         useQuaternion, useQuaternion ? quaternion : angles);
                // Datagrams are matched strictly in sending order. A missing one ends the test at
                // the ASSERT; a surplus one stays in the socket and is compared with the next
                // expected message, so a mismatch may be reported one step after its cause.
                for (const auto& e : expected)
                {
                    auto r = listener.receive();
                    ASSERT_TRUE (r.has_value()) << profile.name;
                    EXPECT_EQ (r->bytes, e) << profile.name << " teach " << teach;
                }
            }
        }
    }

    // Catches a surplus datagram after the last send, which no later comparison would meet.
    EXPECT_FALSE (listener.receive (100).has_value());
}

TEST (OSCBridge, ThreeAddressesToThreeDestinationsGiveNineDatagramsMessageByMessage)
{
    test::UdpListener listener;
    const auto port = juce::String (listener.port);

    OSCBridge bridge;
    // The three address and port pairs differ in address, so the common port is not moved up and
    // one listener hears all of them. With ":r" the sample 1, 2, 3 arrives as those same numbers,
    // which lets the loop below compute the expected value from the index.
    load (bridge, block ("P", "/[a,b,c]", "yaw:r,pitch:r,roll:r", { "127.0.0.1 " + port, "127.0.0.2 " + port, "127.0.0.3 " + port }));
    bridge.selectProfile (0, false);
    bridge.trackerConnected ("T");
    bridge.sendEuler (bridge.openOutput ("T"), -1, 1.0f, 2.0f, 3.0f);

    const auto all = listener.drain();
    ASSERT_EQ (all.size(), 9u);

    const char* expectedTo[] { "127.0.0.1", "127.0.0.2", "127.0.0.3" };
    const char* expectedAddress[] { "/a", "/b", "/c" };
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i].to, expectedTo[i % 3]) << i;
        const auto m = test::parse (all[i].bytes);
        ASSERT_TRUE (m.has_value());
        EXPECT_EQ (m->address, expectedAddress[i / 3]) << i;
        EXPECT_EQ (m->arguments[0].floatValue, (float) (i / 3 + 1)) << i;
    }
}

TEST (OSCBridge, NothingIsSentWithoutASelectionDestinationsOrAnOpenHandle)
{
    test::UdpListener listener;
    OSCBridge bridge;
    load (bridge, block ("P", "/a", "yaw", { "local " + juce::String (listener.port) }));
    bridge.trackerConnected ("T");
    const auto t = bridge.openOutput ("T");

    // A handle closed and its slot given to another tracker: the old one names nobody.
    const auto closed = bridge.openOutput ("U");
    bridge.closeOutput (closed);
    const auto reused = bridge.openOutput ("T");
    // Both handles now name the same slot, yet the old one must send nothing and the new one must
    // work. The slot number alone therefore cannot decide whether a handle is valid.
    ASSERT_EQ (reused.slot, closed.slot);

    bridge.sendEuler (t, -1, 1, 2, 3);                   // "Disabled"
    bridge.selectProfile (0, false);
    bridge.sendEuler (bridge.openOutput ("t"), -1, 1, 2, 3);     // serial numbers are case-sensitive
    bridge.sendEuler (t, 5, 1, 2, 3);                    // a teach column past the last message
    bridge.sendEuler (closed, -1, 1, 2, 3);
    bridge.sendEuler ({}, -1, 1, 2, 3);                  // no handle at all
    bridge.selectProfile (-1, false);
    bridge.sendQuaternion (t, -1, 1, 2, 3, 4);
    // One wait covers the six sends above, since none of them may produce a datagram. If it fails,
    // the datagram's address and value do not tell which send was at fault.
    EXPECT_FALSE (listener.receive (100).has_value());

    bridge.selectProfile (0, false);
    bridge.sendEuler (t, -1, 1, 2, 3);
    bridge.sendEuler (reused, -1, 1, 2, 3);
    // Two open handles on one tracker each deliver their own sample.
    EXPECT_EQ (listener.drain().size(), 2u);
}

TEST (OSCBridge, PortsGoToTrackersInOrderOfConnection)
{
    OSCBridge bridge;
    load (bridge, block ("Dolby", "/ypr", "yaw,pitch,roll", { "local 8000" })
                + block ("Two", "/ypr", "yaw", { "local 8000", "local 8001" })
                + block ("Apart", "/ypr", "yaw", { "local 8000", "192.168.1.20 8000" }));

    bridge.selectProfile (0, false);
    bridge.trackerConnected ("A");
    bridge.trackerConnected ("B");
    EXPECT_EQ (portsOf (bridge, "A"), std::vector<int> { 8000 });
    EXPECT_EQ (portsOf (bridge, "B"), std::vector<int> { 8001 });

    bridge.trackerDisconnected ("A");
    bridge.trackerConnected ("C");
    // The port that A gave back is the lowest free one from 8000 up, so C takes it. B stays on
    // 8001: a disconnect does not renumber those who remain.
    EXPECT_EQ (portsOf (bridge, "C"), std::vector<int> { 8000 });
    EXPECT_EQ (portsOf (bridge, "B"), std::vector<int> { 8001 });

    // A reconnect without a disconnect keeps what it had.
    EXPECT_FALSE (bridge.trackerConnected ("B"));
    EXPECT_EQ (portsOf (bridge, "B"), std::vector<int> { 8001 });

    // A new selection numbers again in order of connection: B first, then C.
    bridge.trackerConnected ("D");
    bridge.selectProfile (1, false);
    // Each wanted port moves up past those already taken. B gets 8000 and 8001 as written; C wants
    // 8000, finds both taken and gets 8002, then wants 8001 and gets 8003; D follows with 8004 and
    // 8005.
    EXPECT_EQ (portsOf (bridge, "B"), (std::vector<int> { 8000, 8001 }));
    EXPECT_EQ (portsOf (bridge, "C"), (std::vector<int> { 8002, 8003 }));
    EXPECT_EQ (portsOf (bridge, "D"), (std::vector<int> { 8004, 8005 }));

    bridge.selectProfile (2, false);
    // Ports are counted per address, so 8000 can be given out once locally and once at
    // 192.168.1.20. C then moves up by one on both.
    EXPECT_EQ (portsOf (bridge, "B"), (std::vector<int> { 8000, 8000 }));
    EXPECT_EQ (portsOf (bridge, "C"), (std::vector<int> { 8001, 8001 }));

    bridge.selectProfile (-1, false);
    // Deselecting gives back the ports but keeps a broadcaster for each connected tracker, here B,
    // C and D. A load, by contrast, removes the broadcasters themselves.
    EXPECT_TRUE (bridge.getPorts().getTaken().empty());
    EXPECT_EQ (bridge.getNumBroadcasters(), 3);
}

TEST (OSCBridge, RegistryGrowsPastSixtyFourPairsWithTheSameBumping)
{
    OSCBridge bridge;
    load (bridge, block ("P", "/ypr", "yaw", { "local 9000" }));
    bridge.selectProfile (0, false);

    for (int i = 0; i < 70; ++i)
        bridge.trackerConnected ("T" + juce::String (i));

    // Seventy trackers want port 9000, so the last one is moved up 69 times. T66 then leaves a gap
    // at 9066, well inside a full run, and the next tracker has to find it.
    EXPECT_EQ (portsOf (bridge, "T69"), std::vector<int> { 9069 });
    bridge.trackerDisconnected ("T66");
    bridge.trackerConnected ("N");
    EXPECT_EQ (portsOf (bridge, "N"), std::vector<int> { 9066 });
    // A separate copy, so that the trial claim leaves the bridge's own registry alone. With 9000
    // to 9069 taken again, the first free port is 9070.
    auto ports = bridge.getPorts();
    EXPECT_EQ (ports.claimPort ({ juce::IPAddress::local(), 9000 }), 9070);
}

TEST (OSCBridge, ForceBindingReplacesTheFirstDestinationWhateverTheProfile)
{
    OSCBridge bridge;
    load (bridge, "force 100.414 local 8001\n"
                + block ("One", "/ypr", "yaw", { "local 8000" })
                + block ("Two", "/ypr", "yaw", { "local 9000", "10.0.0.1 9100" }));

    bridge.selectProfile (0, false);
    bridge.trackerConnected ("A");
    bridge.trackerConnected ("100.414");
    EXPECT_EQ (portsOf (bridge, "A"), std::vector<int> { 8000 });
    EXPECT_EQ (portsOf (bridge, "100.414"), std::vector<int> { 8001 });

    bridge.selectProfile (1, false);
    // This reference is good until the next load, which removes the broadcasters, so it must not
    // be used after the one further down.
    const auto& forced = bridge.getBroadcaster (bridge.findBroadcaster ("100.414"));
    ASSERT_EQ (forced.getDestinations().size(), 2u);
    EXPECT_EQ (forced.getDestinations()[0].address, juce::IPAddress::local());
    // This is where forcing differs from moving up: A holds 9000, so an unforced tracker would get
    // 9001 here. The second destination is not forced and moves up as usual, from 9100 to 9101.
    EXPECT_EQ (forced.getDestinations()[0].port, 8001);
    EXPECT_EQ (forced.getDestinations()[1].address, juce::IPAddress ("10.0.0.1"));
    EXPECT_EQ (forced.getDestinations()[1].port, 9101);
    EXPECT_EQ (forced.statusText(), "sending: 127.0.0.1 port 8001 +");
    EXPECT_EQ (bridge.statusText ("A"), "sending: 127.0.0.1 port 9000 +");
    EXPECT_EQ (bridge.statusText ("nobody"), "");

    // A forced port taken by another tracker moves up like any other.
    load (bridge, "force 100.414 local 8000\n" + block ("One", "/ypr", "yaw", { "local 8000" }));
    // The load took away the destinations, so the profile has to be selected again before ports
    // are assigned. A connected first and claims 8000, which pushes the forced 8000 to 8001.
    bridge.selectProfile (0, true);
    EXPECT_EQ (portsOf (bridge, "A"), std::vector<int> { 8000 });
    EXPECT_EQ (portsOf (bridge, "100.414"), std::vector<int> { 8001 });
}

TEST (OSCBridge, StatusTextNamesTheFirstDestination)
{
    OSCBroadcaster b ("S");
    EXPECT_EQ (b.statusText(), "");
    b.addDestination ({ juce::IPAddress ("192.168.1.20"), 5005 });
    EXPECT_EQ (b.statusText(), "sending: 192.168.1.20 port 5005");
    // The "+" stands for further destinations whatever their state, so even one that cannot be
    // connected adds it.
    b.addDestination ({ juce::IPAddress::local(), 0 });
    EXPECT_EQ (b.statusText(), "sending: 192.168.1.20 port 5005 +");

    UdpSender sender;
    b.connectAll (sender);
    EXPECT_TRUE (b.getDestinations()[0].connected);
    EXPECT_FALSE (b.getDestinations()[1].connected);     // port 0 cannot be sent to
}

TEST (OSCBridge, RawSamplesGoToTheRawTargetScaledWithTheSerialNumber)
{
    test::UdpListener listener;
    OSCBridge bridge;
    // "LOCAL" in capitals is accepted just like "local" in the other tests.
    load (bridge, "raw=LOCAL " + juce::String (listener.port) + "\n");
    const auto t = bridge.openOutput ("100.414");
    const auto closed = bridge.openOutput ("gone");
    bridge.closeOutput (closed);

    // With no profile selected, raw data still goes out.
    bridge.sendRaw (t, 0, 0.5f, -0.25f, 0.0f);
    // The sensor number picks both the address and the scale, and 0 to 5 are valid. Sensor 0
    // doubles the values (0.5 becomes 1.0), sensor 3 multiplies by 49.152, and sensor 5 by 512
    // (0.5 becomes 256).
    bridge.sendRaw (t, 3, 1.0f, 0.0f, -1.0f);
    bridge.sendRaw (t, 6, 1.0f, 1.0f, 1.0f);        // no such sensor: dropped
    bridge.sendRaw (t, -1, 1.0f, 1.0f, 1.0f);
    bridge.sendRaw (t, 5, 1.0f, 0.5f, 0.25f);
    bridge.sendRaw (closed, 0, 1.0f, 1.0f, 1.0f);           // a closed handle: dropped

    const auto all = listener.drain();
    ASSERT_EQ (all.size(), 3u);

    juce::OSCMessage acc ("/raw/near/acc", juce::String ("100.414"), 1.0f, -0.5f, 0.0f);
    EXPECT_EQ (all[0].bytes, test::juceBytes (acc));

    const auto mag = test::parse (all[1].bytes);
    ASSERT_TRUE (mag.has_value());
    EXPECT_EQ (mag->address, "/raw/mid/mag");
    EXPECT_EQ (mag->typeTags, "sfff");
    // Argument 0 is the serial number, so the three values sit at 1 to 3.
    EXPECT_EQ (mag->arguments[1].floatValue, 49.152f);
    EXPECT_EQ (mag->arguments[3].floatValue, -49.152f);

    const auto gyro = test::parse (all[2].bytes);
    ASSERT_TRUE (gyro.has_value());
    EXPECT_EQ (gyro->address, "/raw/far/gyro");
    EXPECT_EQ (gyro->arguments[2].floatValue, 256.0f);

    // Without a raw= line nothing is sent.
    load (bridge, "");
    bridge.sendRaw (t, 0, 0.5f, -0.25f, 0.0f);
    EXPECT_FALSE (listener.receive (100).has_value());
}

TEST (OSCBridge, ALoadRemovesEveryTrackersDestinationsAndKeepsTheTrackers)
{
    OSCBridge bridge;
    load (bridge, block ("P", "/a", "yaw", { "local 8000" }));
    bridge.selectProfile (0, false);
    bridge.trackerConnected ("A");
    ASSERT_EQ (bridge.getNumBroadcasters(), 1);

    load (bridge, block ("Q", "/a", "yaw", { "local 8100" }));
    EXPECT_EQ (bridge.getNumBroadcasters(), 0);
    EXPECT_EQ (bridge.getKnownSerials(), juce::StringArray ({ "A" }));

    // No second trackerConnected is needed: the serial is still known, and selecting gives it a
    // broadcaster again with the new profile's port.
    bridge.selectProfile (0, true);
    EXPECT_EQ (portsOf (bridge, "A"), std::vector<int> { 8100 });
}

TEST (OSCBridge, StatisticsCountSamplesDatagramsPerDestinationAndLatencyPerTracker)
{
    // Nothing is read from this socket, as the figures are counted on the sending side. It keeps
    // the port bound while the test sends.
    test::UdpListener listener;
    const auto port = juce::String (listener.port);

    OSCBridge bridge;
    load (bridge, block ("P", "/[a,b,c]", "yaw:r,pitch:r,roll:r", { "127.0.0.1 " + port, "127.0.0.2 " + port }));
    bridge.trackerConnected ("T");
    const auto t = bridge.openOutput ("T");
    bridge.setStatisticsEnabled (true);
    EXPECT_TRUE (bridge.isCounting());

    // Nothing selected: counted in, nothing out.
    for (int i = 0; i < 4; ++i)
        bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f);

    bridge.selectProfile (0, false);
    for (int i = 0; i < 10; ++i)
        bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f, Midi::InputArrival::nowNs());
    bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f);        // no arrival taken: no latency

    auto figures = bridge.takeStatistics (2.0);
    ASSERT_EQ (figures.size(), 1u);
    EXPECT_EQ (figures[0].serial, "T");
    // All 15 samples count, 4 before the selection and 11 after, over an interval given as 2
    // seconds. The 11 sent ones make three messages each, hence 33 datagrams for each destination.
    EXPECT_EQ (figures[0].samplesPerSecond, 15.0 / 2.0);
    ASSERT_EQ (figures[0].destinations.size(), 2u);
    EXPECT_EQ (figures[0].destinations[0].text, "127.0.0.1 port " + port);
    EXPECT_EQ (figures[0].destinations[1].text, "127.0.0.2 port " + port);
    EXPECT_EQ (figures[0].destinations[0].datagramsPerSecond, 33.0 / 2.0);
    EXPECT_EQ (figures[0].destinations[1].datagramsPerSecond, 33.0 / 2.0);
    EXPECT_EQ (figures[0].latencyCount, 10u);
    EXPECT_GT (figures[0].latencyP50Ms, 0.0);
    EXPECT_GE (figures[0].latencyP99Ms, figures[0].latencyP50Ms);

    // The next interval starts from nothing; a tracker that comes back starts afresh too.
    bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f);
    figures = bridge.takeStatistics (1.0);
    EXPECT_EQ (figures[0].samplesPerSecond, 1.0);
    EXPECT_EQ (figures[0].latencyCount, 0u);

    bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f);
    bridge.trackerDisconnected ("T");
    // The disconnect drops the tracker's figures at once, including the sample just sent and not
    // yet taken. The handle outlives this and counts again after the reconnect.
    EXPECT_TRUE (bridge.takeStatistics (1.0).empty());
    bridge.trackerConnected ("T");
    EXPECT_EQ (bridge.samplesCounted ("T"), 0u);
    bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ (bridge.samplesCounted ("T"), 1u);
    EXPECT_EQ (bridge.takeStatistics (1.0)[0].samplesPerSecond, 1.0);

    // Switched off, nothing is counted.
    bridge.setStatisticsEnabled (false);
    bridge.sendEuler (t, -1, 0.1f, 0.2f, 0.3f);
    bridge.setStatisticsEnabled (true);
    // The tracker still has an entry, with a rate of zero, so the sample sent while counting was
    // off has not been added afterwards.
    EXPECT_EQ (bridge.takeStatistics (1.0)[0].samplesPerSecond, 0.0);
}
