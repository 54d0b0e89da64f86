#pragma once

#include "Polling.h"
#include "ScopedEnvironment.h"

namespace test
{
    // A session bus of the test's own, with no services to start on demand, made the session bus
    // of this process (and of every program it starts) for the life of the object. A file
    // manager that records what it is asked to show can be put on it.
    struct SessionBus
    {
        explicit SessionBus (const juce::File& folder)
            : socket (folder.getChildFile ("bus")),
              record (folder.getChildFile ("file-manager-record.txt")),
              address ("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.getFullPathName())
        {
            const auto config = folder.getChildFile ("bus.conf");
            config.replaceWithText ("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type>"
                                    "<listen>unix:path=" + socket.getFullPathName() + "</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/><allow receive_sender=\"*\"/></policy>"
                                    "</busconfig>\n");
            daemon.start (juce::StringArray { "dbus-daemon", "--config-file=" + config.getFullPathName(), "--nofork", "--nopidfile" }, 0);
            started = pollUntil ([this] { return socket.exists(); }, 10000);
        }

        ~SessionBus()
        {
            fileManager.kill();
            daemon.kill();
        }

        // Puts the recording file manager on the bus; false when it never got its name.
        bool startFileManager()
        {
            const auto ready = record.getSiblingFile ("file-manager-ready");
            const auto script = juce::File (VANTOREL_TEST_SUPPORT).getChildFile ("FakeFileManager.py");
            return fileManager.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(),
                                                          record.getFullPathName(), ready.getFullPathName() }, 0)
                && pollUntil ([&] { return ready.exists(); }, 10000);
        }

        bool fileManagerWasAsked() const    { return record.existsAsFile(); }

        // What the file manager was asked to show, one line per address, then "startup=...".
        juce::StringArray fileManagerRequest() const
        {
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString().trimEnd());
            return lines;
        }

        const juce::File socket, record;
        ScopedEnvironment address;
        bool started = false;
        juce::ChildProcess daemon, fileManager;
    };
}
