/*
 * Drives the main view through its button layer with made-up pointer moves and releases, and reads
 * the result from a log of what the view asked, from its item states and from rendered pixels. The
 * scanner finds emulated trackers over virtual ports and calls the fixture, which lists them in
 * the panel or takes them off. A click travels the other way: the panel asks the recorder, which
 * logs the request and passes connect toggles to the tracker connection, which opens or closes the
 * ports. Focus changes and repaints wait for the panel's tick, which the tests call by hand, so
 * the usual order is plug, settle, tick, then take the log. The painting tests at the end draw the
 * panel into an image and look for pixels that differ from the background.
 */
#include "Render.h"
#include "support/EmulatedTrackers.h"

#include <midi/MidiSystem.h>
#include <midi/TrackerConnection.h>
#include <ui/MainPanel.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
// The virtual ports, with a switch that makes every output refuse to open.
struct RefusablePorts : Midi::ForwardingPorts
{
    using ForwardingPorts::ForwardingPorts;

    // The switch is read at each call, so a test can let a tracker connect first and make only its
    // reopening fail. Inputs are not affected, which gives the half-open case.
    std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String& id) override
    {
        return refuseOutputs ? nullptr : ports.openOutput (id);
    }

    bool refuseOutputs = false;
};

// Writes down what the view asks; a connect button's request is carried out by the tracker
// connection, as the main component does.
struct PanelRecorder : MainPanel::Listener
{
    explicit PanelRecorder (Midi::TrackerConnection& c) : connection (c) {}

    void sectionSelected (int s) override                              { log.add ("section " + juce::String (s)); }
    void zeroRequested (const juce::String& key) override              { log.add ("zero " + key); }

    // Logged before it is carried out, so the log shows the request even when the ports then fail
    // to open or carryOut is off.
    void connectionToggled (const juce::String& key, bool on) override
    {
        log.add ("toggle " + key + (on ? " on" : " off"));
        if (carryOut)
            connection.setConnected (key, on);
    }

    // An empty key means that no tracker has the focus; it is logged as "focus " with the trailing
    // blank, which the expected strings must keep.
    void trackerFocused (const juce::String& key) override             { log.add ("focus " + key); }

    // Empties the log as it reads it, so each expectation covers just what happened since the last
    // call. Tests also call it without using the result, to drop entries from their setup.
    juce::String take()
    {
        auto s = log.joinIntoString (", ");
        log.clear();
        return s;
    }

    Midi::TrackerConnection& connection;
    bool carryOut = true;
    juce::StringArray log;
};

constexpr juce::ModifierKeys none {};
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys ctrlShift { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

// Points inside the items of the main view.
juce::Point<int> sectionButton (int i)      { return { (i % 2 != 0) ? 70 : 10, (i / 2) * 46 + 35 }; }
// Slot 0 sits in the first row, right of the section buttons; from slot 1 on, odd slots are on the
// left and even ones on the right, in rows 96 pixels apart. For slot 3, (3 + 1) / 2 = 2 gives y =
// 2 * 96 + 38 = 230 with x = 110, inside that slot's button at (100, 220, 30, 30).
juce::Point<int> connectButton (int j)      { return { (j % 2 != 0) ? 110 : 214, ((j + 1) / 2) * 96 + 38 }; }
// Taken from the class that places the heads rather than from numbers of its own, so comparing it
// with the hot zones checks that clicks land where the head is drawn.
juce::Point<int> headTile (int j)           { return HeadWireframe::slotCentre (j).roundToInt(); }

// A scanner and a tracker connection over synchronous virtual ports, emulated trackers to plug
// in, and the main view wired to them as the main component wires it.
class MainPanelTest : public ::testing::Test,
                      private Midi::MidiScanner::Listener
{
protected:
    // Listening starts in the body, when the members are already built, so a device callback finds
    // the panel and the connection ready.
    MainPanelTest()
    {
        scanner.watchHeadTrackerPorts();
        scanner.addListener (this);
    }

    // The ports are closed while the panel, recorder and connection still exist. The members go
    // after this body, the panel before the scanner.
    ~MainPanelTest() override
    {
        scanner.closeAll();
    }

    Emulator::EmulatedHeadTracker& plugTracker (const juce::String& serial)     { return emulated.addTracker (serial); }
    void plugBootloader (const juce::String& serial)                            { emulated.addUnit (serial, {}, true); }

    // Scans until the view lists `n` devices.
    void settle (int n)
    {
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // test's later lines still run.
        ASSERT_TRUE (emulated.stepUntil (scanner, [&] { return panel.getKeys().size() == n; }))
            << panel.getKeys().size() << " devices listed, not " << n;
    }

    // One step of the scanner and the emulated devices. The panel's own timer is separate: tests
    // call panel.timerTick() for that.
    void tick()     { emulated.step (scanner); }

    // The key must belong to a device the scanner knows, as the result is dereferenced unchecked.
    // Closing a tracker's ports with its connect button keeps the device, so tests hold the
    // reference across such clicks.
    Midi::MidiScanner::Device& device (const juce::String& key)     { return *scanner.findDevice (key); }

    // Without modifiers this also tells the view that Ctrl and Shift are up, which can change what
    // the app button shows.
    void hover (juce::Point<int> p, juce::ModifierKeys mods = {})   { panel.getButtons().pointerMoved (p, mods); }

    // The move comes first so that the item under the pointer is the one released on. It reports
    // no keys held, so a Ctrl-click has to be written as hover() with the keys followed by
    // pointerReleased().
    void click (juce::Point<int> p)
    {
        hover (p);
        panel.getButtons().pointerReleased (p);
    }

    juce::String hoverText (juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        hover (p, mods);
        return panel.statusText();
    }

    // These two follow plugging and unplugging. A tracker whose ports are closed by its connect
    // button stays listed, and settle() still counts it.
    void deviceConnected (const juce::String& key) override         { panel.addTracker (connection, key); }
    void deviceDisconnected (const juce::String& key) override      { panel.removeTracker (key); }

    // The order of the members matters: JUCE has to be up before the panel is built, and the
    // ports, scanner, connection, recorder and panel each refer to the one before. Destruction
    // runs the other way round.
    juce::ScopedJuceInitialiser_GUI juceInit;
    test::EmulatedTrackers emulated;
    RefusablePorts seam { emulated.ports };
    Midi::MidiScanner scanner { seam };
    Midi::TrackerConnection connection { scanner };
    PanelRecorder recorder { connection };
    MainPanel panel { &recorder };
    // Another name for the emulated units, in the order they were plugged in. That is not the
    // order of the tiles, which follow the sorted keys.
    std::vector<std::unique_ptr<Emulator::PluggedDevice>>& trackers { emulated.devices };
};

//==============================================================================
TEST_F (MainPanelTest, AnEmptyViewShowsTheSectionButtonsAndTheirTexts)
{
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 236, 126));
    EXPECT_EQ (panel.getButtons().getBounds(), panel.getLocalBounds());
    // The items are there from the start, used or not: 4 section buttons, 9 connect buttons and 9
    // head tiles make 22.
    EXPECT_EQ (panel.getButtons().getNumItems(), 22);

    EXPECT_EQ (hoverText (sectionButton (0)), "OSC bridge settings");
    EXPECT_EQ (hoverText (sectionButton (1)), "Head tracker settings");
    EXPECT_EQ (hoverText (sectionButton (2)), "App settings");
    EXPECT_EQ (hoverText (sectionButton (3)), "Version info");
    // This point lies above the first row of items, which starts at y = 28, so moving there from
    // the version button must clear the text.
    EXPECT_EQ (hoverText ({ 130, 10 }), "");

    // Empty slots: neither their heads nor their buttons react.
    EXPECT_EQ (hoverText (headTile (0)), "");
    click (connectButton (0));
    click (headTile (0));
    panel.getButtons().pointerDoubleClicked (headTile (0));
    EXPECT_EQ (recorder.take(), "");
}

TEST_F (MainPanelTest, ItemsSitWhereTheirSlotsAre)
{
    auto& buttons = panel.getButtons();
    // The section buttons form two columns with rows 46 pixels apart. sectionButton (3) gives (70,
    // 1 * 46 + 35) = (70, 81), which falls inside this rectangle.
    EXPECT_EQ (buttons.getItem (3)->bounds, juce::Rectangle<int> (64, 76, 52, 40));
    EXPECT_EQ (buttons.getItem (MainPanel::firstConnectItem)->bounds, juce::Rectangle<int> (204, 28, 30, 30));
    EXPECT_EQ (buttons.getItem (MainPanel::firstConnectItem + 3)->bounds, juce::Rectangle<int> (100, 220, 30, 30));
    EXPECT_EQ (buttons.getItem (MainPanel::firstTileItem)->bounds, juce::Rectangle<int> (119, 29, 90, 90));
    // Slot 8 is the last one, on the right and four rows below slot 0: 29 + 4 * 96 = 413.
    EXPECT_EQ (buttons.getItem (MainPanel::firstTileItem + 8)->bounds, juce::Rectangle<int> (119, 413, 90, 90));
    EXPECT_EQ (buttons.getItem (MainPanel::firstTileItem + 8)->groupTag, 2);
    // The tag is the slot number, not the item's index in the button list.
    EXPECT_EQ (buttons.getItem (MainPanel::firstTileItem + 8)->itemTag, 8);

    // Each tile's head is drawn in the middle of its hot zone.
    for (int j = 0; j < MainPanel::numSlots; ++j)
        EXPECT_EQ (buttons.getItem (MainPanel::firstTileItem + j)->bounds.getCentre(), headTile (j)) << j;
}

TEST_F (MainPanelTest, TheViewGrowsByARowForEverySecondTrackerAndListsKeysInOrder)
{
    // One row takes 126 pixels and each second tracker adds 96, so the height is 126 + 96 * (n /
    // 2) in whole numbers: 3 trackers give 126 + 96 = 222, and 10 give 126 + 5 * 96 = 606. The
    // count listed decides this, even for the tenth, which has no slot.
    struct Case { int trackers; int height; };
    const Case cases[] = { { 1, 126 }, { 2, 222 }, { 3, 222 }, { 4, 318 }, { 10, 606 } };

    for (auto c : cases)
    {
        // The trackers of earlier cases stay plugged in, so each case adds just the difference.
        // The first key is HT-20 and the tenth HT-11; with two digits throughout, text order and
        // number order agree.
        while ((int) trackers.size() < c.trackers)
            plugTracker ("HT-" + juce::String (20 - (int) trackers.size()));   // plugged in falling key order
        settle (c.trackers);
        EXPECT_EQ (panel.getHeight(), c.height) << c.trackers;
        EXPECT_EQ (panel.getButtons().getHeight(), c.height) << c.trackers;
    }

    // Sorted, whatever the order of arrival.
    auto sorted = panel.getKeys();
    // The false asks for a case-sensitive sort.
    sorted.sort (false);
    EXPECT_EQ (panel.getKeys(), sorted);

    // The tenth is listed but has no buttons: every slot's buttons are in use, no more.
    for (int j = 0; j < MainPanel::numSlots; ++j)
        EXPECT_EQ (panel.getButtons().getItem (MainPanel::firstTileItem + j)->kind, ButtonKind::HotZone);

    // Gone again: the tile's items fall back to inactive and the view shrinks.
    for (int i = 0; i < 9; ++i)
        trackers[(size_t) i]->unplug();
    // The one left is the last plugged in, HT-11, which now takes slot 0.
    settle (1);
    EXPECT_EQ (panel.getHeight(), 126);
    EXPECT_EQ (panel.getButtons().getItem (MainPanel::firstTileItem + 1)->kind, ButtonKind::Inactive);
    EXPECT_EQ (panel.getButtons().getItem (MainPanel::firstConnectItem + 1)->kind, ButtonKind::Inactive);
    EXPECT_EQ (panel.getButtons().getItem (MainPanel::firstConnectItem)->kind, ButtonKind::AlwaysLit);
}

TEST_F (MainPanelTest, KeysAreListedOnceAndAKeyWithoutADeviceStaysInert)
{
    plugTracker ("HT-1");
    settle (1);
    // The scanner's callback has already listed this key; adding it again must not give it a
    // second tile.
    panel.addTracker (connection, "HT-1");
    EXPECT_EQ (panel.getKeys(), juce::StringArray ("HT-1"));

    panel.removeTracker ("HT-9");       // not listed
    EXPECT_EQ (panel.getKeys().size(), 1);

    // Listed without a scanner device: shown, but with no ports there is nothing to toggle.
    panel.addTracker (connection, "HT-2");
    // The tick gives HT-1 the focus and take() drops that entry, so the empty log below speaks for
    // the clicks on slot 1 alone.
    panel.timerTick();
    recorder.take();
    EXPECT_EQ (hoverText (headTile (1)), "");
    click (connectButton (1));
    click (headTile (1));
    EXPECT_EQ (recorder.take(), "");
    EXPECT_EQ (panel.getFocusedKey(), "HT-1");
}

TEST_F (MainPanelTest, HeadTextsDependOnTheDeviceAndTheNumberListed)
{
    plugTracker ("HT-1");
    settle (1);
    EXPECT_EQ (hoverText (headTile (0)), "Double-click to zero");
    EXPECT_EQ (hoverText (connectButton (0)), "Disconnects from head tracker");

    plugTracker ("HT-2");
    settle (2);
    // Choosing a focus makes sense only among several trackers, so the text offers it from the
    // second one on.
    EXPECT_EQ (hoverText (headTile (0)), "Focus; Double-click to zero");

    click (connectButton (1));
    EXPECT_EQ (hoverText (headTile (1)), "Head tracker is disconnected");
    EXPECT_EQ (hoverText (connectButton (1)), "Connects to head tracker");

    // HT-0 sorts before the other two, so it takes slot 0 and they move on by one slot. The
    // tracker disconnected above still counts among the three.
    plugBootloader ("HT-0");
    settle (3);
    EXPECT_EQ (panel.getKeys()[0], "HT-0");
    EXPECT_EQ (hoverText (headTile (0)), "Running the bootloader");
}

TEST_F (MainPanelTest, ASecondClickOnTheOpenSectionClosesItAndItsLitButtonShowsNoText)
{
    click (sectionButton (1));
    EXPECT_EQ (recorder.take(), "section 1");
    EXPECT_EQ (panel.getOpenSection(), 1);
    EXPECT_TRUE (panel.getButtons().getItem (1)->lit);
    // The pointer is still over the button; the text is empty because the button is lit.
    EXPECT_EQ (panel.statusText(), "");

    click (sectionButton (3));
    EXPECT_EQ (recorder.take(), "section 3");
    EXPECT_FALSE (panel.getButtons().getItem (1)->lit);
    EXPECT_TRUE (panel.getButtons().getItem (3)->lit);

    click (sectionButton (3));
    // Section -1 stands for no open section. The button is then unlit, and its text returns
    // without another pointer move.
    EXPECT_EQ (recorder.take(), "section -1");
    EXPECT_FALSE (panel.getButtons().getItem (3)->lit);
    EXPECT_EQ (panel.statusText(), "Version info");
}

TEST_F (MainPanelTest, CtrlTurnsTheAppButtonIntoTheTroubleshootingButtonWhileHeld)
{
    EXPECT_EQ (hoverText (sectionButton (2), ctrl), "Troubleshooting");
    EXPECT_TRUE (panel.getButtons().getItem (2)->useAlternate);

    click (sectionButton (2));      // the click's move reports the keys up again first
    EXPECT_EQ (recorder.take(), "section 2");

    // Leaves the button and comes back with Ctrl held. The release is sent directly, because
    // click() would first report the key as up and select section 2.
    hover (sectionButton (0));
    hover (sectionButton (2), ctrl);
    panel.getButtons().pointerReleased (sectionButton (2));
    // Sections 2 and 4 share button item 2; whether the alternate is showing decides which one a
    // click selects.
    EXPECT_EQ (recorder.take(), "section 4");
    EXPECT_TRUE (panel.getButtons().getItem (2)->lit);

    // Ctrl released with the troubleshooting panel open: the button is the app button again.
    hover (sectionButton (2));
    // Section 4 is still open here, but the button now stands for section 2, which is not, so it
    // is unlit and the next click opens section 2 instead of closing anything.
    EXPECT_FALSE (panel.getButtons().getItem (2)->useAlternate);
    EXPECT_FALSE (panel.getButtons().getItem (2)->lit);
    EXPECT_EQ (panel.statusText(), "App settings");
    click (sectionButton (2));
    EXPECT_EQ (recorder.take(), "section 2");
}

TEST_F (MainPanelTest, CtrlShiftKeepsTheTroubleshootingButtonUntilAKeyChangesAfterRelease)
{
    auto alternate = [this] { return panel.getButtons().getItem (2)->useAlternate; };

    // Ctrl and Shift together set the latch. Letting them go one at a time, first Shift and then
    // Ctrl, must not end it; only a key pressed after both are up does.
    hover (sectionButton (2), ctrlShift);
    EXPECT_TRUE (alternate());
    hover (sectionButton (2), ctrl);
    EXPECT_TRUE (alternate());
    hover (sectionButton (2));
    EXPECT_TRUE (alternate());              // latched after both keys are up
    EXPECT_EQ (panel.statusText(), "Troubleshooting");

    hover (sectionButton (2), ctrl);        // the next change ends the latch...
    EXPECT_TRUE (alternate());              // ...though Ctrl itself still shows it
    hover (sectionButton (2));
    EXPECT_FALSE (alternate());

    hover (sectionButton (2), shift);       // Shift alone does nothing
    EXPECT_FALSE (alternate());
}

TEST_F (MainPanelTest, DoubleClickZeroesTheTrackerOfThatTileConnectedOrNot)
{
    plugTracker ("HT-B");
    plugTracker ("HT-A");
    settle (2);
    // The first focus goes to the first connected tracker in key order, HT-A, although HT-B was
    // plugged in before it.
    panel.timerTick();
    EXPECT_EQ (recorder.take(), "focus HT-A");

    // What a double-click delivers: two clicks, then the double-click.
    click (headTile (1));
    panel.getButtons().pointerReleased (headTile (1));
    panel.getButtons().pointerDoubleClicked (headTile (1));
    // Each release on a connected tile reports the focus, even for the tracker that already has
    // it, hence the two equal entries.
    EXPECT_EQ (recorder.take(), "focus HT-B, focus HT-B, zero HT-B");
    EXPECT_EQ (panel.getFocusedKey(), "HT-B");

    // Closes HT-A's ports, lets the tick do its focus check, which leaves HT-B focused, and drops
    // the log of both.
    click (connectButton (0));
    panel.timerTick();
    recorder.take();
    click (headTile (0));                   // a disconnected tracker takes no focus
    panel.getButtons().pointerDoubleClicked (headTile (0));
    // Focus needs open ports, but the request to zero is passed on without them.
    EXPECT_EQ (recorder.take(), "zero HT-A");
    EXPECT_EQ (panel.getFocusedKey(), "HT-B");

    panel.getButtons().pointerDoubleClicked (headTile (2));     // no tracker there
    EXPECT_EQ (recorder.take(), "");
}

TEST_F (MainPanelTest, TheConnectButtonClosesAndReopensTheTrackersPortsAndTheFocusFollows)
{
    plugTracker ("HT-1");
    plugTracker ("HT-2");
    settle (2);
    panel.timerTick();
    EXPECT_EQ (recorder.take(), "focus HT-1");

    auto& d = device ("HT-1");
    click (connectButton (0));
    EXPECT_EQ (recorder.take(), "toggle HT-1 off");
    EXPECT_FALSE (d.connected);
    EXPECT_EQ (d.inputPort->input, nullptr);
    EXPECT_EQ (d.outputPort->output, nullptr);
    // The alternate image of this button is the connect icon, so useAlternate is true while the
    // ports are closed.
    EXPECT_TRUE (panel.getButtons().getItem (MainPanel::firstConnectItem)->useAlternate);

    // The focus moves on the next tick, and a scan leaves the ports closed.
    EXPECT_TRUE (panel.isFocusCheckPending());
    panel.timerTick();
    EXPECT_EQ (recorder.take(), "focus HT-2");
    // The scanner still sees the tracker's ports during this step and must not open them again on
    // its own; only the button does that.
    tick();
    EXPECT_FALSE (d.connected);

    click (connectButton (0));
    EXPECT_EQ (recorder.take(), "toggle HT-1 on");
    EXPECT_TRUE (d.connected);
    EXPECT_NE (d.inputPort->input, nullptr);
    EXPECT_NE (d.outputPort->output, nullptr);
    EXPECT_FALSE (panel.getButtons().getItem (MainPanel::firstConnectItem)->useAlternate);
    panel.timerTick();
    EXPECT_EQ (recorder.take(), "");        // the focus stays where it is

    // Both gone: no focus at all.
    click (connectButton (0));
    click (connectButton (1));
    panel.timerTick();
    // The focus check waits for the tick, so two disconnects in a row give a single focus entry
    // after both toggles, and its key is empty.
    EXPECT_EQ (recorder.take(), "toggle HT-1 off, toggle HT-2 off, focus ");
    EXPECT_EQ (panel.getFocusedKey(), "");
}

TEST_F (MainPanelTest, WhenTheOutputCannotOpenTheTrackerStaysDisconnected)
{
    plugTracker ("HT-1");
    settle (1);
    auto& d = device ("HT-1");
    click (connectButton (0));
    recorder.take();

    // Set only now: the tracker had to connect normally on arrival, and be disconnected by the
    // click above, before a reopening could fail.
    seam.refuseOutputs = true;
    click (connectButton (0));
    EXPECT_EQ (recorder.take(), "toggle HT-1 on");     // asked, but it cannot be done
    EXPECT_FALSE (d.connected);
    EXPECT_EQ (d.inputPort->input, nullptr);            // closed again
    EXPECT_TRUE (panel.getButtons().getItem (MainPanel::firstConnectItem)->useAlternate);

    seam.refuseOutputs = false;
    click (connectButton (0));
    // After the failure the button still offers to connect, so the next click asks for "on" again,
    // not "off".
    EXPECT_EQ (recorder.take(), "toggle HT-1 on");
}

// The ports are the listener's to open and close: a request it does not carry out changes
// nothing, and the button keeps showing the ports as they are.
TEST_F (MainPanelTest, TheConnectButtonOnlyAsksItsListener)
{
    plugTracker ("HT-1");
    settle (1);
    auto& d = device ("HT-1");
    recorder.carryOut = false;

    click (connectButton (0));
    EXPECT_EQ (recorder.take(), "toggle HT-1 off");
    EXPECT_TRUE (d.connected);
    EXPECT_NE (d.outputPort->output, nullptr);
    // The icon follows the state of the ports, not the last request, so it still offers to
    // disconnect.
    EXPECT_FALSE (panel.getButtons().getItem (MainPanel::firstConnectItem)->useAlternate);
}

TEST_F (MainPanelTest, TheFocusGoesToTheFirstConnectedTrackerWhenTheFocusedOneLeaves)
{
    plugTracker ("HT-3");
    plugTracker ("HT-1");
    plugTracker ("HT-2");
    settle (3);
    panel.timerTick();
    EXPECT_EQ (recorder.take(), "focus HT-1");

    // Sorted by key, HT-3 is in slot 2 although it was plugged in first; for the same reason it is
    // trackers[0] below.
    click (headTile (2));
    EXPECT_EQ (recorder.take(), "focus HT-3");

    trackers[0]->unplug();      // HT-3
    settle (2);
    panel.timerTick();
    // The focus falls back to HT-1, first in key order, and not to HT-2, the neighbour of the tile
    // that left.
    EXPECT_EQ (recorder.take(), "focus HT-1");
}

TEST_F (MainPanelTest, WhileLockedNothingReactsAndTheButtonsAreHidden)
{
    plugTracker ("HT-1");
    settle (1);
    panel.timerTick();
    // Puts the pointer on a head before locking, so that the empty text below comes from the lock
    // and not from an idle pointer.
    hover (headTile (0), ctrl);
    recorder.take();

    panel.setLocked (true);
    EXPECT_FALSE (panel.getButtons().isVisible());
    EXPECT_EQ (panel.statusText(), "");
    click (sectionButton (0));
    click (connectButton (0));
    panel.getButtons().pointerDoubleClicked (headTile (0));
    // This would set the troubleshooting latch if the view were unlocked.
    hover (sectionButton (2), ctrlShift);
    EXPECT_EQ (recorder.take(), "");
    EXPECT_TRUE (device ("HT-1").connected);
    EXPECT_FALSE (panel.getButtons().getItem (2)->useAlternate);

    panel.setLocked (false);
    EXPECT_TRUE (panel.getButtons().isVisible());
    click (sectionButton (0));
    EXPECT_EQ (recorder.take(), "section 0");
}

TEST_F (MainPanelTest, RepaintsAreDeferredToOneTick)
{
    // Uses up the repaint that building the view asked for, so that the flag starts out clear.
    panel.timerTick();
    EXPECT_FALSE (panel.isRepaintPending());
    // Two different causes, a sample and a change of view, share one flag, and a single tick
    // clears it.
    panel.requestRepaint();
    panel.setPlanView (true);
    EXPECT_TRUE (panel.isRepaintPending());
    panel.timerTick();
    EXPECT_FALSE (panel.isRepaintPending());
}

TEST_F (MainPanelTest, TheTickStopsWhenNothingIsFreshAndTheNextSampleRestartsIt)
{
    // The first tick has work to do and keeps the timer running; the second finds nothing and
    // stops it.
    panel.timerTick();      // the focus check the layout asked for
    ASSERT_TRUE (panel.isTicking());
    panel.timerTick();
    EXPECT_FALSE (panel.isTicking());

    // A burst of samples on another thread posts one restart and leaves the timer alone there.
    std::thread ([this] { for (int i = 0; i < 100; ++i) panel.requestRepaint(); }).join();
    EXPECT_FALSE (panel.isTicking());
    ASSERT_TRUE (panel.isRestartPosted());
    // Does by hand what the message loop would do with the posted restart. The thread was joined
    // before, so the checks above see the finished burst.
    panel.handlePendingRestart();
    EXPECT_TRUE (panel.isTicking());

    // The hundred requests cost one repaint: the first tick draws and goes on, the second finds
    // nothing new, draws nothing and stops.
    const int repaints = panel.getRepaintCount();
    panel.timerTick();
    EXPECT_EQ (panel.getRepaintCount(), repaints + 1);
    EXPECT_TRUE (panel.isTicking());
    panel.timerTick();
    EXPECT_EQ (panel.getRepaintCount(), repaints + 1);
    EXPECT_FALSE (panel.isTicking());

    // A sample between a tick's look and its stop is not lost: the stop sees it.
    panel.requestRepaint();
    // Asked on the test's own thread, the timer restarts at once, without a posted restart to
    // handle first.
    EXPECT_TRUE (panel.isTicking());
}

TEST_F (MainPanelTest, IconsComeFromTheSchemesBandOfTheSheet)
{
    using namespace SpriteSheet;
    const auto sheet = load();
    auto& buttons = panel.getButtons();

    for (auto* scheme : { &lightScheme, &darkScheme })
    {
        // The scheme is set before the icons are loaded, as it decides which band of the sheet
        // they are cut from.
        panel.setColourScheme (*scheme);
        panel.loadIcons (CellSize::medium);
        const bool dark = scheme->isDark;

        struct Case { juce::Image image; juce::Rectangle<int> cell; };
        // Item 2 carries two icons, for the app and the troubleshooting section. Item 12 is the
        // connect button of the last slot: the four section buttons are items 0 to 3 and the nine
        // connect buttons items 4 to 12.
        const Case cases[] = {
            { buttons.getItem (0)->normalImage, cell (CellSize::medium, dark, bridgeSettingsColumn) },
            { buttons.getItem (1)->normalImage, cell (CellSize::medium, dark, trackerSettingsColumn) },
            { buttons.getItem (2)->normalImage, cell (CellSize::medium, dark, appSettingsColumn) },
            { buttons.getItem (2)->alternateImage, cell (CellSize::medium, dark, troubleshootingColumn) },
            { buttons.getItem (3)->normalImage, cell (CellSize::medium, dark, versionInfoColumn) },
            { buttons.getItem (12)->normalImage, disconnectCell (CellSize::medium, dark) },
            { buttons.getItem (12)->alternateImage, connectCell (CellSize::medium, dark) },
        };
        for (const auto& c : cases)
            EXPECT_TRUE (Render::sameImage (c.image, subImage (sheet, c.cell))) << c.cell.toString();

        // A tile is a bare hot zone: the panel draws the head itself, so there is no icon to load.
        EXPECT_FALSE (buttons.getItem (MainPanel::firstTileItem)->normalImage.isValid());
    }
}

//==============================================================================
class MainPanelPainting : public MainPanelTest
{
protected:
    // Paints the children too, so the button layer and its icons are in the image when it is
    // visible.
    juce::Image render()
    {
        return Render::draw (panel.getWidth(), panel.getHeight(), background,
                             [this] (juce::Graphics& g) { panel.paintEntireComponent (g, true); });
    }

    static juce::Rectangle<int> tileArea (int j)
    {
        // This reaches 5 pixels beyond the 90-pixel hot zone on each side. Rows are 96 apart, so
        // the areas of slots 0 and 2 share 4 lines, y = 120 to 123. Trimming 10 off the top, as
        // the tests do, removes that overlap and keeps clear of the title strip.
        return juce::Rectangle<int> (100, 100).withCentre (headTile (j));
    }

    const juce::Colour background = darkScheme.controlBackground;
};

// Each note the empty view shows is drawn whole, wrapped within the view and right of the
// section buttons, in either appearance; one longer than a tile's height makes the view taller.
TEST_F (MainPanelPainting, NotesAreDrawnWholeWithinTheView)
{
    const juce::String noMidi = "No MIDI system. Try: " + juce::String (Midi::MidiSystem::shortRemedy());
    const juce::String longNote = "A note of many words, more than the height of one tile holds, with a path in it: "
                                  "~/.config/Vantorel/Profiles.txt, and words after that too.";

    for (const auto* scheme : { &darkScheme, &lightScheme })
    {
        panel.setColourScheme (*scheme);

        for (const auto& note : { noMidi, juce::String (MainPanel::oscOffNotice), longNote })
        {
            SCOPED_TRACE (note + (scheme == &darkScheme ? " (dark)" : " (light)"));
            // Just one of the two sources is on in each pass, so the glyphs belong to the note
            // under test and not to one left from the pass before.
            panel.setOscOff (note == MainPanel::oscOffNotice);
            panel.setNotice (note == MainPanel::oscOffNotice ? juce::String() : note);

            auto glyphs = panel.getNoticeGlyphs();     // a copy: its questions are not const
            juce::String drawn;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                if (! glyphs.getGlyph (i).isWhitespace())
                    drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
            // Blanks are left out on both sides because wrapping may move or drop them. A note cut
            // short or ended with an ellipsis would not match.
            EXPECT_EQ (drawn, note.removeCharacters (" "));

            // From glyph 0, with -1 for the whole arrangement, and without whitespace, so a
            // trailing blank does not widen the box.
            const auto bounds = glyphs.getBoundingBox (0, -1, false);
            // The right column of section buttons starts at x = 64 and is 52 wide, so it ends at
            // 116.
            EXPECT_GE (bounds.getX(), 117.0f) << "over the section buttons";
            EXPECT_LE (bounds.getRight(), (float) panel.getWidth());
            EXPECT_LE (bounds.getBottom(), (float) panel.getHeight());
            EXPECT_GE (bounds.getY(), 22.0f) << "under the title strip";

            // Drawn on the scheme's own background, unlike render(), which uses the dark one. The
            // bounds above only prove the layout; this proves that the note is painted.
            const auto image = Render::draw (panel.getWidth(), panel.getHeight(), scheme->controlBackground,
                                             [this] (juce::Graphics& g) { panel.paintEntireComponent (g, true); });
            EXPECT_TRUE (Render::anyInk (image, bounds.toNearestInt(), scheme->controlBackground));
        }
    }

    // The long note of the last pass is still set here. Both sources must be cleared before the
    // view returns to one row.
    EXPECT_GT (panel.getHeight(), 126) << "the long note";
    panel.setNotice ({});
    panel.setOscOff (false);
    EXPECT_EQ (panel.getHeight(), 126);
    EXPECT_EQ (panel.getNoticeGlyphs().getNumGlyphs(), 0);
}

TEST_F (MainPanelPainting, EachTrackerIsDrawnInItsOwnTileUnderTheTitleStrip)
{
    plugTracker ("HT-1");
    settle (1);
    panel.timerTick();
    // Gives the title strip a text to draw, the one looked for below.
    hover (sectionButton (1));

    auto image = render();

    // Near the right end of the strip, past the area searched for the text, so this pixel shows
    // the strip's plain colour.
    EXPECT_EQ (image.getPixelAt (230, 2), darkScheme.controlHighlight);
    EXPECT_TRUE (Render::anyInk (image, { 6, 4, 200, 17 }, darkScheme.controlHighlight));      // "Head tracker settings"

    // From behind with the identity orientation the mid-line runs vertically through the centre
    // of the tile, and the head fills the tile's height.
    const auto centre = headTile (0);
    EXPECT_TRUE (Render::isInk (image, centre.x, centre.y, background));
    const auto head = Render::inkBounds (image, tileArea (0).withTrimmedTop (10), background);
    EXPECT_NEAR (head.getCentreX(), centre.x, 4);
    EXPECT_GT (head.getHeight(), 70);

    // The section icons and the tracker's disconnect icon are drawn.
    EXPECT_TRUE (Render::anyInk (image, { 6, 30, 52, 40 }, background));
    EXPECT_TRUE (Render::anyInk (image, { 204, 28, 30, 30 }, background));
}

TEST_F (MainPanelPainting, LockedTilesAreRingsWithoutTheHead)
{
    plugTracker ("HT-1");
    settle (1);
    panel.setLocked (true);

    auto image = render();
    const auto centre = headTile (0);
    EXPECT_FALSE (Render::isInk (image, centre.x, centre.y, background));
    // The centre is at x = 164, so this patch lies around x = 209, the edge of the 90-pixel tile,
    // where the ring passes.
    EXPECT_TRUE (Render::anyInk (image, juce::Rectangle<int> (5, 5).withCentre (centre.translated (45, 0)), background));
    // The rectangle starts at x = 210 and ends above y = 58. There a ring of radius 45 has curved
    // back to about x = 206, so ink found here comes from the icon and not from the ring.
    const juce::Rectangle<int> besideTheRing { 210, 28, 24, 30 };     // the disconnect icon's right part
    EXPECT_FALSE (Render::anyInk (image, besideTheRing, background));   // the buttons are hidden

    panel.setLocked (false);
    image = render();
    EXPECT_TRUE (Render::isInk (image, centre.x, centre.y, background));
    EXPECT_TRUE (Render::anyInk (image, besideTheRing, background));
}

TEST_F (MainPanelPainting, SeveralTrackersCarryTheirCaptionsInTheirSlots)
{
    plugTracker ("HT-001");
    plugTracker ("HT-002");
    plugTracker ("HT-003");
    settle (3);
    panel.timerTick();

    const auto several = render();
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE (Render::anyInk (several, tileArea (j).withTrimmedTop (10), background)) << j;
    EXPECT_FALSE (Render::anyInk (several, tileArea (3).withTrimmedTop (10), background));

    // The same head alone in the list: only the caption's area changes.
    trackers[1]->unplug();
    trackers[2]->unplug();
    // HT-001 was plugged in first and sorts first, so it has slot 0 in both images and the same
    // pixels can be compared.
    settle (1);
    const auto alone = render();

    const auto centre = headTile (0);
    // For slot 0 this covers y = 63 to 107 across the tile's 90 pixels. The compared area ends at
    // y = 124, inside even the single-row view of 126.
    const auto captionArea = juce::Rectangle<int> (centre.x - 45, centre.y - 11, 90, 45);
    bool captionDiffers = false, elsewhereDiffers = false;
    // Each differing pixel sets one of the two flags: the conditional picks which variable is
    // assigned. A caption must appear with several trackers and the head must stay the same, pixel
    // for pixel.
    for (int y = tileArea (0).getY(); y < tileArea (0).getBottom(); ++y)
        for (int x = tileArea (0).getX(); x < tileArea (0).getRight(); ++x)
            if (several.getPixelAt (x, y) != alone.getPixelAt (x, y))
                (captionArea.contains (x, y) ? captionDiffers : elsewhereDiffers) = true;

    EXPECT_TRUE (captionDiffers);
    EXPECT_FALSE (elsewhereDiffers);
}
}
