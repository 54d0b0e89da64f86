// A datagram from the network: the strict reader, the pattern match and the command handling.
#include "osc/OSCPacket.h"
#include "osc/RemoteCommands.h"
#include "osc/TrackerCommands.h"

namespace
{
    struct NoTrackers : TrackerCommands
    {
        void zero (const juce::String&) override {}
        void setTravelMode (const juce::String&, TravelMode mode) override
        {
            if (mode != TravelMode::Off && mode != TravelMode::Slow && mode != TravelMode::Fast)
                __builtin_trap();
        }
        void notifyTravelModeChanged (const juce::String&) override {}
        void sendStreamConfiguration (const juce::String&, int, bool, bool) override {}
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    OSCPacket::Message message;
    if (OSCPacket::parse (data, size, message) != OSCPacket::Kind::message)
        return 0;

    if (! message.address.startsWithChar ('/') || message.arguments.size() > (size_t) OSCPacket::maxKeptArguments)
        __builtin_trap();

    NoTrackers trackers;
    RemoteCommands::handle (message, trackers);
    return 0;
}
