#pragma once

#include "OSCBridge.h"
#include "OSCCommandReceiver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

class TrackerCommands;

// The OSC bridge as the bridge panel drives it, without the panel: the profile chooser's list,
// the rate choice, Teach, the stream configuration each tracker is sent, the listening port
// with its remote commands, and the four status lines the panel shows. Everything is on the
// message thread except the three sample entry points.
class OSCBridgeController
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

    explicit OSCBridgeController (TrackerCommands& trackers);
    ~OSCBridgeController();

    void addListener (Listener* listener)       { listeners.push_back (listener); }
    void removeListener (Listener* listener)    { std::erase (listeners, listener); }

    // Loads the profiles, restores the rate choice (0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz) and the
    // profile by name (unknown names and "Disabled" select nothing), and starts listening.
    void initialise (int rateChoice, const juce::String& profileName);

    // Reloads the profile file and rebuilds the chooser's list. With `restoreSelection`, the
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

    // (Re)opens the listening port from the profile file's "rx=" line.
    void restartListening();

    void configureTracker (const juce::String& serial);
    void configureAllTrackers();

    juce::String getStatus (StatusLine line) const  { return status[(size_t) line]; }

    // Message thread: carries out one received command. The receiver calls it for each
    // message; tests may too.
    void handleRemoteMessage (const OSCPacket::Message& message);

    OSCBridge& getBridge() noexcept                 { return bridge; }
    OSCCommandReceiver& getReceiver() noexcept      { return receiver; }

    //==============================================================================
    // MIDI input thread, for every sample of every tracker, as the tracker reports it. Inline,
    // so that a sample passes through one call level fewer on its way to the socket.
    // The bridge sends nothing while no profile is selected, but still counts the samples.
    void anglesReceived (const juce::String& serial, float yaw, float pitch, float roll) noexcept
    {
        // The bridge's yaw turns the other way from the tracker's.
        bridge.sendEuler (serial, getTeachColumn(), -yaw, pitch, roll);
    }

    void quaternionReceived (const juce::String& serial, float w, float x, float y, float z) noexcept
    {
        bridge.sendQuaternion (serial, getTeachColumn(), w, x, y, z);
    }

    void rawSensorData (const juce::String& serial, const float* xyz, int sensor) noexcept
    {
        bridge.sendRaw (serial, sensor, xyz[0], xyz[1], xyz[2]);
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
    OSCBridge bridge;
    std::atomic<int> selectedIndex { -1 };
    juce::StringArray chooserNames;
    std::atomic<int> teachColumn { -1 };
    bool teachAvailable = false;
    juce::String status[4];
    OSCCommandReceiver receiver;
};
