#pragma once

#include "MainPanel.h"
#include "panels/TrackerPanel.h"
#include "panels/TroubleshootingPanel.h"

#include <session/TrackerSession.h>

#include <atomic>

// What the session reports between layouts, handed to the part of the window that shows it:
// samples ask the main view for a repaint, property reports go to the tracker panel, the
// troubleshooting panel's tracker gets its raw samples and calibration news, and the main view
// says when OSC is off.
//
// Message thread, except the motion and property callbacks, which arrive on the MIDI input
// thread.
class SessionFeed : private Midi::TrackerConnection::MotionListener,
                    private Midi::TrackerConnection::PropertyListener,
                    private OSCControl::Listener
{
public:
    // Registers with the session's connection and bridge. The session must be stopped before
    // this object goes, as the connection keeps its listeners.
    SessionFeed (TrackerSession& session, MainPanel& view, ConfigPanel::TrackerPanel& trackerPanel,
                 ConfigPanel::TroubleshootingPanel& troubleshootingPanel);
    ~SessionFeed() override;

    // After every change of the troubleshooting panel's selection, of the devices, or of the
    // panel being on display: resolves the record its raw samples are told by, and has the
    // trackers send raw data only while it shows.
    void troubleshootingChanged();

private:
    // MIDI input thread.
    void trackerMoved (const Tracker&) override;
    void rawSampleReceived (const Tracker&, const float* xyz, std::uint8_t sensor) override;
    void markCountChanged (const Tracker&) override;
    void stateChanged (const Tracker&) override;
    void gyroCalibrationDone (const Tracker&) override;

    // Message thread.
    void bridgeStatusChanged() override;

    TrackerSession& session;
    MainPanel& view;
    ConfigPanel::TrackerPanel& trackerPanel;
    ConfigPanel::TroubleshootingPanel& troubleshootingPanel;

    // The record of the troubleshooting panel's device, so that the MIDI input thread tells its
    // samples by address.
    std::atomic<const Tracker*> troubleshootingTracker { nullptr };

    JUCE_DECLARE_NON_COPYABLE (SessionFeed)
};
