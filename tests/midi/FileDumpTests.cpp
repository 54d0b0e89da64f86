#include "midi/FileDump.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

using test::hex;

namespace
{
    bool handle (FileDumpReceiver& r, const test::Bytes& body)   { return r.handle (body.data(), body.size()); }

    // A header as a device sends it (sender ID 01): type TEXT, the given length and name.
    test::Bytes deviceHeader (std::uint32_t length, const char* name = "INFO")
    {
        return test::bodyOf (FileDump::header ("TEXT", length, name, 0x00, 0x01));
    }

    test::Bytes packet (std::uint8_t number, const test::Bytes& raw)
    {
        return test::bodyOf (FileDump::dataPacket (number, raw.data(), (int) raw.size(), 0x00));
    }
}

TEST (FileDumpReceiver, RecognisesHandshakesHeadersAndPackets)
{
    struct Case { const char* body; bool recognised; int result; };
    const Case cases[] {
        { "7E 00 7F 00", true, FileDumpReceiver::ackReceived },
        { "7E 00 7E 33", true, FileDumpReceiver::nakReceived },
        { "7E 00 7B 00", true, FileDumpReceiver::endOfFileReceived },
        { "7E 00 7C 00", true, -1 },                  // WAIT: recognised, result left alone
        { "7E 00 7D 00", true, -1 },                  // CANCEL
        { "7E 01 7F 00", false, -1 },
        { "7D 00 7F 00", false, -1 },
        { "7E 00 7F", false, -1 },
        { "7E 00 07 01 01 54 45 58 54", false, -1 },               // other lengths below 10
        { "7E 00 06 01 01 54 45 58 54 28 00 00 00", false, -1 },   // not a dump
        { "7E 00 07 01 00 54 45 58 54 28 00 00 00", false, -1 },   // header byte 4 must be 01
        { "7E 00 07 03 00 54 45 58 54 49 4E 46 4F", false, -1 },   // a request
        { "7E 00 07 01 01 54 45 58 54 28 00 00 00 49 4E 46 4F", true, FileDumpReceiver::headerReceived },
        { "00 21 42 40 00 10 00 78 00 04 00", false, -1 },
    };

    for (const auto& c : cases)
    {
        FileDumpReceiver r;
        r.result = -1;
        EXPECT_EQ (handle (r, hex (c.body)), c.recognised) << c.body;
        EXPECT_EQ (r.result, c.result) << c.body;
    }
}

TEST (FileDumpReceiver, HeaderFieldsAndNameRules)
{
    FileDumpReceiver r;
    ASSERT_TRUE (handle (r, deviceHeader (24560, "IMAGE")));
    EXPECT_EQ (std::string (r.type, 4), "TEXT");
    EXPECT_EQ (r.fileLength, 24560);
    EXPECT_STREQ (r.name, "IMAGE");
    EXPECT_EQ (r.nameLength, 5);

    // At most eight characters, ended by the first byte outside 20-7E.
    ASSERT_TRUE (handle (r, hex ("7E 00 07 01 01 42 49 4E 20 01 02 03 04 41 42 43 44 45 46 47 48 49 4A")));
    EXPECT_EQ (r.fileLength, 1 + (2 << 7) + (3 << 14) + (4 << 21));
    EXPECT_STREQ (r.name, "ABCDEFGH");
    ASSERT_TRUE (handle (r, hex ("7E 00 07 01 01 42 49 4E 20 01 00 00 00 41 7F 42")));
    EXPECT_STREQ (r.name, "A");

    // A header that stops inside its length field reads only the bytes it has.
    ASSERT_TRUE (handle (r, hex ("7E 00 07 01 01 54 45 58 54 28")));
    EXPECT_EQ (r.fileLength, 40);
    EXPECT_EQ (r.nameLength, 0);
}

TEST (FileDumpReceiver, PacketSequenceAndChecksum)
{
    const test::Bytes text { 'a', 'b', 'c' };
    FileDumpReceiver r;
    ASSERT_TRUE (handle (r, deviceHeader (40)));
    EXPECT_EQ (r.result, FileDumpReceiver::headerReceived);

    ASSERT_TRUE (handle (r, packet (0, text)));
    EXPECT_EQ (r.result, FileDumpReceiver::packetReceived);
    EXPECT_EQ (test::Bytes (r.data, r.data + r.dataLength), text);
    EXPECT_EQ (r.expectedPacket, 1);

    // A second packet 0 is out of sequence; a bad checksum is refused; neither touches the state.
    ASSERT_TRUE (handle (r, packet (0, { 'x', 'y', 'z' })));
    EXPECT_EQ (r.result, FileDumpReceiver::packetOutOfSequence);

    auto corrupt = packet (1, { 'x', 'y', 'z' });
    corrupt.back() ^= 1;
    ASSERT_TRUE (handle (r, corrupt));
    EXPECT_EQ (r.result, FileDumpReceiver::badPacket);
    EXPECT_EQ (r.expectedPacket, 1);
    EXPECT_EQ (test::Bytes (r.data, r.data + r.dataLength), text);

    ASSERT_TRUE (handle (r, packet (1, { 'x', 'y', 'z' })));
    EXPECT_EQ (r.result, FileDumpReceiver::packetReceived);
    EXPECT_EQ (r.dataLength, 3);

    r.reset();
    EXPECT_EQ (r.result, FileDumpReceiver::none);
    EXPECT_EQ (r.expectedPacket, 0);
    EXPECT_EQ (r.fileLength, 0);
    EXPECT_EQ (r.dataLength, 0);
}

TEST (FileDumpReceiver, NeverReadsOrWritesPastTheMessageOrItsBuffer)
{
    // Count bytes that claim more encoded data than the packet holds, or more than 128.
    const char* bodies[] {
        "7E 00 07 02 00 05 00 41 42 43 41",              // claims 6 encoded bytes, holds 4
        "7E 00 07 02 00 7F 00 41 42 43 41",              // claims 128
        "7E 00 07 02 00 FF 00 41 42 43 41",              // not a 7-bit count at all
    };

    for (auto* body : bodies)
    {
        auto bytes = hex (body);
        std::uint8_t sum = 0;
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            sum ^= bytes[i];
        bytes.back() = sum;     // a correct checksum, so only the count is wrong

        FileDumpReceiver r;
        ASSERT_TRUE (handle (r, bytes)) << body;
        EXPECT_EQ (r.result, FileDumpReceiver::badPacket) << body;
        EXPECT_EQ (r.expectedPacket, 0) << body;
    }

    // A packet with one encoded byte (just a top-bit byte) decodes to nothing, and is accepted.
    FileDumpReceiver r;
    const auto empty = hex ("7E 00 07 02 00 00 00 00 00 7B");
    ASSERT_TRUE (handle (r, empty));
    EXPECT_EQ (r.result, FileDumpReceiver::packetReceived);
    EXPECT_EQ (r.dataLength, 0);
}

TEST (FileDumpRoundTrip, PacketsCarryEveryByteValueIn7BitGroups)
{
    std::mt19937 random (3);

    // A packet of one byte is shorter than the receiver accepts.
    FileDumpReceiver tooShort;
    const std::uint8_t one[] { 1 };
    EXPECT_FALSE (handle (tooShort, test::bodyOf (FileDump::dataPacket (0, one, 1))));

    for (int size : { 2, 3, 6, 7, 8, 14, 15, 111, 112 })
    {
        test::Bytes raw ((size_t) size);
        for (auto& b : raw)
            b = (std::uint8_t) random();

        const auto message = FileDump::dataPacket (0, raw.data(), size);
        const auto numEncoded = size + (size + 6) / 7;
        EXPECT_EQ (message.getRawDataSize(), numEncoded + 9) << size;

        for (auto b : test::bodyOf (message))
            EXPECT_LT (b, 0x80);

        FileDumpReceiver r;
        ASSERT_TRUE (handle (r, test::bodyOf (message)));
        ASSERT_EQ (r.result, FileDumpReceiver::packetReceived) << size;
        EXPECT_EQ (test::Bytes (r.data, r.data + r.dataLength), raw) << size;
    }

    // A full packet: 112 raw bytes, 128 encoded, count byte 127, 137 bytes in all.
    test::Bytes full (112);
    std::iota (full.begin(), full.end(), (std::uint8_t) 100);
    const auto big = FileDump::dataPacket (0, full.data(), 112);
    EXPECT_EQ (big.getRawDataSize(), 137);
    EXPECT_EQ (big.getRawData()[6], 127);

    // The last packet of a 24560-byte image: 32 bytes in five groups, 37 encoded, count byte 36.
    // All-zero data leave the checksum to the header bytes, the number and the count.
    const test::Bytes zeros (32);
    const auto last = FileDump::dataPacket (91, zeros.data(), 32);
    EXPECT_EQ (last.getRawDataSize(), 37 + 9);
    EXPECT_EQ (last.getRawData()[6], 36);
    EXPECT_EQ (last.getRawData()[5 + 2 + 37], 0x7e ^ 0x01 ^ 0x07 ^ 0x02 ^ 91 ^ 36);
}

TEST (FileDumpRoundTrip, AWholeFileAcrossWrappingPacketNumbers)
{
    test::Bytes file (200 * 112 + 32);
    std::mt19937 random (11);
    for (auto& b : file)
        b = (std::uint8_t) random();

    FileDumpReceiver r;
    ASSERT_TRUE (handle (r, deviceHeader ((std::uint32_t) file.size(), "PLAIN")));
    EXPECT_EQ (r.fileLength, (int) file.size());

    test::Bytes received;
    std::uint8_t number = 0;

    for (size_t sent = 0; sent < file.size(); number = (std::uint8_t) ((number + 1) & 0x7f))
    {
        const int n = (int) std::min<size_t> (112, file.size() - sent);
        ASSERT_TRUE (handle (r, test::bodyOf (FileDump::dataPacket (number, file.data() + sent, n))));
        ASSERT_EQ (r.result, FileDumpReceiver::packetReceived) << "packet at " << sent;
        received.insert (received.end(), r.data, r.data + r.dataLength);
        sent += (size_t) n;
    }

    EXPECT_EQ (received, file);
    EXPECT_EQ (r.expectedPacket, 201 % 128);
}
