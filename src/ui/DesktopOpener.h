#pragma once

#include <juce_core/juce_core.h>

// Hands an address to the desktop: a web page opens in the user's browser, a file:// address
// of a folder in the file manager.
namespace DesktopOpener
{
// The program that opens addresses on Linux desktops, looked up on PATH.
inline constexpr const char* linuxOpener = "xdg-open";

// Starts the desktop's opener with the address as its one argument. On Linux no shell is
// involved, so nothing in the address can run as a command; the opener gets no descriptors of
// ours beyond /dev/null as its standard streams. Returns whether the opener could be started.
// Message thread.
bool open (const juce::URL& address);
}
