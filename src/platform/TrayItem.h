#pragma once

#include "TrayMenuEntry.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <span>

// The system's own kind of tray icon, where it has one that JUCE's icon cannot stand in for
// (see src/platform/<system>/TrayItem.cpp). The window shows JUCE's icon instead where the
// system has none, or where nothing on the desktop takes this one.
class TrayItem
{
public:
    // All called on the message thread, never after the item is gone.
    struct Listener
    {
        virtual ~Listener() = default;

        // Whether the desktop has taken the item, so that a panel shows it. Told once soon after
        // the item is made, and again whenever that changes (a panel restarts, the user changes
        // desktops).
        virtual void statusItemShown (bool shown) = 0;

        // The panel's primary click on the icon.
        virtual void statusItemActivated() = 0;

        // An entry of the menu was clicked: its item.
        virtual void statusItemMenuChosen (int item) = 0;
    };

    virtual ~TrayItem() = default;

    // This program's item, titled `name`, with the menu `menu`, telling `listener` (which must
    // outlive it); null where the system has no kind of its own, and then nothing is ever told.
    // Message thread.
    static std::unique_ptr<TrayItem> create (const juce::String& name, std::span<const TrayMenuEntry> menu, Listener& listener);
};
