#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// One line of a device info text: a one-character prefix or a key, and the value.
struct InfoLine
{
    char prefix = ' ';      // a space for a keyed line with an unknown key
    juce::String key;       // empty for a prefixed line with an unknown prefix
    juce::String value;
};

// The device info text of a tracker or bootloader, as received and as parsed.
//
// The text is 7-bit ASCII, one field a line, ended by an empty line. Either every line is a
// prefix character and a value ("#100.414"), when the text starts with "=", or every line is a
// key, a colon and a value ("serial:100.414").
struct DeviceInfo
{
    static constexpr int capacity = 512;

    std::vector<InfoLine> lines;
    std::uint16_t length = 0;       // text bytes received so far
    char text[capacity] {};

    void reset() noexcept;

    // Adds received bytes. Whatever would go past the capacity is dropped, and a full text
    // counts as complete, so an over-long text still yields the lines that fit.
    void append (const std::uint8_t* bytes, int count) noexcept;

    bool isComplete (int announcedLength) const noexcept;

    // Turns the text into lines, appended to `lines`.
    void parse();

    // The value of the first line with this prefix (among the first 128), or empty.
    juce::String valueFor (char prefix) const;

    // The mapping between the five known prefixes and their keys: '=' "asset", '/' "hwver",
    // '#' "serial", 'b' "boot", 'm' "main". Unknown ones map to an empty key or to 0.
    static juce::String keyForPrefix (char prefix);
    static char prefixForKey (const juce::String& key) noexcept;
};

// Version texts such as "0.72 (2024-09-09)" compare as plain strings, code point by code point;
// a prefix is smaller than what it starts, and the empty string is the oldest of all.
int compareVersions (const juce::String& a, const juce::String& b) noexcept;
inline bool isOlderVersion (const juce::String& a, const juce::String& b) noexcept   { return compareVersions (a, b) < 0; }
