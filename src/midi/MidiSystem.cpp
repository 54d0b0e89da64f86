#include "MidiSystem.h"

namespace Midi
{
    WatchedMidiPorts::WatchedMidiPorts (MidiPorts& p, Probe pr)
        : ForwardingPorts (p), probe (std::move (pr))
    {
    }

    juce::Array<PortInfo> WatchedMidiPorts::getAvailableInputs()
    {
        auto inputs = ports.getAvailableInputs();
        ++listings;

        // A listing with any port in it proves the service is there; only an empty one is worth
        // a closer look.
        auto now = inputs.isEmpty() ? probe() : juce::String();

        if (now != reason)
        {
            const bool changed = now.isEmpty() != reason.isEmpty();
            reason = std::move (now);

            if (changed && listener != nullptr)
                listener->midiSystemChanged (reason);
        }

        return inputs;
    }
}
