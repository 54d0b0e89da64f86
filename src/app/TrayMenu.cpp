/*
 * Turns the number of a chosen menu item into showing the window or asking the application to
 * quit, the same way for either kind of tray icon.
 */
#include "TrayMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

void TrayMenu::perform (int item, juce::DocumentWindow& window)
{
    if (item == openWindowItem)
        openWindow (window);
    else if (item == quitItem)
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();     // quits whatever the close button is set to do
}

void TrayMenu::openWindow (juce::DocumentWindow& window)
{
    if (window.isMinimised())
        window.setMinimised (false);

    window.setVisible (true);
    window.toFront (true);
}
