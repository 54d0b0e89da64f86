#include "OSCCommandReceiver.h"

namespace
{
    constexpr int maxDatagramSize = 65536;
    constexpr int pollMilliseconds = 50;    // how quickly the thread notices it should stop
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
    disconnect();

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    if (! newSocket->bindToPort (port))
        return false;

    socket = std::move (newSocket);
    startThread();
    return true;
}

void OSCCommandReceiver::disconnect()
{
    if (socket == nullptr)
        return;

    stopThread (10 * pollMilliseconds + 1000);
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
    while (! threadShouldExit())
    {
        if (socket->waitUntilReady (true, pollMilliseconds) <= 0)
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
