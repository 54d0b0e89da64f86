#pragma once

#include "OSCBridge.h"
#include "OSCCommandReceiver.h"
#include "ProfileFile.h"

#include "midi/TrackerConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

class TrackerCommands;

// The OSC bridge as the bridge panel drives it, without the panel: the profile chooser's list,
// the rate choice, Teach, the stream configuration each tracker is sent, the listening port
// with its remote commands, and the four status lines the panel shows. It reads the profile
// file and hands the bridge what it parsed. Everything is on the message thread except the
// samples, which the tracker connection hands it as its sample receiver.
class OSCControl final : public Midi::TrackerConnection::SampleReceiver
{
public:
    enum class StatusLine { address, sending, listening, teach };

    struct Listener
    {
        virtual ~Listener() = default;

        // Message thread: one of the status lines or the Teach availability changed.
        virtual void bridgeStatusChanged() {}

        // Message thread: a remote command arrived and has been carried out; `command` says
        // which, with the arguments it used, safe to print.
        virtual void remoteCommandReceived (const juce::String& /*command*/) {}
    };

    // The profile file and its errors file are those of `settingsFolder`.
    OSCControl (TrackerCommands& trackers, const juce::File& settingsFolder);
    ~OSCControl() override;

    void addListener (Listener* listener)       { listeners.push_back (listener); }
    void removeListener (Listener* listener)    { std::erase (listeners, listener); }

    // Loads the profiles, restores the rate choice (0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz) and the
    // profile by name (unknown names and "Disabled" select nothing), and starts listening.
    void initialise (int rateChoice, const juce::String& profileName);

    juce::File getProfileFile() const                               { return profileFileIn (profileFolder); }
    juce::File getErrorsFile() const                                { return profileErrorsFileIn (profileFolder); }

    // Reads the profile file (writing the default when it is missing), rewrites the errors
    // file, hands the bridge the profiles and rebuilds the chooser's list. With `restoreSelection`, the
    // profile selected before stays selected by its name, wherever it now stands.
    void refreshProfiles (bool restoreSelection);

    // "Disabled" followed by every profile's name.
    const juce::StringArray& getChooserNames() const noexcept  { return chooserNames; }

    // index -1 = "Disabled". Resets Teach and sends every tracker its stream configuration.
    void selectProfile (int index, bool rebuild);
    int getSelectedIndex() const noexcept           { return selectedIndex.load (std::memory_order_relaxed); }
    juce::String getSelectedName() const;

    void setRateChoice (int choice);
    int getRateChoice() const noexcept              { return rateChoice; }

    // Raw sensor data is streamed while it is on display or sent as OSC.
    void setRawViewRequested (bool requested);
    bool isRawStreaming() const noexcept            { return rawStreaming; }

    // Teach: off (-1) or the only message sent. Advancing cycles off, 0, 1, ..., off.
    void advanceTeach()                             { updateTeach (getTeachColumn() + 1); }
    void updateTeach (int column);
    bool isTeachAvailable() const noexcept          { return teachAvailable; }
    int getTeachColumn() const noexcept             { return teachColumn.load (std::memory_order_relaxed); }

    void trackerConnected (const juce::String& serial, bool heldDisconnected);
    void trackerDisconnected (const juce::String& serial);
    void setShownTracker (const juce::String& serial);
    const juce::String& getShownTracker() const noexcept   { return currentSerial; }

    // Listens on the port of the profile file's "rx=" line. The port it already listens on
    // keeps its socket; a changed one is bound before the old one is let go. The listening
    // status says "listening: port N" while the file's port is held; where it cannot be,
    // "not listening: " and why (isListening() false), or, while an earlier port goes on
    // listening in its place, "listening: port OLD (" and why the new one is not ")".
    void restartListening();

    // Refresh or reload: the profile file read again (the selection kept by its name) and the
    // rx= port listened on again.
    void reload();

    bool isListening() const noexcept               { return receiver.isConnected(); }

    void configureTracker (const juce::String& serial);
    void configureAllTrackers();

    juce::String getStatus (StatusLine line) const  { return status[(size_t) line]; }

    // Message thread: carries out one received command. The receiver calls it for each
    // message; tests may too.
    void handleRemoteMessage (const OSCPacket::Message& message);

    OSCBridge& getBridge() noexcept                 { return bridge; }
    OSCCommandReceiver& getReceiver() noexcept      { return receiver; }

    //==============================================================================
    // The tracker connection's sample receiver. Each tracker gets its output handle when its
    // record is made (message thread); its samples come with it (MIDI input thread). The bridge
    // sends nothing while no profile is selected, but still counts the samples.
    Midi::SampleHandle trackerOpened (const juce::String& name) override    { return bridge.openOutput (name); }
    void trackerClosed (Midi::SampleHandle handle) override                 { bridge.closeOutput (handle); }
    bool wantsArrivalTimes() const noexcept override                        { return bridge.isCounting(); }

    void anglesReceived (Midi::SampleHandle handle, float yaw, float pitch, float roll, std::int64_t arrivalNs) noexcept override
    {
        // The bridge's yaw turns the other way from the tracker's.
        bridge.sendEuler (handle, getTeachColumn(), -yaw, pitch, roll, arrivalNs);
    }

    void quaternionReceived (Midi::SampleHandle handle, float w, float x, float y, float z, std::int64_t arrivalNs) noexcept override
    {
        bridge.sendQuaternion (handle, getTeachColumn(), w, x, y, z, arrivalNs);
    }

    void rawSensorData (Midi::SampleHandle handle, const float* xyz, std::uint8_t sensor) noexcept override
    {
        bridge.sendRaw (handle, sensor, xyz[0], xyz[1], xyz[2]);
    }

private:
    void setStatus (StatusLine line, const juce::String& text);
    void updateRawStreaming();
    void notify();

    TrackerCommands& trackers;
    std::vector<Listener*> listeners;

    bool rawStreaming = false;
    bool rawViewRequested = false;
    juce::String currentSerial;
    int rateChoice = 1;
    const juce::File profileFolder;
    OSCBridge bridge;
    std::atomic<int> selectedIndex { -1 };
    juce::StringArray chooserNames;
    std::atomic<int> teachColumn { -1 };
    bool teachAvailable = false;
    juce::String status[4];
    OSCCommandReceiver receiver;
};
