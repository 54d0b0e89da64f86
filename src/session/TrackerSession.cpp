/*
 * Ties the scanner, the connection, the OSC link and the preference rules into one session driven
 * by a message-loop timer. Each scan reports to the scanner's listeners, this session among them,
 * and stopping ends the scans before the ports are closed.
 */
#include "TrackerSession.h"

namespace
{
    double steadySeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }
}

TrackerSession::TrackerSession (Collaborators c)
    : clock (c.clock ? std::move (c.clock) : Clock (steadySeconds)),
      preferences (c.settingsFolder),
      scanner (c.ports),
      connection (scanner),
      upgradeManager (scanner, connection.lendUpgradeChannel(), std::move (c.upgradeWait)),
      link (connection, preferences.getFolder())
{
    scanner.watchHeadTrackerPorts();
    scanner.addListener (this);
}

TrackerSession::~TrackerSession()
{
    stop();
}

void TrackerSession::start (const Choices& choices)
{
    getOSCControl().initialise (choices.rateChoice, choices.profileName);
    scanTimer.startTimer (scanIntervalMs);
    started = true;
}

void TrackerSession::start()
{
    // The rate and profile are applied here; follow() then applies only the hold and ignore
    // choices. Both finish before the timer's first scan, so the hold flag is set before a tracker
    // can be found.
    start (storedChoices());
    rules.follow();
}

void TrackerSession::stop()
{
    scanTimer.stopTimer();
    scanner.closeAll();
}

void TrackerSession::setTrackerConnected (const juce::String& key, bool connected)
{
    link.connectionToggled (key, connection.setConnected (key, connected));
}

void TrackerSession::setHoldNewTrackersDisconnected (bool held)
{
    holdNewTrackers = held;
    link.setHoldNewTrackersDisconnected (held);
}

void TrackerSession::deviceConnected (const juce::String& key)
{
    if (holdNewTrackers)
        connection.setConnected (key, false);
}
