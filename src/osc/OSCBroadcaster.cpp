#include "OSCBroadcaster.h"

void OSCBroadcaster::addDestination (const juce::IPAddress& address, std::int32_t port)
{
    destinations.push_back ({ address, port, false, {} });
}

void OSCBroadcaster::connectAll (const UdpSender& sender)
{
    targets.clear();

    for (auto& d : destinations)
    {
        d.target = sender.resolve (d.address, d.port);
        d.connected = d.target.valid;

        if (d.connected)
            targets.push_back (d.target);
    }
}

void OSCBroadcaster::send (const UdpSender& sender, const void* data, std::size_t size) const noexcept
{
    sender.sendToEach (targets.data(), targets.size(), data, size);
}

juce::String OSCBroadcaster::statusText() const
{
    if (destinations.empty())
        return {};

    auto text = "sending: " + destinations.front().address.toString() + " port " + juce::String (destinations.front().port);
    if (destinations.size() > 1)
        text << " +";
    return text;
}
