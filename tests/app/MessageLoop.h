#pragma once

#include <juce_events/juce_events.h>

namespace test
{
    // Runs the JUCE message loop on this thread until the condition holds or a bound passes;
    // returns the condition's last value. For work handed to the message thread.
    template <typename Condition>
    bool dispatchUntil (Condition condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return condition();
    }
}
