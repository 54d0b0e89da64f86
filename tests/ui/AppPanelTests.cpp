// "App Settings": what it shows at start, what each click stores and tells, the two choices
// that behave as radio pairs, and a choice changed elsewhere.
#include "PanelTesting.h"

#include "support/TempHome.h"

#include <settings/AppSettings.h>
#include <settings/Preferences.h>
#include <ui/panels/AppPanel.h>

#include <gtest/gtest.h>

namespace
{
    using ConfigPanel::AppPanel;

    // What the preferences tell their listeners, as "choice value".
    struct Recorder : Preferences::Listener
    {
        // Listens from construction to destruction, so the preferences must outlive the recorder.
        explicit Recorder (Preferences& p) : preferences (p)   { preferences.addListener (this); }
        ~Recorder() override                                     { preferences.removeListener (this); }

        // Reads the value back at the moment of the call, so an entry such as "planView 1" also
        // shows that the new value was already in place when the listeners were told.
        void preferenceChanged (Preferences::Choice choice) override
        {
            using C = Preferences::Choice;
            switch (choice)
            {
                case C::quitOnClose:        calls.add ("quitOnClose " + juce::String ((int) preferences.getQuitOnClose())); break;
                case C::startDisconnected:  calls.add ("startDisconnected " + juce::String ((int) preferences.getStartDisconnected())); break;
                case C::planView:           calls.add ("planView " + juce::String ((int) preferences.getPlanView())); break;
                // Written in terms of dark mode, the reverse of the stored "lightMode": switching
                // dark mode off records "darkMode 0" while the file gets "1".
                case C::darkMode:           calls.add ("darkMode " + juce::String ((int) preferences.getDarkMode())); break;
                case C::ignoreUpgrade:      calls.add ("ignoreUpdates " + juce::String ((int) preferences.getIgnoreUpgrade())); break;
                // No test here expects these two, so an "other" in the list makes a comparison of
                // the calls fail.
                case C::rate:
                case C::profile:            calls.add ("other"); break;
            }
        }

        Preferences& preferences;
        juce::StringArray calls;
    };

    // Toggle states, in toggle order, as a string of 0s and 1s.
    juce::String ticks (const AppPanel& panel)
    {
        juce::String s;
        // Counts on the ignore toggle having the highest index. The digits stand for quit,
        // minimise, start disconnected, from behind, from above, dark mode and ignore updates, so
        // "0101010" has minimise, from behind and dark mode ticked.
        for (int i = 0; i <= AppPanel::ignoreUpdatesToggle; ++i)
            s << (panel.getToggle (i)->getToggleState() ? "1" : "0");
        return s;
    }
}

// Gives each test a home folder of its own and builds the preferences, a recorder and the panel
// over it in start(), which a test calls again to act out a new start of the program. Tests then
// click toggles or set preferences and compare three views of the result: the ticks, the recorded
// calls and the file on disk.
class AppPanelTest : public ::testing::Test
{
protected:
    juce::File settingsFile() const     { return home.settingsFolder().getChildFile ("Vantorel.settings"); }

    void writeSettings (const std::vector<std::pair<const char*, const char*>>& values)
    {
        // This writer is gone when the function returns, before start() builds the preferences
        // that read the values.
        AppSettings writer;
        for (auto& [key, value] : values)
            writer.setText (key, value);
    }

    // What the file on disk holds for the key; empty when it is not there.
    juce::String stored (const char* key) const
    {
        // Reads the file itself rather than asking the preferences, so a value found here has
        // reached the disk. A missing or unreadable file gives no XML and ends in the empty
        // string.
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return {};
    }

    AppPanel& start()
    {
        // The old panel and recorder refer to the old preferences, and the recorder's destructor
        // still calls them, so both go before the preferences are replaced. A panel reference from
        // an earlier start() is dead from here on.
        panel.reset();
        recorder.reset();
        preferences = std::make_unique<Preferences> (AppSettings::getFolder());
        // Made before the panel, so that anything the panel's construction changed would be
        // recorded too.
        recorder = std::make_unique<Recorder> (*preferences);
        panel = std::make_unique<AppPanel> (*preferences);
        return *panel;
    }

    void click (int toggle)             { PanelTesting::click (*panel->getToggle (toggle)); }
    juce::StringArray& calls()          { return recorder->calls; }

    // Members are destroyed from the last to the first: the panel goes while the recorder, the
    // preferences and JUCE are still there, and HOME is put back at the very end. Moving these
    // lines changes that order.
    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<AppPanel> panel;
};

TEST_F (AppPanelTest, FirstRunTicksTheDefaultsAndReportsNothing)
{
    auto& p = start();
    EXPECT_EQ (p.getTitle(), "App Settings");
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 244, 342));
    EXPECT_EQ (ticks (p), "0101010");   // minimise, from behind, dark mode
    EXPECT_TRUE (calls().isEmpty());
    EXPECT_FALSE (settingsFile().exists()) << "reading writes nothing";

    // Listed by toggle index, so this also pins down the order that the strings of ticks rely on.
    const juce::StringArray texts { "Quit Vantorel", "Minimize to system tray", "Start disconnected",
                                    "Draw head from behind", "Draw head from above", "Dark mode", "Ignore firmware updates" };
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (p.getToggle (i)->getButtonText(), texts[i]);

    EXPECT_EQ (p.getLabel (0)->getText(), "When window is closed");
    EXPECT_EQ (p.getLabel (3)->getText(), "Firmware");
    EXPECT_EQ (p.getToggle (AppPanel::ignoreUpdatesToggle)->getY(), 314);
}

TEST_F (AppPanelTest, StoredChoicesAreTicked)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> values;
        // The expected ticks, which also name the case in a failure message.
        const char* ticks;
    };

    const Case cases[] = {
        { { { "quitOnClose", "1" }, { "startDisconnected", "1" }, { "planView", "1" }, { "lightMode", "1" }, { "ignoreUpgrade", "2" } }, "1010101" },
        { { { "lightMode", "1" } }, "0101000" },
        // Only exactly 1 (or 2 for the ignore choice) counts; anything else is the default.
        { { { "quitOnClose", "2" }, { "planView", "yes" }, { "lightMode", "0" }, { "ignoreUpgrade", "1" } }, "0101010" },
        { { { "lightMode", "7" }, { "startDisconnected", "1 " } }, "0111000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ticks);
        panel.reset();
        // Keys left from the case before would otherwise still count: the first case's
        // "startDisconnected" would stay ticked in the second, which sets only "lightMode".
        settingsFile().deleteFile();
        writeSettings (c.values);

        auto& p = start();
        EXPECT_EQ (ticks (p), c.ticks);
        // Showing stored choices is not a change, even where they differ from the defaults.
        EXPECT_TRUE (calls().isEmpty());
    }
}

TEST_F (AppPanelTest, EachClickIsReportedAndStoredAtOnce)
{
    struct Case
    {
        int toggle;
        const char* key;
        const char* value;
        const char* call;
        // The state of all toggles after the click, not just of the one clicked. The rows build on
        // each other, so their order matters: the first click turns "0101010" into "1001010", as
        // quit goes on and minimise off, and the second adds start disconnected, "1011010".
        const char* ticks;
    };

    // From the first run's "0101010", one click after another.
    const Case cases[] = {
        { AppPanel::quitToggle,              "quitOnClose",       "1", "quitOnClose 1",       "1001010" },
        { AppPanel::startDisconnectedToggle, "startDisconnected", "1", "startDisconnected 1", "1011010" },
        { AppPanel::fromAboveToggle,         "planView",          "1", "planView 1",          "1010110" },
        { AppPanel::darkModeToggle,          "lightMode",         "1", "darkMode 0",          "1010100" },
        { AppPanel::ignoreUpdatesToggle,     "ignoreUpgrade",     "2", "ignoreUpdates 1",     "1010101" },
        { AppPanel::minimiseToggle,          "quitOnClose",       "0", "quitOnClose 0",       "0110101" },
        { AppPanel::startDisconnectedToggle, "startDisconnected", "0", "startDisconnected 0", "0100101" },
        { AppPanel::fromBehindToggle,        "planView",          "0", "planView 0",          "0101001" },
        { AppPanel::darkModeToggle,          "lightMode",         "0", "darkMode 1",          "0101011" },
        { AppPanel::ignoreUpdatesToggle,     "ignoreUpgrade",     "0", "ignoreUpdates 0",     "0101010" },
    };

    auto& p = start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        // Leaves only this click's calls to compare, so a second report of the same choice would
        // fail the test.
        calls().clear();
        click (c.toggle);

        // JUCE's radio group reports the toggle it turned off before the chosen one; the pair
        // ends on the choice either way, told once.
        EXPECT_EQ (calls(), juce::StringArray (c.call));
        // Read straight after the click with no saving step between, so the click itself has to
        // write the file.
        EXPECT_EQ (stored (c.key), c.value);
        EXPECT_EQ (ticks (p), c.ticks);
    }

    // A new start reads back what was stored last.
    EXPECT_EQ (ticks (start()), "0101010");
    // The recorder is new since the second start(), so this covers only what reading the stored
    // choices back told.
    EXPECT_TRUE (calls().isEmpty());
}

TEST_F (AppPanelTest, ClickingTheChosenHalfOfAPairKeepsItChosenAndRewritesIt)
{
    auto& p = start();

    // These are the halves ticked on a first run, so each click lands on a toggle that is already
    // on.
    for (int toggle : { (int) AppPanel::minimiseToggle, (int) AppPanel::fromBehindToggle })
    {
        SCOPED_TRACE (toggle);
        // With the file gone, a "0" found afterwards can only come from this click; without a
        // write, stored() would give an empty string.
        settingsFile().deleteFile();
        calls().clear();

        click (toggle);
        EXPECT_EQ (ticks (p), "0101010") << "the pair is never emptied";
        EXPECT_TRUE (calls().isEmpty()) << "nothing changed";
        EXPECT_EQ (stored (toggle == AppPanel::minimiseToggle ? "quitOnClose" : "planView"), "0") << "written again";
    }

    // The same with the half that is not the default: the first click changes the choice and is
    // told once, the second finds it chosen and is not told.
    click (AppPanel::quitToggle);
    EXPECT_EQ (calls(), juce::StringArray ("quitOnClose 1"));
    calls().clear();
    click (AppPanel::quitToggle);
    EXPECT_TRUE (p.getToggle (AppPanel::quitToggle)->getToggleState());
    EXPECT_FALSE (p.getToggle (AppPanel::minimiseToggle)->getToggleState());
    EXPECT_TRUE (calls().isEmpty());
    EXPECT_TRUE (preferences->getQuitOnClose());
}

// The upgrade panel's "Ignore" reaches the preferences through the main component; the panel
// shows it as it changes.
TEST_F (AppPanelTest, AChoiceChangedElsewhereIsShown)
{
    auto& p = start();

    // Set on the preferences directly, with no click, so the panel can only follow by being told
    // of the change.
    preferences->setIgnoreUpgrade (true);
    EXPECT_TRUE (p.getToggle (AppPanel::ignoreUpdatesToggle)->getToggleState());
    EXPECT_EQ (stored ("ignoreUpgrade"), "2");

    preferences->setPlanView (true);
    preferences->setDarkMode (false);
    // From "0101010", the view pair has swapped, dark mode is off and the ignore choice set above
    // is still ticked, which gives "0100101".
    EXPECT_EQ (ticks (p), "0100101");

    preferences->setIgnoreUpgrade (false);
    EXPECT_FALSE (p.getToggle (AppPanel::ignoreUpdatesToggle)->getToggleState());
    EXPECT_EQ (stored ("ignoreUpgrade"), "0");
}

TEST_F (AppPanelTest, TheMinimiseChoiceSaysWhereTheWindowGoes)
{
    auto& p = start();
    // False comes first because a new panel already shows the system tray text; setting true first
    // would show no change. Setting true afterwards proves the text also changes back.
    p.setCloseHidesToTray (false);
    EXPECT_EQ (p.getToggle (AppPanel::minimiseToggle)->getButtonText(), "Minimize to taskbar");
    p.setCloseHidesToTray (true);
    EXPECT_EQ (p.getToggle (AppPanel::minimiseToggle)->getButtonText(), "Minimize to system tray");
}
