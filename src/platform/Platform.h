#pragma once

#include <juce_core/juce_core.h>

// What the rest of the program asks about the operating system it runs on. Each system answers
// in src/platform/<system>/Platform.cpp.
namespace Platform
{
    // The short name the update page knows this system by ("linux").
    const char* name() noexcept;

    // From now on, a write to a pipe or socket whose reader has gone fails with an error (which
    // the writer reports) instead of ending the process. Each program calls it first.
    void letWritesFail();

    // How the user stops a running vantorel-bridge, as the words after "stop it first" say it
    // ("systemctl --user stop vantorel-bridge").
    const char* howToStopTheBridge() noexcept;

    // How the user has vantorel-bridge read its profile file again, as the words after "then" in
    // its own output say it ("reload (SIGUSR1, ...)").
    const char* howToReloadTheBridge() noexcept;

    // The folder of the user's settings and profile file. Where JUCE's folder for application
    // data suits the system, it is that folder's "Vantorel".
    juce::File settingsFolder();

    // Why no display is named for a window to open on ("DISPLAY is not set"), or empty. JUCE
    // would otherwise try ":0", which may be someone's desktop when started over ssh.
    juce::String unnamedDisplayReason();

    // Binds the socket to the port (0: any free one) on all interfaces for this socket alone: another program
    // that holds the port (even one that allows sharing it) makes this fail, rather than both
    // receiving part of what is sent there. Returns empty on success, otherwise why not, in
    // words: "port 9010 is in use" or the system's own.
    juce::String bindExclusively (juce::DatagramSocket& socket, int port);
}
