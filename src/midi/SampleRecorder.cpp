#include "SampleRecorder.h"

#include "InputArrival.h"

#include <cerrno>
#include <cstring>

namespace Midi
{
    SampleRecorder::SampleRecorder (const juce::File& file, const juce::String& n, Output sayLine, Output complainLine)
        : name (n),
          say (std::move (sayLine)),
          complain (std::move (complainLine)),
          startNs (InputArrival::nowNs()),
          cells (new Cell[queueCapacity])
    {
        static_assert ((queueCapacity & (queueCapacity - 1)) == 0, "a power of two, so that a position masks to its cell");
        for (std::size_t i = 0; i < queueCapacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);

        out = std::fopen (file.getFullPathName().toRawUTF8(), "w");
        if (out == nullptr)
        {
            openError = name + ": " + juce::String (std::strerror (errno));
            return;
        }

        std::fprintf (out, "%s\n", Recording::header);
    }

    SampleRecorder::~SampleRecorder()
    {
        stop();
        closeFile();
    }

    void SampleRecorder::start (bool writerThread)
    {
        if (out == nullptr || recording)
            return;

        recording = true;
        say ("recording to " + name);

        if (! writerThread)
            return;

        writer = std::thread ([this]
        {
            juce::Thread::setCurrentThreadName ("recording");
            std::unique_lock<std::mutex> l (stopLock);
            while (! stopping)
            {
                stopWake.wait_for (l, std::chrono::milliseconds (writeIntervalMs), [this] { return stopping; });
                l.unlock();
                writePending();
                l.lock();
            }
        });
    }

    void SampleRecorder::stop()
    {
        const bool wasRecording = recording.exchange (false);

        if (writer.joinable())
        {
            {
                const std::lock_guard<std::mutex> l (stopLock);
                stopping = true;
            }
            stopWake.notify_all();
            writer.join();
        }

        if (! wasRecording || out == nullptr)
            return;

        // Whatever was queued before the flag went down.
        writePending();
        if (out == nullptr)
            return;

        closeFile();
        const auto lost = samplesDropped();
        say ("recording ended: " + juce::String (written) + " samples in " + name
             + (lost > 0 ? ", " + juce::String (lost) + " dropped as the writing fell behind" : juce::String()));
    }

    void SampleRecorder::closeFile()
    {
        if (out != nullptr)
        {
            std::fclose (out);
            out = nullptr;
        }
    }

    void SampleRecorder::fail (const juce::String& reason)
    {
        recording = false;
        closeFile();
        complain ("recording ended: " + name + ": " + reason + "; bridging goes on without it");
    }

    //==============================================================================
    bool SampleRecorder::push (const Entry& entry) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position & (queueCapacity - 1)];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

            if (difference == 0)
            {
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.entry = entry;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;       // full: the cell still holds what the writer has not taken
            }
            else
            {
                position = enqueuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    bool SampleRecorder::pop (Entry& entry) noexcept
    {
        auto& cell = cells[dequeuePosition & (queueCapacity - 1)];
        if (cell.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
            return false;

        entry = cell.entry;
        cell.sequence.store (dequeuePosition + queueCapacity, std::memory_order_release);
        ++dequeuePosition;
        return true;
    }

    //==============================================================================
    void SampleRecorder::messageReceived (const MidiScanner::Device& device, const juce::MidiMessage& message)
    {
        if (! recording.load (std::memory_order_relaxed))
            return;

        sampleArrived (device.key, message.getRawData(), message.getRawDataSize(), InputArrival::nowNs());
    }

    void SampleRecorder::sampleArrived (const juce::String& key, const std::uint8_t* bytes, int size, std::int64_t arrivalNs) noexcept
    {
        if (! recording.load (std::memory_order_relaxed) || ! Recording::isSample (bytes, size))
            return;

        Entry entry;
        entry.arrivalNs = arrivalNs;
        entry.size = (std::uint8_t) size;
        std::memcpy (entry.bytes, bytes, (std::size_t) size);

        const auto* utf8 = key.toRawUTF8();
        const auto length = juce::jmin (std::strlen (utf8), sizeof (entry.key));
        entry.keyLength = (std::uint8_t) length;
        std::memcpy (entry.key, utf8, length);

        if (! push (entry))
            dropped.fetch_add (1, std::memory_order_relaxed);
    }

    void SampleRecorder::writePending()
    {
        if (out == nullptr)
            return;

        Entry entry;
        bool any = false;
        while (pop (entry))
        {
            // A time from before the start (from a caller's clock that is not ours) counts as the start.
            const auto line = Recording::formatLine ((double) juce::jmax ((std::int64_t) 0, entry.arrivalNs - startNs) * 1.0e-6,
                                                     Recording::serialColumn (entry.key, entry.keyLength),
                                                     entry.bytes, entry.size) + "\n";
            std::fputs (line.toRawUTF8(), out);
            ++written;
            any = true;
        }

        if (any && (std::fflush (out) != 0 || std::ferror (out) != 0))
        {
            fail (juce::String (std::strerror (errno)));
            return;
        }

        // Samples dropped meanwhile are told at most once a second.
        const auto lost = samplesDropped();
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        if (lost > droppedTold && now - lastDropNotice >= 1.0)
        {
            complain ("recording: " + juce::String (lost - droppedTold) + " samples dropped as the writing fell behind");
            droppedTold = lost;
            lastDropNotice = now;
        }
    }
}
