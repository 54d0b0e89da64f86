#pragma once

#include <juce_core/juce_core.h>

// Hands an address to the desktop: a web page opens in the user's browser, a file:// address
// of a folder in the file manager, and a file can be shown selected in its folder. Each system's
// own is in src/platform/<system>/DesktopOpener.cpp.
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;

    // Starts the desktop's opener with the address, in a way where nothing in the address can
    // run as a command. Returns whether the opener could be started. Message thread.
    virtual bool open (const juce::URL& address) = 0;

    // Shows the file selected in the user's file manager; where that cannot be done, or the file
    // does not exist, its folder is opened instead. Returns at once: the file manager may take
    // its time. False when there is no program to open the folder with, so that the file may
    // well not be shown. Message thread.
    virtual bool showFile (const juce::File& file) = 0;

    // The system's own, for the life of the program.
    static DesktopOpener& forThisSystem();
};
