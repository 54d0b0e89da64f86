#include "DesktopOpener.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// The path's bytes as a file:// address. Bytes, not characters: a path need not be UTF-8, and
// the library's character steps would take a stray lead byte's neighbours along with it.
juce::String addressOf (const std::string& path)
{
    juce::String uri ("file://");

    for (const auto c : path)
    {
        const auto byte = (unsigned char) c;
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                        || byte == '/' || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain)
            uri << (char) byte;
        else
            uri << "%" << juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase();
    }

    return uri;
}

// The address of the folder that holds the file, cut from the path's bytes: the library's
// getParentDirectory() counts characters, which a path that is not UTF-8 does not have.
juce::String folderUri (const juce::File& file)
{
    auto path = file.getFullPathName().toStdString();
    const auto slash = path.rfind ('/');
    path.resize (slash == std::string::npos ? 0 : std::max<size_t> (slash, 1));
    return addressOf (path);
}

// Starts a program (found on PATH unless its name holds a "/") with these arguments, no shell
// involved. The program may outlive us (a browser, a file manager), so it inherits nothing but
// /dev/null as its standard streams: no sockets, MIDI handles or lock of ours. Returns its
// process id, or -1.
pid_t spawn (std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    pid_t pid = 0;
    const bool started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return started ? pid : -1;
}

// Waits for the program to end; true when it ended by itself with status 0.
bool succeeded (pid_t pid)
{
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Whether the program can be started: by its path where the name holds a "/", else found in a
// folder of PATH, as posix_spawnp looks for it.
bool isProgramFound (const std::string& program)
{
    if (program.find ('/') != std::string::npos)
        return ::access (program.c_str(), X_OK) == 0;

    const char* path = ::getenv ("PATH");
    juce::StringArray folders;
    folders.addTokens (path != nullptr ? path : "/usr/bin:/bin", ":", {});
    for (const auto& folder : folders)
    {
        const auto candidate = (folder.isEmpty() ? std::string (".") : folder.toStdString()) + "/" + program;
        if (::access (candidate.c_str(), X_OK) == 0)
            return true;
    }

    return false;
}

// Starts the opener with the address as its one argument, and collects it when it ends.
bool openAddress (const std::string& opener, const juce::String& address)
{
    const pid_t pid = spawn ({ opener, address.toStdString() });

    // The opener may take as long as the browser it starts; someone has to collect it when it
    // ends, and the message thread must not wait.
    if (pid > 0)
        std::thread ([pid] { succeeded (pid); }).detach();

    return pid > 0;
}

// Asks the file manager that owns org.freedesktop.FileManager1 on the session bus (or that the
// bus starts for it) to show the file selected. False when there is no bus, no such file manager
// or no answer in time.
bool askFileManager (const juce::File& file)
{
    try
    {
        auto bus = sdbus::createSessionBusConnection();
        auto fileManager = sdbus::createProxy (*bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1");
        auto call = fileManager->createMethodCall ("org.freedesktop.FileManager1", "ShowItems");
        call << std::vector<std::string> { LinuxDesktopOpener::fileUri (file).toStdString() } << std::string();

        // A bus that accepts the call but never answers must not keep this thread for ever.
        fileManager->callMethod (call, (std::uint64_t) LinuxDesktopOpener::showItemsTimeoutSeconds * 1000000);
        return true;
    }
    catch (const sdbus::Error&)
    {
        return false;
    }
}
}

DesktopOpener& DesktopOpener::forThisSystem()
{
    static LinuxDesktopOpener opener;
    return opener;
}

LinuxDesktopOpener::LinuxDesktopOpener (std::string program) : opener (std::move (program)) {}

juce::String LinuxDesktopOpener::fileUri (const juce::File& file)
{
    return addressOf (file.getFullPathName().toStdString());
}

bool LinuxDesktopOpener::open (const juce::URL& address)
{
    // JUCE's own ways of opening a page run "/bin/sh -c" with the address inside quotes, where
    // a "$(...)", a back-quote or a quote in it would run a command. Here the address is one
    // argument of its own, and nothing is parsed on the way.
    return openAddress (opener, address.toString (true));
}

bool LinuxDesktopOpener::showFile (const juce::File& file)
{
    // JUCE's File::revealToUser only opens the folder here, through a shell.
    std::thread ([file, program = opener] {
        if (file.existsAsFile() && askFileManager (file))
            return;

        openAddress (program, folderUri (file));
    }).detach();

    return isProgramFound (opener);
}
