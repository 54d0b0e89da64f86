#pragma once

#include <juce_core/juce_core.h>

// Hands an address to the desktop: a web page opens in the user's browser, a file:// address
// of a folder in the file manager, and a file can be shown selected in its folder.
namespace DesktopOpener
{
// The program that opens addresses on Linux desktops, looked up on PATH.
inline constexpr const char* linuxOpener = "xdg-open";

// How long the file manager has to answer before its folder is opened instead.
inline constexpr int showItemsTimeoutSeconds = 10;

// Starts the desktop's opener with the address as its one argument. On Linux no shell is
// involved, so nothing in the address can run as a command; the opener gets no descriptors of
// ours beyond /dev/null as its standard streams. Returns whether the opener could be started.
// Message thread.
bool open (const juce::URL& address);

// Shows the file selected in the user's file manager. On Linux the file manager is asked over
// the session bus (org.freedesktop.FileManager1.ShowItems); where none answers, or the file does
// not exist, its folder is opened instead, by an address made from the path's bytes as fileUri
// makes the file's. Returns at once: the file manager may take its time, so the asking happens
// on a thread of its own. Message thread.
void showFile (const juce::File& file);

// A file:// address in which every byte of the path but letters, digits, "/", "-", ".", "_"
// and "~" is percent-encoded, so that it can stand inside any quoting.
juce::String fileUri (const juce::File& file);
}
