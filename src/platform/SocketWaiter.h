#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Lets one thread wait for a socket without a time-out and any other thread wake it, so that a
// receiving thread costs nothing while nobody sends and still stops at once. Each system's own
// is in src/platform/<system>/SocketWaiter.cpp.
class SocketWaiter
{
public:
    SocketWaiter();
    ~SocketWaiter();

    // Whether the wake-up could be made; without it a waiting thread could only be stopped by
    // force, so nothing should wait.
    bool isValid() const noexcept;

    enum class Result
    {
        readable,   // the socket has a datagram, or an error that reading it clears
        woken,      // wake() was called
        neither     // the wait was interrupted or failed; just wait again
    };

    // Blocks until the socket is readable or a wake-up is pending. The thread that waits.
    Result wait (int socketHandle);

    // Any thread. The wake-up stays pending, for any number of waits, until clearWake().
    void wake();

    // Forgets a pending wake-up, so that the next wait blocks again. Only while nobody waits.
    void clearWake();

private:
    struct Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE (SocketWaiter)
};
