#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A strict reader for OSC datagrams from the network. It checks everything before anything is
// trusted: the address (a '/', printable ASCII, no blank or '#'), the NUL and zero padding of
// every string, the type tags (only int32, float32, string, blob and colour, as the rest of
// the program understands them) and the size of every argument, and that the datagram ends
// exactly where the last argument does. Bundles are recognised by their first bytes and not
// read any further.
namespace OSCPacket
{
    struct Argument
    {
        char type = 0;              // 'i', 'f', 's', 'b' or 'r'
        std::int32_t intValue = 0;  // 'i', and the colour of 'r'
        float floatValue = 0.0f;    // 'f'
        juce::String text;          // 's'
    };

    struct Message
    {
        juce::String address;
        juce::String typeTags;              // without the leading comma
        std::vector<Argument> arguments;    // the first few only (see maxKeptArguments)
    };

    enum class Kind { invalid, bundle, message };

    // Arguments beyond these are checked but not kept: no command reads more.
    constexpr int maxKeptArguments = 4;

    // Reads one datagram. `message` is filled only for Kind::message, with at most
    // `keptArguments` of its arguments.
    Kind parse (const void* data, std::size_t size, Message& message, int keptArguments = maxKeptArguments);
}
