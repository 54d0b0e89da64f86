/*
 * Packs floats into 7-bit MIDI data bytes, keeps the state of a tracker, and decodes incoming
 * messages into that state. decodeTrackerMessage() chooses by class byte, format byte and length;
 * what fits no case is ignored. Orientations and reported properties are stored in the tracker
 * before the listener is called, so a listener that looks at the tracker finds the new values.
 */
#include "Tracker.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TrackerProtocol
{
    // Fixed point with 11 fractional bits in 14-bit two's complement, high seven bits first: 1.0
    // becomes 2048, sent as 16 and 0. Clamping comes before the mask, or 4.0 (8192) would wrap
    // round to -4.0.
    void encodeS14 (float value, std::uint8_t* out) noexcept
    {
        const auto v = (int) std::clamp (std::lround (value * 2048.0f), -8192L, 8191L) & 0x3fff;
        out[0] = (std::uint8_t) (v >> 7);
        out[1] = (std::uint8_t) (v & 0x7f);
    }

    // Here 15 bits are fractional, so 1.0 is clamped to 32767, just below one. The first byte
    // carries only the top two bits: 0.5 is 16384, sent as 1, 0, 0.
    void encodeS16 (float value, std::uint8_t* out) noexcept
    {
        const auto v = (int) std::clamp (std::lround (value * 32768.0f), -32768L, 32767L) & 0xffff;
        out[0] = (std::uint8_t) (v >> 14);
        out[1] = (std::uint8_t) ((v >> 7) & 0x7f);
        out[2] = (std::uint8_t) (v & 0x7f);
    }
}

//==============================================================================
Tracker::Tracker (const juce::String& key) noexcept
{
    // Truncated to at most 127 bytes, never in the middle of a character.
    auto utf8 = key.getCharPointer();
    std::size_t used = 0;

    while (! utf8.isEmpty())
    {
        auto next = utf8;
        ++next;
        const auto bytes = (std::size_t) (next.getAddress() - utf8.getAddress());

        // With 126 bytes used, a two-byte character would reach 128, so the name ends before it.
        if (used + bytes > (std::size_t) maxNameLength)
            break;

        std::memcpy (name + used, utf8.getAddress(), bytes);
        used += bytes;
        utf8 = next;
    }
}

// Each field is loaded on its own, so a copy made while messages are being decoded may mix older
// and newer values. The orientation is not copied; the new tracker starts with a default one.
Tracker::Tracker (const Tracker& other) noexcept
    : usesQuaternion (other.usesQuaternion.load()),
      rateIndex (other.rateIndex.load()),
      cableOnRight (other.cableOnRight.load()),
      compassOn (other.compassOn.load()),
      centralPullOn (other.centralPullOn.load()),
      shakeToZero (other.shakeToZero.load()),
      pullSpeed (other.pullSpeed.load()),
      markCount (other.markCount.load()),
      travelMode (other.travelMode.load()),
      compassState (other.compassState.load())
{
    std::memcpy (name, other.name, sizeof (name));
}

bool Tracker::hasName (const juce::String& key) const noexcept
{
    return std::strcmp (name, key.toRawUTF8()) == 0;
}

juce::String Tracker::getName() const
{
    return juce::String::fromUTF8 (name);
}

//==============================================================================
namespace
{
    using namespace TrackerProtocol;

    void applyStatus (Tracker& t, std::uint8_t v) noexcept
    {
        static constexpr CompassState statusStates[] { CompassState::Off, CompassState::BadData,
                                                       CompassState::GoodData, CompassState::Calibrating };
        // The low two bits pick the state, and bit 3 is inverted: set means the pull is off. 0x12
        // gives GoodData, with pull and compass both on.
        t.compassState = statusStates[v & 3];
        t.centralPullOn = (v & 0x08) == 0;
        t.compassOn = (v & 0x10) != 0;
    }

    void applyEvent (Tracker::Listener& listener, Tracker& t, std::uint8_t v)
    {
        static constexpr CompassState eventStates[] { CompassState::Off, CompassState::Calibrating, CompassState::Succeeded,
                                                      CompassState::Failed, CompassState::BadData, CompassState::GoodData };
        if (v == 0)
            return;

        // 1 to 5 are compass states, and from 8 on the value is a mark count plus 8, so 11 means
        // 3. 6 and 7 change no field; 7 still reaches stateChanged.
        if (v <= 5)
            t.compassState = eventStates[v];
        else if (v >= 8)
            t.markCount = (std::uint8_t) (v - 8);

        if (v == 6)
            listener.gyroCalibrationDone (t);
        else if (v >= 8)
            listener.markCountChanged (t);
        else
            listener.stateChanged (t);
    }

    void applyProperty (Tracker::Listener& listener, Tracker& t, std::uint8_t property, std::uint8_t v)
    {
        switch (property)
        {
            case statusProperty:
                applyStatus (t, v);
                listener.stateChanged (t);
                break;

            case chiralityProperty:
                // Both bits of each mask must be set; one alone counts as off. Neither this
                // property nor the pull speed is told to the listener.
                t.cableOnRight = (v & 3) == 3;
                t.shakeToZero = (v & 0x18) == 0x18;
                break;

            case eventProperty:
                applyEvent (listener, t, v);
                break;

            case pullSpeedProperty:
                t.pullSpeed = (std::uint8_t) (v & 0x1f);
                break;

            case travelModeProperty:
                t.travelMode = (v & 7) == 7 ? TravelMode::Fast : (v & 7) == 6 ? TravelMode::Slow : TravelMode::Off;
                listener.travelModeChanged (t);
                break;

            default:
                break;
        }
    }

    float s14At (const std::uint8_t* data, std::size_t index) noexcept   { return decodeS14 (data[index], data[index + 1]); }
}

[[gnu::hot]] void decodeTrackerMessage (Tracker::Listener* listenerOrNull, Tracker& tracker, const std::uint8_t* data, std::size_t length) noexcept
{
    // Takes the calls when there is no listener, so that the branches below need no null check.
    static Tracker::Listener nobody;
    auto& listener = listenerOrNull != nullptr ? *listenerOrNull : nobody;

    // Five bytes are the least that make data[3] and data[4] readable.
    if (data == nullptr || length < 5)
        return;

    const auto messageClass = data[3];
    const auto format = data[4];

    if (messageClass == orientationClass)
    {
        if (length == 11 && format == anglesFormat)
        {
            const float yaw = s14At (data, 5), pitch = s14At (data, 7), roll = s14At (data, 9);
            tracker.orientation.publishAngles (yaw, pitch, roll);
            listener.anglesReceived (tracker, yaw, pitch, roll);
            return;
        }

        // `data` comes without F0 and F7: five leading bytes and four values of two bytes make 13.
        // The pair 0F 46 is 15 * 128 + 70 = 1990, and 1990 / 2048 gives 0.971680.
        if (length == 13 && format == quaternionFormat)
        {
            const float w = s14At (data, 5), x = s14At (data, 7), y = s14At (data, 9), z = s14At (data, 11);
            tracker.orientation.publishQuaternion (w, x, y, z);
            listener.quaternionReceived (tracker, w, x, y, z);
            return;
        }

        if (length == 23 && format == matrixFormat)
        {
            Orientation matrix;
            for (int i = 0; i < 9; ++i)
                matrix.m[i] = s14At (data, 5 + 2 * (std::size_t) i);

            tracker.orientation.publish (matrix);
            listener.matrixReceived (tracker, matrix.m);
            return;
        }
    }

    // Six leading bytes and three values of three bytes make 15. The values go to the listener
    // only; the tracker keeps none of them.
    if (messageClass == rawDataClass && length == 15)
    {
        const float xyz[3] { decodeS16 (data[6], data[7], data[8]),
                             decodeS16 (data[9], data[10], data[11]),
                             decodeS16 (data[12], data[13], data[14]) };
        listener.rawDataReceived (tracker, xyz, data[4], data[5]);
    }

    // Property and value pairs start at byte 4, so an even length means whole pairs: 8 bytes hold
    // two. A property that applyProperty() does not know is skipped, and the pairs after it still
    // count.
    if (messageClass == reportClass && length >= 6 && length % 2 == 0)
        for (std::size_t i = 4; i + 1 < length; i += 2)
            applyProperty (listener, tracker, data[i], data[i + 1]);
}
