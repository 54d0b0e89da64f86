#pragma once

#include "Orientation.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace juce { class String; }

enum class TravelMode : int { Off = 0, Slow = 1, Fast = 2 };

// The mode in the words the consoles use: "off", "slow", "fast".
constexpr const char* travelModeName (TravelMode mode) noexcept
{
    return mode == TravelMode::Slow ? "slow" : mode == TravelMode::Fast ? "fast" : "off";
}

enum class CompassState : int { Off = 0, Calibrating = 1, Succeeded = 2, Failed = 3, GoodData = 4, BadData = 5 };

//==============================================================================
// Tracker wire format: numbers, message classes and property numbers.
namespace TrackerProtocol
{
    inline constexpr std::uint8_t manufacturerId[3] { 0x00, 0x21, 0x42 };

    inline constexpr std::uint8_t orientationClass = 0x40;
    inline constexpr std::uint8_t rawDataClass     = 0x41;
    inline constexpr std::uint8_t reportClass      = 0x42;

    inline constexpr std::uint8_t anglesFormat     = 0x00;
    inline constexpr std::uint8_t quaternionFormat = 0x01;
    inline constexpr std::uint8_t matrixFormat     = 0x02;

    // What the program sends: class 00 writes properties 0 to 15 as (property, value) pairs,
    // class 01 writes properties from 16 as (property - 16, value) pairs, class 02 asks for a
    // report of the listed properties.
    inline constexpr std::uint8_t writeClass     = 0x00;
    inline constexpr std::uint8_t writeHighClass = 0x01;
    inline constexpr std::uint8_t readClass      = 0x02;
    inline constexpr std::uint8_t firstHighProperty = 16;

    inline constexpr std::uint8_t streamRateProperty      = 0;
    inline constexpr std::uint8_t streamFormatProperty    = 1;
    inline constexpr std::uint8_t gyroCalibrationProperty = 2;
    inline constexpr std::uint8_t statusProperty     = 3;
    inline constexpr std::uint8_t chiralityProperty  = 4;
    inline constexpr std::uint8_t eventProperty      = 5;
    inline constexpr std::uint8_t pullSpeedProperty  = 6;
    inline constexpr std::uint8_t zeroProperty       = 16;
    inline constexpr std::uint8_t travelModeProperty = 17;

    // The bits of property 6 that hold the central pull speed index.
    inline constexpr std::uint8_t pullSpeedMask = 0x1f;

    inline constexpr int numSensors = 6;

    // S14: two 7-bit bytes, signed 14 bits, scaled by 2^-11 (-4.0 ... +3.99951).
    inline float decodeS14 (std::uint8_t hi, std::uint8_t lo) noexcept
    {
        int v = ((hi & 0x7f) << 7) | (lo & 0x7f);
        if (v >= 8192)
            v -= 16384;
        return (float) v * (1.0f / 2048.0f);
    }

    // S16: three 7-bit bytes, the low 16 bits read as signed, scaled by 2^-15 (-1.0 ... +0.99997).
    inline float decodeS16 (std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept
    {
        const int v = ((((a & 0x7f) << 7) | (b & 0x7f)) << 7) | (c & 0x7f);
        return (float) static_cast<std::int16_t> (v & 0xffff) * (1.0f / 32768.0f);
    }

    // The device side of the same encodings; values out of range are clamped.
    void encodeS14 (float value, std::uint8_t* twoBytes) noexcept;
    void encodeS16 (float value, std::uint8_t* threeBytes) noexcept;
}

//==============================================================================
// The record of one connected tracker: the settings it reported, the streaming choices
// made for it, and its latest orientation.
//
// The settings fields are atomics because the MIDI input thread writes them from reports while
// the message thread reads them and writes them from commands. A copy takes the settings and
// the name; its orientation starts at the identity.
struct Tracker
{
    explicit Tracker (const juce::String& key) noexcept;
    Tracker (const Tracker& other) noexcept;
    Tracker& operator= (const Tracker&) = delete;

    // Whether this record's name equals the key exactly.
    bool hasName (const juce::String& key) const noexcept;
    juce::String getName() const;

    static constexpr int maxNameLength = 127;

    char name[maxNameLength + 1] {};
    std::atomic<std::int32_t> usesQuaternion { 1 };
    std::atomic<std::int32_t> rateIndex { 1 };          // 0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz
    std::atomic<bool> cableOnRight { false };
    std::atomic<bool> compassOn { false };
    std::atomic<bool> centralPullOn { false };
    std::atomic<bool> shakeToZero { false };
    std::atomic<std::uint8_t> pullSpeed { 5 };
    std::atomic<std::uint8_t> markCount { 0 };
    std::atomic<TravelMode> travelMode { TravelMode::Off };
    std::atomic<CompassState> compassState { CompassState::Off };
    OrientationBuffer orientation;

    // Set on the message thread by whoever draws this record, so that the MIDI input thread can
    // tell a sample of a shown tracker without looking anything up.
    std::atomic<bool> shown { false };

    //==============================================================================
    // What the decoder reports. Called on the thread that decodes (the MIDI input thread),
    // after the record has been updated.
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void anglesReceived (Tracker&, float /*yaw*/, float /*pitch*/, float /*roll*/) {}
        virtual void quaternionReceived (Tracker&, float /*w*/, float /*x*/, float /*y*/, float /*z*/) {}
        virtual void matrixReceived (Tracker&, const float* /*m9*/) {}
        virtual void rawDataReceived (Tracker&, const float* /*xyz3*/, std::uint8_t /*sensor*/, std::uint8_t /*extra*/) {}
        virtual void stateChanged (Tracker&) {}
        virtual void gyroCalibrationDone (Tracker&) {}
        virtual void travelModeChanged (Tracker&) {}
        virtual void markCountChanged (Tracker&) {}
    };
};

// Decodes one message received from a tracker. `data` starts after F0 and `length` excludes
// F0 and F7. Updates the record, publishes orientation into it, and calls the listener (which
// may be null). Anything malformed is ignored.
void decodeTrackerMessage (Tracker::Listener* listener, Tracker& tracker, const std::uint8_t* data, std::size_t length) noexcept;
