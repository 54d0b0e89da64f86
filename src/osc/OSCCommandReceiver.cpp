#include "OSCCommandReceiver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
    constexpr int maxDatagramSize = 65536;

    // The thread is woken at once, so it only misses this if something is badly wrong.
    constexpr int stopTimeoutMs = 2000;
}

OSCCommandReceiver::OSCCommandReceiver (Handler messageHandler)
    : juce::Thread ("JUCE OSC server"),
      handler (std::move (messageHandler)),
      stopSignal (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)),
      buffer ((size_t) maxDatagramSize)
{
}

OSCCommandReceiver::~OSCCommandReceiver()
{
    disconnect();
    cancelPendingUpdate();

    if (stopSignal >= 0)
        ::close (stopSignal);
}

bool OSCCommandReceiver::connect (int port)
{
    disconnect();

    // Without its wake-up the thread could only be stopped by force.
    if (stopSignal < 0)
        return false;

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

    signalThreadShouldExit();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (stopSignal, &one, sizeof (one));
    stopThread (stopTimeoutMs);

    // Left empty for the next connect().
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read (stopSignal, &count, sizeof (count));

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
    pollfd waitFor[] { { socket->getRawSocketHandle(), POLLIN, 0 }, { stopSignal, POLLIN, 0 } };

    while (! threadShouldExit())
    {
        waitFor[0].revents = waitFor[1].revents = 0;
        const int ready = ::poll (waitFor, 2, -1);
        ++wakeUps;

        if (waitFor[1].revents != 0)
            break;

        // Anything the socket reports, an error included, is taken by reading it: a read that
        // finds no datagram clears it rather than leaving it to wake the thread again.
        if (ready <= 0 || waitFor[0].revents == 0)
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
