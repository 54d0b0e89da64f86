#include "../Platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>

const char* Platform::name() noexcept
{
    return "linux";
}

namespace
{
    void noAction (int) {}
}

void Platform::letWritesFail()
{
    // SIGPIPE is caught rather than ignored: an ignored signal stays ignored in the programs
    // started from here (the desktop's opener, say), while a caught one is theirs again.
    struct sigaction action {};
    action.sa_handler = noAction;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGPIPE, &action, nullptr);
}

// The service's command, which is how it runs for most; one started by hand ends with Ctrl+C.
const char* Platform::howToStopTheBridge() noexcept
{
    return "systemctl --user stop vantorel-bridge";
}

const char* Platform::howToReloadTheBridge() noexcept
{
    return "reload (SIGUSR1, or systemctl --user reload vantorel-bridge)";
}

juce::File Platform::settingsFolder()
{
    // ~/.config/Vantorel, or under $XDG_CONFIG_HOME where that is set.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantorel");
}

juce::String Platform::unnamedDisplayReason()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() ? "DISPLAY is not set" : "";
}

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
    // another program.
    const int off = 0;
    ::setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off));

    // JUCE's bind makes no call after bind() itself, so errno is still bind()'s.
    errno = 0;
    if (socket.bindToPort (port))
        return {};

    const int error = errno;
    if (error == EADDRINUSE)
        return name + " is in use";

    return name + ": " + juce::String (std::strerror (error != 0 ? error : EINVAL));
}
