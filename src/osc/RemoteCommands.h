#pragma once

#include "OSCPacket.h"

class TrackerCommands;

// The commands that arrive on the listening port: "/zero" and "/travel".
namespace RemoteCommands
{
    // Whether a received address pattern matches an address, with OSC wildcards. Patterns
    // that are long or heavy with wildcards are refused unmatched: the library's matcher
    // backtracks, and a hostile pattern could keep it busy for hours.
    bool matches (const juce::String& pattern, const char* address);

    // Message thread: carries out one received message. A first argument that is a string
    // names the tracker (else every tracker is meant) and the value follows it. Returns what
    // was done in words safe to print, such as `/travel "100.001" slow` (the mode the tracker
    // was set to, whatever number asked for it), or nothing when no tracker got a command: the
    // message is none this program carries out, or names no connected tracker, or none is
    // connected.
    juce::String handle (const OSCPacket::Message& message, TrackerCommands& trackers);
}
