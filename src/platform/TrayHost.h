#pragma once

// Whether the desktop shows JUCE's tray icons at all: some desktops have nowhere to show them
// (see src/platform/<system>/TrayHost.cpp).
namespace TrayHost
{
bool isPresent();
}
