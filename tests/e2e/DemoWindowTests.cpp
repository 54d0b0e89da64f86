// The demonstration program driven from outside, on the test's own X display: the window, its
// live heads, a double-click reaching the emulated tracker, the close button with and without a
// tray host, the tray menu, and the single-instance rule.
#include "Desktop.h"

#include <midi/Recording.h>
#include <midi/Tracker.h>
#include <ui/HeadDrawing.h>
#include <ui/MainPanel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
    const std::string demoProgram = VANTOREL_DEMO;
    const std::string windowName = "Vantorel";
    const std::string trayIconName = "Vantorel tray icon";

    // Where the main view draws the head of tracker slot j, in window coordinates (the view is
    // at the window's top while no settings panel is open).
    juce::Rectangle<int> tileBounds (int slot)
    {
        const int size = juce::roundToInt (2.0f * HeadWireframe::slotSize);
        return juce::Rectangle<int> (size, size).withCentre (HeadWireframe::slotCentre (slot).roundToInt());
    }
}

class DemoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "needs an X display";
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("vantorel-e2e", {}, false);
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        demos.clear();
        trayHost.reset();
        home.deleteRecursively();
    }

    Process& startDemo()
    {
        return *demos.emplace_back (std::make_unique<Process> (std::vector<std::string> { demoProgram }, home));
    }

    void startTrayHost()
    {
        trayHost = std::make_unique<Process> (trayHostCommandLine(), home);
        ASSERT_TRUE (test::eventually ([this] { return desktop.trayHostPresent(); }));
    }

    // The main window, once it is shown with the main view in it.
    Desktop::WindowId waitForWindow()
    {
        return desktop.waitForWindow (windowName, MainPanel::panelWidth);
    }

    Desktop::WindowId waitForTwoHeads()
    {
        const auto window = waitForWindow();
        test::eventually ([&] {
            const auto image = desktop.capture (window);
            return image.isValid() && drawnPixels (image, tileBounds (0)) > 300 && drawnPixels (image, tileBounds (1)) > 300;
        });
        return window;
    }

    // Opens the tray menu with a right click on the icon and clicks the item at this height
    // (negative: from the menu's bottom), until `done` holds. On a loaded machine a menu can
    // still be settling when the click comes and miss it; a user would open it again, and so
    // does the test.
    bool chooseFromTrayMenu (Desktop::WindowId icon, int itemY, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const auto before = desktop.viewableTopLevelWindows();
            if (shell (clickCommand (desktop.screenBounds (icon).getCentre(), 3)) != 0)
                return false;

            if (const auto menu = desktop.waitForNewWindow (before); menu != 0)
            {
                // Not a wait for anything: a menu ignores clicks for a moment after it opens,
                // however fast or slow the machine, so the click must come at least that much later.
                std::this_thread::sleep_for (400ms);

                const auto bounds = desktop.screenBounds (menu);
                const int y = itemY >= 0 ? bounds.getY() + itemY : bounds.getBottom() + itemY;
                if (shell (clickCommand ({ bounds.getX() + 20, y }, 1)) == 0 && test::eventually (done, 5s))
                    return true;
            }

            shell ("xdotool key Escape");     // whatever is still open goes before the next try
        }

        return false;
    }

    juce::File home;
    Desktop desktop;
    std::unique_ptr<Process> trayHost;
    std::vector<std::unique_ptr<Process>> demos;
};

TEST_F (DemoWindowTest, TwoLiveHeadsAndDoubleClickZeroesItsTracker)
{
    auto& demo = startDemo();
    const auto window = waitForTwoHeads();
    ASSERT_NE (window, 0u);

    const auto first = desktop.capture (window);
    EXPECT_GT (drawnPixels (first, tileBounds (0)), 300);
    EXPECT_GT (drawnPixels (first, tileBounds (1)), 300);

    // The emulated heads keep moving, so both tiles change from frame to frame.
    EXPECT_TRUE (test::eventually ([&] {
        const auto later = desktop.capture (window);
        return changedPixels (first, later, tileBounds (0)) > 20 && changedPixels (first, later, tileBounds (1)) > 20;
    }, 5s));

    // Slot 0 holds the lowest key.
    const auto head = tileBounds (0).getCentre() + desktop.screenBounds (window).getPosition();
    ASSERT_EQ (shell (clickCommand (head, 1, 2)), 0);

    EXPECT_TRUE (test::eventually ([&] { return demo.output().contains ("head tracker 100.001: zeroed"); }))
        << demo.output();
    EXPECT_FALSE (demo.output().contains ("head tracker 100.002: zeroed"));
}

TEST_F (DemoWindowTest, WithATrayCloseHidesAndTheMenuOpensAndQuits)
{
    startTrayHost();
    auto& demo = startDemo();
    auto window = waitForWindow();
    ASSERT_NE (window, 0u);

    // The icon window may show for a moment at the top level before the tray reparents it.
    Desktop::WindowId icon = 0;
    ASSERT_TRUE (test::eventually ([&] {
        icon = desktop.findWindow (trayIconName);
        return icon != 0 && desktop.isViewable (icon) && desktop.parentOf (icon) != desktop.parentOf (window);
    })) << "the icon never docked in the tray";

    // Hidden, the window leaves the display altogether, and with it the refresh timer JUCE runs
    // for every native window; shown again, it is another window at the same place.
    const auto corner = desktop.screenBounds (window).getBottomRight();
    const auto closeAndCheckHidden = [&] {
        window = waitForWindow();
        EXPECT_EQ (desktop.screenBounds (window).getBottomRight(), corner);
        desktop.requestClose (window);
        // Hiding and quitting are the two outcomes of one close: hidden means it did not quit.
        EXPECT_TRUE (test::eventually ([&] { return desktop.findWindow (windowName) == 0; })) << "hidden but still there";
        EXPECT_TRUE (demo.isRunning());
    };

    // A double-click on the icon brings the window back, and so does "Open Window".
    closeAndCheckHidden();
    // On a loaded machine the X server can space the two clicks further apart than a double
    // click allows; a user would simply double-click again, and so does the test.
    EXPECT_TRUE (test::eventually ([&]
    {
        return shell (clickCommand (desktop.screenBounds (icon).getCentre(), 1, 2)) == 0
            && test::eventually ([&] { return desktop.isShown (windowName); }, 3s);
    }, 30s)) << "a double-click on the icon never brought the window back";

    closeAndCheckHidden();
    EXPECT_TRUE (chooseFromTrayMenu (icon, 12, [&] { return desktop.isShown (windowName); }))
        << "\"Open Window\" never brought the window back";

    // "Quit Vantorel", although the close button only hides.
    EXPECT_TRUE (chooseFromTrayMenu (icon, -12, [&] { return ! demo.isRunning(); })) << "\"Quit Vantorel\" never ended it";
    int status = -1;
    EXPECT_TRUE (demo.waitForExit (15s, &status));
    EXPECT_EQ (status, 0);
}

TEST_F (DemoWindowTest, WithoutATrayCloseMinimisesInsteadOfHiding)
{
    desktop.watchWindowManagerRequests();
    auto& demo = startDemo();
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);
    EXPECT_EQ (desktop.findWindow (trayIconName), 0u) << "no stray icon window without a tray";

    desktop.requestClose (window);
    EXPECT_TRUE (test::eventually ([&] { return desktop.iconifyRequested (window); }));
    EXPECT_TRUE (demo.isRunning());
    EXPECT_TRUE (desktop.isViewable (window)) << "nothing here iconifies it, and it was not hidden";
}

TEST_F (DemoWindowTest, CloseQuitsWhenSetTo)
{
    const auto settings = home.getChildFile (".config/VantorelDemo/Vantorel.settings");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="quitOnClose" val="1"/></PROPERTIES>
)"));

    auto& demo = startDemo();
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);

    desktop.requestClose (window);
    int status = -1;
    EXPECT_TRUE (demo.waitForExit (15s, &status));
    EXPECT_EQ (status, 0);
}

TEST_F (DemoWindowTest, SecondStartExitsAtOnce)
{
    auto& first = startDemo();
    ASSERT_NE (waitForWindow(), 0u);

    auto& second = startDemo();
    int status = -1;
    EXPECT_TRUE (second.waitForExit (10s, &status));
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (first.isRunning());
}

// A recording of two heads turning, played as the demonstration's trackers: the window shows
// both, and a recording made meanwhile holds the same messages, tracker by tracker.
TEST_F (DemoWindowTest, AReplayedRecordingShowsItsHeadsAndIsRecordedAgainMessageForMessage)
{
    juce::String text = juce::String (Recording::header) + "\n";
    for (int i = 0; i < 25; ++i)
    {
        for (const auto* serial : { "300.002", "300.001" })
        {
            std::uint8_t bytes[13] { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00 };
            const float angles[] { 0.05f * (float) i, 0.2f, serial[6] == '1' ? -0.3f : 0.3f };
            for (int a = 0; a < 3; ++a)
                TrackerProtocol::encodeS14 (angles[a], bytes + 6 + 2 * a);
            bytes[12] = 0xf7;
            text << Recording::formatLine (40.0 * i, serial, bytes, 13) << "\n";
        }
    }

    const auto recording = home.getChildFile ("turning.csv"), again = home.getChildFile ("again.csv");
    ASSERT_TRUE (recording.replaceWithText (text));

    auto& demo = *demos.emplace_back (std::make_unique<Process> (std::vector<std::string> {
        demoProgram, "--replay", recording.getFullPathName().toStdString(), "--record", again.getFullPathName().toStdString() }, home));
    ASSERT_NE (waitForTwoHeads(), 0u) << demo.output();
    ASSERT_TRUE (test::eventually ([&] { return demo.output().contains ("replay finished\n"); })) << demo.output();
    EXPECT_TRUE (demo.output().contains ("Vantorel demo: replayed head trackers 300.001, 300.002\n")) << demo.output();

    const auto messagesOf = [] (const juce::File& file, const char* serial)
    {
        juce::StringArray lines, messages;
        lines.addLines (file.loadFileAsString());
        for (const auto& l : lines)
            if (l.contains (juce::String (",") + serial + ","))
                messages.add (l.fromLastOccurrenceOf (",", false, false));
        return messages;
    };

    for (const auto* serial : { "300.001", "300.002" })
    {
        SCOPED_TRACE (serial);
        ASSERT_TRUE (test::eventually ([&] { return messagesOf (again, serial).size() >= 25; })) << again.loadFileAsString();
        EXPECT_EQ (messagesOf (again, serial).joinIntoString (" "), messagesOf (recording, serial).joinIntoString (" "));
    }
}

// A recording into a pipe whose reader goes away: the write fails, the recording ends with its
// reason, and the demonstration goes on rather than ending on the write.
TEST_F (DemoWindowTest, ARecordingWhoseReaderWentAwayEndsWhileTheDemonstrationGoesOn)
{
    const auto fifo = home.getChildFile ("reader-went.csv");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const int reader = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (reader, 0);

    auto& demo = *demos.emplace_back (std::make_unique<Process> (std::vector<std::string> {
        demoProgram, "--record", fifo.getFullPathName().toStdString() }, home));
    ASSERT_TRUE (test::eventually ([&] { return demo.output().contains ("recording to " + fifo.getFullPathName() + "\n"); })) << demo.output();
    ::close (reader);

    ASSERT_TRUE (test::eventually ([&] {
        return demo.output().contains ("VantorelDemo: recording ended: " + fifo.getFullPathName() + ": Broken pipe; bridging goes on without it\n");
    })) << demo.output();
    EXPECT_NE (waitForTwoHeads(), 0u) << demo.output();
    EXPECT_TRUE (demo.isRunning());
}

// Trying the demonstration leaves the product's settings and profile file as they were: it
// chooses its first profile, writes its profile file and keeps its choices in a folder of its own.
TEST_F (DemoWindowTest, KeepsItsSettingsAndProfilesApartFromTheProducts)
{
    const auto product = home.getChildFile (".config/Vantorel");
    const auto demoFolder = home.getChildFile (".config/VantorelDemo");
    const juce::String productSettings (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="profile" val="Disabled"/><VALUE name="lightMode" val="0"/></PROPERTIES>
)");
    ASSERT_TRUE (product.createDirectory());
    ASSERT_TRUE (product.getChildFile ("Vantorel.settings").replaceWithText (productSettings));
    const auto before = product.getChildFile ("Vantorel.settings").loadFileAsString();

    auto& demo = startDemo();
    ASSERT_NE (waitForWindow(), 0u);
    ASSERT_TRUE (test::eventually ([&] { return demo.output().contains ("OSC profile: Quaternion (composite)\n"); })) << demo.output();

    EXPECT_TRUE (demoFolder.getChildFile ("Profiles.txt").existsAsFile());
    EXPECT_TRUE (demoFolder.getChildFile ("Vantorel.settings").loadFileAsString().contains (R"x(name="profile" val="Quaternion (composite)")x"));

    juce::StringArray productFiles;
    for (const auto& f : product.findChildFiles (juce::File::findFilesAndDirectories, true))
        productFiles.add (f.getFileName());
    EXPECT_EQ (productFiles, juce::StringArray ({ "Vantorel.settings" }));
    EXPECT_EQ (product.getChildFile ("Vantorel.settings").loadFileAsString(), before);
}
