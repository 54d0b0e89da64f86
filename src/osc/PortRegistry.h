#pragma once

#include "HostAndPort.h"

#include <vector>

// The (address, port) pairs the trackers' destinations use. Two trackers sending to the same
// destination would be told apart by nobody, so each claim on a pair in use moves up to the
// next free port on that address.
class PortRegistry
{
public:
    // The destination's port, or the next port above it that is not yet taken on its address;
    // recorded as taken.
    int claimPort (const HostAndPort& destination);

    // Frees one claim on this pair, if there is one.
    void release (const HostAndPort& destination);

    void clear() noexcept                                           { taken.clear(); }

    const std::vector<HostAndPort>& getTaken() const noexcept      { return taken; }

private:
    std::vector<HostAndPort> taken;     // grows as needed
};
