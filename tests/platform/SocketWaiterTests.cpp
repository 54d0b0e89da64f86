// The wait a receiving thread blocks in: a datagram or a wake-up ends it, and a wake-up holds
// until it is cleared, so that a stop asked for before the thread gets to its wait is not lost.
#include <platform/SocketWaiter.h>

#include <gtest/gtest.h>

#include <thread>

TEST (SocketWaiter, ADatagramOrAWakeUpEndsTheWaitAndAWakeUpHoldsUntilCleared)
{
    SocketWaiter waiter;
    ASSERT_TRUE (waiter.isValid());

    juce::DatagramSocket socket (false), sender (false);
    ASSERT_TRUE (socket.bindToPort (0, "127.0.0.1"));
    const int handle = socket.getRawSocketHandle();

    waiter.wake();
    EXPECT_EQ (waiter.wait (handle), SocketWaiter::Result::woken);
    EXPECT_EQ (waiter.wait (handle), SocketWaiter::Result::woken) << "the wake-up was used up by the first wait";
    waiter.clearWake();

    const char byte = 'x';
    ASSERT_EQ (sender.write ("127.0.0.1", socket.getBoundPort(), &byte, 1), 1);
    EXPECT_EQ (waiter.wait (handle), SocketWaiter::Result::readable);
    char received = 0;
    EXPECT_EQ (socket.read (&received, 1, false), 1);

    // From another thread, whether it comes before the wait or during it.
    std::thread waking ([&] { waiter.wake(); });
    EXPECT_EQ (waiter.wait (handle), SocketWaiter::Result::woken);
    waking.join();
}
