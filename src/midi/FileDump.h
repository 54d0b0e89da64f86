#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>

// MIDI File Dump (Universal Non-Real-Time, sub-ID 07): the messages both sides exchange,
// and the receiver that reassembles an incoming dump.
namespace FileDump
{
    inline constexpr std::uint8_t ack    = 0x7f;
    inline constexpr std::uint8_t nak    = 0x7e;
    inline constexpr std::uint8_t cancel = 0x7d;
    inline constexpr std::uint8_t wait   = 0x7c;
    inline constexpr std::uint8_t endOfFile = 0x7b;

    inline constexpr int maxPacketBytes = 112;      // raw bytes per data packet
    inline constexpr int maxEncodedBytes = 128;     // the same, 7-bit encoded

    // The device ID and sender ID the program puts into everything it sends.
    inline constexpr std::uint8_t programDeviceId = 0x01;
    inline constexpr std::uint8_t programSenderId = 0x00;

    // F0 7E 01 07 03 00 type name F7. The type is four characters ("TEXT", "BIN ").
    juce::MidiMessage request (const char* type, const char* name);

    // F0 7E 01 07 03 00 "TEXT" "INFO" F7: asks a tracker or bootloader for its device info text.
    juce::MidiMessage deviceInfoRequest();

    // F0 7E dd 07 01 ss type length name F7, the length in four 7-bit groups, least significant first.
    juce::MidiMessage header (const char* type, std::uint32_t fileLength, const char* name,
                              std::uint8_t deviceId = programDeviceId, std::uint8_t senderId = programSenderId);

    // F0 7E dd 07 02 n c encoded-data checksum F7, for up to 112 raw bytes.
    juce::MidiMessage dataPacket (std::uint8_t packetNumber, const std::uint8_t* raw, int numRaw,
                                  std::uint8_t deviceId = programDeviceId);

    // F0 7E 00 subId n F7: what a device answers (ACK, NAK, EOF, WAIT, CANCEL).
    juce::MidiMessage handshake (std::uint8_t subId, std::uint8_t packetNumber);

    // Groups of up to seven raw bytes, each group led by a byte with their top bits (first in
    // bit 6). Returns the number of encoded bytes written (at most numRaw + (numRaw + 6) / 7).
    int encode7Bit (const std::uint8_t* raw, int numRaw, std::uint8_t* encoded) noexcept;
}

//==============================================================================
// Reassembles one incoming File Dump and classifies handshake replies.
struct FileDumpReceiver
{
    enum Result : int
    {
        none = 0,
        nakReceived = 1,
        ackReceived = 2,
        endOfFileReceived = 3,
        headerReceived = 4,
        packetReceived = 5,
        packetOutOfSequence = 7,
        badPacket = 8          // checksum error, or a count byte that does not fit the message
    };

    int result = none;
    char name[9] {};
    int nameLength = 0;
    char type[4] {};
    int fileLength = 0;
    std::uint8_t data[FileDump::maxPacketBytes] {};
    int dataLength = 0;
    std::uint8_t expectedPacket = 0;

    // Called before a request is sent.
    void reset() noexcept;

    // False for what handle() rejects at its first byte: everything but universal non-real-time
    // SysEx, which a device's own messages never are.
    static bool mayHandle (const std::uint8_t* message, std::size_t length) noexcept
    {
        return message != nullptr && length > 0 && message[0] == 0x7e;
    }

    // Consumes one received message (`data` starts after F0, `length` excludes F0 and F7).
    // Returns true and sets `result` when it is a handshake, a dump header or a data packet;
    // returns false and leaves `result` alone otherwise.
    bool handle (const std::uint8_t* message, std::size_t length) noexcept;

private:
    void handleHeader (const std::uint8_t* message, std::size_t length) noexcept;
    void handleDataPacket (const std::uint8_t* message, std::size_t length) noexcept;
};
