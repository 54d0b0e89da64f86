#pragma once

#include "OutputStatistics.h"
#include "MessageLayout.h"
#include "PortRegistry.h"
#include "Profile.h"
#include "OSCBroadcaster.h"

#include "midi/TrackerConnection.h"
#include <platform/UdpSender.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Everything the OSC bridge knows: the profiles, the trackers it sends for with their
// destinations and ports, and the raw-data target. It turns orientation and raw sensor
// samples into OSC datagrams.
//
// Two threads use it. The message thread sets the profiles, selects one and follows trackers
// coming and going; the MIDI input thread sends samples. Every change on the message thread
// ends by publishing an immutable snapshot of what sending needs (the selected profile's
// messages laid out as bytes, each tracker's resolved targets), swapped in atomically. The
// sending side only ever reads a complete snapshot and never waits; the message thread frees
// an old snapshot once no sender is still inside it.
//
// A tracker's samples name it by the handle openOutput gave for it, which stays its own until
// closeOutput: a sample finds its output by indexing, and one under a closed handle is dropped.
class OSCBridge
{
public:
    OSCBridge();
    ~OSCBridge();

    OSCBridge (const OSCBridge&) = delete;
    OSCBridge& operator= (const OSCBridge&) = delete;

    //==============================================================================
    // Message thread.

    // Counting what each tracker's output does (off at first): see takeStatistics().
    void setStatisticsEnabled (bool enabled);

    // Any thread: whether samples are counted, so whoever hands them over takes arrival times.
    bool isCounting() const noexcept                                        { return counting.load (std::memory_order_relaxed); }

    // Each tracker's figures since the previous call, `seconds` being the time between them.
    std::vector<TrackerFigures> takeStatistics (double seconds);

    // The datagrams of one of this tracker's samples sent since the previous call (while
    // statistics are on), each message on its own; see SentCopy.
    bool takeLastSent (const juce::String& serial, SentCopy::Messages& messages) { return statistics.takeLastSent (serial, messages); }

    // The orientation samples counted for this tracker since it connected (0 while statistics are off).
    std::uint64_t samplesCounted (const juce::String& serial)               { return statistics.samplesSinceStart (serial); }

    // Takes profiles parsed elsewhere (the controller reads the file). Every tracker's
    // destinations are removed; the trackers and the selected index survive, and
    // selectProfile (index, true) makes the destinations again.
    void loadProfiles (ProfileSet parsed);

    static ParsedHostAndPort parseHostAndPort (const juce::String& text)   { return ::parseHostAndPort (text); }

    // index -1 selects nothing: the port registry is emptied and nothing is sent. When the
    // index changes to a profile, or `rebuild` is set, every tracker's destinations are made
    // again, in the order the trackers connected (none when nothing is selected).
    void selectProfile (int index, bool rebuild);

    // Adds a tracker that is not known yet and gives it its destinations. Returns false when
    // it was already known (it keeps its destinations).
    bool trackerConnected (const juce::String& serial);

    // Forgets a tracker, frees its ports and removes its destinations.
    void trackerDisconnected (const juce::String& serial);

    // The handle this tracker's samples are sent under, from now until closeOutput. Samples
    // under it go out once the tracker is connected here (trackerConnected); raw ones at once.
    Midi::SampleHandle openOutput (const juce::String& serial);
    void closeOutput (Midi::SampleHandle handle);

    //==============================================================================
    // Message thread: what the bridge holds.
    const std::vector<Profile>& getProfiles() const noexcept               { return parsed.profiles; }
    const Profile* getSelectedProfile() const noexcept;
    int getSelectedProfileIndex() const noexcept                            { return selectedProfile; }
    const ProfileSet& getProfileSet() const noexcept                        { return parsed; }
    int getRxPort() const noexcept                                          { return parsed.rxPort; }
    int getRawPort() const noexcept                                         { return parsed.rawPort; }
    const juce::StringArray& getKnownSerials() const noexcept               { return knownSerials; }

    // The trackers' broadcasters, in the order they were made.
    int getNumBroadcasters() const noexcept                                 { return (int) outputs.size(); }
    const OSCBroadcaster& getBroadcaster (int index) const                  { return *outputs[(size_t) index]; }

    // Index of the broadcaster of this serial number (exact comparison), or -1.
    int findBroadcaster (const juce::String& serial) const;

    const PortRegistry& getPorts() const noexcept                           { return ports; }

    // The sending status of this tracker, empty without destinations.
    juce::String statusText (const juce::String& serial) const;

    //==============================================================================
    // MIDI input thread, once per sample. Never allocate, never wait. `arrivalNs` is when the
    // sample's message arrived (InputArrival::nowNs), for the latency figures; 0 when not taken.

    // Angles in radians, the yaw already negated. teachColumn -1, or the only message to send.
    void sendEuler (Midi::SampleHandle, int teachColumn, float yaw, float pitch, float roll, std::int64_t arrivalNs = 0) noexcept;
    void sendQuaternion (Midi::SampleHandle, int teachColumn, float w, float x, float y, float z, std::int64_t arrivalNs = 0) noexcept;

    // x, y, z as decoded (-1 to 1); scaled to the sensor's full range. Other sensor numbers
    // than 0 to 5 are dropped.
    void sendRaw (Midi::SampleHandle, int sensorIndex, float x, float y, float z) noexcept;

    // The raw channels: addresses and the full-scale factors applied to the decoded values.
    static constexpr int numRawChannels = 6;
    static const char* rawAddress (int sensorIndex) noexcept;
    static float rawScale (int sensorIndex) noexcept;

private:
    struct Snapshot;
    class SnapshotReader;

    // A handle's slot: the serial number it was opened for while open.
    struct Slot
    {
        juce::String serial;
        std::uint32_t generation = 0;
        bool open = false;
    };

    // Appends a broadcaster for this serial number with its destinations: a forced one first
    // when a force line names it, then the selected profile's, each on the next free port.
    // Without publishing.
    void createBroadcaster (const juce::String& serial);
    void publish();
    void sendSample (Midi::SampleHandle, int teachColumn, const SampleValues& values, std::int64_t arrivalNs) noexcept;

    UdpSender sender;       // first: it outlives every snapshot that sends through it

    // Beside the sender: a sample reads all three.
    std::atomic<const Snapshot*> current { nullptr };
    std::atomic<int> activeReaders { 0 };

    ProfileSet parsed;
    int selectedProfile = -1;
    std::vector<std::unique_ptr<OSCBroadcaster>> outputs;
    std::vector<Slot> slots;
    juce::StringArray knownSerials;
    PortRegistry ports;
    std::atomic<bool> counting { false };
    OutputStatistics statistics;
};
