#pragma once

#include <platform/TrayMenuEntry.h>

namespace juce { class DocumentWindow; }

// The tray icon's menu, whichever tray shows it: JUCE's own icon or the desktop's status
// notifier item. Message thread.
namespace TrayMenu
{
    enum Item { openWindowItem = 1, quitItem = 2 };

    // One line of the menu; a separator has item 0 and no text.
    using Entry = TrayMenuEntry;

    inline constexpr Entry entries[] = {
        { openWindowItem, "Open Window" },
        { 0, nullptr },
        { quitItem, "Quit Vantorel" },
    };

    // What choosing an item does; anything else (0: the menu was dismissed) does nothing.
    void perform (int item, juce::DocumentWindow& window);

    // Shows the window, restored if it was minimised, in front and with the keyboard focus.
    void openWindow (juce::DocumentWindow& window);
}
