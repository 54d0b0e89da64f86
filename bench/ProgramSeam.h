#pragma once

// What the benchmarks that run the whole program share: a count of every heap allocation, the
// system's ports as the program sees them with the callback it registered for a tracker's input
// kept, so that a benchmark can deliver to it as the MIDI input thread would, and the program
// itself with one emulated tracker found.
//
// Include it in one source file of a benchmark executable: it replaces the global allocator.
#include "emulator/PluggedDevice.h"
#include "midi/MidiPorts.h"
#include "support/TempHome.h"
#include "ThreadClock.h"
#include "support/WindowContent.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench
{
    inline std::atomic<long> allocations { 0 };
}

// The replacements below pair malloc with free; the compiler sees both sides inlined and
// warns about what is in fact the standard way to replace the global allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    bench::allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                      { return operator new (size); }
void operator delete (void* p) noexcept                      { std::free (p); }
void operator delete[] (void* p) noexcept                    { std::free (p); }
void operator delete (void* p, std::size_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept       { std::free (p); }

namespace bench
{
    struct InputSeam final : Midi::ForwardingPorts
    {
        explicit InputSeam (Midi::MidiPorts& p) : ForwardingPorts (p) {}

        std::unique_ptr<Midi::MidiInputPort> openInput (const juce::String& id, Midi::MidiPortCallback* c) override
        {
            auto input = ports.openInput (id, c);
            callback = c;
            source = input.get();
            return input;
        }

        // As the input's driver delivers a message; nothing before an input was opened.
        template <typename Message>
        void deliver (const Message& message)
        {
            if (callback != nullptr)
                callback->handleIncomingMidiMessage (source, message);
        }

        Midi::MidiPortCallback* callback = nullptr;
        Midi::MidiInputPort* source = nullptr;
    };

    // The real main component over virtual ports, with one emulated tracker identified and
    // listed; nothing streams until a benchmark delivers samples through the seam.
    struct OneTrackerProgram
    {
        explicit OneTrackerProgram (const juce::String& serial)
        {
            Emulator::HeadTrackerInfo info;
            info.serial = serial;
            tracker = std::make_unique<Emulator::EmulatedHeadTracker> (ports, 1, info);
            tracker->plug();
            content = std::make_unique<test::WindowContent> (seam);
            main = &content->main;
            for (int i = 0; i < 8 && main->getMainPanel().getKeys().isEmpty(); ++i)
            {
                main->getScanner().scan();
                ports.flush();
            }
        }

        ~OneTrackerProgram()    { content.reset(); }

        test::TempHome home;
        juce::ScopedJuceInitialiser_GUI juceInit;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        InputSeam seam { ports };
        std::unique_ptr<Emulator::EmulatedHeadTracker> tracker;
        std::unique_ptr<test::WindowContent> content;
        MainComponent* main = nullptr;
    };
}
