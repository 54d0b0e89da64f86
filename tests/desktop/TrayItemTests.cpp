// The tray icon as a status notifier item, against a watcher and host written with python-dbus
// on the test's own session bus: what a panel reads of it, what its clicks do, and how the
// program chooses between it, JUCE's old-style icon and no icon at all.
#include "Session.h"

#include <AppId.h>
#include <app/TrayMenu.h>

#include <sdbus-c++/sdbus-c++.h>

#include <iostream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
    // The menu entry with this label in the layout the watcher read; a null var when none.
    juce::var menuEntry (const juce::var& item, const juce::String& label)
    {
        if (auto* children = item["menu"]["children"].getArray())
            for (const auto& child : *children)
                if (child["properties"]["label"].toString() == label)
                    return child;
        return {};
    }

    std::string serviceOf (const juce::var& item)
    {
        return item["service"].toString().toStdString();
    }

    // What the program holds in memory now, in kB.
    long residentKb (int pid)
    {
        const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
        return (long) status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue();
    }

    // The processor time the program has used so far, all its threads, in ms.
    double cpuMs (int pid)
    {
        // After the name in parentheses: state is the 3rd field, utime and stime the 14th and 15th.
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        return (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) * 1000.0 / (double) ::sysconf (_SC_CLK_TCK);
    }
}

class TrayItem : public DesktopSession
{
protected:
    void SetUp() override
    {
        DesktopSession::SetUp();
        startBus();
    }
};

TEST_F (TrayItem, RegistersWithItsPropertiesAndItsMenu)
{
    startWatcher();
    auto& demo = start (demoProgram);
    const auto item = waitForItem();
    ASSERT_TRUE (item.isObject()) << watcher->output() << demo.output();

    EXPECT_EQ (item["service"].toString(), "org.kde.StatusNotifierItem-" + juce::String (demo.getPid()) + "-1");
    EXPECT_EQ (item["path"].toString(), "/StatusNotifierItem");

    const auto p = item["properties"];
    EXPECT_EQ (p["Id"].toString(), "Vantorel");
    EXPECT_EQ (p["Title"].toString(), "Vantorel");
    EXPECT_EQ (p["Status"].toString(), "Active");
    EXPECT_EQ (p["Category"].toString(), "ApplicationStatus");
    EXPECT_EQ (p["IconName"].toString(), Vantorel::appId);
    EXPECT_FALSE ((bool) p["ItemIsMenu"]);
    EXPECT_EQ (p["Menu"].toString(), "/MenuBar");
    EXPECT_EQ (p["ToolTip"][2].toString(), "Vantorel");

    // Several sizes, each as width, height and exactly four bytes a pixel.
    juce::Array<int> sides;
    if (auto* pixmaps = p["IconPixmap"].getArray())
        for (const auto& pixmap : *pixmaps)
        {
            EXPECT_EQ ((int) pixmap[0], (int) pixmap[1]);
            EXPECT_EQ ((int) pixmap[2], (int) pixmap[0] * (int) pixmap[1] * 4);
            sides.add ((int) pixmap[0]);
        }
    EXPECT_TRUE (sides.contains (16) && sides.contains (22) && sides.contains (48)) << juce::JSON::toString (p["IconPixmap"]);

    // "Open Window", a separator, "Quit Vantorel".
    const auto* entries = item["menu"]["children"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ (entries->size(), 3);
    EXPECT_EQ ((*entries)[0]["properties"]["label"].toString(), "Open Window");
    EXPECT_EQ ((*entries)[1]["properties"]["type"].toString(), "separator");
    EXPECT_EQ ((*entries)[2]["properties"]["label"].toString(), "Quit Vantorel");
}

TEST_F (TrayItem, ActivateShowsTheHiddenWindow)
{
    startWatcher();
    start (demoProgram);
    const auto item = waitForItem();
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);

    desktop.requestClose (window);
    ASSERT_TRUE (test::eventually ([&] { return ! desktop.isViewable (window); })) << "a panel shows the icon, so close hides";

    EXPECT_EQ (callItem (serviceOf (item), { "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0" }), 0);
    EXPECT_TRUE (test::eventually ([&] { return desktop.isShown (windowName); }));
}

TEST_F (TrayItem, QuitFromTheMenuEndsCleanlyAndKeepsTheSettings)
{
    writeSettings (demoProgram);
    startWatcher();
    auto& demo = start (demoProgram);
    const auto item = waitForItem();
    ASSERT_NE (waitForWindow(), 0u);

    const auto quit = menuEntry (item, "Quit Vantorel");
    ASSERT_TRUE (quit.isObject()) << watcher->output();

    EXPECT_EQ (callItem (serviceOf (item), { "/MenuBar", "com.canonical.dbusmenu.Event", "int32:" + quit["id"].toString().toStdString(),
                                             "string:clicked", "variant:int32:0", "uint32:0" }), 0);
    int status = -1;
    EXPECT_TRUE (demo.waitForExit (15s, &status));
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (settingsKept (demoProgram));
    EXPECT_EQ (watcherEvents ("unregistered").size(), 1u) << "the item leaves the bus with the program";
}

// The choice between the item and JUCE's XEmbed icon follows the watcher: with a watcher the
// item only; without one the old-style icon where a tray for it exists; with a new watcher (a
// panel restarting) the item is back and the old-style icon goes.
TEST_F (TrayItem, FollowsTheWatcherAndFallsBackToTheOldStyleTray)
{
    Process trayer (trayHostCommandLine(), home);
    ASSERT_TRUE (test::eventually ([this] { return desktop.trayHostPresent(); }));

    startWatcher();
    start (demoProgram);
    ASSERT_TRUE (waitForItem().isObject()) << watcher->output();
    ASSERT_NE (waitForWindow(), 0u);
    EXPECT_EQ (desktop.findWindow (trayIconName), 0u) << "no second icon while a panel shows the item";

    watcher.reset();    // killed, as a crashing panel goes
    EXPECT_TRUE (test::eventually ([&] { const auto icon = desktop.findWindow (trayIconName); return icon != 0 && desktop.isViewable (icon); }));

    startWatcher();
    EXPECT_TRUE (waitForItem().isObject()) << "the item registers with the new watcher";
    EXPECT_TRUE (test::eventually ([&] { return desktop.findWindow (trayIconName) == 0; }));
}

TEST_F (TrayItem, WithNoWatcherAndNoTrayCloseMinimises)
{
    desktop.watchWindowManagerRequests();
    auto& demo = start (demoProgram);
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);

    desktop.requestClose (window);
    EXPECT_TRUE (test::eventually ([&] { return desktop.iconifyRequested (window); }));
    EXPECT_TRUE (demo.isRunning());
    EXPECT_EQ (desktop.findWindow (trayIconName), 0u);
}

// A panel that ends while the window is hidden in it, with no old-style tray to fall back on:
// the window must not be left with no way back but a second start.
TEST_F (TrayItem, AHiddenWindowComesBackWhenTheLastTrayGoes)
{
    startWatcher();
    start (demoProgram);
    ASSERT_TRUE (waitForItem().isObject()) << watcher->output();
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u);

    desktop.requestClose (window);
    ASSERT_TRUE (test::eventually ([&] { return ! desktop.isViewable (window); }));

    watcher.reset();
    EXPECT_TRUE (test::eventually ([&] { return desktop.isShown (windowName); }));
    EXPECT_EQ (desktop.findWindow (trayIconName), 0u);
}

// Any peer on the session bus may call the menu. Lists far longer than the menu (one id, name
// or click sent 30,000 times) are refused at once and leave nothing behind; the item goes on
// answering its host.
TEST_F (TrayItem, RefusesHostileMenuRequestsAndStaysCheap)
{
    startWatcher();
    auto& demo = start (demoProgram);
    const auto item = waitForItem();
    ASSERT_TRUE (item.isObject()) << watcher->output() << demo.output();

    const char* const menuInterface = "com.canonical.dbusmenu";
    auto connection = sdbus::createSessionBusConnectionWithAddress (busAddress());
    auto menu = sdbus::createProxy (*connection, serviceOf (item), "/MenuBar");

    // The error name a call was answered with; empty for an answer.
    const auto errorOf = [&] (const char* method, const std::function<void (sdbus::MethodCall&)>& arguments)
    {
        auto call = menu->createMethodCall (menuInterface, method);
        arguments (call);
        try
        {
            menu->callMethod (call, 10s);
            return std::string();
        }
        catch (const sdbus::Error& e)
        {
            return e.getName();
        }
    };

    const auto normalCallAnswers = [&]
    {
        std::vector<sdbus::Struct<std::int32_t, std::map<std::string, sdbus::Variant>>> properties;
        menu->callMethod ("GetGroupProperties").onInterface (menuInterface)
            .withArguments (std::vector<std::int32_t> { TrayMenu::openWindowItem, TrayMenu::quitItem }, std::vector<std::string> { "label" })
            .storeResultsTo (properties);
        return properties.size() == 2 && properties[1].get<1>().at ("label").get<std::string>() == "Quit Vantorel";
    };

    ASSERT_TRUE (normalCallAnswers());
    const auto startKb = residentKb (demo.getPid());

    constexpr int copies = 30000;
    const std::vector<std::int32_t> manyIds (copies, TrayMenu::openWindowItem);
    const std::vector<std::string> manyNames (copies, "label");
    const auto manyClicks = [] (sdbus::MethodCall& call)
    {
        call.openContainer ("(isvu)");
        for (int i = 0; i < copies; ++i)
        {
            call.openStruct ("isvu") << (std::int32_t) TrayMenu::openWindowItem << "clicked";
            call.openVariant ("i") << (std::int32_t) 0;
            call.closeVariant() << (std::uint32_t) 0;
            call.closeStruct();
        }
        call.closeContainer();
    };

    struct Hostile { const char* method; std::function<void (sdbus::MethodCall&)> arguments; };
    const Hostile calls[] = {
        { "GetGroupProperties", [&] (auto& c) { c << manyIds << std::vector<std::string>(); } },
        { "GetGroupProperties", [&] (auto& c) { c << std::vector<std::int32_t> { TrayMenu::quitItem } << manyNames; } },
        { "GetLayout",          [&] (auto& c) { c << (std::int32_t) 0 << (std::int32_t) -1 << manyNames; } },
        { "AboutToShowGroup",   [&] (auto& c) { c << manyIds; } },
        { "EventGroup",         manyClicks },
    };

    const auto startCpuMs = cpuMs (demo.getPid());
    constexpr int hostileCalls = 1000;
    for (int i = 0; i < hostileCalls; ++i)
    {
        const auto& call = calls[(size_t) i % std::size (calls)];
        ASSERT_EQ (errorOf (call.method, call.arguments), "org.freedesktop.DBus.Error.LimitsExceeded") << call.method << ", call " << i;
    }
    const auto msPerCall = (cpuMs (demo.getPid()) - startCpuMs) / hostileCalls;

    EXPECT_TRUE (normalCallAnswers());
    const auto grownKb = residentKb (demo.getPid()) - startKb;
    EXPECT_LT (grownKb, 5 * 1024) << "kB more held after " << hostileCalls << " hostile calls";
    EXPECT_TRUE (watcherEvents ("unregistered").empty()) << watcher->output();

    RecordProperty ("rssGrowthKb", (int) grownKb);
    RecordProperty ("cpuMsPerHostileCall", juce::String (msPerCall, 3).toStdString());
    std::cout << "after " << hostileCalls << " hostile calls the program holds " << grownKb << " kB more and used "
              << msPerCall << " ms of processor time a call" << std::endl;
}
