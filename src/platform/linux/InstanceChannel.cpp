/*
 * Lets one start of the program pass a one-line request to the instance already running and learn
 * whether it was taken. A Listener binds the socket and serves callers one after another on its
 * own thread, while the static ask() connects, sends its line and waits for the acceptance line.
 * Both ends check the other's user id before going on. Delivery is shared by the channel and its
 * listener, and is marked dead after the listener's thread has been joined.
 */
#include <platform/InstanceChannel.h>

#include <platform/InstanceLock.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

// The channel is a unix socket beside the single-instance lock, in the user's private runtime
// folder.
namespace
{
    // One line per request, in the order of InstanceChannel::Request.
    const std::string requestLines[] = { "show\n", "quit\n" };
    const std::string accepted = "ok\n";

    // How long the running instance gives a caller to say what it wants.
    constexpr int requestTimeoutMs = 1000;

    // False when the path and its closing zero do not fit: sun_path has 108 bytes on Linux, so 107
    // bytes of path still pass.
    bool toAddress (const juce::File& file, sockaddr_un& address)
    {
        const auto path = file.getFullPathName().toStdString();
        address = {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof (address.sun_path))
            return false;       // too deep a runtime folder; a second start then just ends
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    // Only this user's own processes may ask anything of us, or answer us.
    bool peerIsThisUser (int fd)
    {
        ucred credentials {};
        socklen_t length = sizeof (credentials);
        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
            && credentials.uid == ::getuid();
    }

    // Reads until a newline, at most a few bytes, within the time given.
    std::string readLine (int fd, int timeoutMs)
    {
        std::string line;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        // The cap bounds what a peer can make us hold. A line cut short by it, by the deadline or
        // by a closed connection is returned as it is and equals no known line, since those end in
        // a newline.
        while (line.size() < 16 && (line.empty() || line.back() != '\n'))
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= end)
                break;

            // Each wait gets only what is left of the total, so a peer sending byte by byte cannot
            // stretch the deadline: after 300 of 1000 ms, 700 remain.
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, (int) (end - now)) <= 0)
                break;

            char c = 0;
            if (::read (fd, &c, 1) != 1)
                break;
            line += c;
        }

        return line;
    }

    // MSG_NOSIGNAL makes a peer that has gone an ordinary failure instead of a SIGPIPE. A partly
    // sent text counts as failure too.
    bool writeAll (int fd, const std::string& text)
    {
        return ::send (fd, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t) text.size();
    }
}

//==============================================================================
struct InstanceChannel::Listener
{
    // Where a step fails, no thread is started and socket stays or returns to -1, which
    // isListening() reports.
    Listener (const juce::String& name, std::shared_ptr<Delivery> shared)
        : delivery (std::move (shared))
    {
        sockaddr_un address;
        const auto file = socketFile (name);
        if (! toAddress (file, address) || ::pipe2 (wake, O_CLOEXEC) != 0)
            return;

        // A socket left behind by a holder that died is ours to replace: we hold the lock now.
        ::unlink (address.sun_path);

        socket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return;

        // The mode is narrowed before listen(), since nobody can connect until then.
        if (::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::chmod (address.sun_path, 0600) != 0
            || ::listen (socket, 4) != 0)
        {
            ::close (socket);
            socket = -1;
            return;
        }

        path = address.sun_path;
        thread = std::thread ([this] { run(); });
    }

    // The thread is joined before the descriptors it polls are closed. A client being read can
    // delay this by up to requestTimeoutMs.
    ~Listener()
    {
        if (thread.joinable())
        {
            const char stop = 0;
            [[maybe_unused]] const auto written = ::write (wake[1], &stop, 1);
            thread.join();
        }

        if (socket >= 0)
        {
            ::close (socket);
            ::unlink (path.c_str());
        }

        for (int fd : wake)
            if (fd >= 0)
                ::close (fd);
    }

    void run()
    {
        for (;;)
        {
            pollfd fds[] = { { socket, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            if (::poll (fds, 2, -1) < 0)
                continue;

            // Checked before the socket, so waiting callers cannot put off the stop. The byte's
            // value does not matter here.
            if (fds[1].revents != 0)
                return;

            const int client = ::accept4 (socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;

            if (peerIsThisUser (client))
            {
                // Callers are served in turn, so a silent one holds up the next for a second at
                // most.
                const auto line = readLine (client, requestTimeoutMs);
                for (const auto request : { Request::show, Request::quit })
                {
                    // An unknown line, or a request that delivery does not take, gets no answer:
                    // the connection just closes and ask() returns false.
                    if (line == requestLines[(int) request] && delivery->takes (request))
                    {
                        deliver (delivery, request);
                        writeAll (client, accepted);
                    }
                }
            }

            ::close (client);
        }
    }

    const std::shared_ptr<Delivery> delivery;
    // Assigned only in the constructor, before the thread starts, so it is read without a lock.
    int socket = -1;
    // run() polls the first end; the destructor writes to the second.
    int wake[2] = { -1, -1 };
    std::string path;
    std::thread thread;
};

//==============================================================================
InstanceChannel::InstanceChannel (const juce::String& name, std::function<void()> onShow, std::function<void()> onQuit)
    : delivery (std::make_shared<Delivery> (std::move (onShow), std::move (onQuit))),
      listener (std::make_unique<Listener> (name, delivery))
{
}

InstanceChannel::~InstanceChannel()
{
    // This joins the thread, so the listener is no longer using delivery when alive is cleared.
    listener.reset();
    delivery->alive = false;
}

bool InstanceChannel::isListening() const noexcept
{
    return listener->socket >= 0;
}

juce::File InstanceChannel::socketFile (const juce::String& name)
{
    return InstanceLock::runtimeFolder().getChildFile (name + ".socket");
}

// False if any step fails. The timeout covers only the wait for the reply, not the connecting.
bool InstanceChannel::ask (const juce::String& name, Request request, int timeoutMs)
{
    sockaddr_un address;
    if (! toAddress (socketFile (name), address))
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    const bool answered = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
                       && peerIsThisUser (fd)
                       && writeAll (fd, requestLines[(int) request])
                       && readLine (fd, timeoutMs) == accepted;
    ::close (fd);
    return answered;
}
