/*
 * Checks the two built-in images, bootloader and firmware, against fixed versions and lengths, and
 * their headers against their own payloads. Each header text is parsed by DeviceInfo, the class
 * that also holds what a device reports, and its check line is compared with a CRC and length
 * computed afresh from the payload.
 */
#include "emulator/BootloaderDevice.h"
#include "midi/DeviceInfo.h"
#include "midi/FileDump.h"
#include "upgrade/FirmwareImage.h"

#include <gtest/gtest.h>

TEST (FirmwareImages, CarryTheirVersionsHeadersAndPayloads)
{
    struct Case { const FirmwareImage& image; const char* version; int headerLength; const char* mainLine; int payloadLength; };
    const Case cases[] {
        { bootloaderImage, "1.18 (2023-03-20)", 46, "9.99 (blug)", 8736 },
        { firmwareImage, "0.72 (2024-09-09)", 52, "0.72 (2024-09-09)", 24560 },
    };

    for (const auto& c : cases)
    {
        const auto& image = c.image;
        SCOPED_TRACE (c.version);
        EXPECT_STREQ (image.versionLabel, c.version);
        EXPECT_EQ (image.isImage, 1);
        EXPECT_EQ (image.payloadLength, c.payloadLength);

        // The header length leaves out the terminating zero, and the text fits one data packet.
        EXPECT_EQ (image.headerLength, c.headerLength);
        EXPECT_EQ (image.headerText[image.headerLength], 0);
        EXPECT_LE (image.headerLength, FileDump::maxPacketBytes);

        DeviceInfo info;
        info.append (reinterpret_cast<const std::uint8_t*> (image.headerText), image.headerLength);
        // Naming one byte more than was appended keeps the length from completing it.
        ASSERT_TRUE (info.isComplete (image.headerLength + 1));     // complete by its empty line
        info.parse();
        ASSERT_EQ (info.lines.size(), 4u);
        EXPECT_EQ (info.valueFor ('='), "headtrk");
        EXPECT_EQ (info.valueFor ('/'), "234678");
        EXPECT_EQ (info.valueFor ('m'), c.mainLine);

        // "~" + CRC-32 of the payload in eight hex digits + "/" + the payload length in hex.
        const auto check = info.valueFor ('~');
        const auto crc = Emulator::crc32 (image.payload, (std::size_t) image.payloadLength);
        // Hex conversion drops leading zeros, so a CRC of 0x1A2B3C is padded to 001A2B3C. The
        // length is not padded: 8736 gives 2220 and 24560 gives 5FF0.
        EXPECT_EQ (check, juce::String::toHexString ((juce::int64) crc).paddedLeft ('0', 8).toUpperCase()
                              + "/" + juce::String::toHexString (image.payloadLength).toUpperCase());
    }
}
