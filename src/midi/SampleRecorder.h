#pragma once

#include "MidiScanner.h"
#include "Recording.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Midi
{
    // Writes every tracker's orientation samples to a recording (Recording.h) as they arrive.
    //
    // The MIDI input thread only copies a sample's bytes, its device's key and the time into a
    // bounded lock-free queue; a writer thread of its own turns them into lines and writes them,
    // a round of whole lines at a time (every writeIntervalMs), each round written and flushed
    // at once. When the writer falls so far behind that the queue is full, further samples are
    // dropped and counted: said at most once a second while it lasts, and in the closing line.
    //
    // Every write and the close are checked: an error of any kind (a full disk, a pipe whose
    // reader has gone) ends the recording with its reason, and a regular file is cut back to
    // the whole lines of the rounds written before; the samples go on to everyone else as
    // before. The closing line counts only what reached the file.
    //
    // Registered as the scanner's last listener, so that it runs after the samples have been
    // sent on and costs the OSC path nothing; unregistered, it costs nothing at all.
    class SampleRecorder final : public MidiScanner::Listener
    {
    public:
        // Lines about the recording, from any thread: `say` for its start and its end, `complain`
        // for its problems.
        using Output = std::function<void (const juce::String& line)>;

        // Creates the file, or empties it; its header line goes out with the first round.
        // Nothing else happens until start(). getError() says when the file could not be made,
        // or is `replayed` (the recording being replayed, under any name or link): that one is
        // left as it is.
        SampleRecorder (const juce::File& file, const juce::String& name, Output say, Output complain,
                        const juce::File& replayed = {});

        // Stops first.
        ~SampleRecorder() override;

        juce::String getError() const           { return openError; }

        // Samples are taken from now on, and written by a thread of the recorder's own; without
        // it (tests), by whoever calls writePending(). Says where it records, and which file it
        // replaces when one was there.
        void start (bool writerThread = true);

        // Takes no more samples, writes those queued, closes the file and says how many it holds.
        void stop();

        // What the writer thread runs: writes every queued sample as one round and flushes.
        void writePending();

        // MIDI input thread: queues the message when it is an orientation sample. Never waits,
        // never allocates.
        void messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message) override;
        void sampleArrived (const juce::String& key, const std::uint8_t* bytes, int size, std::int64_t arrivalNs) noexcept;

        void deviceConnected (const juce::String&) override {}
        void deviceDisconnected (const juce::String&) override {}

        std::uint64_t samplesWritten() const noexcept   { return written; }
        std::uint64_t samplesDropped() const noexcept   { return dropped.load (std::memory_order_relaxed); }
        bool isRecording() const noexcept               { return recording.load (std::memory_order_relaxed); }

        static constexpr std::size_t queueCapacity = 4096;     // 2.5 s of 16 trackers at 100 Hz
        static constexpr int writeIntervalMs = 50;

    private:
        struct Entry
        {
            std::int64_t arrivalNs = 0;
            std::uint8_t size = 0;
            std::uint8_t keyLength = 0;
            std::uint8_t bytes[Recording::maxMessageBytes] {};
            char key[Recording::maxSerialLength] {};
        };

        // A bounded queue for many producers and one consumer that never blocks: each cell's
        // sequence number says whether it is free for the position a producer claimed, or
        // holds what the consumer is to take next.
        struct Cell
        {
            std::atomic<std::size_t> sequence { 0 };
            Entry entry;
        };

        bool push (const Entry&) noexcept;
        bool pop (Entry&) noexcept;
        void fail (const juce::String& reason);
        bool closeFile();           // false when the close failed

        const juce::File file;
        const juce::String name;
        const Output say, complain;
        std::FILE* out = nullptr;
        juce::String openError;
        juce::String replacing;                 // the existing file emptied for the recording
        bool regularFile = false;
        const std::int64_t startNs;

        std::unique_ptr<Cell[]> cells;
        alignas (64) std::atomic<std::size_t> enqueuePosition { 0 };
        alignas (64) std::size_t dequeuePosition = 0;
        alignas (64) std::atomic<bool> recording { false };
        std::atomic<std::uint64_t> dropped { 0 };

        // The writer's own.
        std::string round;
        bool headerWritten = false;
        std::uint64_t bytesWritten = 0;         // of the rounds that reached the file whole
        std::uint64_t written = 0;
        std::uint64_t droppedTold = 0;
        double lastDropNotice = -1.0e9;

        std::thread writer;
        std::mutex stopLock;
        std::condition_variable stopWake;
        bool stopping = false;

        JUCE_DECLARE_NON_COPYABLE (SampleRecorder)
    };
}
