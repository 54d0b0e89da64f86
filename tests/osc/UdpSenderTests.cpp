#include "osc/UdpSender.h"
#include "support/UdpListener.h"

#include <gtest/gtest.h>

namespace
{
    UdpSender::Target loopback (const UdpSender& sender, int port)
    {
        HostAndPort destination;
        destination.address = juce::IPAddress::local();
        destination.port = port;
        return sender.resolve (destination);
    }
}

// A batch goes out as the same datagrams sent one by one would: each destination receives its
// own in order, from the one sending socket, and a datagram the system refuses (too large for
// UDP here) is skipped without holding back the ones after it.
TEST (UdpSender, ABatchArrivesAsItsDatagramsOneByOneAndSkipsWhatTheSystemRefuses)
{
    UdpSender sender;
    test::UdpListener a, b;
    const auto toA = loopback (sender, a.port);
    const auto toB = loopback (sender, b.port);

    const std::string first = "first", second = "second", third = "third";
    const std::vector<char> tooLarge (70000, 'x');
    const UdpSender::Datagram batch[] {
        { first.data(), first.size(), &toA },
        { tooLarge.data(), tooLarge.size(), &toA },
        { second.data(), second.size(), &toB },
        { third.data(), third.size(), &toA },
    };

    EXPECT_EQ (sender.sendBatch (batch, 4), 0b1101u);

    const auto text = [] (const test::UdpListener::Received& r) { return std::string (r.bytes.begin(), r.bytes.end()); };
    const auto atA = a.drain();
    const auto atB = b.drain();
    ASSERT_EQ (atA.size(), 2u);
    ASSERT_EQ (atB.size(), 1u);
    EXPECT_EQ (text (atA[0]), "first");
    EXPECT_EQ (text (atA[1]), "third");
    EXPECT_EQ (text (atB[0]), "second");
    EXPECT_EQ (atA[0].fromPort, atB[0].fromPort) << "one sending socket";
    EXPECT_EQ (atA[1].fromPort, atB[0].fromPort);
}
