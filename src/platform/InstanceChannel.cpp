#include <platform/InstanceChannel.h>

#include <juce_events/juce_events.h>

// Whatever wakes a listener, and however often, the message thread is handed one call of a kind
// at a time: a request that comes while one is on its way is answered by that one.
void InstanceChannel::deliver (const std::shared_ptr<Delivery>& delivery, Request request)
{
    const auto kind = (int) request;
    if (! delivery->takes (request) || delivery->pending[kind].exchange (true))
        return;

    const bool posted = juce::MessageManager::callAsync ([delivery, kind]
    {
        // Cleared first: a request that comes while the handler runs is a new one.
        delivery->pending[kind] = false;
        if (delivery->alive)
            delivery->handlers[kind]();
    });

    if (! posted)
        delivery->pending[kind] = false;
}
