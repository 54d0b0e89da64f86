// How the program starts and ends outside the window: on a machine without a MIDI system, and
// when the session ends it with a signal.
#include "Session.h"

#include <Version.h>

#include <iostream>

using namespace std::chrono_literals;

namespace
{
    constexpr int scanIntervalMs = 400;
}

class Lifecycle : public DesktopSession {};

// The product on the system's MIDI, with ALSA pointed at a configuration that has no sequencer,
// whatever this machine has: one line on stderr, a note in the window, nothing more while it
// keeps scanning, and SIGTERM ends it as "Quit Vantorel" does.
TEST_F (Lifecycle, WithoutMidiTheProductSaysSoOnceAndShowsANote)
{
    const auto alsaConfig = home.getChildFile ("alsa.conf");
    ASSERT_TRUE (alsaConfig.replaceWithText ("# no sequencer here\n"));
    writeSettings (productProgram);

    auto& product = start (productProgram, { { "ALSA_CONFIG_PATH=" + alsaConfig.getFullPathName().toStdString() }, {} });
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u) << product.output();

    const auto lines = [&] { return juce::StringArray::fromLines (product.output().trimEnd()); };
    ASSERT_TRUE (test::eventually ([&] { return product.output().contains ("no MIDI system"); })) << product.output();
    EXPECT_TRUE (product.output().contains ("; load the ALSA sequencer: sudo modprobe snd-seq; head trackers will appear")) << product.output();

    // Where the first tracker would be, the note.
    const auto slot = juce::Rectangle<int> (90, 90).withCentre (HeadWireframe::slotCentre (0).roundToInt());
    EXPECT_TRUE (test::eventually ([&] { return drawnPixels (desktop.capture (window), slot) > 100; }));

    // Ten more scans: before, each one wrote two lines of ALSA errors.
    EXPECT_FALSE (test::eventually ([&] { return lines().size() > 1; }, std::chrono::milliseconds (10 * scanIntervalMs)))
        << product.output();
    EXPECT_EQ (lines().size(), 1) << product.output();

    product.sendSignal (SIGTERM);
    int status = -1;
    EXPECT_TRUE (product.waitForExit (15s, &status));
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (settingsKept (productProgram));
}

class QuitSignal : public DesktopSession,
                   public ::testing::WithParamInterface<int> {};

TEST_P (QuitSignal, EndsTheProgramAsQuitDoes)
{
    writeSettings (demoProgram);
    auto& demo = start (demoProgram);
    ASSERT_NE (waitForWindow(), 0u);

    demo.sendSignal (GetParam());
    int status = -1;
    EXPECT_TRUE (demo.waitForExit (15s, &status));
    EXPECT_EQ (status, 0) << "killed by the signal instead of quitting";
    EXPECT_TRUE (settingsKept (demoProgram));
}

INSTANTIATE_TEST_SUITE_P (Signals, QuitSignal, ::testing::Values (SIGTERM, SIGINT, SIGHUP),
                          [] (const auto& test) { return std::string (sigabbrev_np (test.param)); });

// A session bus that has stopped answering (frozen, swapping, stopped in a debugger) must not
// hold up the end. Frozen from the start, it holds the tray item's thread in calls that each
// wait 25 s for an answer; frozen once the item is up, it holds nothing that quitting waits for.
struct FrozenBusCase
{
    int signal;
    bool frozenBeforeStart;

    friend void PrintTo (const FrozenBusCase& c, std::ostream* os)
    {
        *os << sigabbrev_np (c.signal) << (c.frozenBeforeStart ? ", frozen before the start" : ", frozen once registered");
    }
};

class QuitWithFrozenBus : public DesktopSession,
                          public ::testing::WithParamInterface<FrozenBusCase> {};

TEST_P (QuitWithFrozenBus, EndsPromptly)
{
    writeSettings (demoProgram);
    startBus();
    startWatcher();

    if (GetParam().frozenBeforeStart)
        bus->sendSignal (SIGSTOP);

    auto& demo = start (demoProgram);
    ASSERT_NE (waitForWindow(), 0u) << demo.output();

    if (! GetParam().frozenBeforeStart)
    {
        ASSERT_TRUE (waitForItem().isObject()) << watcher->output() << demo.output();
        bus->sendSignal (SIGSTOP);
    }

    const auto started = std::chrono::steady_clock::now();
    demo.sendSignal (GetParam().signal);

    // Far above what it takes (well under a second), as this machine may be busy.
    int status = -1;
    const bool ended = demo.waitForExit (10s, &status);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    bus->sendSignal (SIGCONT);

    ASSERT_TRUE (ended) << "still running " << tookMs << " ms after the signal";
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (settingsKept (demoProgram));
    RecordProperty ("quitMs", (int) tookMs);
    std::cout << "ended " << tookMs << " ms after the signal" << std::endl;
}

INSTANTIATE_TEST_SUITE_P (Signals, QuitWithFrozenBus,
                          ::testing::Values (FrozenBusCase { SIGTERM, true }, FrozenBusCase { SIGINT, true },
                                             FrozenBusCase { SIGTERM, false }),
                          [] (const auto& test)
                          {
                              return std::string (sigabbrev_np (test.param.signal))
                                     + (test.param.frozenBeforeStart ? "_FrozenBeforeStart" : "_FrozenOnceRegistered");
                          });

// Where people look for help first: --help and --version answer and end without a display (and
// before MIDI or the settings are touched); without them and without a display, the program says
// it cannot open one and ends with status 1 instead of running on with no window. A command line
// the demonstration does not take ends it with status 2, before anything else.
TEST_F (Lifecycle, HelpAndVersionNeedNoDisplayAndNoDisplayEndsTheProgram)
{
    const struct { std::string program; std::vector<std::string> args; int status; juce::String output; } cases[] {
        { productProgram, { "--help" }, 0, "Usage: Vantorel [--help | --version]\n" },
        { productProgram, { "-h" }, 0, "Usage: Vantorel [--help | --version]\n" },
        { productProgram, { "--version" }, 0, "Vantorel " + juce::String (Vantorel::version) + "\n" },
        { productProgram, {}, 1, "Vantorel: cannot open the display (DISPLAY is not set); start it on a desktop" },
        { demoProgram, { "--help" }, 0, "Usage: VantorelDemo [--firmware VERSION]" },
        { demoProgram, {}, 1, "Vantorel: cannot open the display (DISPLAY is not set)" },
        // A mistyped or incomplete command line is refused with the options there are.
        { demoProgram, { "--frimware", "0.60 (2022-05-01)" }, 2,
          "VantorelDemo: unknown option '--frimware'; the options are --firmware, --bootloader, --record, --replay, --loop, --help and --version\n" },
        { demoProgram, { "--loop", "0.60" }, 2, "VantorelDemo: unexpected argument '0.60'; the options are --firmware," },
        { demoProgram, { "--bootloader" }, 2, "VantorelDemo: --bootloader needs a value (see --help)\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program + " " + (c.args.empty() ? "" : c.args.front()));
        auto commandLine = c.args;
        commandLine.insert (commandLine.begin(), c.program);
        Process p (commandLine, home, { {}, "nodisplay.out", { "DISPLAY", "WAYLAND_DISPLAY" } });

        int status = -1;
        ASSERT_TRUE (p.waitForExit (10s, &status)) << "still running: " << p.output();
        EXPECT_EQ (status, c.status);
        EXPECT_TRUE (p.output().startsWith (c.output)) << p.output();
        EXPECT_FALSE (p.output().contains ("MIDI")) << p.output();
        EXPECT_FALSE (home.getChildFile (".config/Vantorel").exists());
        EXPECT_FALSE (home.getChildFile (".config/VantorelDemo").exists());
    }
}
