// Where the profile file's host-and-port texts send: only ever to the address a text names,
// IPv6 with its scope included, and what the errors file says about the texts that name none.
// Then the profile file itself: read only as a regular file of bounded size, and loaded
// quickly and in bounded memory whatever it holds.
#include "osc/OSCBridge.h"
#include "OSCTestSupport.h"
#include "osc/ProfileFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
    // A UDP socket bound to the loopback address of one family, on a port of its own.
    class LoopbackSocket
    {
    public:
        explicit LoopbackSocket (int family) : fd (::socket (family, SOCK_DGRAM | SOCK_CLOEXEC, 0))
        {
            sockaddr_storage address {};
            socklen_t length = 0;

            if (family == AF_INET6)
            {
                auto& a = reinterpret_cast<sockaddr_in6&> (address);
                a.sin6_family = AF_INET6;
                a.sin6_addr = in6addr_loopback;
                length = sizeof a;
            }
            else
            {
                auto& a = reinterpret_cast<sockaddr_in&> (address);
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
                length = sizeof a;
            }

            if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0
                || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
                return;

            port = ntohs (family == AF_INET6 ? reinterpret_cast<sockaddr_in6&> (address).sin6_port
                                             : reinterpret_cast<sockaddr_in&> (address).sin_port);
        }

        ~LoopbackSocket()   { if (fd >= 0) ::close (fd); }

        // The next datagram within `timeoutMs`, if one comes.
        std::optional<test::Datagram> receive (int timeoutMs = 2000)
        {
            pollfd p { fd, POLLIN, 0 };
            if (port == 0 || ::poll (&p, 1, timeoutMs) <= 0)
                return std::nullopt;

            test::Datagram bytes (65536);
            const auto n = ::recv (fd, bytes.data(), bytes.size(), 0);
            if (n < 0)
                return std::nullopt;

            bytes.resize ((size_t) n);
            return bytes;
        }

        int port = 0;       // 0 when the socket could not be bound

    private:
        int fd = -1;
    };

    juce::String addressOf (const std::optional<test::Datagram>& d)
    {
        const auto m = d ? test::parse (*d) : std::nullopt;
        return m ? juce::String (m->address) : juce::String ("(nothing)");
    }

    // Loads the profile file from a thread and waits a bounded time for it. A load that waits
    // on a FIFO is let go by opening the FIFO for writing, so the test fails instead of hanging.
    ProfileSet loadWithin (const juce::File& file, const juce::File& errors, bool& prompt)
    {
        ProfileSet set;
        std::atomic<bool> done { false };
        std::thread loader ([&] { set = loadProfileFile (file, errors); done = true; });

        prompt = test::pollUntil ([&] { return done.load(); }, 5000);
        if (! prompt)
        {
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close (fd);
        }

        loader.join();
        return set;
    }
}

TEST (Destinations, OnlyTextsThatNameAnAddressAndAPortAreUsed)
{
    const auto loopbackIndex = juce::String (::if_nametoindex ("lo"));
    ASSERT_NE (loopbackIndex, "0");

    const auto notAHost = [] (const juce::String& host)
    {
        return "Host must be local, localhost, a dotted IPv4 address or an IPv6 address, not '" + host
             + "'. Host names are not looked up.";
    };
    const auto badPort = [] (const juce::String& port) { return "Port must be a number from 1 to 65535, not '" + port + "'."; };

    // The text, then the address it sends to as the status line shows it, and its port; or the
    // errors file's message for it.
    struct Case { juce::String text; juce::String used; int port; juce::String problem; };
    const Case cases[] {
        { "local 8000",                   "127.0.0.1",          8000,  {} },
        { "LOCAL 8000",                   "127.0.0.1",          8000,  {} },
        { "LocalHost 8000",               "127.0.0.1",          8000,  {} },
        { "8000",                         "127.0.0.1",          8000,  {} },
        { "192.168.1.20 5005",            "192.168.1.20",       5005,  {} },
        { "255.255.255.255 9000",         "255.255.255.255",    9000,  {} },
        { "10.0.0.1 65535",               "10.0.0.1",           65535, {} },
        { "10.0.0.1 1x",                  "10.0.0.1",           1,     {} },
        { "local  8000",                  "127.0.0.1",          8000,  {} },
        { "::1 8030",                     "::1",                8030,  {} },
        { "2001:DB8::42 9000",            "2001:db8::42",       9000,  {} },
        { "::ffff:192.168.1.20 9000",     "::ffff:192.168.1.20", 9000, {} },
        { "fe80::1%lo 8040",              "fe80::1%lo",         8040,  {} },
        { "FE80::1%" + loopbackIndex + " 8040", "fe80::1%lo",   8040,  {} },

        { "999.1.1.1 8000",               {}, 0, notAHost ("999.1.1.1") },
        { "300.300.300.300 8000",         {}, 0, notAHost ("300.300.300.300") },
        { "1.2.3 8000",                   {}, 0, notAHost ("1.2.3") },
        { "1.2.3.4.5 8000",               {}, 0, notAHost ("1.2.3.4.5") },
        { "01.2.3.4 8000",                {}, 0, notAHost ("01.2.3.4") },
        { "1.2.3.4%lo 8000",              {}, 0, notAHost ("1.2.3.4%lo") },
        { "hello 8000",                   {}, 0, notAHost ("hello") },
        { "LOCAL.example.org 8000",       {}, 0, notAHost ("LOCAL.example.org") },
        { "[::1] 8030",                   {}, 0, notAHost ("[::1]") },
        { "1::2::3 8030",                 {}, 0, notAHost ("1::2::3") },
        { "fe80::1%nosuchif9 8040",       {}, 0, "Unknown network interface 'nosuchif9' in 'fe80::1%nosuchif9'." },
        { "fe80::1% 8040",                {}, 0, "Unknown network interface '' in 'fe80::1%'." },
        { "fe80::1%0 8040",               {}, 0, "Unknown network interface '0' in 'fe80::1%0'." },
        { "local 0",                      {}, 0, badPort ("0") },
        { "local 65536",                  {}, 0, badPort ("65536") },
        { "::1 -5",                       {}, 0, badPort ("-5") },
        { "local x",                      {}, 0, badPort ("x") },
        { "local",                        {}, 0, badPort ("local") },
    };

    for (const auto& c : cases)
    {
        // The same text as a raw target (line 0), a force target (line 1) and a profile's
        // destination (line 5).
        const auto set = parseProfiles ("raw=" + c.text + "\nforce S " + c.text + "\nP\n/a\nyaw\n" + c.text + "\n");
        ASSERT_EQ (set.profiles.size(), 1u) << c.text;
        const auto& profile = set.profiles[0];

        if (c.problem.isEmpty())
        {
            EXPECT_TRUE (set.errors.isEmpty()) << c.text << ": " << set.errors.joinIntoString (" | ");
            EXPECT_EQ (hostText ({ set.rawAddress, set.rawPort, set.rawScope }), c.used) << c.text;
            EXPECT_EQ (set.rawPort, c.port) << c.text;
            EXPECT_EQ (set.forceSerials, juce::StringArray ({ "S" })) << c.text;
            ASSERT_EQ (profile.destinationCount, 1) << c.text;
            EXPECT_EQ (hostText (profile.destinations[0]), c.used) << c.text;
            EXPECT_EQ (profile.destinations[0].port, c.port) << c.text;
        }
        else
        {
            EXPECT_EQ (set.errors, juce::StringArray ("line 0 : " + c.problem, "line 1 : " + c.problem, "line 5 : " + c.problem))
                << c.text;
            EXPECT_EQ (set.rawPort, 0) << c.text;
            EXPECT_TRUE (set.forceSerials.isEmpty()) << c.text;
            EXPECT_EQ (profile.destinationCount, 0) << c.text;
        }
    }

    // A text the loader would not keep is not sent to even when it reaches the bridge.
    ProfileSet handMade = parseProfiles ("P\n/a\nyaw\nlocal 9000\n");
    handMade.forceSerials.add ("S");
    handMade.forceTargets.add ("999.1.1.1 8000");
    OSCBridge bridge;
    bridge.loadProfiles (std::move (handMade));
    bridge.selectProfile (0, false);
    bridge.trackerConnected ("S");
    EXPECT_EQ (bridge.statusText ("S"), "sending: 127.0.0.1 port 9000");

    // An unusable line leaves the one before it in force.
    const auto twoRaw = parseProfiles ("raw=::1 9900\nraw=hello 9901\n");
    EXPECT_EQ (twoRaw.rawPort, 9900);
    EXPECT_EQ (twoRaw.rawAddress, juce::IPAddress::local (true));
}

TEST (Destinations, SocketAddressesAreTheAddressScopeAndPortAsWritten)
{
    UdpSender sender;
    const auto loopbackIndex = ::if_nametoindex ("lo");

    struct Case { const char* text; const char* address; std::uint32_t scope; int port; };
    const Case cases[] {
        { "::1 8030",                        "::1",                     0,             8030 },
        { "fe80::1%lo 8040",                 "fe80::1",                 loopbackIndex, 8040 },
        { "2001:db8:1:2:3:4:5:6 9",          "2001:db8:1:2:3:4:5:6",    0,             9 },
        { "::ffff:192.168.1.20 5005",        "::ffff:192.168.1.20",     0,             5005 },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseHostAndPort (c.text);
        ASSERT_TRUE (parsed.isUsable()) << c.text << ": " << parsed.problem;
        const auto target = sender.resolve (parsed.destination);
        ASSERT_TRUE (target.ipv6) << c.text;
        ASSERT_EQ (target.addressLength, sizeof (sockaddr_in6));

        sockaddr_in6 a {};
        std::memcpy (&a, target.address, sizeof a);
        in6_addr expected {};
        ASSERT_EQ (::inet_pton (AF_INET6, c.address, &expected), 1);
        EXPECT_EQ (a.sin6_family, AF_INET6);
        EXPECT_EQ (std::memcmp (&a.sin6_addr, &expected, sizeof expected), 0) << c.text;
        EXPECT_EQ (a.sin6_scope_id, c.scope) << c.text;
        EXPECT_EQ (ntohs (a.sin6_port), c.port) << c.text;
    }

    const auto v4 = sender.resolve (parseHostAndPort ("192.168.1.20 5005").destination);
    sockaddr_in a {};
    std::memcpy (&a, v4.address, sizeof a);
    EXPECT_FALSE (v4.ipv6);
    EXPECT_EQ (ntohl (a.sin_addr.s_addr), 0xc0a80114u);
    EXPECT_EQ (ntohs (a.sin_port), 5005);

    // The addresses are the library's own: equal to its reading of the same text, and its
    // text form agrees.
    const auto address = [] (const char* text) { return parseHostAndPort (juce::String (text) + " 1").destination.address; };
    EXPECT_EQ (address ("2001:db8::1"), juce::IPAddress ("2001:db8::1"));
    EXPECT_EQ (address ("::1"), juce::IPAddress::local (true));
    EXPECT_EQ (address ("fe80::fc:ff:fe00:1").toString(), "fe80::fc:ff:fe00:1");

    // The status line shows the address as written, scope and all.
    OSCBroadcaster b ("S");
    b.addDestination (parseHostAndPort ("fe80::1%lo 8040").destination);
    EXPECT_EQ (b.statusText(), "sending: fe80::1%lo port 8040");
}

TEST (Destinations, DatagramsArriveAtTheLoopbackAddressOfEitherFamily)
{
    LoopbackSocket v4 (AF_INET), v6 (AF_INET6);
    ASSERT_NE (v4.port, 0);
    if (v6.port == 0)
        GTEST_SKIP() << "no IPv6 loopback here";

    const auto p4 = juce::String (v4.port), p6 = juce::String (v6.port);

    OSCBridge bridge;
    bridge.loadProfiles (parseProfiles ("raw=::1 " + p6 + "\nP\n/yaw\nyaw\nlocal " + p4 + "\n::1 " + p6 + "\n"));
    bridge.selectProfile (0, false);
    bridge.trackerConnected ("A");
    const auto a = bridge.openOutput ("A");
    EXPECT_EQ (bridge.statusText ("A"), "sending: 127.0.0.1 port " + p4 + " +");

    bridge.sendEuler (a, -1, 0.5f, 0.0f, 0.0f);
    const auto viaV4 = v4.receive();
    const auto viaV6 = v6.receive();
    EXPECT_EQ (addressOf (viaV4), "/yaw");
    EXPECT_EQ (addressOf (viaV6), "/yaw");
    EXPECT_EQ (viaV4, viaV6);

    bridge.sendRaw (a, 0, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ (addressOf (v6.receive()), "/raw/near/acc");

    // Bound by a force line to ::1, the tracker sends there and nowhere else.
    bridge.loadProfiles (parseProfiles ("force A ::1 " + p6 + "\nP\n/yaw\nyaw\nlocal " + p4 + "\n"));
    bridge.selectProfile (0, true);
    EXPECT_EQ (bridge.statusText ("A"), "sending: ::1 port " + p6);
    bridge.sendEuler (a, -1, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ (addressOf (v6.receive()), "/yaw");
    EXPECT_FALSE (v4.receive (100).has_value());
}

TEST (ProfileFileLoading, OnlyARegularFileOfBoundedSizeIsRead)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("Profiles.txt");
    const auto errors = folder.getFile().getChildFile ("ProfileErrors.txt");
    const auto path = file.getFullPathName().toStdString();

    const auto unreadable = [&] (const char* what, const char* reason)
    {
        bool prompt = false;
        const auto set = loadWithin (file, errors, prompt);
        EXPECT_TRUE (prompt) << what << ": the load waited";
        EXPECT_TRUE (set.profiles.empty()) << what;
        EXPECT_EQ (set.rxPort, 0) << what;
        EXPECT_EQ (errors.loadFileAsString(), juce::String ("line 0 : The profile file cannot be read: ") + reason) << what;
        ::unlink (path.c_str());
        ::rmdir (path.c_str());
    };

    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
    unreadable ("a FIFO", "it is not a regular file.");

    ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0);
    unreadable ("a link to /dev/zero", "it is not a regular file.");

    // A folder is not read either; as the default file cannot take its place, the default
    // text is used.
    ASSERT_TRUE (file.createDirectory());
    {
        bool prompt = false;
        EXPECT_EQ (loadWithin (file, errors, prompt).profiles.size(), 19u);
        EXPECT_TRUE (prompt) << "a folder: the load waited";
        EXPECT_EQ (errors.loadFileAsString(), "line 0 : The profile file cannot be written, so the built-in profiles are used: Is a directory");
        EXPECT_TRUE (file.isDirectory());
        ::rmdir (path.c_str());
    }

    // Sparse files: the size is there without writing it.
    ASSERT_TRUE (file.replaceWithText ("rx=9\n"));
    ASSERT_EQ (::truncate (path.c_str(), maxProfileFileBytes + 1), 0);
    unreadable ("a file over the limit", "it is larger than 4 MiB (4194304 bytes).");

    // At the limit, and through a link, the file is read.
    const auto target = folder.getFile().getChildFile ("Elsewhere.txt");
    ASSERT_TRUE (target.replaceWithText ("rx=9\n"));
    ASSERT_EQ (::truncate (target.getFullPathName().toRawUTF8(), maxProfileFileBytes), 0);
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), path.c_str()), 0);
    bool prompt = false;
    EXPECT_EQ (loadWithin (file, errors, prompt).rxPort, 9);
    EXPECT_FALSE (errors.exists());
}

TEST (ProfileFileLoading, AnyContentAtTheLimitLoadsWithinItsBounds)
{
    // Each text repeats a piece up to the size limit.
    const auto upToLimit = [] (const juce::String& prefix, const juce::String& piece, const juce::String& suffix = {})
    {
        juce::MemoryOutputStream out;
        out << prefix;
        const auto room = (size_t) maxProfileFileBytes - prefix.getNumBytesAsUTF8() - suffix.getNumBytesAsUTF8();
        for (auto n = room / piece.getNumBytesAsUTF8(); n > 0; --n)
            out << piece;
        out << suffix;
        EXPECT_LE ((std::int64_t) out.getDataSize(), maxProfileFileBytes);
        return out.toString();
    };

    const auto sixtyFour = [] (const char* piece) { return juce::String::repeatedString (piece, 63) + juce::String (piece).dropLastCharacters (1); };

    // A line per problem: the errors stop at the limit, with one entry saying so.
    {
        juce::TemporaryFile folder;
        folder.getFile().createDirectory();
        const auto file = folder.getFile().getChildFile ("Profiles.txt");
        const auto errors = folder.getFile().getChildFile ("ProfileErrors.txt");
        const auto text = upToLimit ("P\n", "x\n");
        ASSERT_TRUE (file.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));

        bool prompt = false;
        const auto set = loadWithin (file, errors, prompt);
        EXPECT_TRUE (prompt);
        ASSERT_EQ (set.errors.size(), ProfileSet::maxErrors + 1) << set.errors[0];
        EXPECT_EQ (set.errors[ProfileSet::maxErrors], "line 1001 : Too many problems: only the first 1000 are listed.");
        EXPECT_EQ (juce::StringArray::fromLines (errors.loadFileAsString()), set.errors);
    }

    // One address of every alternative there is room for.
    {
        const auto set = parseProfiles (upToLimit ("P\n/[", ",", "]\nyaw\nlocal 1\n"));
        EXPECT_TRUE (set.errors.contains ("line 1 : OSC address may have at most 64 alternatives between '[' and ']'."));
        EXPECT_TRUE (set.profiles.empty());
    }

    // Profiles as small as they come: the first thousand are read.
    {
        const auto set = parseProfiles (upToLimit ({}, "P\n/\n0\n1\n\n"));
        EXPECT_EQ ((int) set.profiles.size(), ProfileSet::maxProfiles);
        EXPECT_EQ (set.errors, juce::StringArray ({ "line 5000 : Too many profiles: only the first 1000 are read." }));
    }

    // Blocks full of texts and of unknown terms, which are read but not kept.
    {
        const auto set = parseProfiles (upToLimit ({}, "P\n/a\n" + sixtyFour ("s:a,") + "\n\n"));
        EXPECT_EQ (set.stringLiterals.size(), 64 * ProfileSet::maxProfiles);
        EXPECT_TRUE (set.profiles.empty());
        EXPECT_EQ (set.errors.size(), ProfileSet::maxErrors + 1);

        const auto unknown = parseProfiles (upToLimit ({}, "P\n/a\n" + sixtyFour ("?,") + "\n1\n\n"));
        EXPECT_EQ (unknown.errors.size(), ProfileSet::maxErrors + 1);
        EXPECT_EQ ((int) unknown.profiles.size(), ProfileSet::maxProfiles);
    }

    // Force lines: the first thousand are read.
    {
        const auto set = parseProfiles (upToLimit ({}, "force a 1\n"));
        EXPECT_EQ (set.forceSerials.size(), ProfileSet::maxForceLines);
        EXPECT_EQ (set.errors, juce::StringArray ({ "line 1000 : Too many force lines: only the first 1000 are read." }));
    }
}
