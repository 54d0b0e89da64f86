// A real panel as the host: Xfce's panel with its status tray plugin, which is both a status
// notifier watcher and host (and an old-style tray), on the test's own display and bus.
#include "Session.h"

using namespace std::chrono_literals;

namespace
{
    const juce::Colour iconBlue (0xFF2A64C8u);     // the icon's disc

    // The panel's configuration: one panel along the top holding only the status tray.
    const char* const panelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

    // Where the panel shows our icon: the middle of the icon's blue pixels in the panel strip.
    std::optional<juce::Point<int>> findIcon (Desktop& desktop)
    {
        const auto screen = desktop.capture (desktop.root());
        if (! screen.isValid())
            return {};

        juce::Rectangle<int> found;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < screen.getWidth(); ++x)
            {
                const auto c = screen.getPixelAt (x, y);
                if (std::abs (c.getRed() - iconBlue.getRed()) + std::abs (c.getGreen() - iconBlue.getGreen())
                        + std::abs (c.getBlue() - iconBlue.getBlue()) < 30)
                    found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
            }

        if (found.getWidth() < 10)
            return {};
        return found.getCentre();
    }
}

class XfcePanel : public DesktopSession
{
protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        startBus();

        const auto config = home.getChildFile (".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml");
        ASSERT_TRUE (config.getParentDirectory().createDirectory());
        ASSERT_TRUE (config.replaceWithText (panelConfig));

        // Our bus starts nothing on demand, so the settings daemon the panel reads is started here.
        xfconf = std::make_unique<Process> (std::vector<std::string> { VANTOREL_XFCONFD }, home);
        panel = std::make_unique<Process> (std::vector<std::string> { "xfce4-panel", "--disable-wm-check" }, home);
        ASSERT_TRUE (test::eventually ([this] { return desktop.trayHostPresent(); }, 30s)) << panel->output();
    }

    void TearDown() override
    {
        programs.clear();
        panel.reset();
        xfconf.reset();
        DesktopSession::TearDown();
    }

    std::unique_ptr<Process> xfconf, panel;
};

TEST_F (XfcePanel, ShowsTheItemAndItsClicksAndMenuWork)
{
    auto& demo = start (demoProgram);
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);

    std::optional<juce::Point<int>> icon;
    ASSERT_TRUE (test::eventually ([&] { icon = findIcon (desktop); return icon.has_value(); })) << panel->output();
    EXPECT_EQ (desktop.findWindow (trayIconName), 0u) << "the panel shows the item, not JUCE's old-style icon";

    // The icon is shown, so the close button hides; the panel's primary click brings it back.
    desktop.requestClose (window);
    ASSERT_TRUE (test::eventually ([&] { return ! desktop.isViewable (window); }));
    ASSERT_EQ (shell (clickCommand (*icon, 1)), 0);
    EXPECT_TRUE (test::eventually ([&] { return desktop.isShown (windowName); }));

    // The secondary click opens the menu the panel built from dbusmenu; its last entry quits.
    const auto before = desktop.viewableTopLevelWindows();
    ASSERT_EQ (shell (clickCommand (*icon, 3)), 0);
    Desktop::WindowId menu = 0;
    ASSERT_TRUE (test::eventually ([&] {
        for (auto w : desktop.viewableTopLevelWindows())
            if (std::find (before.begin(), before.end(), w) == before.end() && desktop.screenBounds (w).getHeight() > 30)
                menu = w;
        return menu != 0;
    }, 10s));

    const auto bounds = desktop.screenBounds (menu);
    ASSERT_EQ (shell (clickCommand ({ bounds.getCentreX(), bounds.getBottom() - 12 }, 1)), 0);
    int status = -1;
    EXPECT_TRUE (demo.waitForExit (15s, &status));
    EXPECT_EQ (status, 0);
}
