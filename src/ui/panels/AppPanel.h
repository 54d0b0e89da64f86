#pragma once

#include "BasePanel.h"

#include <settings/Preferences.h>

namespace ConfigPanel
{
// "App Settings": the five program-wide choices. The panel shows the stored preferences and
// sets them when clicked; whoever carries a choice out listens to the preferences, not to the
// panel. A choice changed elsewhere (the upgrade panel's "Ignore") is shown as it changes.
//
// Message thread only.
class AppPanel : public BasePanel,
                 private Preferences::Listener
{
public:
    // Toggle numbers.
    enum Toggle
    {
        quitToggle = 0,
        minimiseToggle = 1,
        startDisconnectedToggle = 2,
        fromBehindToggle = 3,
        fromAboveToggle = 4,
        darkModeToggle = 5,
        ignoreUpdatesToggle = 6
    };

    static constexpr int height = 342;

    // The preferences must outlive the panel.
    explicit AppPanel (Preferences& preferences);
    ~AppPanel() override;

    // Where the close button sends the window when it does not quit: the tray, or, on a
    // desktop without one, the taskbar. Only the wording of the choice changes.
    void setCloseHidesToTray (bool toTray);

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;

private:
    void preferenceChanged (Preferences::Choice) override     { showChoices(); }
    void showChoices();
    void setToggle (int index, bool on);

    Preferences& preferences;

    JUCE_DECLARE_NON_COPYABLE (AppPanel)
};
}
