#pragma once

// One line of a tray item's menu: `item` is what choosing it reports (TrayItem::Listener); a
// separator has item 0 and no text.
struct TrayMenuEntry
{
    int item;
    const char* text;
};
