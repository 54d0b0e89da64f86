#pragma once

#include "../e2e/Desktop.h"

#include <ui/MainPanel.h>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A desktop session of the test's own: a home with its runtime folder, a private session bus
// (with no services to start on demand, so nothing of the machine's comes in), a status
// notifier watcher, and the programs under test, all on the test's virtual display.
class DesktopSession : public ::testing::Test
{
protected:
    static inline const std::string demoProgram = VANTOREL_DEMO;
    static inline const std::string productProgram = VANTOREL_PRODUCT;
    static inline const std::string bridgeProgram = VANTOREL_BRIDGE;
    static inline const std::string watcherScript = VANTOREL_TEST_WATCHER;
    static inline const std::string windowName = "Vantorel";
    static inline const std::string trayIconName = "Vantorel tray icon";

    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "needs an X display";
        home = makeHome();
    }

    void TearDown() override
    {
        programs.clear();
        helpers.clear();
        watcher.reset();
        bus.reset();
        for (auto& h : homes)
            h.deleteRecursively();
    }

    juce::File makeHome()
    {
        auto h = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vantorel-desktop", {}, false);
        EXPECT_TRUE (h.createDirectory());
        homes.push_back (h);
        return h;
    }

    std::string busAddress() const
    {
        return "unix:path=" + Process::busSocket (home).getFullPathName().toStdString();
    }

    void startBus()
    {
        const auto config = home.getChildFile ("bus.conf");
        ASSERT_TRUE (config.replaceWithText (R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>)" + busAddress() + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"));
        bus = std::make_unique<Process> (std::vector<std::string> { "dbus-daemon", "--config-file=" + config.getFullPathName().toStdString(),
                                                                    "--nofork", "--nopidfile", "--print-address" },
                                         home);
        ASSERT_TRUE (test::eventually ([this] { return bus->output().contains ("unix:path="); })) << bus->output();
    }

    // The watcher writes one JSON line per event into its own output file.
    void startWatcher()
    {
        watcher = std::make_unique<Process> (std::vector<std::string> { "/usr/bin/python3", watcherScript }, home,
                                             Process::Options { {}, "watcher-" + std::to_string (++watchers) + ".out" });
        ASSERT_TRUE (test::eventually ([this] { return ! watcherEvents ("watching").empty() || ! watcher->isRunning(); }))
            << watcher->output();
        ASSERT_TRUE (watcher->isRunning()) << watcher->output();
    }

    std::vector<juce::var> watcherEvents (const juce::String& kind) const
    {
        std::vector<juce::var> events;
        for (const auto& line : juce::StringArray::fromLines (watcher->output()))
            if (auto event = juce::JSON::parse (line); event["event"].toString() == kind)
                events.push_back (event);
        return events;
    }

    // The item as the watcher read it back, once it has registered.
    juce::var waitForItem (size_t count = 1)
    {
        test::eventually ([&] { return watcherEvents ("registered").size() >= count; });
        const auto items = watcherEvents ("registered");
        return items.size() >= count ? items[count - 1] : juce::var();
    }

    Process& start (const std::string& program, Process::Options options = {}, const juce::File* in = nullptr)
    {
        return *programs.emplace_back (std::make_unique<Process> (std::vector<std::string> { program }, in != nullptr ? *in : home,
                                                                  std::move (options)));
    }

    // Runs dbus-send against the session bus; returns its exit status.
    int callItem (const std::string& service, const std::vector<std::string>& call)
    {
        std::vector<std::string> command { "dbus-send", "--bus=" + busAddress(), "--print-reply", "--type=method_call",
                                           "--dest=" + service };
        command.insert (command.end(), call.begin(), call.end());
        auto& p = *helpers.emplace_back (std::make_unique<Process> (command, home,
                                                                    Process::Options { {}, "call-" + std::to_string (helpers.size()) + ".out" }));
        int status = -1;
        return p.waitForExit (std::chrono::seconds (10), &status) ? status : -1;
    }

    // The main window, once it is shown with the main view in it.
    Desktop::WindowId waitForWindow()
    {
        return desktop.waitForWindow (windowName, MainPanel::panelWidth);
    }

    // The settings file of the program: the demonstration keeps its own.
    juce::File settingsFileOf (const std::string& program) const
    {
        return home.getChildFile (program == demoProgram ? ".config/VantorelDemo/Vantorel.settings"
                                                         : ".config/Vantorel/Vantorel.settings");
    }

    // A settings file as a user's earlier runs of the program left it.
    juce::File writeSettings (const std::string& program)
    {
        const auto settings = settingsFileOf (program);
        EXPECT_TRUE (settings.getParentDirectory().createDirectory());
        EXPECT_TRUE (settings.replaceWithText (storedSettings));
        return settings;
    }

    // Whether the settings file still holds what writeSettings() put there, read as the program
    // reads it.
    bool settingsKept (const std::string& program) const
    {
        const auto xml = juce::parseXML (settingsFileOf (program));
        if (xml == nullptr)
            return false;

        juce::StringPairArray values;
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

        return values["lightMode"] == "1" && values["planView"] == "1" && values["rate"] == "50";
    }

    static inline const juce::String storedSettings = R"(<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="lightMode" val="1"/>
  <VALUE name="planView" val="1"/>
  <VALUE name="rate" val="50"/>
</PROPERTIES>
)";

    juce::File home;
    std::vector<juce::File> homes;
    Desktop desktop;
    std::unique_ptr<Process> bus, watcher;
    int watchers = 0;
    std::vector<std::unique_ptr<Process>> programs, helpers;
};
