#include "SessionFeed.h"

SessionFeed::SessionFeed (TrackerSession& s, MainPanel& v, ConfigPanel::TrackerPanel& tracker,
                          ConfigPanel::TroubleshootingPanel& troubleshooting)
    : session (s),
      view (v),
      trackerPanel (tracker),
      troubleshootingPanel (troubleshooting)
{
    session.getConnection().addMotionListener (this);
    session.getConnection().addPropertyListener (this);
    session.getOSCControl().addListener (this);
    bridgeStatusChanged();
}

SessionFeed::~SessionFeed()
{
    session.getOSCControl().removeListener (this);
}

//==============================================================================
// The main view says when OSC is off, where a new user looks first.
void SessionFeed::bridgeStatusChanged()
{
    view.setOscOff (session.getOSCControl().getSelectedIndex() < 0);
}

void SessionFeed::troubleshootingChanged()
{
    // For a departing device the connection has already dropped the record, so the pointer is
    // cleared before a newcomer's record could take its memory.
    const auto& key = troubleshootingPanel.getSelectedKey();
    troubleshootingTracker = key.isNotEmpty() ? session.getConnection().findTracker (key) : nullptr;

    session.getOSCControl().setRawViewRequested (troubleshootingPanel.showsRawData());
}

//==============================================================================
[[gnu::hot]] void SessionFeed::trackerMoved (const Tracker& tracker)
{
    // The connection has already published the sample into the tracker's record, which is the
    // one the main view draws from; all that is left is to ask for a repaint.
    if (tracker.shown.load (std::memory_order_relaxed))
        view.requestRepaint();
}

void SessionFeed::markCountChanged (const Tracker&)
{
    view.requestRepaint();
}

void SessionFeed::stateChanged (const Tracker& tracker)
{
    trackerPanel.showReport (tracker);
}

void SessionFeed::rawSampleReceived (const Tracker& tracker, const float* xyz, std::uint8_t sensor)
{
    if (&tracker == troubleshootingTracker.load (std::memory_order_acquire))
        troubleshootingPanel.addRawSample (sensor, xyz[0], xyz[1], xyz[2]);
}

void SessionFeed::gyroCalibrationDone (const Tracker& tracker)
{
    if (&tracker == troubleshootingTracker.load (std::memory_order_acquire))
        troubleshootingPanel.calibrationFinished();
}
