#pragma once

#include <juce_core/juce_core.h>

// A UDP port held by one socket alone (each system's own in
// src/platform/<system>/ExclusiveBind.cpp).
namespace Platform
{
    // Binds the socket to the port (0: any free one) on all interfaces for this socket alone: another program
    // that holds the port (even one that allows sharing it) makes this fail, rather than both
    // receiving part of what is sent there. Returns empty on success, otherwise why not, in
    // words: "port 9010 is in use" or the system's own.
    juce::String bindExclusively (juce::DatagramSocket& socket, int port);
}
