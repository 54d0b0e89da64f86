#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

// Winsock is started by every user of its own and ended when the last goes: raw sockets do not
// come with JUCE's own start of it.
struct WinsockUser
{
    WinsockUser()   { WSADATA data; started = ::WSAStartup (MAKEWORD (2, 2), &data) == 0; }
    ~WinsockUser()  { if (started) ::WSACleanup(); }

    WinsockUser (const WinsockUser&) = delete;
    WinsockUser& operator= (const WinsockUser&) = delete;

    bool started = false;
};
