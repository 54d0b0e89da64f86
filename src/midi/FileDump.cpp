/*
 * Builds the SysEx messages of a MIDI File Dump and takes apart the ones that arrive. The building
 * functions assemble the bytes between F0 and F7 and leave the framing to JUCE. On the receiving
 * side, handle() sorts a message by its length and sub-ID bytes, a header restarts the packet
 * count, and each accepted packet is decoded into `data`. That buffer holds one packet, not the
 * whole file, so the caller must take its bytes before handling the next. The receiver takes no
 * lock: reset() and handle() must not overlap.
 */
#include "FileDump.h"

#include <cstring>

namespace FileDump
{
    namespace
    {
        // Appends the characters of a text field, four for a type, any number for a name.
        void appendText (juce::MemoryBlock& out, const char* text)
        {
            out.append (text, std::strlen (text));
        }

        juce::MidiMessage sysex (const juce::MemoryBlock& body)
        {
            return juce::MidiMessage::createSysExMessage (body.getData(), (int) body.getSize());
        }
    }

    juce::MidiMessage request (const char* type, const char* name)
    {
        jassert (std::strlen (type) == 4);
        const std::uint8_t start[] { 0x7e, programDeviceId, 0x07, 0x03, programSenderId };
        juce::MemoryBlock body (start, sizeof (start));
        appendText (body, type);
        appendText (body, name);
        return sysex (body);
    }

    juce::MidiMessage deviceInfoRequest()
    {
        return request ("TEXT", "INFO");
    }

    juce::MidiMessage header (const char* type, std::uint32_t fileLength, const char* name,
                              std::uint8_t deviceId, std::uint8_t senderId)
    {
        // The type has no length byte of its own. handleHeader() reads it from bytes 5 to 8 and
        // the length from byte 9, so any other size would shift every later field.
        jassert (std::strlen (type) == 4);
        const std::uint8_t start[] { 0x7e, deviceId, 0x07, 0x01, senderId };
        juce::MemoryBlock body (start, sizeof (start));
        appendText (body, type);

        // A length of 300 goes out as 44, 2, 0, 0, since 300 = 2 * 128 + 44. Four groups carry 28
        // bits; higher bits are dropped.
        const std::uint8_t lengthBytes[] { (std::uint8_t) (fileLength & 0x7f), (std::uint8_t) ((fileLength >> 7) & 0x7f),
                                           (std::uint8_t) ((fileLength >> 14) & 0x7f), (std::uint8_t) ((fileLength >> 21) & 0x7f) };
        body.append (lengthBytes, sizeof (lengthBytes));
        appendText (body, name);
        return sysex (body);
    }

    // The bytes 81 02 FF become 50 01 02 7F: the first and third have their top bit set, giving
    // 0x40 + 0x10. The output runs ahead of the input, so the two buffers must not overlap.
    int encode7Bit (const std::uint8_t* raw, int numRaw, std::uint8_t* encoded) noexcept
    {
        int out = 0;

        for (int groupStart = 0; groupStart < numRaw; groupStart += 7)
        {
            const int groupSize = juce::jmin (7, numRaw - groupStart);
            // Holds the group's leading slot by reference, because its bits are known only as the
            // following bytes are encoded.
            std::uint8_t& topBits = encoded[out++];
            topBits = 0;

            for (int i = 0; i < groupSize; ++i)
            {
                const auto byte = raw[groupStart + i];
                if ((byte & 0x80) != 0)
                    topBits |= (std::uint8_t) (0x40 >> i);
                encoded[out++] = (std::uint8_t) (byte & 0x7f);
            }
        }

        return out;
    }

    juce::MidiMessage dataPacket (std::uint8_t packetNumber, const std::uint8_t* raw, int numRaw, std::uint8_t deviceId)
    {
        jassert (numRaw > 0 && numRaw <= maxPacketBytes);
        // The assertion is gone in release builds; this cap keeps the encoder inside `body`. 112
        // raw bytes make 16 groups, thus 128 encoded bytes.
        numRaw = juce::jlimit (0, maxPacketBytes, numRaw);

        std::uint8_t body[6 + maxEncodedBytes + 1] { 0x7e, deviceId, 0x07, 0x02, (std::uint8_t) (packetNumber & 0x7f) };
        const int numEncoded = encode7Bit (raw, numRaw, body + 6);
        // The count is sent less one, so that a full 128 still fits in seven bits as 127.
        body[5] = (std::uint8_t) (numEncoded - 1);

        std::uint8_t checksum = 0;
        for (int i = 0; i < 6 + numEncoded; ++i)
            checksum ^= body[i];
        body[6 + numEncoded] = (std::uint8_t) (checksum & 0x7f);

        return juce::MidiMessage::createSysExMessage (body, 6 + numEncoded + 1);
    }

    juce::MidiMessage handshake (std::uint8_t subId, std::uint8_t packetNumber)
    {
        const std::uint8_t body[] { 0x7e, 0x00, subId, (std::uint8_t) (packetNumber & 0x7f) };
        return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
    }
}

//==============================================================================
void FileDumpReceiver::reset() noexcept
{
    // Only the first element of each array is cleared; older bytes may remain behind it.
    result = none;
    nameLength = 0;
    dataLength = 0;
    expectedPacket = 0;
    fileLength = 0;
    name[0] = 0;
    type[0] = 0;
    data[0] = 0;
}

bool FileDumpReceiver::handle (const std::uint8_t* message, std::size_t length) noexcept
{
    if (message == nullptr)
        return false;

    if (length == 4)
    {
        if (message[0] != 0x7e || message[1] != 0x00)
            return false;

        switch (message[2])
        {
            case FileDump::ack:       result = ackReceived; break;
            case FileDump::nak:       result = nakReceived; break;
            case FileDump::endOfFile: result = endOfFileReceived; break;
            default:                  break;   // WAIT, CANCEL and the like: recognised, result unchanged
        }
        return true;
    }

    if (length < 10 || message[0] != 0x7e || message[2] != 0x07)
        return false;

    if (message[3] == 0x01)
    {
        if (message[4] != 0x01)
            return false;

        handleHeader (message, length);
        return true;
    }

    if (message[3] == 0x02)
    {
        handleDataPacket (message, length);
        return true;
    }

    return false;
}

void FileDumpReceiver::handleHeader (const std::uint8_t* message, std::size_t length) noexcept
{
    // Copies four characters without a terminator, so `type` cannot be read as a C string.
    std::memcpy (type, message + 5, 4);

    // A header may stop short of the full length field; missing groups count as zero.
    fileLength = 0;
    for (std::size_t i = 0; i < 4 && 9 + i < length; ++i)
        fileLength |= (message[9 + i] & 0x7f) << (7 * i);

    nameLength = 0;
    for (std::size_t i = 13; i < length && nameLength < 8 && message[i] >= 0x20 && message[i] <= 0x7e; ++i)
        name[nameLength++] = (char) message[i];
    name[nameLength] = 0;

    expectedPacket = 0;
    result = headerReceived;
}

void FileDumpReceiver::handleDataPacket (const std::uint8_t* message, std::size_t length) noexcept
{
    // A repeated or skipped packet leaves expectedPacket and `data` as they were, so the awaited
    // packet is still accepted afterwards.
    if (message[4] != expectedPacket)
    {
        result = packetOutOfSequence;
        return;
    }

    // The checksum is the XOR of all bytes before it, so including it in the sum must give zero.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum ^= message[i];

    // The encoded bytes are 6 ... 6 + count, and the checksum follows them. A count that reaches
    // into the checksum or past the message, or above 127, cannot be a sound packet.
    const std::size_t numEncoded = (std::size_t) message[5] + 1;

    if (sum != 0 || message[5] > 0x7f || 6 + numEncoded > length - 1)
    {
        result = badPacket;
        return;
    }

    int produced = 0;

    // A single encoded byte could only be a group's top bits, with no data after it.
    if (numEncoded > 1)
    {
        const std::uint8_t* encoded = message + 6;
        std::uint8_t topBits = 0;
        int inGroup = 7;

        for (std::size_t i = 0; i < numEncoded; ++i)
        {
            if (inGroup == 7)
            {
                topBits = encoded[i];
                inGroup = 0;
                continue;
            }

            const bool high = (topBits & (0x40 >> inGroup)) != 0;
            data[produced++] = (std::uint8_t) ((encoded[i] & 0x7f) | (high ? 0x80 : 0));
            ++inGroup;
        }
    }

    // Numbers have seven bits: packet 127 is followed by packet 0.
    expectedPacket = (std::uint8_t) ((expectedPacket + 1) & 0x7f);
    dataLength = produced;
    result = packetReceived;
}
