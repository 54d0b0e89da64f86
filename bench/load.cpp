// The program under load: N emulated head trackers stream at 100 Hz on virtual ports that
// deliver on one thread, as a MIDI driver does, through the real main component (scanner,
// tracker connection, upgrade manager, main view and OSC bridge) to receivers on 127.0.0.1.
// Beside it, in the same run and timed the same way, the least any program could do: plain
// sendto() of the very same datagrams from the MIDI input callback.
//
// For N = 1, 9 and 36 it prints the samples and datagrams delivered against those expected; the
// latency from a sample's entry into the MIDI input (handed to the port by the tracker, before
// it waits for the delivering thread) to the arrival of its first datagram (p50, p99, p99.9, and
// as ratios to the plain path; arrival as the system's receive timestamp says, so a receiving
// thread that falls behind a fast sender does not count against it); how many of the 10 ms
// periods had a sample arrive later than 3 ms; the CPU time of the process and how busy the
// MIDI input thread was. Then the same again with the main window on the display, repainting.
//
// Each N > 1 runs twice: with the trackers' samples all at the same instant of each 10 ms (the
// worst case), and spread over it, as trackers on clocks of their own are.
//
//   bench_load [--seconds=S] [--trackers=N] [--phases=together|spread]   (the window rows need DISPLAY)
#include "emulator/PluggedDevice.h"
#include "midi/TrackerMessages.h"
#include "support/WindowContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // The clock of the system's receive timestamps: a datagram's arrival is the moment the system
    // queued it on the receiving socket, which does not wait for the reading thread to get to it.
    using ArrivalClock = std::chrono::system_clock;

    constexpr int numDestinations = 3;
    constexpr int messagesPerSample = 9;
    constexpr int firstPort = 47000;           // destination d of tracker t listens on firstPort + 1000 d + t

    const char* const profileText = "\r\nLoad\r\n/[a,b,c,d,e,f,g,h,i]\r\n"
                                    "yaw,pitch,roll,yaw:r,pitch:r,roll:r,yaw:0,pitch:0,roll:0\r\n"
                                    "local 47000\r\nlocal 48000\r\nlocal 49000\r\n";

    int portOf (int destination, int tracker)   { return firstPort + 1000 * destination + tracker; }

    bool isOrientation (const juce::MidiMessage& m)
    {
        const auto* d = m.getRawData();
        return m.getRawDataSize() > 6 && d[0] == 0xf0 && d[1] == 0x00 && d[2] == 0x21 && d[3] == 0x42 && d[4] == 0x40;
    }

    //==============================================================================
    // When each tracker's samples entered the input (handed by the tracker to its port, where they
    // wait for the one delivering thread) and when their first datagram arrived, and how many
    // reached the MIDI input callback. Written by one thread each, read once all have stopped.
    struct Timeline
    {
        explicit Timeline (int numTrackers, int capacity)
            : entered ((size_t) numTrackers), arrived ((size_t) numTrackers), delivered ((size_t) numTrackers)
        {
            for (auto* side : { &entered, &arrived })
                for (auto& t : *side)
                    t.times.resize ((size_t) capacity);
        }

        struct Times
        {
            std::vector<ArrivalClock::time_point> times;
            std::atomic<int> count { 0 };

            void add (ArrivalClock::time_point t)
            {
                const int n = count.load (std::memory_order_relaxed);
                if (n < (int) times.size())
                    times[(size_t) n] = t;
                count.store (n + 1, std::memory_order_release);
            }
        };

        std::vector<Times> entered, arrived;
        std::vector<std::atomic<int>> delivered;

        void reset()
        {
            for (auto* side : { &entered, &arrived })
                for (auto& t : *side)
                    t.count = 0;
            for (auto& n : delivered)
                n = 0;
        }
    };

    // The system's ports as the program sees them, with a clock at the input callback: the
    // moment a driver hands a message over. Tracker n's ports are named "Head Tracker n".
    class TimedPorts final : public Midi::ForwardingPorts
    {
    public:
        TimedPorts (Emulator::VirtualMidiPorts& p, Timeline& t) : ForwardingPorts (p), timeline (t) {}

        std::unique_ptr<Midi::MidiInputPort> openInput (const juce::String& id, Midi::MidiPortCallback* callback) override
        {
            int tracker = -1;
            for (const auto& info : ports.getAvailableInputs())
                if (info.identifier == id && info.name.startsWith ("Head Tracker "))
                    tracker = info.name.fromLastOccurrenceOf (" ", false, false).getIntValue() - 1;

            auto& timed = *callbacks.emplace_back (std::make_unique<TimedCallback> (*this, callback, tracker));
            return ports.openInput (id, &timed);
        }

        // CPU seconds the delivering thread has used so far (0 before its first delivery).
        double midiThreadSeconds() const
        {
            if (! haveClock.load())
                return 0.0;
            timespec t {};
            ::clock_gettime (midiThreadClock, &t);
            return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
        }

    private:
        struct TimedCallback final : Midi::MidiPortCallback
        {
            TimedCallback (TimedPorts& o, Midi::MidiPortCallback* c, int t) : owner (o), inner (c), tracker (t) {}

            void handleIncomingMidiMessage (Midi::MidiInputPort* source, const juce::MidiMessage& message) override
            {
                if (tracker >= 0 && tracker < (int) owner.timeline.delivered.size() && isOrientation (message))
                    owner.timeline.delivered[(size_t) tracker].fetch_add (1, std::memory_order_relaxed);

                if (! owner.haveClock.load (std::memory_order_relaxed)
                    && ::pthread_getcpuclockid (::pthread_self(), &owner.midiThreadClock) == 0)
                    owner.haveClock = true;

                inner->handleIncomingMidiMessage (source, message);
            }

            TimedPorts& owner;
            Midi::MidiPortCallback* const inner;
            const int tracker;
        };

        Timeline& timeline;
        std::vector<std::unique_ptr<TimedCallback>> callbacks;
        clockid_t midiThreadClock {};
        std::atomic<bool> haveClock { false };
    };

    //==============================================================================
    // One socket per tracker and destination; a thread of its own reads them all and notes the
    // arrival of each sample's first datagram (address "/a") at the first destination.
    class Receiver
    {
    public:
        Receiver (int numTrackers, Timeline& t) : timeline (t)
        {
            for (int d = 0; d < numDestinations; ++d)
                for (int tracker = 0; tracker < numTrackers; ++tracker)
                {
                    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
                    const int size = 1 << 22;
                    ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
                    const int yes = 1;
                    ::setsockopt (fd, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes);
                    sockaddr_in a {};
                    a.sin_family = AF_INET;
                    a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
                    a.sin_port = htons ((std::uint16_t) portOf (d, tracker));
                    if (::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof a) != 0)
                    {
                        std::fprintf (stderr, "bench_load: port %d is taken\n", portOf (d, tracker));
                        std::exit (1);
                    }
                    polls.push_back ({ fd, POLLIN, 0 });
                    owners.push_back ({ tracker, d });
                    addresses.push_back (a);
                }

            kept.resize (polls.size());
            reader = std::thread ([this] { run(); });
        }

        ~Receiver()
        {
            stop = true;
            reader.join();
            for (auto& p : polls)
                ::close (p.fd);
        }

        std::atomic<long> datagrams { 0 };

        // The datagrams of one sample of a tracker, message by message and destination by
        // destination as the bridge sends them, with where they went: what the plain path sends.
        struct Sent { std::vector<std::uint8_t> bytes; sockaddr_in to; };
        std::vector<Sent> firstSample (int tracker) const
        {
            std::vector<Sent> sample;
            for (int m = 0; m < messagesPerSample; ++m)
                for (size_t i = 0; i < polls.size(); ++i)
                    if (owners[i].first == tracker && m < (int) kept[i].size())
                        sample.push_back ({ kept[i][(size_t) m], addresses[i] });
            return sample;
        }

        std::atomic<bool> keepFirst { true };

    private:
        void run()
        {
            std::vector<std::uint8_t> buffer (65536);
            while (! stop.load())
            {
                if (::poll (polls.data(), polls.size(), 20) <= 0)
                    continue;

                for (size_t i = 0; i < polls.size(); ++i)
                {
                    if ((polls[i].revents & POLLIN) == 0)
                        continue;

                    for (;;)
                    {
                        iovec part { buffer.data(), buffer.size() };
                        alignas (cmsghdr) char control[128];
                        msghdr m {};
                        m.msg_iov = &part;
                        m.msg_iovlen = 1;
                        m.msg_control = control;
                        m.msg_controllen = sizeof control;

                        const auto n = ::recvmsg (polls[i].fd, &m, MSG_DONTWAIT);
                        if (n <= 0)
                            break;

                        ++datagrams;
                        const auto [tracker, destination] = owners[i];
                        const bool first = n >= 4 && std::memcmp (buffer.data(), "/a\0\0", 4) == 0;

                        if (first && destination == 0)
                            timeline.arrived[(size_t) tracker].add (arrivalOf (m));

                        if (keepFirst && (int) kept[i].size() < messagesPerSample)
                            kept[i].emplace_back (buffer.begin(), buffer.begin() + n);
                    }
                }
            }
        }

        // When the system queued the datagram; now, should it not say.
        static ArrivalClock::time_point arrivalOf (msghdr& m)
        {
            for (auto* c = CMSG_FIRSTHDR (&m); c != nullptr; c = CMSG_NXTHDR (&m, c))
            {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                {
                    timespec t {};
                    std::memcpy (&t, CMSG_DATA (c), sizeof t);
                    return ArrivalClock::time_point (std::chrono::duration_cast<ArrivalClock::duration> (
                        std::chrono::seconds (t.tv_sec) + std::chrono::nanoseconds (t.tv_nsec)));
                }
            }

            return ArrivalClock::now();
        }

        Timeline& timeline;
        std::vector<pollfd> polls;
        std::vector<std::pair<int, int>> owners;
        std::vector<sockaddr_in> addresses;
        std::vector<std::vector<std::vector<std::uint8_t>>> kept;     // each socket's first sample
        std::atomic<bool> stop { false };
        std::thread reader;
    };

    //==============================================================================
    struct Figures
    {
        long samplesSent = 0, samplesEntered = 0, datagrams = 0, datagramsExpected = 0;
        double p50 = 0, p99 = 0, p999 = 0;      // milliseconds
        int periods = 0, latePeriods = 0;       // late: a sample of the period arrived after lateMs
        double cpuSeconds = 0, midiThreadBusy = 0, seconds = 0;
    };

    double processCpuSeconds()
    {
        rusage u {};
        ::getrusage (RUSAGE_SELF, &u);
        return (double) u.ru_utime.tv_sec + (double) u.ru_stime.tv_sec + 1.0e-6 * (double) (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }

    // The latency aim. With 36 trackers at the same instant, the 18 slowest of a run's 18,000
    // samples, which set p99.9, can all be the last of one slow period: the count of periods
    // with a sample over the aim tells one slow period from many.
    constexpr double lateMs = 3.0;

    void latencies (const Timeline& timeline, Figures& f)
    {
        std::vector<double> ms, worstOfPeriod;
        for (size_t t = 0; t < timeline.entered.size(); ++t)
        {
            const auto& in = timeline.entered[t];
            const auto& out = timeline.arrived[t];
            const int n = std::min ({ in.count.load(), out.count.load(), (int) in.times.size() });
            worstOfPeriod.resize (std::max (worstOfPeriod.size(), (size_t) n));
            for (int k = 0; k < n; ++k)
            {
                ms.push_back (std::chrono::duration<double, std::milli> (out.times[(size_t) k] - in.times[(size_t) k]).count());
                worstOfPeriod[(size_t) k] = std::max (worstOfPeriod[(size_t) k], ms.back());
            }
        }

        if (ms.empty())
            return;

        f.periods = (int) worstOfPeriod.size();
        f.latePeriods = (int) std::count_if (worstOfPeriod.begin(), worstOfPeriod.end(), [] (double w) { return w > lateMs; });

        std::sort (ms.begin(), ms.end());
        const auto at = [&ms] (double q) { return ms[std::min (ms.size() - 1, (size_t) (q * (double) ms.size()))]; };
        f.p50 = at (0.5);
        f.p99 = at (0.99);
        f.p999 = at (0.999);
    }

    // When the trackers' samples fall within each 10 ms. Trackers run on clocks of their own, so
    // their phases drift apart and spread over the period: that is what a program meets. All at
    // the same instant is the worst case, where the last of a burst waits for all the others.
    enum class Phases { together, spread };

    const char* nameOf (Phases p)    { return p == Phases::together ? "together" : "spread"; }

    // The trackers and the clock that drives them: one thread lets 10 ms pass for every tracker
    // every 10 ms, so each sends one sample, as USB delivers them; either all at once or each at
    // its own point of the period. The moment a sample is handed to the port is its entry into
    // the input.
    struct Trackers
    {
        Trackers (Emulator::VirtualMidiPorts& ports, int n, Timeline& t, Phases p) : timeline (t), phases (p)
        {
            for (int i = 0; i < n; ++i)
            {
                Emulator::HeadTrackerInfo info;
                info.serial = "500." + juce::String (i + 1).paddedLeft ('0', 3);
                units.push_back (std::make_unique<Emulator::EmulatedHeadTracker> (ports, i + 1, info));
                units.back()->plug();
            }
        }

        void start()
        {
            before = sent();
            driver = std::thread ([this]
            {
                const auto period = std::chrono::microseconds (10000);
                const auto numUnits = (long) units.size();
                auto start = Clock::now();

                while (! stop.load())
                {
                    start += period;
                    for (long i = 0; i < numUnits && ! stop.load(); ++i)
                    {
                        if (phases == Phases::spread || i == 0)
                            std::this_thread::sleep_until (phases == Phases::spread ? start + period * i / numUnits : start);
                        step ((size_t) i);
                    }
                }
            });
        }

        // Lets tracker i's 10 ms pass.
        void step (size_t i)
        {
            const auto earlier = samplesOf (*units[i]);
            const auto now = ArrivalClock::now();
            units[i]->advance (0.01);
            for (auto n = samplesOf (*units[i]) - earlier; n > 0; --n)
                timeline.entered[i].add (now);
        }

        static long samplesOf (Emulator::EmulatedHeadTracker& unit)
        {
            return unit.withTracker ([] (Emulator::HeadTrackerDevice& d) { return (long) d.orientationSamplesSent(); });
        }

        long finish()
        {
            stop = true;
            driver.join();
            return sent() - before;
        }

        long sent()
        {
            long n = 0;
            for (auto& u : units)
                n += samplesOf (*u);
            return n;
        }

        Timeline& timeline;
        const Phases phases;
        std::vector<std::unique_ptr<Emulator::EmulatedHeadTracker>> units;
        std::thread driver;
        std::atomic<bool> stop { false };
        long before = 0;
    };

    bool allStreaming (Trackers& trackers)
    {
        for (auto& u : trackers.units)
            if (u->withTracker ([] (Emulator::HeadTrackerDevice& d) { return d.orientationSamplesSent(); }) == 0)
                return false;
        return true;
    }

    // Runs the message loop (timers, repaints) until `done` holds or `limitMs` pass.
    template <typename Condition>
    bool runMessageLoop (Condition done, int limitMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (limitMs);
        while (! done())
        {
            if (Clock::now() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return true;
    }

    // What both paths share: the trackers on timed ports, the receivers, and the measuring.
    struct LoadRig
    {
        LoadRig (int numTrackers, Phases phases, double seconds)
            : timeline (numTrackers, (int) (seconds * 100 * 1.5) + 200),
              trackers (ports, numTrackers, timeline, phases),
              receiver (numTrackers, timeline)
        {
        }

        // Streams for `seconds`, letting the time pass with `wait (seconds)`, and measures.
        template <typename Wait>
        Figures measure (double seconds, Wait&& wait)
        {
            Figures f;
            const double cpu0 = processCpuSeconds(), midi0 = timed.midiThreadSeconds();
            const auto start = Clock::now();
            trackers.start();
            wait (seconds);
            f.samplesSent = trackers.finish();
            ports.flush();
            wait (0.1);     // the last datagrams on their way

            f.seconds = std::chrono::duration<double> (Clock::now() - start).count();
            f.cpuSeconds = processCpuSeconds() - cpu0;
            f.midiThreadBusy = (timed.midiThreadSeconds() - midi0) / f.seconds;

            for (auto& n : timeline.delivered)
                f.samplesEntered += n.load();
            f.datagrams = receiver.datagrams.load();
            f.datagramsExpected = f.samplesSent * messagesPerSample * numDestinations;
            latencies (timeline, f);
            return f;
        }

        Timeline timeline;
        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::threaded };
        TimedPorts timed { ports, timeline };
        Trackers trackers;
        Receiver receiver;
    };

    //==============================================================================
    struct Window final : juce::DocumentWindow
    {
        explicit Window (juce::Component* content) : juce::DocumentWindow ("Vantorel load", juce::Colours::black, 0)
        {
            setUsingNativeTitleBar (true);
            setContentNonOwned (content, true);
            setVisible (true);
        }
    };

    // The program: a main component on the timed ports, streaming the "Load" profile at 100 Hz.
    // Keeps what it received of one sample of each tracker for the plain path.
    Figures runProgram (int numTrackers, Phases phases, double seconds, bool withWindow,
                        std::vector<std::vector<Receiver::Sent>>& datagramsOut)
    {
        LoadRig rig (numTrackers, phases, seconds);
        auto content = std::make_unique<test::WindowContent> (rig.timed);
        auto* main = &content->main;
        std::unique_ptr<Window> window;
        if (withWindow)
            window = std::make_unique<Window> (main);

        // Found, identified and asked to stream; the trackers' clock is ours, so step it.
        const bool ready = runMessageLoop ([&]
        {
            for (auto& u : rig.trackers.units)
                u->advance (0.01);
            return main->getTrackerConnection().getNumTrackers() == numTrackers && allStreaming (rig.trackers);
        }, 60000);
        if (! ready)
        {
            std::fprintf (stderr, "bench_load: the trackers never all streamed\n");
            std::exit (1);
        }

        rig.ports.flush();
        runMessageLoop ([] { return false; }, 200);
        rig.receiver.keepFirst = false;
        rig.timeline.reset();
        rig.receiver.datagrams = 0;

        const auto f = rig.measure (seconds, [] (double s) { runMessageLoop ([] { return false; }, (int) (s * 1000)); });
        window.reset();
        content.reset();

        for (int t = 0; t < numTrackers; ++t)
            datagramsOut.push_back (rig.receiver.firstSample (t));
        return f;
    }

    // The least a program could do: on each orientation message in the MIDI input callback,
    // plain sendto() of the datagrams the program sent for one sample of that tracker.
    struct PlainSender final : Midi::MidiPortCallback
    {
        explicit PlainSender (const std::vector<Receiver::Sent>& d) : datagrams (d)
        {
            fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        }

        ~PlainSender() override     { ::close (fd); }

        void handleIncomingMidiMessage (Midi::MidiInputPort*, const juce::MidiMessage& message) override
        {
            if (! isOrientation (message))
                return;
            for (const auto& d : datagrams)
                ::sendto (fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*> (&d.to), sizeof d.to);
        }

        const std::vector<Receiver::Sent>& datagrams;
        int fd = -1;
    };

    Figures runPlain (int numTrackers, Phases phases, double seconds, const std::vector<std::vector<Receiver::Sent>>& datagrams)
    {
        LoadRig rig (numTrackers, phases, seconds);
        rig.receiver.keepFirst = false;

        std::vector<std::unique_ptr<PlainSender>> senders;
        std::vector<std::unique_ptr<Midi::MidiInputPort>> inputs;
        for (int t = 0; t < numTrackers; ++t)
        {
            const auto name = "Head Tracker " + juce::String (t + 1);
            senders.push_back (std::make_unique<PlainSender> (datagrams[(size_t) t]));
            for (const auto& info : rig.timed.getAvailableInputs())
                if (info.name == name)
                    inputs.push_back (rig.timed.openInput (info.identifier, senders.back().get()));
            for (const auto& info : rig.timed.getAvailableOutputs())
                if (info.name == name)
                    if (auto out = rig.timed.openOutput (info.identifier))
                        out->sendMessageNow (TrackerCommand::streamConfiguration (2, false, false));
        }
        for (auto& input : inputs)
            input->start();

        const auto f = rig.measure (seconds, [] (double s) { std::this_thread::sleep_for (std::chrono::duration<double> (s)); });
        inputs.clear();
        return f;
    }

    void printRow (const char* what, int n, Phases phases, const Figures& f, const Figures* plain)
    {
        const auto ratio = [plain] (double v, double p) { return plain != nullptr && p > 0 ? v / p : 1.0; };
        std::printf ("%-8s %4d %-8s  %7ld/%-7ld %9ld/%-9ld  %6.3f (%4.2fx)  %6.3f (%4.2fx)  %6.3f (%4.2fx)  %4d/%-4d  %5.1f%%  %5.1f%%\n",
                     what, n, n > 1 ? nameOf (phases) : "", f.samplesEntered, f.samplesSent, f.datagrams, f.datagramsExpected,
                     f.p50, ratio (f.p50, plain ? plain->p50 : 0), f.p99, ratio (f.p99, plain ? plain->p99 : 0),
                     f.p999, ratio (f.p999, plain ? plain->p999 : 0), f.latePeriods, f.periods,
                     100.0 * f.cpuSeconds / f.seconds, 100.0 * f.midiThreadBusy);
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    double seconds = 5.0;
    std::vector<int> counts { 1, 9, 36 };
    std::vector<Phases> phaseChoices { Phases::together, Phases::spread };
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--seconds=", 10) == 0)
            seconds = std::max (0.5, std::atof (argv[i] + 10));
        if (std::strncmp (argv[i], "--trackers=", 11) == 0)
            counts = { std::clamp (std::atoi (argv[i] + 11), 1, 100) };
        if (std::strcmp (argv[i], "--phases=together") == 0)
            phaseChoices = { Phases::together };
        if (std::strcmp (argv[i], "--phases=spread") == 0)
            phaseChoices = { Phases::spread };
    }

    // A home of its own: the settings choose the load profile at 100 Hz.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-load", {}, false);
    const auto folder = home.getChildFile (".config/Vantorel");
    folder.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
    folder.getChildFile ("Profiles.txt").replaceWithText (profileText);
    folder.getChildFile ("Vantorel.settings").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"rate\" val=\"100\"/>"
        "<VALUE name=\"profile\" val=\"Load\"/></PROPERTIES>\n");

    // A bare X server has no window manager, and JUCE uses the window manager's atoms only
    // where they exist already.
    Display* x = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;
    const bool display = x != nullptr;
    if (display)
        for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (x, atom, False);

    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("%d messages to %d destinations a sample, %.1f s a row; latency from the sample's entry into the MIDI\n"
                 "input to its first datagram's arrival at its socket in ms (ratio to plain sendto() in the same run); the 10 ms periods\n"
                 "with a sample over %.0f ms, of all; CPU of the whole process (trackers and receiver included); how busy the MIDI input\n"
                 "thread was\n\n",
                 messagesPerSample, numDestinations, seconds, lateMs);
    std::printf ("%-8s %4s %-8s  %-15s %-19s  %-15s  %-15s  %-15s  %-9s  %6s  %6s\n",
                 "path", "N", "phases", "samples in/sent", "datagrams in/sent", "p50", "p99", "p99.9", "late", "CPU", "MIDI");

    for (const bool withWindow : { false, true })
    {
        if (withWindow && ! display)
        {
            std::printf ("\n(no DISPLAY: the rows with the window repainting are left out)\n");
            break;
        }
        if (withWindow)
            std::printf ("\nwith the main window on the display, repainting at its 60 fps tick:\n");

        for (const int n : counts)
            for (const auto phases : phaseChoices)
            {
                if (n == 1 && phases != phaseChoices.front())
                    continue;       // one tracker has no phases to spread

                std::vector<std::vector<Receiver::Sent>> datagrams;
                const auto program = runProgram (n, phases, seconds, withWindow, datagrams);
                const auto plain = runPlain (n, phases, seconds, datagrams);
                printRow ("plain", n, phases, plain, nullptr);
                printRow (withWindow ? "window" : "program", n, phases, program, &plain);
            }
    }

    home.deleteRecursively();
    if (x != nullptr)
        XCloseDisplay (x);
    return 0;
}
