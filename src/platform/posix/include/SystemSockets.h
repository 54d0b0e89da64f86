#pragma once

// The socket library's address functions: inet_pton, inet_ntop, if_nametoindex, if_indextoname.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
