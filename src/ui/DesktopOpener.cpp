#include "DesktopOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <thread>

extern char** environ;
#endif

namespace DesktopOpener
{
#if JUCE_LINUX || JUCE_BSD
bool open (const juce::URL& address)
{
    // JUCE's own ways of opening a page run "/bin/sh -c" with the address inside quotes, where
    // a "$(...)", a back-quote or a quote in it would run a command. Here the address is one
    // argument of its own, and nothing is parsed on the way.
    std::string program (linuxOpener);
    std::string argument (address.toString (true).toStdString());
    char* argv[] = { program.data(), argument.data(), nullptr };

    // The opener may start the browser itself, which would then keep our sockets, MIDI
    // handles and lock open long after we quit: it inherits nothing but /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    pid_t pid = 0;
    const bool started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    // The opener may take as long as the browser it starts; someone has to collect it when it
    // ends, and the message thread must not wait.
    if (started)
        std::thread ([pid] {
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();

    return started;
}
#else
bool open (const juce::URL& address)
{
    // Elsewhere JUCE hands the address to the system's own call, without a shell.
    return address.launchInDefaultBrowser();
}
#endif
}
