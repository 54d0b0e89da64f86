/*
 * Resolves a tracker's destinations ahead of time so that sending can use a ready list of valid
 * targets.
 */
#include "OSCBroadcaster.h"

void OSCBroadcaster::addDestination (const HostAndPort& destination)
{
    destinations.push_back ({ destination, false, {} });
}

void OSCBroadcaster::connectAll (const UdpSender& sender)
{
    // Rebuilt from empty, so connecting again does not list a target twice; unresolved
    // destinations stay out.
    targets.clear();

    for (auto& d : destinations)
    {
        d.target = sender.resolve (d);
        d.connected = d.target.valid;

        if (d.connected)
            targets.push_back (d.target);
    }
}

juce::String OSCBroadcaster::statusText() const
{
    if (destinations.empty())
        return {};

    const auto& first = destinations.front();
    auto text = "sending: " + hostText (first) + " port " + juce::String (first.port);
    if (destinations.size() > 1)
        text << " +";
    return text;
}
