#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A recording of head movement: a comma-separated text file that a spreadsheet or a plotting
// script reads as it is. The first line names the columns; each further line is one orientation
// sample as it arrived:
//
//   time_ms,serial,yaw_deg,pitch_deg,roll_deg,qw,qx,qy,qz,message
//   525.745,100.001,21.202,16.943,1.698,0.971680,0.142090,0.041504,0.184082,F000214240010F46022300550279F7
//
// time since the recording started in milliseconds, the tracker's serial number, the head's
// yaw, pitch and roll in degrees as the tracker reports them, the same orientation as a unit
// quaternion (w x y z), and the sample's message in hexadecimal. A replay sends the message
// bytes; the other columns are there to be read and plotted.
namespace Recording
{
    inline constexpr const char* header = "time_ms,serial,yaw_deg,pitch_deg,roll_deg,qw,qx,qy,qz,message";

    // What a replay accepts, so that a hostile file stays small in memory and in time.
    inline constexpr int maxLineLength = 256;
    inline constexpr int maxSerials = 16;
    inline constexpr int maxSerialLength = 64;
    inline constexpr double maxTimeMs = 24.0 * 3600.0 * 1000.0;
    inline constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;

    // The longest orientation sample, F0 to F7 (the matrix form).
    inline constexpr int maxMessageBytes = 25;

    // Whether a whole message (F0 ... F7) is a tracker's orientation sample (its maker's bytes,
    // then angles, quaternion or matrix).
    bool isSample (const std::uint8_t* bytes, int size) noexcept;

    // The serial number as a recording writes it: letters, digits, '.', '-' and '_' kept, any
    // other byte written as '_', at most maxSerialLength bytes. A device's serial is the
    // device's to choose; it never breaks a line or a column.
    juce::String serialColumn (const char* utf8, std::size_t numBytes);

    // One sample's line, without the line end. `bytes` is an orientation sample (isSample).
    juce::String formatLine (double timeMs, const juce::String& serial, const std::uint8_t* bytes, int size);

    struct Sample
    {
        double timeMs = 0.0;
        int serial = 0;                                     // index into Contents::serials
        std::uint8_t size = 0;
        std::array<std::uint8_t, maxMessageBytes> bytes {};
    };

    struct Contents
    {
        juce::StringArray serials;                          // in the order they first appear
        std::vector<Sample> samples;                        // in the file's order; times never fall
    };

    struct ReadResult
    {
        std::optional<Contents> contents;
        juce::String error;                                 // "NAME:LINE: what is wrong", when no contents
        juce::String leftOut;                               // "NAME:LINE: ...", an unfinished last line left out
    };

    // Reads a recording, or says what is wrong with it: the first wrong line, as "NAME:LINE: ...",
    // NAME being how the caller names the file. A last line that is wrong and has no line end
    // is where a recording was cut short (a full disk, a killed program): it is left out, and
    // leftOut says so, so that the samples before it can still be replayed.
    ReadResult parse (const juce::String& name, const char* text, std::size_t size);
    ReadResult read (const juce::File& file, const juce::String& name);
}
