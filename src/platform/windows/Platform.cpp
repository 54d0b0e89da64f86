#include "../Platform.h"

// Winsock before anything that brings in windows.h, which would bring its older header.
#include <winsock2.h>

#include "SystemMessage.h"

const char* Platform::name() noexcept
{
    return "win";
}

void Platform::letWritesFail()
{
    // A write to a pipe whose reader has gone already fails with an error here; no signal.
}

// There are no signals and no user services: the bridge runs in a console window, whose Ctrl+C
// and R keys it takes (see QuitSignals).
const char* Platform::howToStopTheBridge() noexcept
{
    return "Ctrl+C in its console window, or close that window";
}

const char* Platform::howToReloadTheBridge() noexcept
{
    return "press R in this console";
}

juce::File Platform::settingsFolder()
{
    // The roaming application data folder (%APPDATA%), which follows the user from machine to
    // machine in a domain.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantorel");
}

juce::String Platform::unnamedDisplayReason()
{
    // A Windows program always has its session's desktop.
    return {};
}

juce::String Platform::bindExclusively (juce::DatagramSocket& socket, int port)
{
    const juce::String name ("port " + juce::String (port));

    // 0 lets the system choose a free port.
    if (port < 0 || port > 65535)
        return name + " is out of range";

    const auto handle = (SOCKET) socket.getRawSocketHandle();
    if (socket.getRawSocketHandle() < 0)
        return name + ": no socket could be made";

    // JUCE makes every datagram socket reusable, and on Windows a reusable socket may even take
    // a port another program holds. Exclusive use refuses both that and being taken from; the
    // system refuses it together with reuse, so reuse goes first.
    const BOOL off = FALSE, on = TRUE;
    ::setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, (const char*) &off, sizeof (off));
    ::setsockopt (handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*) &on, sizeof (on));

    // JUCE's bind makes no Winsock call after bind() itself, so the last error is still bind()'s.
    ::WSASetLastError (0);
    if (socket.bindToPort (port))
        return {};

    const int error = ::WSAGetLastError();
    if (error == WSAEADDRINUSE || error == WSAEACCES)
        return name + " is in use";

    return name + ": " + systemMessage ((DWORD) error);
}
