#include <platform/InstanceChannel.h>

#include "support/Eventually.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// Each request reaches only an instance with a handler for it, which runs it once on the message
// thread and answers; one without a handler for it leaves the asker unanswered.
TEST (InstanceRequests, EachIsTakenOnlyWhereItHasAHandler)
{
    using Request = InstanceChannel::Request;
    const juce::ScopedJuceInitialiser_GUI juce;
    const test::TempHome home;
    const juce::String name ("requests-" + juce::String (juce::Random::getSystemRandom().nextInt64()));

    const struct { bool show, quit; } cases[] { { true, false }, { false, true }, { true, true } };
    for (const auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.show ? "show " : "") + (c.quit ? "quit" : ""));

        int runs[2] {};
        const auto handler = [&runs] (bool given, Request request) -> std::function<void()>
        {
            if (! given)
                return nullptr;
            return [&runs, request]
            {
                EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
                ++runs[(int) request];
            };
        };

        const InstanceChannel channel (name, handler (c.show, Request::show), handler (c.quit, Request::quit));
        ASSERT_TRUE (channel.isListening());

        EXPECT_EQ (InstanceChannel::askToShow (name, c.show ? 5000 : 200), c.show);
        EXPECT_EQ (InstanceChannel::askToQuit (name, c.quit ? 5000 : 200), c.quit);
        ASSERT_TRUE (test::messageLoopCaughtUp());
        EXPECT_EQ (runs[(int) Request::show], c.show ? 1 : 0);
        EXPECT_EQ (runs[(int) Request::quit], c.quit ? 1 : 0);
    }
}
