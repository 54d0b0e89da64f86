// "App Settings": what it reads at start, what each click stores and reports, the two choices
// that behave as radio pairs, and the ignore choice coming from the firmware side.
#include "PanelTesting.h"

#include "support/TempHome.h"

#include <settings/AppSettings.h>
#include <ui/panels/AppPanel.h>

#include <gtest/gtest.h>

namespace
{
    using ConfigPanel::AppPanel;

    struct Recorder : AppPanel::Listener, FirmwareListener
    {
        void quitOnCloseChanged (bool v) override           { calls.add ("quitOnClose " + juce::String ((int) v)); }
        void startDisconnectedChanged (bool v) override     { calls.add ("startDisconnected " + juce::String ((int) v)); }
        void planViewChanged (bool v) override              { calls.add ("planView " + juce::String ((int) v)); }
        void darkModeChanged (bool v) override              { calls.add ("darkMode " + juce::String ((int) v)); }

        void firmwareOptionChanged (FirmwareOption option, bool v) override
        {
            calls.add ((option == FirmwareOption::IgnoreUpdates ? "ignoreUpdates " : "reinstall ") + juce::String ((int) v));
        }

        juce::StringArray calls;
    };

    // Toggle states, in toggle order, as a string of 0s and 1s.
    juce::String ticks (const AppPanel& panel)
    {
        juce::String s;
        for (int i = 0; i <= AppPanel::ignoreUpdatesToggle; ++i)
            s << (panel.getToggle (i)->getToggleState() ? "1" : "0");
        return s;
    }
}

class AppPanelTest : public ::testing::Test
{
protected:
    juce::File settingsFile() const     { return home.settingsFolder().getChildFile ("Vantorel.settings"); }

    void writeSettings (const std::vector<std::pair<const char*, const char*>>& values)
    {
        AppSettings writer;
        for (auto& [key, value] : values)
            writer.setText (key, value);
    }

    // What the file on disk holds for the key; empty when it is not there.
    juce::String stored (const char* key) const
    {
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return {};
    }

    AppPanel& start()
    {
        settings = std::make_unique<AppSettings>();
        panel = std::make_unique<AppPanel> (&recorder, &recorder, *settings);
        return *panel;
    }

    void click (int toggle)             { PanelTesting::click (*panel->getToggle (toggle)); }

    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    Recorder recorder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppPanel> panel;
};

TEST_F (AppPanelTest, FirstRunTicksTheDefaultsAndReportsNothing)
{
    auto& p = start();
    EXPECT_EQ (p.getTitle(), "App Settings");
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 244, 342));
    EXPECT_EQ (ticks (p), "0101010");   // minimise, from behind, dark mode
    EXPECT_TRUE (recorder.calls.isEmpty());
    EXPECT_FALSE (settingsFile().exists()) << "reading writes nothing";

    const juce::StringArray texts { "Quit Vantorel", "Minimize to system tray", "Start disconnected",
                                    "Draw head from behind", "Draw head from above", "Dark mode", "Ignore firmware updates" };
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ (p.getToggle (i)->getButtonText(), texts[i]);

    EXPECT_EQ (p.getLabel (0)->getText(), "When window is closed");
    EXPECT_EQ (p.getLabel (3)->getText(), "Firmware");
    EXPECT_EQ (p.getToggle (AppPanel::ignoreUpdatesToggle)->getY(), 314);
}

TEST_F (AppPanelTest, StoredChoicesAreTickedAndReportedInOrder)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> values;
        const char* ticks;
        juce::StringArray calls;
    };

    const Case cases[] = {
        { { { "quitOnClose", "1" }, { "startDisconnected", "1" }, { "planView", "1" }, { "lightMode", "1" }, { "ignoreUpgrade", "2" } },
          "1010101", { "quitOnClose 1", "startDisconnected 1", "planView 1", "darkMode 0", "ignoreUpdates 1" } },
        { { { "lightMode", "1" } }, "0101000", { "darkMode 0" } },
        // Only exactly 1 (or 2 for the ignore choice) counts; anything else is the default.
        { { { "quitOnClose", "2" }, { "planView", "yes" }, { "lightMode", "0" }, { "ignoreUpgrade", "1" } }, "0101010", {} },
        { { { "lightMode", "7" }, { "startDisconnected", "1 " } }, "0111000", { "startDisconnected 1", "darkMode 0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ticks);
        panel.reset();
        settingsFile().deleteFile();
        writeSettings (c.values);
        recorder.calls.clear();

        auto& p = start();
        EXPECT_EQ (ticks (p), c.ticks);
        EXPECT_EQ (recorder.calls, c.calls);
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
        recorder.calls.clear();
        click (c.toggle);

        // JUCE's radio group reports the toggle it turned off before the chosen one; the pair
        // ends on the choice either way.
        ASSERT_FALSE (recorder.calls.isEmpty());
        EXPECT_EQ (recorder.calls.strings.getLast(), c.call);
        EXPECT_EQ (stored (c.key), c.value);
        EXPECT_EQ (ticks (p), c.ticks);
    }

    // A new start reads back what was stored last.
    panel.reset();
    recorder.calls.clear();
    EXPECT_EQ (ticks (start()), "0101010");
    EXPECT_TRUE (recorder.calls.isEmpty());
}

TEST_F (AppPanelTest, ClickingTheChosenHalfOfAPairKeepsItChosenAndRewritesIt)
{
    auto& p = start();

    for (int toggle : { (int) AppPanel::minimiseToggle, (int) AppPanel::fromBehindToggle })
    {
        SCOPED_TRACE (toggle);
        settingsFile().deleteFile();
        recorder.calls.clear();

        click (toggle);
        EXPECT_EQ (ticks (p), "0101010") << "the pair is never emptied";
        EXPECT_EQ (recorder.calls, juce::StringArray (toggle == AppPanel::minimiseToggle ? "quitOnClose 0" : "planView 0"));
        EXPECT_EQ (stored (toggle == AppPanel::minimiseToggle ? "quitOnClose" : "planView"), "0") << "written again";
    }

    click (AppPanel::quitToggle);
    recorder.calls.clear();
    click (AppPanel::quitToggle);
    EXPECT_TRUE (p.getToggle (AppPanel::quitToggle)->getToggleState());
    EXPECT_FALSE (p.getToggle (AppPanel::minimiseToggle)->getToggleState());
    EXPECT_EQ (recorder.calls, juce::StringArray ("quitOnClose 1"));
    EXPECT_TRUE (p.getQuitOnClose());
}

TEST_F (AppPanelTest, TheIgnoreChoiceFromTheFirmwareSideIsStoredWithoutCallingBack)
{
    auto& p = start();

    p.firmwareOptionChanged (FirmwareOption::IgnoreUpdates, true);
    EXPECT_TRUE (p.getToggle (AppPanel::ignoreUpdatesToggle)->getToggleState());
    EXPECT_TRUE (p.getIgnoreUpgrade());
    EXPECT_EQ (stored ("ignoreUpgrade"), "2");
    EXPECT_TRUE (recorder.calls.isEmpty());

    // The same value again writes nothing; a reinstall request is not this panel's.
    settingsFile().deleteFile();
    p.firmwareOptionChanged (FirmwareOption::IgnoreUpdates, true);
    p.firmwareOptionChanged (FirmwareOption::Reinstall, true);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (ticks (p), "0101011");

    p.firmwareOptionChanged (FirmwareOption::IgnoreUpdates, false);
    EXPECT_FALSE (p.getToggle (AppPanel::ignoreUpdatesToggle)->getToggleState());
    EXPECT_EQ (stored ("ignoreUpgrade"), "0");
    EXPECT_TRUE (recorder.calls.isEmpty());
}

TEST_F (AppPanelTest, TheMinimiseChoiceSaysWhereTheWindowGoes)
{
    auto& p = start();
    p.setCloseHidesToTray (false);
    EXPECT_EQ (p.getToggle (AppPanel::minimiseToggle)->getButtonText(), "Minimize to taskbar");
    p.setCloseHidesToTray (true);
    EXPECT_EQ (p.getToggle (AppPanel::minimiseToggle)->getButtonText(), "Minimize to system tray");
}
