// The cost of one orientation sample through the OSC bridge, from the call on the MIDI thread
// to the datagrams handed to the kernel, beside plain sendto() of the very same datagrams in
// the same run. Heap allocations are counted per sample.
#include "osc/OSCBridge.h"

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
#include <new>
#include <vector>

//==============================================================================
namespace
{
    std::atomic<long> allocations { 0 };
}

// The replacements below pair malloc with free; the compiler sees both sides inlined and
// warns about what is in fact the standard way to replace the global allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)                      { return operator new (size); }
void operator delete (void* p) noexcept                      { std::free (p); }
void operator delete[] (void* p) noexcept                    { std::free (p); }
void operator delete (void* p, std::size_t) noexcept         { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept       { std::free (p); }

//==============================================================================
namespace
{
    // A bound UDP socket that is never read: datagrams to it are accepted and dropped by the
    // kernel once its buffer is full, as with a peer that is not keeping up.
    struct Sink
    {
        Sink()
        {
            fd = ::socket (AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof a);
            socklen_t length = sizeof a;
            ::getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length);
            port = ntohs (a.sin_port);
            address = a;
        }

        ~Sink() { ::close (fd); }

        std::vector<std::uint8_t> receive (int timeoutMs)
        {
            pollfd p { fd, POLLIN, 0 };
            std::vector<std::uint8_t> bytes;
            if (::poll (&p, 1, timeoutMs) > 0)
            {
                bytes.resize (65536);
                bytes.resize ((size_t) std::max<ssize_t> (0, ::recv (fd, bytes.data(), bytes.size(), 0)));
            }
            return bytes;
        }

        int fd = -1;
        int port = 0;
        sockaddr_in address {};
    };

    // Three default profiles, and one with the most messages a profile can send.
    const char* const profileNames[] { "Quaternion (composite)", "Yaw/Pitch/Roll (learnable)", "Nuendo (HeadPose, 25Hz)",
                                       "Nine messages" };
    const char* const nineMessages = "\r\nNine messages\r\n/[a,b,c,d,e,f,g,h,i]\r\n"
                                     "yaw,pitch,roll,yaw:r,pitch:r,roll:r,yaw:0,pitch:0,roll:0\r\nlocal 1\r\n";

    struct Setup
    {
        Setup (int profile, int numDestinations) : sinks ((size_t) numDestinations)
        {
            auto set = parseProfiles (defaultProfileText() + nineMessages);
            int index = 0;
            for (; index < (int) set.profiles.size(); ++index)
                if (set.profiles[(size_t) index].name == profileNames[profile])
                    break;

            auto& p = set.profiles[(size_t) index];
            p.destinationCount = numDestinations;
            for (int i = 0; i < numDestinations; ++i)
                p.destinations[i] = { juce::IPAddress::local(), sinks[(size_t) i].port };

            quaternion = p.usesQuaternion;
            bridge.loadProfiles (std::move (set));
            bridge.selectProfile (index, false);
            bridge.trackerConnected (serial);

            // The datagrams of one sample, in the order sent, for the plain sendto() baseline.
            sendSample();
            perDestination.resize (sinks.size());
            for (size_t d = 0; d < sinks.size(); ++d)
                for (auto bytes = sinks[d].receive (1000); ! bytes.empty(); bytes = sinks[d].receive (50))
                    perDestination[d].push_back (bytes);
        }

        void sendSample()
        {
            if (quaternion)
                bridge.sendQuaternion (serial, -1, 0.7071f, 0.1f, -0.2f, 0.3f);
            else
                bridge.sendEuler (serial, -1, 0.5f, -0.25f, 0.125f);
        }

        void sendPlain (int fd) const
        {
            const auto& all = perDestination;
            const size_t numMessages = all.empty() ? 0 : all[0].size();

            for (size_t m = 0; m < numMessages; ++m)
                for (size_t d = 0; d < all.size(); ++d)
                    ::sendto (fd, all[d][m].data(), all[d][m].size(), 0,
                              reinterpret_cast<const sockaddr*> (&sinks[d].address), sizeof (sockaddr_in));
        }

        int numDatagrams() const
        {
            int n = 0;
            for (const auto& d : perDestination)
                n += (int) d.size();
            return n;
        }

        std::vector<Sink> sinks;
        std::vector<std::vector<std::vector<std::uint8_t>>> perDestination;
        const juce::String serial { "100.414" };
        OSCBridge bridge;
        bool quaternion = false;
    };

    void BM_BridgeSample (benchmark::State& state)
    {
        Setup setup ((int) state.range (0), (int) state.range (1));
        const long before = allocations.load();
        for (auto _ : state)
            setup.sendSample();

        state.counters["allocs/sample"] = benchmark::Counter ((double) (allocations.load() - before) / (double) state.iterations());
        state.counters["datagrams"] = setup.numDatagrams();
        state.SetLabel (profileNames[state.range (0)]);
    }

    // The same datagrams, message by message and destination by destination, through one
    // plain socket: the least any sender can do.
    void BM_PlainSendto (benchmark::State& state)
    {
        Setup setup ((int) state.range (0), (int) state.range (1));
        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);

        for (auto _ : state)
            setup.sendPlain (fd);

        ::close (fd);
        state.counters["datagrams"] = setup.numDatagrams();
        state.SetLabel (profileNames[state.range (0)]);
    }
}

BENCHMARK (BM_BridgeSample)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });
BENCHMARK (BM_PlainSendto)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 3 } });

// For callgrind: `bench_osc_bridge --samples=N` sends N samples of nine messages to three
// destinations and exits; `--plain=N` sends the same 27 datagrams N times with plain sendto().
// The instructions of one sample are the difference between runs with N and 2N.
int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const bool bridge = std::strncmp (argv[i], "--samples=", 10) == 0;
        const bool plain = std::strncmp (argv[i], "--plain=", 8) == 0;
        if (! bridge && ! plain)
            continue;

        const int n = std::atoi (std::strchr (argv[i], '=') + 1);
        Setup setup (3, 3);
        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        for (int s = 0; s < n; ++s)
        {
            if (bridge)
                setup.sendSample();
            else
                setup.sendPlain (fd);
        }
        ::close (fd);
        std::printf ("%d datagrams a sample\n", setup.numDatagrams());
        return 0;
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
