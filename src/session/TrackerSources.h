#pragma once

#include "midi/MidiSystem.h"
#include "midi/Recording.h"
#include "midi/SampleRecorder.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TrackerSession;

// Where a program's head trackers come from, wired in one place for the window, vantorel-bridge
// and the demonstration: the system's MIDI ports, emulated trackers or a replayed recording on
// virtual ports of the program's own, and a recording of every tracker's samples. Each program
// fills a Description from its options; everything after the ports (the session) is the same.
//
// The emulated trackers and the replay are made by the emulator library, which the product does
// not link: a program that may have them passes its maker.
//
// Message thread.
class TrackerSources final : private Midi::WatchedMidiPorts::Listener
{
public:
    // Angles in radians.
    struct Pose
    {
        float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    };

    struct EmulatedTracker
    {
        juce::String serial;
        juce::String firmware, bootloader;      // empty for the emulator's own versions
        std::optional<Pose> heldPose;           // a head held still at these angles
    };

    struct Description
    {
        // The system's MIDI ports; otherwise virtual ports that only this program's emulated
        // or replayed trackers plug into.
        bool systemPorts = false;

        // Plugged into ports "Head Tracker 1", "Head Tracker 2", ... in this order.
        std::vector<EmulatedTracker> emulated;

        // A recording played as emulated trackers, by its name on the command line (relative
        // to the working folder); empty for none.
        juce::String replayName;
        bool loop = false;

        // Where every tracker's samples are written, by its name on the command line; empty
        // for nowhere.
        juce::String recordName;

        bool hasOwnTrackers() const     { return ! emulated.empty() || replayName.isNotEmpty(); }
    };

    using Lines = std::function<void (const juce::String& line)>;

    // What the sources tell; each may be empty.
    struct Events
    {
        Lines say, complain;                            // the recorder's lines; complain also a replay's left-out last line
        Lines replayNotice;                             // any thread
        std::function<void()> replayFinished;           // the replay's thread
        std::function<void (const juce::String& serial, bool replayed)> plugged;
        std::function<void (const juce::String& reason)> midiSystemChanged;    // empty reason: it is back
    };

    // The emulated and replayed trackers on their virtual ports.
    class Emulation
    {
    public:
        virtual ~Emulation() = default;

        virtual Midi::MidiPorts& getPorts() = 0;

        // The serial numbers by port number ("Head Tracker 1" is the first).
        virtual juce::StringArray getSerials() const = 0;

        // Whether the emulated tracker at this index runs its bootloader.
        virtual bool inBootloader (int index) const = 0;

        // Plugs every tracker in and has it stream (telling `plugged` of each), or starts the replay.
        virtual void start() = 0;

        // Stops them streaming; nothing of theirs arrives after it returns.
        virtual void stop() = 0;
    };

    using EmulationMaker = std::function<std::unique_ptr<Emulation> (const Description&, std::optional<Recording::Contents> replay,
                                                                     const Events&)>;

    TrackerSources (Description, Events, EmulationMaker = {});

    // Stops first.
    ~TrackerSources() override;

    const Description& getDescription() const noexcept     { return description; }

    // Reads the recording to replay, if there is one; the reason when it is not a recording.
    // Before open().
    juce::String readReplay();

    // Makes (or empties) the recording, then the ports; what is wrong when the recording
    // cannot be made ("cannot record to ..."), and then nothing else is made.
    juce::String open();

    // The two steps of open(), for a program that makes the recording earlier.
    juce::String openRecording();
    void openPorts();

    // After open(): the ports the session works with.
    Midi::MidiPorts& getPorts();

    // The emulated or replayed trackers' serial numbers by port number; none for the system's.
    juce::StringArray getSerials() const;
    bool inBootloader (int index) const;

    // Once the session's own listeners are registered: the recorder comes last among the
    // scanner's listeners, so that it writes what has already been sent on.
    void attach (TrackerSession&);

    // Plugs the emulated trackers in (or starts the replay), then starts the recording.
    void start();

    // Once the session has gone: stops the trackers streaming and ends the recording.
    void stop();

private:
    void midiSystemChanged (const juce::String& reason) override;

    const Description description;
    const Events events;
    const EmulationMaker makeEmulation;

    std::optional<Recording::Contents> replay;
    std::unique_ptr<Midi::SampleRecorder> recorder;     // outlives the session it listens to
    std::unique_ptr<Midi::JuceMidiPorts> systemPorts;
    std::unique_ptr<Midi::WatchedMidiPorts> watchedPorts;
    std::unique_ptr<Emulation> emulation;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (TrackerSources)
};
