#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// The icon in the system tray: a double-click brings the window back, a right click opens a
// menu with "Open Window" and "Quit Vantorel". Clicks are told apart by a 50 ms delay, so that
// the second click of a double-click opens the window instead of the menu.
//
// Message thread only.
class VantorelTaskbarComponent : public juce::SystemTrayIconComponent,
                                 private juce::Timer
{
public:
    static constexpr int clickDelayMs = 50;
    static constexpr int iconSize = 22;
    static constexpr int menuOffsetX = 56;
    static constexpr int menuOffsetY = 48;

    // The window must outlive the icon.
    explicit VantorelTaskbarComponent (juce::DocumentWindow* window);
    ~VantorelTaskbarComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // What the click timer runs: opens the window or the menu, and stops the timer.
    void clickTimerTick();

private:
    void timerCallback() override                   { clickTimerTick(); }
    void showMenu();

    juce::DocumentWindow* const window;
    juce::PopupMenu menu;
    juce::LookAndFeel_V4 menuLookAndFeel;
    bool openPending = false;

    JUCE_DECLARE_NON_COPYABLE (VantorelTaskbarComponent)
};
