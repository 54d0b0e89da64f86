/*
 * Collects a device info text in a fixed buffer and splits it into prefix, key and value lines.
 * Bytes arrive through append until isComplete says so, then parse fills the lines that valueFor
 * searches. Both text forms end up with the same prefixes for known fields, so a lookup need not
 * know which form came in. Call reset before the next text, since append and parse both add to
 * what is there.
 */
#include "DeviceInfo.h"

#include <algorithm>
#include <cstring>

namespace
{
    struct KnownField { char prefix; const char* key; };

    constexpr KnownField knownFields[] { { '=', "asset" }, { '/', "hwver" }, { '#', "serial" },
                                         { 'b', "boot" },  { 'm', "main" } };

    // Any other byte ends a line, be it a newline, another control byte or one with the top bit
    // set.
    bool isLineByte (std::uint8_t b) noexcept   { return b >= 0x20 && b <= 0x7f; }

    juce::String ascii (const char* start, int numBytes)
    {
        // The buffer has no terminating zero, so the byte count must bound the read.
        return numBytes > 0 ? juce::String (juce::CharPointer_ASCII (start), (size_t) numBytes) : juce::String();
    }
}

void DeviceInfo::reset() noexcept
{
    lines.clear();
    // The old bytes stay in the buffer; nothing reads at or past length.
    length = 0;
}

void DeviceInfo::append (const std::uint8_t* bytes, int count) noexcept
{
    // With 500 bytes held, a count of 20 copies 12 and drops 8; a negative count copies none.
    // Length thus never passes the capacity, which keeps the upper bound from going negative.
    const int n = std::clamp (count, 0, capacity - (int) length);
    if (n > 0)
        std::memcpy (text + length, bytes, (size_t) n);
    length = (std::uint16_t) (length + n);
}

bool DeviceInfo::isComplete (int announcedLength) const noexcept
{
    if (length >= announcedLength || length >= capacity)
        return true;

    // The cast matters where char is signed: without it no byte would compare as 0x80 or more.
    // Callers must check length first.
    const auto last = [this] (int fromEnd) { return (std::uint8_t) text[length - fromEnd]; };

    if (length >= 1 && (last (1) == 0x00 || last (1) >= 0x80))
        return true;

    return length >= 2 && last (1) == '\n' && last (2) == '\n';
}

void DeviceInfo::parse()
{
    const bool prefixed = length > 0 && text[0] == '=';
    int pos = 0;

    while (pos < length)
    {
        const int start = pos;
        while (pos < length && isLineByte ((std::uint8_t) text[pos]))
            ++pos;

        const int lineLength = pos - start;
        // After an unterminated last line this leaves pos one past length, which still ends the
        // loop.
        ++pos;      // the byte that ended the line

        // Two line-ending bytes in a row, of whatever kind, make the empty line that stops
        // parsing.
        if (lineLength == 0)
            break;

        const char* line = text + start;
        InfoLine info;

        if (prefixed)
        {
            info.prefix = line[0];
            info.value = ascii (line + 1, lineLength - 1);
            info.key = keyForPrefix (info.prefix);
        }
        else
        {
            // The colon's index is kept in 8 bits; a line without one counts as index 255.
            const auto* colon = static_cast<const char*> (std::memchr (line, ':', (size_t) lineLength));
            const int k = colon != nullptr ? (int) ((colon - line) & 0xff) : 255;

            // For "serial:100.414" k is 6, giving the key "serial" and the 7 characters from index
            // 7 as value. A 40-character line without a colon becomes all key, with an empty
            // value.
            info.key = ascii (line, std::min (k, lineLength));
            info.value = k + 1 < lineLength ? ascii (line + k + 1, lineLength - k - 1) : juce::String();

            // An unknown key yields 0 and leaves the prefix as a space.
            if (const char known = prefixForKey (info.key))
                info.prefix = known;
        }

        lines.push_back (std::move (info));
    }
}

juce::String DeviceInfo::valueFor (char prefix) const
{
    // The limit can matter: 512 bytes have room for 256 one-character lines.
    const auto numLines = std::min<size_t> (lines.size(), 128);

    for (size_t i = 0; i < numLines; ++i)
        if (lines[i].prefix == prefix)
            return lines[i].value;

    return {};
}

juce::String DeviceInfo::keyForPrefix (char prefix)
{
    for (const auto& field : knownFields)
        if (field.prefix == prefix)
            return field.key;

    return {};
}

char DeviceInfo::prefixForKey (const juce::String& key) noexcept
{
    for (const auto& field : knownFields)
        if (key == field.key)
            return field.prefix;

    return 0;
}

int compareVersions (const juce::String& a, const juce::String& b) noexcept
{
    // The first differing character decides, not the numeric value: "0.10" is older than "0.9".
    return a.compare (b);
}
