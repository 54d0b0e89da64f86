/*
 * Keeps the OSC bridge, the trackers' stream settings and the remote command port in step with the
 * chosen profile. Loading profiles, picking one, or changing the rate or raw view can end in
 * configureTracker, which sends a tracker what the current state asks for, while setStatus stores
 * the display texts and notifies listeners only when one changes. Commands travel the other way,
 * from the receiver through handleRemoteMessage to the trackers. Call initialise first: the
 * selection and the listening port both come from the profiles it loads.
 */
#include "OSCBridgeController.h"
#include "RemoteCommands.h"
#include "TrackerCommands.h"

OSCBridgeController::OSCBridgeController (TrackerCommands& trackerCommands, const juce::File& settingsFolder)
    : trackers (trackerCommands),
      profileFolder (settingsFolder),
      receiver ([this] (const OSCPacket::Message& m) { handleRemoteMessage (m); })
{
}

OSCBridgeController::~OSCBridgeController()
{
    // Stops the receiving thread before any member is destroyed.
    receiver.disconnect();
}

void OSCBridgeController::initialise (int choice, const juce::String& profileName)
{
    refreshProfiles (false);
    rateChoice = juce::jlimit (0, 2, choice);
    // Entry 0 is "Disabled", so chooser positions are one above profile indices: a name found at 3
    // selects profile 2.
    selectedIndex = chooserNames.indexOf (profileName) - 1;
    selectProfile (selectedIndex, false);
    restartListening();
}

void OSCBridgeController::refreshProfiles (bool restoreSelection)
{
    // Taken before loadProfiles, since the name comes from the profile list that call replaces.
    const auto previous = restoreSelection ? getSelectedName() : juce::String();

    bridge.loadProfiles (loadProfileFile (getProfileFile(), getErrorsFile()));

    chooserNames = { "Disabled" };
    for (const auto& p : bridge.getProfiles())
        chooserNames.add (p.name);

    updateRawStreaming();

    if (restoreSelection)
    {
        // The search starts at 1 so that a profile called "Disabled" is not mistaken for the fixed
        // first entry. A name no longer in the file gives -1 - 1 = -2, which jmax lifts to -1,
        // nothing selected.
        const int index = previous.isEmpty() ? -1 : chooserNames.indexOf (previous, false, 1) - 1;
        selectProfile (juce::jmax (-1, index), true);
    }
}

juce::String OSCBridgeController::getSelectedName() const
{
    const auto* profile = bridge.getSelectedProfile();
    return profile != nullptr ? profile->name : juce::String();
}

void OSCBridgeController::selectProfile (int index, bool rebuild)
{
    if (index >= (int) bridge.getProfiles().size())
        index = -1;

    bridge.selectProfile (index, rebuild);
    selectedIndex = bridge.getSelectedProfileIndex();

    const auto* profile = bridge.getSelectedProfile();
    setStatus (StatusLine::address, profile != nullptr ? profile->addressText : juce::String());
    setStatus (StatusLine::sending, profile != nullptr ? bridge.statusText (currentSerial) : juce::String());

    updateTeach (-1);
    configureAllTrackers();
}

void OSCBridgeController::setRateChoice (int choice)
{
    rateChoice = juce::jlimit (0, 2, choice);
    configureAllTrackers();
}

void OSCBridgeController::setRawViewRequested (bool requested)
{
    rawViewRequested = requested;
    updateRawStreaming();
}

void OSCBridgeController::updateRawStreaming()
{
    // Two reasons share one flag: closing the raw view leaves the stream on while a raw port is
    // set. An unchanged result returns early, sparing the trackers a repeated configuration.
    const bool streaming = rawViewRequested || bridge.getRawPort() > 0;
    if (streaming == rawStreaming)
        return;

    rawStreaming = streaming;
    configureAllTrackers();
}

void OSCBridgeController::updateTeach (int column)
{
    const auto* p = bridge.getSelectedProfile();
    // Several parameters sharing a single address cannot be picked out one by one: 3 parameters
    // with 1 address make Teach unavailable, while 1 with 1 or 3 with 3 allow it.
    teachAvailable = p != nullptr && p->parameterCount > 0
                  && (p->addresses.size() > 1 || p->parameterCount <= 1);

    if (! teachAvailable)
    {
        teachColumn = -1;
        setStatus (StatusLine::teach, "unavailable");
        return;
    }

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
        setStatus (StatusLine::teach, address.substring (address.lastIndexOfChar ('/')));
    }
}

void OSCBridgeController::trackerConnected (const juce::String& serial, bool heldDisconnected)
{
    // The bridge learns of the tracker first, because the status text below is asked of the bridge
    // by serial.
    bridge.trackerConnected (serial);

    if (! heldDisconnected)
        configureTracker (serial);

    if (serial == currentSerial)
        setStatus (StatusLine::sending, bridge.getSelectedProfile() != nullptr ? bridge.statusText (serial) : juce::String());
}

void OSCBridgeController::trackerDisconnected (const juce::String& serial)
{
    bridge.trackerDisconnected (serial);

    if (serial == currentSerial)
        setStatus (StatusLine::sending, {});
}

void OSCBridgeController::setShownTracker (const juce::String& serial)
{
    currentSerial = serial;
    setStatus (StatusLine::sending, bridge.getSelectedProfile() != nullptr ? bridge.statusText (serial) : juce::String());
}

void OSCBridgeController::restartListening()
{
    const int port = bridge.getRxPort();

    if (port <= 0)
    {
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

void OSCBridgeController::configureTracker (const juce::String& serial)
{
    const auto* profile = bridge.getSelectedProfile();
    const bool quaternion = profile == nullptr || profile->usesQuaternion;
    trackers.sendStreamConfiguration (serial, rateChoice, quaternion, rawStreaming);
}

void OSCBridgeController::configureAllTrackers()
{
    for (int i = 0; i < bridge.getNumBroadcasters(); ++i)
        configureTracker (bridge.getBroadcaster (i).getSerial());
}

void OSCBridgeController::handleRemoteMessage (const OSCPacket::Message& message)
{
    const auto done = RemoteCommands::handle (message, trackers);
    if (done.isEmpty())
        return;

    for (auto* l : listeners)
        l->remoteCommandReceived (done);
}

void OSCBridgeController::setStatus (StatusLine line, const juce::String& text)
{
    auto& slot = status[(size_t) line];
    if (slot == text)
        return;

    // Stored before notifying, so a listener that calls getStatus from its callback gets the new
    // text.
    slot = text;
    notify();
}

void OSCBridgeController::notify()
{
    for (auto* l : listeners)
        l->bridgeStatusChanged();
}
