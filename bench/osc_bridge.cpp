// The cost of one orientation sample through the OSC bridge, beside plain sendto() of the very
// same datagrams in the same run: from the bridge's send call, and the whole way from the
// sample's SysEx bytes at the tracker connection to the datagrams handed to the kernel. Heap
// allocations are counted per sample. bench_osc_bridge_user is built from this file too: there
// BM_PathOverPlain's sends stop short of the kernel (see below).
#include "emulator/PluggedDevice.h"
#include "midi/MidiScanner.h"
#include "midi/TrackerConnection.h"
#include "midi/InputArrival.h"
#include "midi/SampleRecorder.h"
#include "osc/OSCBridge.h"
#include "osc/TrackerOSCWiring.h"
#include "ProgramSeam.h"
#include "support/TempHome.h"
#include "support/UdpListener.h"
#include "ui/MainComponent.h"
#include "ui/panels/BridgePanel.h"
#include "settings/AppSettings.h"
#include "osc/BuiltInProfiles.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#ifndef VANTOREL_BENCH_USER_SPACE_SENDS
#define VANTOREL_BENCH_USER_SPACE_SENDS 0
#endif

#if VANTOREL_BENCH_USER_SPACE_SENDS
#include <dlfcn.h>

// bench_osc_bridge_user: while a thread holds an AnsweredSends, its sends are answered here, as
// if the system had taken every datagram, and never reach the kernel. What is left of a sample
// is the path's own share, apart from the system call's, so that a change in our code shows
// through the noise of the kernel. Every other send, and every other thread's, goes to the
// system as usual.
namespace bench
{
    thread_local bool sendsAnswered = false;

    struct AnsweredSends
    {
        AnsweredSends()  { sendsAnswered = true; }
        ~AnsweredSends() { sendsAnswered = false; }
    };
}

extern "C" ssize_t sendto (int fd, const void* data, size_t size, int flags, const sockaddr* address, socklen_t length)
{
    if (bench::sendsAnswered)
        return (ssize_t) size;

    static const auto system = reinterpret_cast<decltype (&sendto)> (::dlsym (RTLD_NEXT, "sendto"));
    return system (fd, data, size, flags, address, length);
}

extern "C" int sendmmsg (int fd, mmsghdr* messages, unsigned int count, int flags)
{
    if (bench::sendsAnswered)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            messages[i].msg_len = 0;
            for (size_t k = 0; k < messages[i].msg_hdr.msg_iovlen; ++k)
                messages[i].msg_len += (unsigned int) messages[i].msg_hdr.msg_iov[k].iov_len;
        }
        return (int) count;
    }

    static const auto system = reinterpret_cast<decltype (&sendmmsg)> (::dlsym (RTLD_NEXT, "sendmmsg"));
    return system (fd, messages, count, flags);
}
#endif

//==============================================================================
namespace
{
    // Where a listener on every local interface takes datagrams sent to 127.0.0.1.
    sockaddr_in loopback (int port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        a.sin_port = htons ((std::uint16_t) port);
        return a;
    }

    // Three default profiles, and one with the most messages a profile can send.
    const char* const profileNames[] { "Quaternion (composite)", "Yaw/Pitch/Roll (learnable)", "Nuendo (HeadPose, 25Hz)",
                                       "Nine messages" };
    const char* const nineMessages = "\r\nNine messages\r\n/[a,b,c,d,e,f,g,h,i]\r\n"
                                     "yaw,pitch,roll,yaw:r,pitch:r,roll:r,yaw:0,pitch:0,roll:0\r\nlocal 1\r\n";

    // The sinks one sample is sent to, and the datagrams of one sample as they arrived, for the
    // plain sendto() baseline. A rig sends samples its own way.
    struct Rig
    {
        explicit Rig (int numDestinations) : sinks ((size_t) numDestinations)
        {
            for (const auto& sink : sinks)
                addresses.push_back (loopback (sink.port));
        }
        virtual ~Rig() = default;

        virtual void sendSample() = 0;

        // The default profiles and the nine-message one, the chosen one sending to the sinks.
        ProfileSet profiles (int profile, int& index)
        {
            auto set = parseProfiles (defaultProfileText() + nineMessages);
            for (index = 0; index < (int) set.profiles.size(); ++index)
                if (set.profiles[(size_t) index].name == profileNames[profile])
                    break;

            auto& p = set.profiles[(size_t) index];
            p.destinationCount = (int) sinks.size();
            for (size_t i = 0; i < sinks.size(); ++i)
                p.destinations[i] = { juce::IPAddress::local(), sinks[i].port };

            quaternion = p.usesQuaternion;
            return set;
        }

        // Sends one sample and keeps what each sink received.
        void capture()
        {
            sendSample();
            perDestination.resize (sinks.size());
            for (size_t d = 0; d < sinks.size(); ++d)
                for (auto r = sinks[d].receive (1000); r; r = sinks[d].receive (50))
                    perDestination[d].push_back (r->bytes);
        }

        void sendPlain (int fd) const
        {
            const auto& all = perDestination;
            const size_t numMessages = all.empty() ? 0 : all[0].size();

            for (size_t m = 0; m < numMessages; ++m)
                for (size_t d = 0; d < all.size(); ++d)
                    ::sendto (fd, all[d][m].data(), all[d][m].size(), 0,
                              reinterpret_cast<const sockaddr*> (&addresses[d]), sizeof (sockaddr_in));
        }

        int numDatagrams() const
        {
            int n = 0;
            for (const auto& d : perDestination)
                n += (int) d.size();
            return n;
        }

        // Never read while the benchmark runs: the kernel drops what does not fit, as with a
        // peer that is not keeping up.
        std::vector<test::UdpListener> sinks;
        std::vector<sockaddr_in> addresses;
        std::vector<std::vector<std::vector<std::uint8_t>>> perDestination;
        const juce::String serial { "100.414" };
        bool quaternion = false;
    };

    // The bridge alone: a sample as the tracker connection's receiver hands it over; with
    // `timed`, its arrival taken first, as the connection does while statistics are on.
    struct BridgeRig final : Rig
    {
        BridgeRig (int profile, int numDestinations) : Rig (numDestinations)
        {
            int index = 0;
            bridge.loadProfiles (profiles (profile, index));
            bridge.selectProfile (index, false);
            handle = bridge.openOutput (serial);
            bridge.trackerConnected (serial);
            capture();
        }

        void sendSample() override
        {
            const auto arrivalNs = timed ? Midi::InputArrival::nowNs() : 0;
            if (quaternion != otherForm)
                bridge.sendQuaternion (handle, -1, 0.7071f, 0.1f, -0.2f, 0.3f, arrivalNs);
            else
                bridge.sendEuler (handle, -1, 0.5f, -0.25f, 0.125f, arrivalNs);
        }

        OSCBridge bridge;
        Midi::SampleHandle handle;
        bool timed = false;
        bool otherForm = false;     // samples of the form the profile does not read, as a replay may send
    };

    // The whole way: the SysEx bytes of a sample handed to the tracker connection as the MIDI
    // input thread hands them over, decoded into the tracker's record, passed to the bridge
    // link and sent by the bridge. The tracker is an emulated one, announced by the scanner.
    struct PathRig final : Rig
    {
        PathRig (int profile, int numDestinations) : Rig (numDestinations)
        {
            scanner.watchHeadTrackerPorts();
            Emulator::HeadTrackerInfo info;
            info.serial = serial;
            tracker = std::make_unique<Emulator::EmulatedHeadTracker> (ports, 1, info);
            tracker->plug();
            for (int i = 0; i < 4 && connection.getNumTrackers() == 0; ++i)
            {
                scanner.scan();
                ports.flush();
            }
            device = scanner.findDevice (serial);

            int index = 0;
            auto& controller = link.getOSCControl();
            controller.getBridge().loadProfiles (profiles (profile, index));
            controller.selectProfile (index, true);
            message = sampleMessage (quaternion);
            capture();
        }

        static juce::MidiMessage sampleMessage (bool quaternion)
        {
            using namespace TrackerProtocol;
            std::uint8_t bytes[16] { manufacturerId[0], manufacturerId[1], manufacturerId[2], orientationClass };
            const float angles[] { 0.5f, -0.25f, 0.125f };
            const float rotation[] { 0.7071f, 0.1f, -0.2f, 0.3f };
            const int numValues = quaternion ? 4 : 3;
            bytes[4] = quaternion ? quaternionFormat : anglesFormat;
            for (int i = 0; i < numValues; ++i)
                encodeS14 (quaternion ? rotation[i] : angles[i], bytes + 5 + 2 * i);
            return juce::MidiMessage::createSysExMessage (bytes, 5 + 2 * numValues);
        }

        void sendSample() override
        {
            if (device != nullptr)
                connection.messageReceived (*device, message);
        }

        Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
        std::unique_ptr<Emulator::EmulatedHeadTracker> tracker;
        Midi::MidiScanner scanner { ports };
        Midi::TrackerConnection connection { scanner };
        TrackerOSCWiring link { connection, AppSettings::getFolder() };
        const Midi::MidiScanner::Device* device = nullptr;
        juce::MidiMessage message;
    };

    // The whole way as the program runs it: the real main component (scanner, tracker connection,
    // upgrade manager, main view and bridge panel, every listener it registers), the sample's
    // SysEx handed to the callback the scanner registered for the tracker's input, as a driver
    // calls it, to the datagrams handed to the kernel.
    struct ProgramRig : Rig
    {
        ProgramRig (int profile, int numDestinations, bool counting = false) : Rig (numDestinations)
        {
            int index = 0;
            auto& controller = dynamic_cast<ConfigPanel::BridgePanel&> (*program.main->getSectionPanel (0)).getOSCControl();
            controller.getBridge().loadProfiles (profiles (profile, index));
            controller.selectProfile (index, true);
            if (counting)
                controller.getBridge().setStatisticsEnabled (true);
            message = PathRig::sampleMessage (quaternion);
            capture();
        }

        void sendSample() override
        {
            program.seam.deliver (message);
        }

        bench::OneTrackerProgram program { serial };
        juce::MidiMessage message;
    };

    // The same with the statistics on, as while the bridge panel shows its figures, and a copy
    // of the datagrams sent asked for every 25th sample (the panel asks twice a second; a
    // tracker sends 50 samples a second).
    struct CountingProgramRig final : ProgramRig
    {
        CountingProgramRig (int profile, int numDestinations)
            : ProgramRig (profile, numDestinations, true),
              bridge (dynamic_cast<ConfigPanel::BridgePanel&> (*program.main->getSectionPanel (0)).getOSCControl().getBridge())
        {
        }

        void sendSample() override
        {
            ProgramRig::sendSample();
            if (++samples % 25 == 0)
                bridge.takeLastSent (serial, lastSent);
        }

        OSCBridge& bridge;
        int samples = 0;
        SentCopy::Messages lastSent;
    };

    template <typename RigType>
    void BM_Sample (benchmark::State& state)
    {
        RigType rig ((int) state.range (0), (int) state.range (1));
        if (rig.numDatagrams() == 0)
        {
            state.SkipWithError ("nothing was sent");
            return;
        }

        const long before = bench::allocations.load();
        for (auto _ : state)
            rig.sendSample();

        state.counters["allocs/sample"] = benchmark::Counter ((double) (bench::allocations.load() - before) / (double) state.iterations());
        state.counters["datagrams"] = rig.numDatagrams();
        state.SetLabel (profileNames[state.range (0)]);
    }

    // The same datagrams, message by message and destination by destination, through one
    // plain socket: the least any sender can do. (The bridge alone sends datagrams of the same
    // sizes; only the decoded numbers differ in their last bits.)
    void BM_PlainSendto (benchmark::State& state)
    {
        PathRig rig ((int) state.range (0), (int) state.range (1));
        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);

        for (auto _ : state)
            rig.sendPlain (fd);

        ::close (fd);
        state.counters["datagrams"] = rig.numDatagrams();
        state.SetLabel (profileNames[state.range (0)]);
    }

    // The ratio itself: the whole way and plain sendto() take turns in batches within each
    // iteration, so that a change in the machine's load falls on both alike. In
    // bench_osc_bridge_user neither reaches the kernel.
    template <typename RigType>
    void BM_PathOverPlain (benchmark::State& state)
    {
        RigType rig ((int) state.range (0), (int) state.range (1));
        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        // Without the kernel, a batch must be long enough for the clock's own system call not to count.
        constexpr int batch = VANTOREL_BENCH_USER_SPACE_SENDS ? 4096 : 64;
        double path = 0.0, plain = 0.0;
#if VANTOREL_BENCH_USER_SPACE_SENDS
        const bench::AnsweredSends answered;
#endif

        for (auto _ : state)
        {
            const double t0 = bench::threadSeconds();
            for (int i = 0; i < batch; ++i)
                rig.sendSample();
            const double t1 = bench::threadSeconds();
            for (int i = 0; i < batch; ++i)
                rig.sendPlain (fd);
            const double t2 = bench::threadSeconds();
            path += t1 - t0;
            plain += t2 - t1;
        }

        ::close (fd);
        state.counters["path/plain"] = plain > 0.0 ? path / plain : 0.0;
        state.counters["path ns/sample"] = 1.0e9 * path / (double) (state.iterations() * batch);
        state.counters["plain ns/sample"] = 1.0e9 * plain / (double) (state.iterations() * batch);
        state.SetLabel (profileNames[state.range (0)]);
    }
}

namespace
{
    // What the per-tracker statistics cost a sample: two bridges send the same sample in
    // alternating batches, one counting (the arrival taken first, as the tracker connection
    // does) and one not. Allocations are counted on the counting side only.
    void BM_StatisticsOnOverOff (benchmark::State& state)
    {
        BridgeRig off ((int) state.range (0), (int) state.range (1));
        BridgeRig on ((int) state.range (0), (int) state.range (1));
        on.bridge.setStatisticsEnabled (true);
        on.bridge.takeStatistics (1.0);
        on.timed = true;

        constexpr int batch = 64;
        double withStatistics = 0.0, without = 0.0;
        long allocationsOn = 0;

        for (auto _ : state)
        {
            const long a0 = bench::allocations.load();
            const double t0 = bench::threadSeconds();
            for (int i = 0; i < batch; ++i)
                on.sendSample();
            const double t1 = bench::threadSeconds();
            allocationsOn += bench::allocations.load() - a0;
            for (int i = 0; i < batch; ++i)
                off.sendSample();
            const double t2 = bench::threadSeconds();
            withStatistics += t1 - t0;
            without += t2 - t1;
        }

        const auto samples = (double) (state.iterations() * batch);
        const auto figures = on.bridge.takeStatistics (1.0);
        if (figures.empty() || figures[0].samplesPerSecond < samples || figures[0].latencyCount < (std::uint64_t) samples)
        {
            state.SkipWithError ("the statistics did not count every sample");
            return;
        }

        state.counters["on/off"] = without > 0.0 ? withStatistics / without : 0.0;
        state.counters["allocs/sample"] = (double) allocationsOn / samples;
        state.counters["on ns/sample"] = 1.0e9 * withStatistics / samples;
        state.SetLabel (profileNames[state.range (0)]);
    }
}

namespace
{
    // What a sample of the other form than the profile reads costs (converted first, as from a
    // replay of the other kind), beside one of its own form: two bridges send in alternating
    // batches. Allocations are counted on the converting side.
    void BM_OtherFormOverOwn (benchmark::State& state)
    {
        BridgeRig own ((int) state.range (0), (int) state.range (1));
        BridgeRig other ((int) state.range (0), (int) state.range (1));
        other.otherForm = true;

        constexpr int batch = 64;
        double otherSeconds = 0.0, ownSeconds = 0.0;
        long allocationsOther = 0;
#if VANTOREL_BENCH_USER_SPACE_SENDS
        const bench::AnsweredSends answered;
#endif

        for (auto _ : state)
        {
            const long a0 = bench::allocations.load();
            const double t0 = bench::threadSeconds();
            for (int i = 0; i < batch; ++i)
                other.sendSample();
            const double t1 = bench::threadSeconds();
            allocationsOther += bench::allocations.load() - a0;
            for (int i = 0; i < batch; ++i)
                own.sendSample();
            const double t2 = bench::threadSeconds();
            otherSeconds += t1 - t0;
            ownSeconds += t2 - t1;
        }

        const auto samples = (double) (state.iterations() * batch);
        state.counters["other/own"] = ownSeconds > 0.0 ? otherSeconds / ownSeconds : 0.0;
        state.counters["allocs/sample"] = (double) allocationsOther / samples;
        state.counters["other ns/sample"] = 1.0e9 * otherSeconds / samples;
        state.counters["own ns/sample"] = 1.0e9 * ownSeconds / samples;
        state.SetLabel (profileNames[state.range (0)]);
    }

    // The whole way as the program runs it, with every sample recorded or not: what a recording
    // costs the MIDI input thread. The writer's share runs between batches, outside the timing
    // and the count of allocations, as its own thread does meanwhile; BM_RecordingWriter times
    // that share alone, per sample.
    void BM_Recording (benchmark::State& state)
    {
        const bool recording = state.range (0) != 0;
        juce::TemporaryFile file (".csv");
        Midi::SampleRecorder recorder (file.getFile(), "bench.csv", [] (const juce::String&) {}, [] (const juce::String&) {});
        ProgramRig rig (0, 1);

        if (recording)
        {
            rig.program.main->getScanner().addListener (&recorder);
            recorder.start (false);
        }

#if VANTOREL_BENCH_USER_SPACE_SENDS
        const bench::AnsweredSends answered;
#endif
        const long before = bench::allocations.load();
        long writerAllocations = 0;
        std::int64_t n = 0;
        for (auto _ : state)
        {
            rig.sendSample();
            if (recording && ++n % 1024 == 0)
            {
                state.PauseTiming();
                const long writing = bench::allocations.load();
                recorder.writePending();
                writerAllocations += bench::allocations.load() - writing;
                state.ResumeTiming();
            }
        }

        state.counters["allocs/sample"] = benchmark::Counter ((double) (bench::allocations.load() - before - writerAllocations) / (double) state.iterations());
        state.counters["dropped"] = (double) recorder.samplesDropped();
        state.SetLabel (recording ? "recording" : "not recording");
    }

    void BM_RecordingWriter (benchmark::State& state)
    {
        juce::TemporaryFile file (".csv");
        Midi::SampleRecorder recorder (file.getFile(), "bench.csv", [] (const juce::String&) {}, [] (const juce::String&) {});
        recorder.start (false);
        const auto message = PathRig::sampleMessage (false);
        const juce::String key ("100.414");

        for (auto _ : state)
        {
            state.PauseTiming();
            for (int i = 0; i < 1024; ++i)
                recorder.sampleArrived (key, message.getRawData(), message.getRawDataSize(), Midi::InputArrival::nowNs());
            state.ResumeTiming();
            recorder.writePending();
        }

        state.SetItemsProcessed (state.iterations() * 1024);
    }
}

BENCHMARK (BM_Recording)->Arg (0)->Arg (1);
BENCHMARK (BM_RecordingWriter)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StatisticsOnOverOff)->ArgsProduct ({ { 0, 1, 3 }, { 1, 3 } });
BENCHMARK (BM_OtherFormOverOwn)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1 } });
BENCHMARK_TEMPLATE (BM_PathOverPlain, PathRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK_TEMPLATE (BM_PathOverPlain, ProgramRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK_TEMPLATE (BM_PathOverPlain, CountingProgramRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK_TEMPLATE (BM_Sample, BridgeRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK_TEMPLATE (BM_Sample, PathRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK_TEMPLATE (BM_Sample, ProgramRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK_TEMPLATE (BM_Sample, CountingProgramRig)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK (BM_PlainSendto)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });

// For callgrind: `bench_osc_bridge --samples=N` sends N samples of nine messages to three
// destinations through the bridge and exits; `--path=N` hands the SysEx of N such samples to
// the tracker connection; `--program=N` to the input callback of the real main component;
// `--plain=N` sends the same 27 datagrams N times with plain sendto().
// `--profile=P` (0 to 3, as in the benchmarks' first argument) and `--destinations=D` choose
// another case. The instructions of one sample are the difference between runs with N and 2N.
int main (int argc, char** argv)
{
    int profile = 3, destinations = 3;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--profile=", 10) == 0)
            profile = std::clamp (std::atoi (argv[i] + 10), 0, 3);
        if (std::strncmp (argv[i], "--destinations=", 15) == 0)
            destinations = std::clamp (std::atoi (argv[i] + 15), 1, 3);
    }

    for (int i = 1; i < argc; ++i)
    {
        const bool bridge = std::strncmp (argv[i], "--samples=", 10) == 0;
        const bool path = std::strncmp (argv[i], "--path=", 7) == 0;
        const bool program = std::strncmp (argv[i], "--program=", 10) == 0;
        const bool plain = std::strncmp (argv[i], "--plain=", 8) == 0;
        if (! bridge && ! path && ! program && ! plain)
            continue;

        const int n = std::atoi (std::strchr (argv[i], '=') + 1);
        std::unique_ptr<Rig> setup;
        if (path)
            setup = std::make_unique<PathRig> (profile, destinations);
        else if (program)
            setup = std::make_unique<ProgramRig> (profile, destinations);
        else
            setup = std::make_unique<BridgeRig> (profile, destinations);

        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        for (int s = 0; s < n; ++s)
        {
            if (plain)
                setup->sendPlain (fd);
            else
                setup->sendSample();
        }
        ::close (fd);
        std::printf ("%d datagrams a sample\n", setup->numDatagrams());
        return 0;
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
