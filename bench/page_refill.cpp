// What a page of memory costs the code that runs after a system call. A kernel that empties the
// TLB at every entry (page-table isolation without PCID, or a hypervisor that switches page
// tables for the guest's kernel) makes each distinct page touched after the call a refill that
// the same code without the call does not pay. A sample's path touches a few dozen pages between
// two sends and plain sendto() a few, so on such a machine part of BM_PathOverPlain's ratio in
// bench_osc_bridge belongs to the machine, not to the path: ns/page here times the difference
// in pages tells how much.
#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr std::size_t hugePage = 2u << 20;
    constexpr std::size_t pageSize = 4096;
    constexpr int numPages = 256;

    // What runs between two touches of the pages: nothing, the cheapest system call, or the
    // datagram the path sends, to a loopback socket that is never read.
    enum class Call { none, getppid, sendto };
    const char* const callNames[] { "no system call", "getppid()", "sendto() on loopback" };

    struct Sender
    {
        Sender()
        {
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            ::bind (sink, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
            socklen_t length = sizeof (address);
            ::getsockname (sink, reinterpret_cast<sockaddr*> (&address), &length);
        }

        ~Sender()
        {
            ::close (fd);
            ::close (sink);
        }

        void send() const
        {
            static const char datagram[36] = "/q\0\0,ffff\0\0\0";
            ::sendto (fd, datagram, sizeof (datagram), 0, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
        }

        const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
        const int sink = ::socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
    };

    // 1 MB of pages, from a region aligned to a huge page; with `huge`, the kernel is asked to
    // back it with one.
    struct Pages
    {
        explicit Pages (bool huge)
        {
            region = static_cast<std::uint8_t*> (::mmap (nullptr, 2 * hugePage, PROT_READ | PROT_WRITE,
                                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            if (region == MAP_FAILED)
            {
                region = nullptr;
                return;
            }

            base = reinterpret_cast<std::uint8_t*> ((reinterpret_cast<std::uintptr_t> (region) + hugePage - 1) & ~(hugePage - 1));
            if (huge)
                ::madvise (base, hugePage, MADV_HUGEPAGE);
            std::memset (base, 1, numPages * pageSize);
        }

        ~Pages()
        {
            if (region != nullptr)
                ::munmap (region, 2 * hugePage);
        }

        // One line of each of `count` pages, spread over the region and over the cache's sets.
        int touch (int count) const
        {
            int sum = 0;
            for (int k = 0; k < count; ++k)
                sum += base[(std::size_t) (k * 37 % numPages) * pageSize + (std::size_t) (k % 8) * 512];
            return sum;
        }

        std::uint8_t* region = nullptr;
        std::uint8_t* base = nullptr;
    };

    // The process's anonymous memory in huge pages, in kB: whether the kernel granted the request.
    long anonHugeKilobytes()
    {
        long kilobytes = 0;
        if (auto* f = std::fopen ("/proc/self/smaps_rollup", "r"))
        {
            char line[256];
            while (std::fgets (line, sizeof (line), f) != nullptr)
                if (std::sscanf (line, "AnonHugePages: %ld kB", &kilobytes) == 1)
                    break;
            std::fclose (f);
        }
        return kilobytes;
    }

    // Batches of the call alone and of the call followed by touching the pages take turns, so
    // that a change in the machine's load falls on both alike.
    void BM_PagesAfterCall (benchmark::State& state)
    {
        const auto call = (Call) state.range (0);
        const int count = (int) state.range (1);
        const Pages pages (state.range (2) != 0);
        const Sender sender;
        if (pages.base == nullptr || sender.fd < 0 || sender.sink < 0)
        {
            state.SkipWithError ("no memory or no socket");
            return;
        }

        const auto run = [&] (int n)
        {
            int sum = 0;
            for (int i = 0; i < 256; ++i)
            {
                if (call == Call::getppid)
                    sum += (int) ::getppid();
                else if (call == Call::sendto)
                    sender.send();
                sum += pages.touch (n);
            }
            benchmark::DoNotOptimize (sum);
        };

        double without = 0.0, with = 0.0;
        for (auto _ : state)
        {
            const double t0 = bench::threadSeconds();
            run (0);
            const double t1 = bench::threadSeconds();
            run (count);
            const double t2 = bench::threadSeconds();
            without += t1 - t0;
            with += t2 - t1;
        }

        const double calls = 256.0 * (double) state.iterations();
        state.counters["call ns"] = 1.0e9 * without / calls;
        state.counters["ns/page"] = 1.0e9 * (with - without) / (calls * count);
        state.counters["huge kB"] = (double) anonHugeKilobytes();
        state.SetLabel (callNames[state.range (0)]);
    }
}

BENCHMARK (BM_PagesAfterCall)->ArgsProduct ({ { 0, 1, 2 }, { 8, 32 }, { 0, 1 } });
