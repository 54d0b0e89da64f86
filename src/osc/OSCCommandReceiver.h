#pragma once

#include "OSCPacket.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <platform/SocketWaiter.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

// Listens for OSC commands on a UDP port, on all interfaces. A thread of its own reads the
// socket and checks every datagram with the strict reader; bundles and anything malformed are
// dropped there. The thread waits for a datagram or for its stop without a time-out, so that
// nobody sending costs nothing. Checked messages wait in a short queue and are delivered on the message
// thread, in the order they arrived.
class OSCCommandReceiver : private juce::Thread,
                           private juce::AsyncUpdater
{
public:
    // Called on the message thread (or by flush()) for every received message.
    using Handler = std::function<void (const OSCPacket::Message&)>;

    explicit OSCCommandReceiver (Handler messageHandler);
    ~OSCCommandReceiver() override;

    // Message thread. Binds the port for this receiver alone and starts listening on it; false
    // when the port cannot be bound or the thread could not be given its wake-up, and
    // getConnectError() says why. The socket it listens on goes only once another is bound in
    // its place: a port it already listens on keeps its socket, so that nobody else can take
    // the port in between, and one that cannot be bound leaves it listening as it was.
    bool connect (int port);
    const juce::String& getConnectError() const noexcept    { return connectError; }
    void disconnect();
    bool isConnected() const noexcept                   { return socket != nullptr; }
    int getBoundPort() const noexcept;

    // Delivers every queued message now, on the calling thread. Tests call it instead of
    // waiting for the message loop.
    void flush();

    // Messages that arrive while this many are still waiting are dropped.
    static constexpr size_t maxQueued = 256;

    // Number of messages waiting for delivery.
    size_t getNumQueued() const;

    // Number of datagrams read from the socket, whatever became of them.
    int getNumDatagramsRead() const noexcept            { return datagramsRead.load(); }

    // Number of times the thread came back from its wait: once per datagram, or to stop.
    int getNumWakeUps() const noexcept                  { return wakeUps.load(); }

private:
    void run() override;
    void handleAsyncUpdate() override;

    Handler handler;
    std::unique_ptr<juce::DatagramSocket> socket;
    juce::String connectError;
    SocketWaiter waiter;                // the thread's wait for a datagram or its stop
    juce::HeapBlock<std::uint8_t> buffer;
    juce::CriticalSection queueLock;
    std::deque<OSCPacket::Message> queue;
    std::atomic<int> datagramsRead { 0 };
    std::atomic<int> wakeUps { 0 };
};
