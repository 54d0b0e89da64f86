#pragma once

// Winsock's address functions: inet_pton, inet_ntop, if_nametoindex, if_indextoname.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
