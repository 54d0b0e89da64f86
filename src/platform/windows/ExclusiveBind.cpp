#include <platform/ExclusiveBind.h>

// Winsock before anything that brings in windows.h, which would bring its older header.
#include <winsock2.h>

#include "SystemMessage.h"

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
