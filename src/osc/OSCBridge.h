#pragma once

#include "BridgeStatistics.h"
#include "OSCBroadcaster.h"
#include "Profile.h"
#include "UdpSender.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Everything the OSC bridge knows: the profiles, the trackers it sends for with their
// destinations and ports, and the raw-data target. It turns orientation and raw sensor
// samples into OSC datagrams.
//
// Two threads use it. The message thread loads profiles, selects one and follows trackers
// coming and going; the MIDI input thread sends samples. Every change on the message thread
// ends by publishing an immutable snapshot of what sending needs (the selected profile's
// messages laid out as bytes, the broadcasters with their resolved destinations), swapped in
// atomically. The sending side only ever reads a complete snapshot and never waits; the
// message thread frees an old snapshot once no sender is still inside it.
class OSCBridge
{
public:
    OSCBridge();
    ~OSCBridge();

    OSCBridge (const OSCBridge&) = delete;
    OSCBridge& operator= (const OSCBridge&) = delete;

    //==============================================================================
    // Message thread.

    // Where the profile file and the errors file are: the program's folder unless set.
    void setFolder (const juce::File& folder)                               { profileFolder = folder; }
    juce::File getProfileFile() const                                       { return profileFileIn (profileFolder); }
    juce::File getErrorsFile() const                                        { return profileErrorsFileIn (profileFolder); }

    // Counting what each tracker's output does (off at first): see takeStatistics().
    void setStatisticsEnabled (bool enabled);

    // Each tracker's figures since the previous call, `seconds` being the time between them.
    std::vector<TrackerFigures> takeStatistics (double seconds);

    // The orientation samples counted for this tracker since it connected (0 while statistics are off).
    std::uint64_t samplesCounted (const juce::String& serial)               { return statistics.samplesSinceStart (serial); }

    // Reads the profile file (writing the default when it is missing) and rewrites the
    // errors file. Every broadcaster is removed; the trackers and the selected index survive,
    // and selectProfile (index, true) builds the broadcasters again.
    void loadProfiles();

    // The same from profiles parsed elsewhere.
    void loadProfiles (ProfileSet parsed);

    static ParsedHostAndPort parseHostAndPort (const juce::String& text)   { return ::parseHostAndPort (text); }

    // index -1 selects nothing: the port registry is emptied and nothing is sent. When the
    // index changes to a profile, or `rebuild` is set, every broadcaster is made again, in the
    // order the trackers connected (without destinations when nothing is selected).
    void selectProfile (int index, bool rebuild);

    // Adds a tracker that is not known yet and gives it its broadcaster. Returns false when
    // it was already known (it keeps its broadcaster).
    bool trackerConnected (const juce::String& serial);

    // Forgets a tracker, frees its ports and removes its broadcaster.
    void trackerDisconnected (const juce::String& serial);

    // Appends a broadcaster for this serial number with its destinations: a forced one first
    // when a force line names it, then the selected profile's, each on the next free port.
    void createBroadcaster (const juce::String& serial);

    // Index of the broadcaster of this serial number (exact comparison), or -1.
    int findBroadcaster (const juce::String& serial) const;

    // Returns the destination's port, or the next port above it that is not yet taken on its
    // address, and records it as taken.
    int claimPort (const HostAndPort& destination);

    //==============================================================================
    // Message thread: what the bridge holds.
    const std::vector<Profile>& getProfiles() const noexcept               { return parsed.profiles; }
    const Profile* getSelectedProfile() const noexcept;
    int getSelectedProfileIndex() const noexcept                            { return selectedProfile; }
    const ProfileSet& getProfileSet() const noexcept                        { return parsed; }
    int getRxPort() const noexcept                                          { return parsed.rxPort; }
    int getRawPort() const noexcept                                         { return parsed.rawPort; }
    const juce::StringArray& getKnownSerials() const noexcept               { return knownSerials; }
    int getNumBroadcasters() const noexcept                                 { return (int) broadcasters.size(); }
    const OSCBroadcaster& getBroadcaster (int index) const                  { return *broadcasters[(size_t) index]; }
    const std::vector<HostAndPort>& getTakenPorts() const noexcept          { return registry; }

    // The sending status of this tracker's broadcaster, empty without one.
    juce::String statusText (const juce::String& serial) const;

    //==============================================================================
    // MIDI input thread, once per sample. Never allocate, never wait.

    // Angles in radians, the yaw already negated. teachColumn -1, or the only message to send.
    void sendEuler (const juce::String& serial, int teachColumn, float yaw, float pitch, float roll) noexcept;
    void sendQuaternion (const juce::String& serial, int teachColumn, float w, float x, float y, float z) noexcept;

    // x, y, z as decoded (-1 to 1); scaled to the sensor's full range. Other sensor numbers
    // than 0 to 5 are dropped.
    void sendRaw (const juce::String& serial, int sensorIndex, float x, float y, float z) noexcept;

    // The raw channels: addresses and the full-scale factors applied to the decoded values.
    static constexpr int numRawChannels = 6;
    static const char* rawAddress (int sensorIndex) noexcept;
    static float rawScale (int sensorIndex) noexcept;

private:
    struct Snapshot;
    class SnapshotReader;

    void addBroadcaster (const juce::String& serial);     // without publishing
    void publish();
    template <typename ValueOf>
    void sendSample (const juce::String& serial, int teachColumn, ValueOf&& valueOf) noexcept;

    UdpSender sender;       // first: it outlives every snapshot that sends through it

    // Beside the sender: a sample reads all three.
    std::atomic<const Snapshot*> current { nullptr };
    std::atomic<int> activeReaders { 0 };

    ProfileSet parsed;
    int selectedProfile = -1;
    std::vector<std::unique_ptr<OSCBroadcaster>> broadcasters;
    juce::StringArray knownSerials;
    std::vector<HostAndPort> registry;      // (address, port) pairs in use; grows as needed
    juce::File profileFolder { profileFile().getParentDirectory() };
    bool statisticsEnabled = false;
    BridgeStatistics statistics;
};
