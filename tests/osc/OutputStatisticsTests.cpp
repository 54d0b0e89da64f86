/*
 * Checks the figures kept about the output: bucket bounds and quantiles of the latency histogram,
 * a tracker's one-line status text, and the copy of sent datagrams. The steps on the SentCopy
 * object build on each other, since a take() that finds nothing leaves a request which the next
 * offer() fulfils.
 */
#include "osc/OutputStatistics.h"

#include <gtest/gtest.h>

TEST (LatencyHistogram, EveryValueFallsInsideItsBucketAndBucketsAreAtMostAQuarterWide)
{
    // Pairs such as 7 and 8 or 1023 and 1024 lie on either side of a power of two.
    for (std::uint64_t v : { 0ull, 1ull, 3ull, 4ull, 7ull, 8ull, 9ull, 1000ull, 1023ull, 1024ull, 40'000ull,
                             123'456'789ull, 1ull << 40, (1ull << 43) - 1 })
    {
        const int b = LatencyHistogram::bucketOf (v);
        ASSERT_LT (b, LatencyHistogram::numBuckets) << v;
        EXPECT_LE (LatencyHistogram::lowerBound (b), v) << v;
        EXPECT_LT (v, LatencyHistogram::upperBound (b)) << v;

        // Whole numbers allow no bucket narrower than 1, and a quarter of a bound below 4 is less
        // than that. From 4 to 7 the limit is exactly 1.
        if (v >= 4)
        {
            EXPECT_LE (LatencyHistogram::upperBound (b) - LatencyHistogram::lowerBound (b), LatencyHistogram::lowerBound (b) / 4) << v;
        }
    }

    // Far beyond the range: the last bucket, never past it.
    EXPECT_EQ (LatencyHistogram::bucketOf (~0ull), LatencyHistogram::numBuckets - 1);
}

TEST (LatencyHistogram, QuantilesOfAnInterval)
{
    LatencyHistogram h;
    const auto empty = h.read();
    EXPECT_EQ (LatencyHistogram::quantile (empty, 0.5), 0.0);

    // 97 fast ones, three slow ones: the median is fast, the 99th percentile slow.
    for (int i = 0; i < 97; ++i)
        h.record (40'000);
    for (int i = 0; i < 3; ++i)
        h.record (5'000'000);

    const auto counts = h.read();
    // An eighth is half the widest bucket allowed above, so an answer from the middle of the
    // bucket passes: 35'000 to 45'000 for 40'000.
    EXPECT_NEAR (LatencyHistogram::quantile (counts, 0.5), 40'000.0, 40'000.0 * 0.125);
    EXPECT_NEAR (LatencyHistogram::quantile (counts, 0.99), 5'000'000.0, 5'000'000.0 * 0.125);
    // The 97th of 100 values is still a fast one; a rank one too high would give 5'000'000.
    EXPECT_NEAR (LatencyHistogram::quantile (counts, 0.97), 40'000.0, 40'000.0 * 0.125);
}

TEST (TrackerFigures, StatusTextNamesEveryDestination)
{
    TrackerFigures f;
    f.serial = "100.001";
    f.samplesPerSecond = 50.0;
    EXPECT_EQ (f.toText(), "100.001: in 50.0/s, out none, latency none");

    f.destinations = { { "127.0.0.1 port 8000", 150.0 }, { "::1 port 9000", 149.96 } };
    f.latencyCount = 10;
    f.latencyP50Ms = 0.0412;
    f.latencyP99Ms = 1.5;
    EXPECT_EQ (f.toText(), "100.001: in 50.0/s, out 127.0.0.1 port 8000 150.0/s, ::1 port 9000 150.0/s, latency p50 0.041 ms p99 1.500 ms");
}

// The copy of a sample's datagrams is made only after a request, is whole messages, and is
// handed over once: a reader never gets the same copy twice or one made before it asked.
TEST (SentCopy, CopiesOnlyWhenAskedAndOnlyWholeMessages)
{
    SentCopy copy;
    // The marker 9 shows that a refused take() leaves the reader's messages untouched.
    SentCopy::Messages messages { { 9 } };

    const std::vector<std::uint8_t> a (8, 0xaa), b (12, 0xbb), big (SentCopy::capacity, 0xcc);
    const UdpSender::Payload sample[] { { a.data(), a.size() }, { b.data(), b.size() } };
    const UdpSender::Payload overflowing[] { { a.data(), a.size() }, { big.data(), big.size() } };

    copy.offer (sample, 2);
    EXPECT_FALSE (copy.take (messages)) << "a sample before the first request";
    EXPECT_EQ (messages, SentCopy::Messages ({ { 9 } }));

    copy.offer (sample, 2);
    ASSERT_TRUE (copy.take (messages));
    EXPECT_EQ (messages, SentCopy::Messages ({ a, b }));

    EXPECT_FALSE (copy.take (messages)) << "nothing sent since the last take";

    copy.offer (overflowing, 2);
    ASSERT_TRUE (copy.take (messages));
    EXPECT_EQ (messages, SentCopy::Messages ({ a })) << "the message that does not fit is left out whole";

    copy.reset();
    copy.offer (sample, 2);
    EXPECT_FALSE (copy.take (messages)) << "a reset forgets the request";
}
