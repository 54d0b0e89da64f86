#pragma once

#include "BasePanel.h"
#include "FirmwareListener.h"

class AppSettings;

namespace ConfigPanel
{
// "App Settings": the five program-wide choices. Each is stored the moment it changes and
// reported to the listener, which carries it out. At start the panel reads the stored choices
// and reports those that differ from the defaults, so the rest of the program starts from them.
//
// Message thread only.
class AppPanel : public BasePanel,
                 public FirmwareListener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void quitOnCloseChanged (bool /*quit*/) {}
        virtual void startDisconnectedChanged (bool /*on*/) {}
        virtual void planViewChanged (bool /*on*/) {}
        virtual void darkModeChanged (bool /*dark*/) {}
    };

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

    // Reads the stored choices, reporting to both listeners those that differ from the
    // defaults. The settings must outlive the panel.
    AppPanel (Listener* listener, FirmwareListener* firmwareListener, AppSettings& settings);

    // Where the close button sends the window when it does not quit: the tray, or, on a
    // desktop without one, the taskbar. Only the wording of the choice changes.
    void setCloseHidesToTray (bool toTray);

    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;

    // An option changed elsewhere (the upgrade panel's "Ignore"): taken and stored without
    // telling the listeners back.
    void firmwareOptionChanged (FirmwareOption option, bool value) override;

    bool getQuitOnClose() const noexcept        { return quitOnClose; }
    bool getStartDisconnected() const noexcept  { return startDisconnected; }
    bool getPlanView() const noexcept           { return planView; }
    bool getIgnoreUpgrade() const noexcept      { return ignoreUpgrade; }
    bool getDarkMode() const noexcept           { return darkMode; }

private:
    void loadSettings();
    void quitChoiceMade();
    void viewChoiceMade();
    void setToggle (int index, bool on);

    Listener* const listener;
    FirmwareListener* const firmwareListener;
    AppSettings& settings;
    bool quitOnClose = true;
    bool startDisconnected = false;
    bool planView = false;
    bool ignoreUpgrade = false;
    bool darkMode = true;

    JUCE_DECLARE_NON_COPYABLE (AppPanel)
};
}
