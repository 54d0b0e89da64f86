#include <platform/UdpSender.h>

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

// Each message to each target goes out as the same datagrams sent one by one would: message by
// message, each destination receiving its own in order, from the one sending socket. A datagram
// the system refuses (too large for UDP here) and an invalid target are skipped without holding
// back the ones after them.
TEST (UdpSender, ABatchArrivesAsItsDatagramsOneByOneAndSkipsWhatTheSystemRefuses)
{
    UdpSender sender;
    test::UdpListener a, b;
    const UdpSender::Target targets[] { loopback (sender, a.port), {}, loopback (sender, b.port) };

    const std::string first = "first", third = "third";
    const std::vector<char> tooLarge (70000, 'x');
    const UdpSender::Payload payloads[] {
        { first.data(), first.size() },
        { tooLarge.data(), tooLarge.size() },
        { third.data(), third.size() },
    };

    // Bit (message * 3 + target): the first and third message, to the first and third target.
    EXPECT_EQ (sender.sendEachToAll (payloads, 3, targets, 3), 0b101000101u);

    const auto text = [] (const test::UdpListener::Received& r) { return std::string (r.bytes.begin(), r.bytes.end()); };
    for (auto* sink : { &a, &b })
    {
        const auto received = sink->drain();
        ASSERT_EQ (received.size(), 2u);
        EXPECT_EQ (text (received[0]), "first");
        EXPECT_EQ (text (received[1]), "third");
        EXPECT_EQ (received[0].fromPort, received[1].fromPort);
    }

    // A full batch goes in order, and what does not fit is not sent; the lone send goes too.
    std::vector<std::string> many;
    std::vector<UdpSender::Payload> manyPayloads;
    for (int i = 0; i < (int) UdpSender::maxBatch + 5; ++i)
        many.push_back (std::to_string (i));
    for (const auto& m : many)
        manyPayloads.push_back ({ m.data(), m.size() });

    EXPECT_EQ (sender.sendEachToAll (manyPayloads.data(), manyPayloads.size(), targets, 1), ~std::uint64_t (0));
    EXPECT_EQ (sender.sendEachToAll (payloads, 1, targets + 2, 1), 1u);

    const auto atA = a.drain();
    ASSERT_EQ (atA.size(), UdpSender::maxBatch);
    for (size_t i = 0; i < atA.size(); ++i)
        EXPECT_EQ (text (atA[i]), many[i]);
    const auto atB = b.drain();
    ASSERT_EQ (atB.size(), 1u);
    EXPECT_EQ (text (atB[0]), "first");
}
