#include "../posix/UdpSockets.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

// Linux takes a batch of datagrams in one system call (sendmmsg).
[[gnu::hot]] std::uint64_t UdpSender::sendMany (const Payload* payloads, std::size_t numPayloads,
                                   const Target* targets, std::size_t numTargets) const noexcept
{
    // Only the entries in use are filled in: clearing all of them would cost a sample more than
    // the rest of its way to the kernel.
    iovec parts[maxBatch];
    for (std::size_t p = 0; p < numPayloads; ++p)
        parts[p] = { const_cast<void*> (payloads[p].data), payloads[p].size };

    std::uint64_t sent = 0;
    bool otherFamily = false;

    for (const bool ipv6 : { false, true })
    {
        if (ipv6 && ! otherFamily)
            break;

        // The first payload's datagrams, one to each target this socket sends to...
        mmsghdr messages[maxBatch];
        std::uint64_t targetBits[maxBatch];
        unsigned int numHeaders = 0;

        for (std::size_t t = 0; t < numTargets; ++t)
        {
            const auto& target = targets[t];
            if (! target.valid)
                continue;

            if (target.ipv6 != ipv6)
            {
                otherFamily = true;
                continue;
            }

            auto& h = messages[numHeaders].msg_hdr;
            h.msg_name = const_cast<std::uint8_t*> (target.address);
            h.msg_namelen = (socklen_t) target.addressLength;
            h.msg_iov = &parts[0];
            h.msg_iovlen = 1;
            h.msg_control = nullptr;
            h.msg_controllen = 0;
            h.msg_flags = 0;
            targetBits[numHeaders++] = std::uint64_t (1) << t;
        }

        if (numHeaders == 0)
            continue;

        // ...and each later payload's, the same pointing at its own bytes.
        unsigned int n = numHeaders;
        for (std::size_t p = 1; p < numPayloads; ++p)
        {
            for (unsigned int k = 0; k < numHeaders; ++k)
            {
                messages[n] = messages[k];
                messages[n++].msg_hdr.msg_iov = &parts[p];
            }
        }

        const int fd = sockets->of (ipv6);

        // Datagram i's bit of the result: i itself when this socket sends to every target.
        const auto bitsOf = [&] (unsigned int first, unsigned int count)
        {
            if (numHeaders == numTargets)
                return (count == 64 ? ~std::uint64_t (0) : (std::uint64_t (1) << count) - 1) << first;

            std::uint64_t bits = 0;
            for (auto i = first; i < first + count; ++i)
                bits |= targetBits[i % numHeaders] << (i / numHeaders * numTargets);
            return bits;
        };

        // A lone datagram costs the system less as a plain send.
        if (n == 1)
        {
            const auto& h = messages[0].msg_hdr;
            if (UdpSockets::sendDatagram (fd, h.msg_name, h.msg_namelen, h.msg_iov->iov_base, h.msg_iov->iov_len))
                sent |= bitsOf (0, 1);
            continue;
        }

        // The system takes datagrams up to the first it refuses; that one is skipped, and the
        // rest go in a call of their own.
        for (unsigned int done = 0; done < n;)
        {
            const int r = ::sendmmsg (fd, messages + done, n - done, MSG_NOSIGNAL);
            if (r <= 0)
            {
                if (r < 0 && errno == EINTR)
                    continue;
                ++done;
                continue;
            }

            // A UDP datagram is taken whole or not at all.
            sent |= bitsOf (done, (unsigned int) r);
            done += (unsigned int) r;
        }
    }

    return sent;
}
