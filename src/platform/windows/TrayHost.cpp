#include <platform/TrayHost.h>

bool TrayHost::isPresent()
{
    // Explorer's notification area is always there; JUCE adds the icon again when Explorer
    // restarts.
    return true;
}
