#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace test
{
    // A UDP port on 127.0.0.1 that nothing was bound to a moment ago.
    inline int freePort()
    {
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        return probe.getBoundPort();
    }

    // Whether process `pid` holds a UDP socket bound to `port`: its open sockets' inodes looked up
    // in the kernel's tables of UDP sockets.
    inline bool processHoldsUdpPort (int pid, int port)
    {
        namespace fs = std::filesystem;
        std::set<std::string> inodes;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator ("/proc/" + std::to_string (pid) + "/fd", error))
        {
            const auto target = fs::read_symlink (entry.path(), error).string();
            if (target.rfind ("socket:[", 0) == 0)
                inodes.insert (target.substr (8, target.size() - 9));
        }

        for (const auto* table : { "/proc/net/udp", "/proc/net/udp6" })
        {
            std::ifstream in (table);
            std::string line;
            std::getline (in, line);
            while (std::getline (in, line))
            {
                std::istringstream fields (line);
                std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
                fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
                const auto colon = local.rfind (':');
                if (colon != std::string::npos && std::stoi (local.substr (colon + 1), nullptr, 16) == port
                    && inodes.count (inode) != 0)
                    return true;
            }
        }
        return false;
    }

    // oscdump (liblo's) on a port, writing one line per message into a file. The constructor
    // returns once oscdump listens, so nothing sent after it is lost. Given no port, it takes a
    // free one, and another if something else took that one first; given a port, `listening`
    // says whether it got it.
    struct OscDump
    {
        explicit OscDump (int listenPort = 0)
        {
            for (int attempt = 0; attempt < 5 && ! listening; ++attempt)
            {
                port = listenPort != 0 ? listenPort : freePort();
                listening = startOn (port);
                if (listenPort != 0)
                    break;
            }
        }

        ~OscDump()  { process.kill(); }

        juce::StringArray lines() const
        {
            juce::StringArray all;
            all.addLines (output.getFile().loadFileAsString());
            all.removeEmptyStrings();
            return all;
        }

        // The message part of each line, without the time tag in front.
        juce::StringArray messages() const
        {
            juce::StringArray all;
            for (const auto& line : lines())
                all.add (line.fromFirstOccurrenceOf (" ", false, false));
            return all;
        }

        juce::TemporaryFile output, pidFile;
        int port = 0;
        bool listening = false;
        juce::ChildProcess process;

    private:
        // Starts oscdump and waits until it holds the port or has ended (the port was taken).
        bool startOn (int p)
        {
            process.kill();
            pidFile.getFile().deleteFile();
            if (! process.start (juce::StringArray { "sh", "-c", "echo $$ > '" + pidFile.getFile().getFullPathName()
                                                                  + "'; exec oscdump -L " + juce::String (p) + " > '"
                                                                  + output.getFile().getFullPathName() + "'" }))
                return false;

            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (std::chrono::steady_clock::now() < end)
            {
                const int pid = pidFile.getFile().loadFileAsString().trim().getIntValue();
                if (pid > 0 && processHoldsUdpPort (pid, p))
                    return process.isRunning();
                if (! process.isRunning())
                    return false;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            return false;
        }
    };
}
