#include <platform/ExclusiveBind.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

juce::String Platform::bindExclusively (juce::DatagramSocket& socket, int port)
{
    const juce::String name ("port " + juce::String (port));

    // 0 lets the system choose a free port.
    if (port < 0 || port > 65535)
        return name + " is out of range";

    const int handle = socket.getRawSocketHandle();
    if (handle < 0)
        return name + ": no socket could be made";

    // JUCE makes every datagram socket reusable, and two reusable sockets on one UDP port
    // share its datagrams between them without a word: commands meant for us could go to
    // another program. (Where JUCE does it with SO_REUSEPORT instead, as on Apple's systems,
    // that goes too; elsewhere it is off already.)
    const int off = 0;
    ::setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));
    ::setsockopt (handle, SOL_SOCKET, SO_REUSEPORT, &off, sizeof (off));

    // JUCE's bind makes no call after bind() itself, so errno is still bind()'s.
    errno = 0;
    if (socket.bindToPort (port))
        return {};

    const int error = errno;
    if (error == EADDRINUSE)
        return name + " is in use";

    return name + ": " + juce::String (std::strerror (error != 0 ? error : EINVAL));
}
