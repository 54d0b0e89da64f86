/*
 * Drives the bridge from the profile file on one side and the user's choices on the other.
 * refreshProfiles parses the file and gives the bridge the result; selectProfile then resets
 * Teach, updates the status texts and reconfigures the trackers, and restartListening binds the
 * port the file names. That order matters, because selection and port are read from the bridge
 * after loading, which is why initialise and reload both refresh first. The Teach column is
 * atomic, since the sample callbacks read it on the MIDI thread while the message thread changes
 * it.
 */
#include "OSCControl.h"
#include "RemoteCommands.h"
#include "TrackerCommands.h"

OSCControl::OSCControl (TrackerCommands& trackerCommands, const juce::File& settingsFolder)
    : trackers (trackerCommands),
      profileFolder (settingsFolder),
      receiver ([this] (const OSCPacket::Message& m) { handleRemoteMessage (m); })
{
}

OSCControl::~OSCControl()
{
    receiver.disconnect();
}

void OSCControl::initialise (int choice, const juce::String& profileName)
{
    refreshProfiles (false);
    // Set before selectProfile, which already sends the rate to the trackers. Values out of range
    // are clamped: 7 becomes 2.
    rateChoice = juce::jlimit (0, 2, choice);
    selectedIndex = chooserNames.indexOf (profileName) - 1;
    selectProfile (selectedIndex, false);
    restartListening();
}

void OSCControl::refreshProfiles (bool restoreSelection)
{
    const auto previous = restoreSelection ? getSelectedName() : juce::String();

    bridge.loadProfiles (loadProfileFile (getProfileFile(), getErrorsFile()));

    chooserNames = { "Disabled" };
    for (const auto& p : bridge.getProfiles())
        chooserNames.add (p.name);

    // The new file may have added or removed the raw port, which can switch raw streaming even if
    // the selection stays.
    updateRawStreaming();

    if (restoreSelection)
    {
        const int index = previous.isEmpty() ? -1 : chooserNames.indexOf (previous, false, 1) - 1;
        selectProfile (juce::jmax (-1, index), true);
    }
}

juce::String OSCControl::getSelectedName() const
{
    const auto* profile = bridge.getSelectedProfile();
    return profile != nullptr ? profile->name : juce::String();
}

void OSCControl::selectProfile (int index, bool rebuild)
{
    if (index >= (int) bridge.getProfiles().size())
        index = -1;

    bridge.selectProfile (index, rebuild);
    selectedIndex = bridge.getSelectedProfileIndex();

    const auto* profile = bridge.getSelectedProfile();
    setStatus (StatusLine::address, profile != nullptr ? profile->addressText : juce::String());
    setStatus (StatusLine::sending, profile != nullptr ? bridge.statusText (currentSerial) : juce::String());

    // A column from the previous profile could point past this one's parameters.
    updateTeach (-1);
    configureAllTrackers();
}

void OSCControl::setRateChoice (int choice)
{
    rateChoice = juce::jlimit (0, 2, choice);
    configureAllTrackers();
}

void OSCControl::setRawViewRequested (bool requested)
{
    rawViewRequested = requested;
    updateRawStreaming();
}

void OSCControl::updateRawStreaming()
{
    const bool streaming = rawViewRequested || bridge.getRawPort() > 0;
    if (streaming == rawStreaming)
        return;

    rawStreaming = streaming;
    configureAllTrackers();
}

void OSCControl::updateTeach (int column)
{
    const auto* p = bridge.getSelectedProfile();
    teachAvailable = p != nullptr && p->parameterCount > 0
                  && (p->addresses.size() > 1 || p->parameterCount <= 1);

    if (! teachAvailable)
    {
        teachColumn = -1;
        setStatus (StatusLine::teach, "unavailable");
        return;
    }

    // advanceTeach relies on this wrap: with 3 parameters, column 2 advances to 3, which becomes
    // -1, off.
    if (column >= p->parameterCount)
        column = -1;

    teachColumn = column;

    if (column < 0)
    {
        setStatus (StatusLine::teach, "off");
    }
    else
    {
        const auto& address = p->addresses[column];
        // The slash is kept, so "/head/yaw" shows as "/yaw".
        setStatus (StatusLine::teach, address.substring (address.lastIndexOfChar ('/')));
    }
}

void OSCControl::trackerConnected (const juce::String& serial, bool heldDisconnected)
{
    bridge.trackerConnected (serial);

    // A held tracker is registered with the bridge but sent no configuration here;
    // configureTracker has to be called once it is let through.
    if (! heldDisconnected)
        configureTracker (serial);

    if (serial == currentSerial)
        setStatus (StatusLine::sending, bridge.getSelectedProfile() != nullptr ? bridge.statusText (serial) : juce::String());
}

void OSCControl::trackerDisconnected (const juce::String& serial)
{
    bridge.trackerDisconnected (serial);

    // currentSerial stays as it is, so the sending line comes back by itself when the same tracker
    // reconnects while a profile is selected.
    if (serial == currentSerial)
        setStatus (StatusLine::sending, {});
}

void OSCControl::setShownTracker (const juce::String& serial)
{
    currentSerial = serial;
    setStatus (StatusLine::sending, bridge.getSelectedProfile() != nullptr ? bridge.statusText (serial) : juce::String());
}

void OSCControl::reload()
{
    refreshProfiles (true);
    restartListening();
}

void OSCControl::restartListening()
{
    const int port = bridge.getRxPort();

    if (port <= 0)
    {
        // A socket still open from an earlier file is closed here, so remote commands stop once
        // the port is gone.
        receiver.disconnect();
        setStatus (StatusLine::listening, {});
        return;
    }

    // A port that could not be opened is said as such, never as listening; the next Refresh
    // or reload tries again. A reload that cannot move to another port changes nothing: the
    // commands still come in where they did.
    if (receiver.connect (port))
        setStatus (StatusLine::listening, "listening: port " + juce::String (port));
    else if (receiver.isConnected())
        setStatus (StatusLine::listening, "listening: port " + juce::String (receiver.getBoundPort()) + " (" + receiver.getConnectError() + ")");
    else
        setStatus (StatusLine::listening, "not listening: " + receiver.getConnectError());
}

void OSCControl::configureTracker (const juce::String& serial)
{
    const auto* profile = bridge.getSelectedProfile();
    const bool quaternion = profile == nullptr || profile->usesQuaternion;
    trackers.sendStreamConfiguration (serial, rateChoice, quaternion, rawStreaming);
}

void OSCControl::configureAllTrackers()
{
    for (int i = 0; i < bridge.getNumBroadcasters(); ++i)
        configureTracker (bridge.getBroadcaster (i).getSerial());
}

void OSCControl::handleRemoteMessage (const OSCPacket::Message& message)
{
    const auto done = RemoteCommands::handle (message, trackers);
    // An empty description means there is nothing to report, so listeners are not called.
    if (done.isEmpty())
        return;

    for (auto* l : listeners)
        l->remoteCommandReceived (done);
}

void OSCControl::setStatus (StatusLine line, const juce::String& text)
{
    auto& slot = status[(size_t) line];
    if (slot == text)
        return;

    slot = text;
    notify();
}

void OSCControl::notify()
{
    // Callbacks must not add or remove listeners, as the loop walks the vector itself and its
    // iterators would be invalidated.
    for (auto* l : listeners)
        l->bridgeStatusChanged();
}
