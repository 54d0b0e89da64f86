#include "midi/Orientation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// One thread publishes samples whose nine values all equal a counter, as fast as it can; the
// other takes them. Every sample the reader sees must be whole (nine equal values) and no older
// than the one before. Meant to run under ThreadSanitizer too.
TEST (OrientationBufferStress, ReaderNeverSeesATornOrOlderSample)
{
    OrientationBuffer buffer;
    std::atomic<bool> done { false };
    constexpr int numSamples = 300000;

    std::thread writer ([&]
    {
        Orientation o;
        for (int i = 1; i <= numSamples; ++i)
        {
            std::fill (std::begin (o.m), std::end (o.m), (float) i);
            buffer.publish (o);
        }
        done = true;
    });

    float last = 0;
    int taken = 0, torn = 0, backwards = 0;

    while (! done || buffer.isFresh())
    {
        if (! buffer.take())
            continue;

        ++taken;
        const auto& m = buffer.current().m;
        for (float v : m)
            torn += v != m[0] ? 1 : 0;
        backwards += m[0] < last ? 1 : 0;
        last = m[0];
    }

    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_GT (taken, 0);
    EXPECT_EQ (last, (float) numSamples);   // the newest sample always arrives
}
