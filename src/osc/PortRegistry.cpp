/*
 * Searches a plain list of claimed pairs: with 8000 and 8001 taken on one address, a claim for
 * 8000 gives 8002, and release needs that returned port.
 */
#include "PortRegistry.h"

#include <algorithm>
#include <limits>

int PortRegistry::claimPort (const HostAndPort& destination)
{
    auto wanted = destination;
    const auto isTaken = [&] { return std::find (taken.begin(), taken.end(), wanted) != taken.end(); };

    while (isTaken() && wanted.port < std::numeric_limits<int>::max())
        ++wanted.port;

    taken.push_back (wanted);
    return wanted.port;
}

void PortRegistry::release (const HostAndPort& destination)
{
    const auto it = std::find (taken.begin(), taken.end(), destination);
    if (it != taken.end())
        taken.erase (it);
}
