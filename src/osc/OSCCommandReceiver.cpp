#include "OSCCommandReceiver.h"

#include <platform/ExclusiveBind.h>

namespace
{
    constexpr int maxDatagramSize = 65536;

    // The thread is woken at once, so it only misses this if something is badly wrong.
    constexpr int stopTimeoutMs = 2000;
}

OSCCommandReceiver::OSCCommandReceiver (Handler messageHandler)
    : juce::Thread ("JUCE OSC server"),
      handler (std::move (messageHandler)),
      buffer ((size_t) maxDatagramSize)
{
}

OSCCommandReceiver::~OSCCommandReceiver()
{
    disconnect();
    cancelPendingUpdate();
}

bool OSCCommandReceiver::connect (int port)
{
    connectError = {};

    if (port != 0 && port == getBoundPort())
        return true;

    // Without its wake-up the thread could only be stopped by force.
    if (! waiter.isValid())
    {
        connectError = "no wake-up for the receiving thread";
        return false;
    }

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    if (connectError = Platform::bindExclusively (*newSocket, port); connectError.isNotEmpty())
        return false;

    disconnect();
    socket = std::move (newSocket);
    startThread();
    return true;
}

void OSCCommandReceiver::disconnect()
{
    if (socket == nullptr)
        return;

    signalThreadShouldExit();
    waiter.wake();
    stopThread (stopTimeoutMs);
    waiter.clearWake();     // for the next connect()

    socket.reset();
}

int OSCCommandReceiver::getBoundPort() const noexcept
{
    return socket != nullptr ? socket->getBoundPort() : -1;
}

size_t OSCCommandReceiver::getNumQueued() const
{
    const juce::ScopedLock sl (queueLock);
    return queue.size();
}

void OSCCommandReceiver::run()
{
    const int handle = socket->getRawSocketHandle();

    while (! threadShouldExit())
    {
        const auto woke = waiter.wait (handle);
        ++wakeUps;

        if (woke == SocketWaiter::Result::woken)
            break;

        // Anything the socket reports, an error included, is taken by reading it: a read that
        // finds no datagram clears it rather than leaving it to wake the thread again.
        if (woke != SocketWaiter::Result::readable)
            continue;

        const int size = socket->read (buffer.get(), maxDatagramSize, false);
        if (size < 0)
            continue;

        ++datagramsRead;

        OSCPacket::Message message;
        if (OSCPacket::parse (buffer.get(), (size_t) size, message) != OSCPacket::Kind::message)
            continue;

        {
            const juce::ScopedLock sl (queueLock);
            if (queue.size() >= maxQueued)
                continue;
            queue.push_back (std::move (message));
        }

        triggerAsyncUpdate();
    }
}

void OSCCommandReceiver::handleAsyncUpdate()
{
    flush();
}

void OSCCommandReceiver::flush()
{
    for (;;)
    {
        OSCPacket::Message message;
        {
            const juce::ScopedLock sl (queueLock);
            if (queue.empty())
                return;
            message = std::move (queue.front());
            queue.pop_front();
        }

        if (handler != nullptr)
            handler (message);
    }
}
