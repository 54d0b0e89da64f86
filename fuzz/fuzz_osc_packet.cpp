// A datagram from the network: the strict reader, the pattern match and the command handling.
#include "osc/OSCPacket.h"
#include "osc/RemoteCommands.h"
#include "osc/TrackerCommands.h"

namespace
{
    // Every serial number names a tracker, so that each command is told as well.
    struct AnyTracker : TrackerCommands
    {
        int zero (const juce::String&) override { return 1; }
        int setTravelMode (const juce::String&, TravelMode mode) override
        {
            if (mode != TravelMode::Off && mode != TravelMode::Slow && mode != TravelMode::Fast)
                __builtin_trap();
            return 1;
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

    AnyTracker trackers;
    RemoteCommands::handle (message, trackers);
    return 0;
}
