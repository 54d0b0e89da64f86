/*
 * Carries orientation samples from the MIDI input callback through a bounded lock-free ring to a
 * single consumer, which turns them into text lines and appends them to the recording file. The
 * producer side touches only the ring and a few atomics, while the file handle and the counters of
 * what was written belong to the writer thread until stop() has joined it. The file is opened at
 * construction, so start() does nothing when that failed. A null `out` marks the recorder as
 * finished, after an error as well as after a normal stop.
 */
#include "SampleRecorder.h"

#include "InputArrival.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Midi
{
    namespace
    {
        namespace fs = std::filesystem;

        // A path built from char8_t is read as UTF-8 on every system; from plain char, Windows
        // would read it in its own code page and miss names outside it.
        fs::path pathOf (const juce::File& file)
        {
            return fs::path (std::u8string (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8())));
        }

        juce::String textOf (const fs::path& path)
        {
            const auto utf8 = path.u8string();
            return juce::String::fromUTF8 (reinterpret_cast<const char*> (utf8.data()), (int) utf8.size());
        }

        // The reason of the last failed call, in the system's words.
        juce::String lastError()
        {
            // errno tells something only because the callers zero it before the calls that may
            // fail; a failure that sets no errno gets the fixed text.
            return errno != 0 ? juce::String (std::strerror (errno)) : juce::String ("the write failed");
        }
    }

    SampleRecorder::SampleRecorder (const juce::File& f, const juce::String& n, Output sayLine, Output complainLine,
                                    const juce::File& replayed)
        : file (f),
          name (n),
          say (std::move (sayLine)),
          complain (std::move (complainLine)),
          startNs (InputArrival::nowNs()),
          cells (new Cell[queueCapacity])
    {
        static_assert ((queueCapacity & (queueCapacity - 1)) == 0, "a power of two, so that a position masks to its cell");
        // A cell's sequence starts at its own index, the first position a producer can claim
        // there. Relaxed is enough, as no other thread knows the object yet.
        for (std::size_t i = 0; i < queueCapacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);

        // One file under two names, or through a link, is still one file: the system says
        // whether both names lead to it. A name that leads nowhere yet is another file.
        std::error_code error;
        // Compared before the file is opened, since opening with "wb" would already have emptied
        // the recording being replayed.
        const auto path = pathOf (file);
        if (replayed != juce::File() && fs::equivalent (path, pathOf (replayed), error))
        {
            openError = name + ": it is the recording being replayed; record to another file";
            return;
        }

        // Asked before fopen, which creates the file: afterwards there would be no telling whether
        // one had been there. The canonical path names the file behind a link.
        if (fs::is_regular_file (path, error))
        {
            const auto target = fs::canonical (path, error);
            replacing = error ? file.getFullPathName() : textOf (target);
        }

        // As bytes: the lines end alike on every system, and the bytes counted are those written.
        errno = 0;
        out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
        if (out == nullptr)
        {
            openError = name + ": " + lastError();
            return;
        }

        // What a write error leaves of a regular file can be cut back to whole lines; of a pipe
        // or a device, it cannot.
        regularFile = fs::is_regular_file (path, error);
    }

    SampleRecorder::~SampleRecorder()
    {
        // stop() leaves the file open when recording never started, so it is closed here; after a
        // normal stop `out` is null and closeFile() does nothing.
        stop();
        closeFile();
    }

    void SampleRecorder::start (bool writerThread)
    {
        if (out == nullptr || recording)
            return;

        recording = true;
        say ("recording to " + name + (replacing.isNotEmpty() ? ", replacing the existing file " + replacing : juce::String()));

        if (! writerThread)
            return;

        writer = std::thread ([this]
        {
            juce::Thread::setCurrentThreadName ("recording");
            std::unique_lock<std::mutex> l (stopLock);
            while (! stopping)
            {
                // The predicate ends the wait at once when stop() raises the flag. The lock is let
                // go during the write, so that stop() can raise it without waiting for the disk.
                stopWake.wait_for (l, std::chrono::milliseconds (writeIntervalMs), [this] { return stopping; });
                l.unlock();
                writePending();
                l.lock();
            }
        });
    }

    void SampleRecorder::stop()
    {
        // The exchange tells whether this call ended the recording. After fail() or an earlier
        // stop() it gives false, and no closing line is said.
        const bool wasRecording = recording.exchange (false);

        if (writer.joinable())
        {
            {
                const std::lock_guard<std::mutex> l (stopLock);
                stopping = true;
            }
            stopWake.notify_all();
            // Joined before `out` and the queue are touched below: the ring allows one consumer,
            // and until here that is the writer.
            writer.join();
        }

        if (! wasRecording || out == nullptr)
            return;

        // Whatever was queued before the flag went down.
        writePending();
        // A failed last round has already closed the file and complained.
        if (out == nullptr)
            return;

        if (! closeFile())
        {
            fail (lastError());
            return;
        }

        const auto lost = samplesDropped();
        say ("recording ended: " + juce::String (written) + " samples in " + name
             + (lost > 0 ? ", " + juce::String (lost) + " dropped as the writing fell behind" : juce::String()));
    }

    bool SampleRecorder::closeFile()
    {
        if (out == nullptr)
            return true;

        errno = 0;
        const bool closed = std::fclose (out) == 0;
        // Cleared even when fclose fails, as the handle is unusable either way.
        out = nullptr;
        return closed;
    }

    void SampleRecorder::fail (const juce::String& reason)
    {
        // The flag goes down first, so that producers stop queueing. The file is closed before it
        // is cut, or buffered bytes could still land behind the cut.
        recording = false;
        closeFile();

        // A round cut short leaves a part of a line at the end.
        if (regularFile)
        {
            std::error_code error;
            // With 400 bytes written in whole rounds and 30 of the next, the file is cut from 430
            // back to 400.
            fs::resize_file (pathOf (file), bytesWritten, error);
        }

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
            // Zero means free for this position, negative that the entry of the lap before is
            // still there, positive that another producer was faster. Position 4096 maps to cell
            // 0: until pop() frees it, its sequence is 1, the difference -4095, and the queue
            // full.
            const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

            if (difference == 0)
            {
                // Claims the position for this producer alone. When it fails, `position` holds the
                // current value and the loop looks again.
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.entry = entry;
                    // The release pairs with the acquire in pop(), so the consumer sees the whole
                    // entry once it sees the number.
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
        // A cell claimed but not yet filled reads as empty too, so entries leave strictly in the
        // order of their positions.
        if (cell.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
            return false;

        entry = cell.entry;
        // Frees the cell for the producer one lap later: position 0 leaves 4096.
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
        // A longer key is cut, and no terminator is stored; keyLength says where it ends.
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

        round.clear();
        // headerWritten is set only after a successful write, and a first round without samples
        // still writes the header.
        if (! headerWritten)
            round.append (Recording::header).append ("\n");

        Entry entry;
        std::uint64_t lines = 0;
        // Runs until the queue is empty. Nanoseconds since the start become milliseconds:
        // 525745000 gives 525.745.
        while (pop (entry))
        {
            // A time from before the start (from a caller's clock that is not ours) counts as the start.
            const auto line = Recording::formatLine ((double) juce::jmax ((std::int64_t) 0, entry.arrivalNs - startNs) * 1.0e-6,
                                                     Recording::serialColumn (entry.key, entry.keyLength),
                                                     entry.bytes, entry.size);
            round.append (line.toRawUTF8()).append ("\n");
            ++lines;
        }

        if (! round.empty())
        {
            errno = 0;
            // Flushed at once, as fwrite may only fill the stream's buffer and a full disk would
            // show up later, after the round had been counted.
            if (std::fwrite (round.data(), 1, round.size(), out) != round.size() || std::fflush (out) != 0)
            {
                fail (lastError());
                return;
            }

            headerWritten = true;
            bytesWritten += round.size();
            written += lines;
        }

        // Samples dropped meanwhile are told at most once a second.
        const auto lost = samplesDropped();
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        // `lost` is a running total, so only the difference is told: 5 told and 12 lost says 7.
        // The far negative start value lets the first notice out at once.
        if (lost > droppedTold && now - lastDropNotice >= 1.0)
        {
            complain ("recording: " + juce::String (lost - droppedTold) + " samples dropped as the writing fell behind");
            droppedTold = lost;
            lastDropNotice = now;
        }
    }
}
