#pragma once

#include "EmulatedDevice.h"

#include <cstdint>
#include <optional>

namespace Emulator
{
    // What a head tracker says about itself in its device info text.
    struct HeadTrackerInfo
    {
        juce::String serial { "100.001" };
        juce::String hardware { "234678" };
        juce::String bootloader { "1.18 (2023-03-20)" };
        juce::String firmware { "0.72 (2024-09-09)" };

        // The prefixed form: "=headtrk", "/hw", "#serial", "bboot", "mmain", each on a line,
        // and an empty line.
        juce::String toText() const;
    };

    // Ways to make the emulated tracker misbehave.
    struct HeadTrackerFaults
    {
        bool noReply = false;               // requests (device info, read settings) go unanswered
        bool garbledReply = false;          // the info text's data packet fails its checksum
        bool truncatedReply = false;        // the info text stops halfway and never completes
        double replyDelay = 0.0;            // seconds before a reply goes out
        bool malformedSysEx = false;        // every advance also sends broken SysEx
        bool nonSysEx = false;              // every advance also sends notes and controllers
        bool compassCalibrationFails = false;

        // How "BOOT" is taken (by the unit the tracker belongs to): it restarts into its
        // bootloader; or it acknowledges the request and stays; or it answers WAIT every
        // second and stays.
        enum class Boot { restart, acknowledgeAndStay, waitForEver };
        Boot onBoot = Boot::restart;
    };

    // An emulated head tracker: answers the device info request with a File Dump, reports its
    // settings, applies every command, runs the calibrations, and streams orientation (and raw
    // sensor samples) from a smooth scripted head motion at the configured rate and format.
    //
    // Until it receives a stream configuration, it stays silent but for replies and events.
    class HeadTrackerDevice final : public EmulatedDevice
    {
    public:
        explicit HeadTrackerDevice (HeadTrackerInfo info = {});

        HeadTrackerInfo info;
        HeadTrackerFaults faults;

        // Answers every settings write (properties 3, 4, 6 and 17) with a report of the property
        // as it now stands, so the program hears the change back.
        bool confirmsWrites = false;

        // A head held still at these angles (radians, as the tracker reports them) instead of
        // the scripted motion; zeroing still works against it.
        struct Pose { float yaw = 0.0f, pitch = 0.0f, roll = 0.0f; };
        std::optional<Pose> heldPose;

        // Cleared when the samples come from elsewhere (a replay): the device still answers,
        // takes its settings and keeps its stream configuration, but sends no samples itself.
        bool sendsSamples = true;

        void powerOn() override;
        void receive (const juce::MidiMessage& message, Messages& out) override;
        void advance (double seconds, Messages& out) override;

        // The device's own settings, as it would report them.
        struct Settings
        {
            bool cableOnRight = false;
            bool shakeToZero = false;
            bool compassOn = false;
            bool centralPullOn = true;
            std::uint8_t pullSpeed = 5;
            std::uint8_t travelMode = 4;        // 4 off, 6 slow, 7 fast (bits 0-2 as written)
            std::uint8_t markCount = 0;
            bool calibratingCompass = false;
            bool calibratingGyroscopes = false;
            bool compassGood = true;            // the compass status while it is on

            // What a restart keeps: the stored settings, but neither the travel mode nor a
            // calibration in progress.
            Settings keptOverRestart() const noexcept
            {
                Settings kept;
                kept.cableOnRight = cableOnRight;
                kept.shakeToZero = shakeToZero;
                kept.compassOn = compassOn;
                kept.centralPullOn = centralPullOn;
                kept.pullSpeed = pullSpeed;
                kept.compassGood = compassGood;
                return kept;
            }
        };

        struct Stream
        {
            bool on = false;
            int rateHz = 50;
            bool quaternion = false;
            bool rawData = false;
        };

        const Settings& getSettings() const noexcept    { return settings; }
        Settings& getSettings() noexcept                { return settings; }     // to set a state up
        const Stream& getStream() const noexcept        { return stream; }
        double getTime() const noexcept                 { return time; }

        // Head angles (yaw, pitch, roll) that a sample taken now would carry, after zeroing.
        void headAngles (float& yaw, float& pitch, float& roll) const noexcept;

        // Counts since power-on.
        int orientationSamplesSent() const noexcept     { return orientationSamples; }
        int rawSamplesSent() const noexcept             { return rawSamples; }
        int zeroCount() const noexcept                  { return zeros; }

        static constexpr double gyroCalibrationSeconds = 2.0;
        static constexpr double compassMarkSeconds = 0.5;
        static constexpr int compassMarksNeeded = 6;

    private:
        struct Delayed
        {
            double due;
            juce::MidiMessage message;
        };

        void reply (const juce::MidiMessage& message, Messages& out);
        void sendInfo (Messages& out);
        void sendReport (const std::uint8_t* properties, int numProperties, Messages& out);
        void writeProperty (std::uint8_t property, std::uint8_t value, Messages& out);
        void confirm (std::uint8_t property, Messages& out);
        void sendEvent (std::uint8_t code, Messages& out);
        void sendSample (Messages& out);
        void sendFaults (Messages& out);
        void motion (double t, float& yaw, float& pitch, float& roll) const noexcept;
        std::uint8_t propertyValue (std::uint8_t property) const;

        Settings settings;
        Stream stream;
        double time = 0.0;
        double nextSample = 0.0;
        double gyroDone = 0.0;
        double nextMark = 0.0;
        float yawOffset = 0.0f, pitchOffset = 0.0f, rollOffset = 0.0f;
        std::vector<Delayed> delayed;
        int orientationSamples = 0, rawSamples = 0, zeros = 0;
        std::uint8_t rawCounter = 0;
    };
}
