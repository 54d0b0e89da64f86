#include <platform/TrayItem.h>

// JUCE's icon is the system's own kind here: a notification-area icon.
std::unique_ptr<TrayItem> TrayItem::create (const juce::String&, std::span<const TrayMenuEntry>, Listener&)
{
    return nullptr;
}
