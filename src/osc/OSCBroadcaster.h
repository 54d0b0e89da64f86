#pragma once

#include <platform/UdpSender.h>

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One tracker's OSC output: its serial number and the UDP destinations its messages go to,
// each resolved once, when connected. The bridge sends every message to all of them through its
// one sender, so this object only says where.
class OSCBroadcaster
{
public:
    struct Destination : HostAndPort
    {
        bool connected = false;         // only connected destinations are sent to
        UdpSender::Target target;
    };

    explicit OSCBroadcaster (const juce::String& serialNumber) : serial (serialNumber) {}

    // Appends an unconnected destination.
    void addDestination (const HostAndPort& destination);

    // Makes every destination ready for sending; those that cannot be reached through the
    // sender keep their place but are skipped.
    void connectAll (const UdpSender& sender);

    // "sending: <address> port <port>", the address as hostText writes it, with " +" when
    // there are more destinations; empty without any.
    juce::String statusText() const;

    const juce::String& getSerial() const noexcept                      { return serial; }
    const std::vector<Destination>& getDestinations() const noexcept    { return destinations; }

    // The targets of the connected destinations, in order: what the bridge sends to.
    const std::vector<UdpSender::Target>& getTargets() const noexcept   { return targets; }

private:
    std::vector<Destination> destinations;
    std::vector<UdpSender::Target> targets;
    juce::String serial;
};
