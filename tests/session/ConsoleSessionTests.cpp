// The windowless bridge's step runs only while something is due, so that a bridge without
// trackers wakes for nothing but the scan.
#include "support/Eventually.h"
#include "platform/BridgeHints.h"
#include "session/ConsoleSession.h"
#include "support/EmulatedTrackers.h"
#include "support/Polling.h"
#include "support/TempHome.h"
#include "osc/ProfileFile.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
    class ConsoleSessionTest : public ::testing::Test
    {
    protected:
        ConsoleSessionTest()
        {
            // Listening on no port, so that nothing else running is in the way.
            folder.createDirectory();
            profileFileIn (folder).replaceWithText ("rx=0\n");
        }

        bool said (const juce::String& start) const
        {
            for (const auto& l : lines)
                if (l.startsWith (start))
                    return true;
            return false;
        }

        Midi::MidiScanner& scanner()    { return bridge.getScanner(); }

        test::TempHome home;
        juce::File folder { home.getFile().getChildFile ("config") };
        juce::StringArray lines;
        test::EmulatedTrackers emulated;
        double clock = 1000.0;
        TrackerSession session { { emulated.ports, folder, {}, [this] { return clock; } } };
        ConsoleSession bridge { session,
                                [this] (const juce::String& l) { lines.add (l); },
                                [this] (const juce::String& l) { lines.add ("error: " + l); } };
    };
}

TEST_F (ConsoleSessionTest, TicksOnlyWhileATrackerWaitsForItsFirstSample)
{
    bridge.start ({}, 0.0);
    emulated.step (scanner(), 3);
    EXPECT_FALSE (bridge.isTicking()) << "ticks with no tracker";

    emulated.addTracker ("100.001");
    ASSERT_TRUE (emulated.stepUntil (scanner(), [&] { return said ("tracker 100.001 found"); })) << lines.joinIntoString ("\n");
    EXPECT_TRUE (bridge.isTicking()) << "would never tell that the tracker connected";

    ASSERT_TRUE (emulated.stepUntil (scanner(), [&]
    {
        emulated.advance (0.1);
        bridge.tick();
        return said ("tracker 100.001 connected");
    })) << lines.joinIntoString ("\n");
    EXPECT_FALSE (bridge.isTicking()) << "ticks with the tracker streaming and nothing to tell";

    emulated.devices.front()->unplug();
    ASSERT_TRUE (emulated.stepUntil (scanner(), [&] { return said ("tracker 100.001 lost"); })) << lines.joinIntoString ("\n");
    EXPECT_FALSE (bridge.isTicking());
}

TEST_F (ConsoleSessionTest, TicksWhileStatusLinesAreAsked)
{
    bridge.start ({}, 5.0);
    emulated.step (scanner());
    EXPECT_TRUE (bridge.isTicking());
}

// Status lines come when the session's clock says the interval has passed, not the wall's.
TEST_F (ConsoleSessionTest, StatusLinesFollowTheSessionsClock)
{
    bridge.start ({}, 5.0);
    emulated.addTracker ("100.001");
    ASSERT_TRUE (emulated.stepUntil (scanner(), [&]
    {
        emulated.advance (0.1);
        bridge.tick();
        return said ("tracker 100.001 connected");
    })) << lines.joinIntoString ("\n");

    clock += 4.9;
    bridge.tick();
    EXPECT_FALSE (said ("status ")) << lines.joinIntoString ("\n");

    clock += 0.1;
    bridge.tick();
    EXPECT_TRUE (said ("status 100.001")) << lines.joinIntoString ("\n");
}

// The bridge's timers fire from the message loop itself: a one-shot ends with its firing, and a
// stop drops a firing that is due but not handled yet.
// A start with "Disabled" (a fresh setup) says once that OSC is off and how to choose; a
// chosen profile says nothing of the kind, and neither does a reload.
TEST_F (ConsoleSessionTest, AStartWithNothingChosenSaysOscIsOffOnce)
{
    profileFileIn (folder).replaceWithText ("rx=0\n\nA\n/a\nyaw\nlocal 9000\n");
    const auto offLines = [this]
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.startsWith ("OSC is off: the profile is \"Disabled\"; choose one with --profile NAME") ? 1 : 0;
        return n;
    };

    bridge.start ({ 0, "Disabled" }, 0.0);
    bridge.reload();
    EXPECT_EQ (offLines(), 1) << lines.joinIntoString ("\n");

    TrackerSession other { { emulated.ports, folder, {}, [this] { return clock; } } };
    ConsoleSession chosen { other, [this] (const juce::String& l) { lines.add (l); }, [] (const juce::String&) {} };
    lines.clear();
    chosen.start ({ 0, "A" }, 0.0);
    EXPECT_EQ (offLines(), 0) << lines.joinIntoString ("\n");
}

// A load that found problems says how many, even where the profile still loaded (a wrong term
// sends 0), and where they are written; reloading an edited file says it again.
TEST_F (ConsoleSessionTest, TheLoadLineSaysHowManyErrorsTheFileHas)
{
    const auto path = profileFileIn (folder).getFullPathName();
    const struct { const char* text; juce::String line; } cases[] {
        { "rx=0\n\nA\n/a\nyaw\nlocal 9000\n", "profile loaded: A (1 profiles in " + path + ")" },
        { "rx=0\n\nA\n/a\nyaw,wobble\nlocal 9000\n",
          "profile loaded: A (1 profiles in " + path + ") with 1 error: see ProfileErrors.txt" },
        { "rx=0\n\nA\n/a\nyaw,wobble\nlocal 9000\n\nB\n/b\npitch,,roll\nlocal 9000\n",
          "profile loaded: A (2 profiles in " + path + ") with 2 errors: see ProfileErrors.txt" },
    };

    profileFileIn (folder).replaceWithText (cases[0].text);
    bridge.start ({ 0, "A" }, 0.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        profileFileIn (folder).replaceWithText (c.text);
        lines.clear();
        bridge.reload();
        EXPECT_EQ (lines[0], c.line) << lines.joinIntoString ("\n");
    }
}

// A reload that cannot move to the file's new rx= port says so with the remedy, and commands go
// on coming in on the old one; once the new one is free, the next reload takes it.
TEST_F (ConsoleSessionTest, ANewRxPortThatCannotBeTakenLeavesTheOldOneListening)
{
    int old = 0;
    {
        juce::DatagramSocket probe (false);
        ASSERT_TRUE (probe.bindToPort (0));
        old = probe.getBoundPort();
    }
    auto holder = std::make_unique<juce::DatagramSocket> (false);
    ASSERT_TRUE (holder->bindToPort (0));
    const auto held = juce::String (holder->getBoundPort());

    profileFileIn (folder).replaceWithText ("rx=" + juce::String (old) + "\n");
    bridge.start ({}, 0.0);
    ASSERT_TRUE (said ("listening: port " + juce::String (old) + " for /zero and /travel")) << lines.joinIntoString ("\n");

    profileFileIn (folder).replaceWithText ("rx=" + held + "\n");
    lines.clear();
    bridge.reload();
    EXPECT_TRUE (said ("error: not listening on the new rx= port: port " + held)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.joinIntoString ("\n").contains ("; /zero and /travel still come in on port " + juce::String (old)
                                                       + "; free it or choose another rx= port in Profiles.txt, then " + Platform::howToReloadTheBridge()))
        << lines.joinIntoString ("\n");
    EXPECT_EQ (bridge.getOSCControl().getReceiver().getBoundPort(), old);

    holder.reset();
    lines.clear();
    bridge.reload();
    EXPECT_TRUE (said ("listening: port " + held + " for /zero and /travel")) << lines.joinIntoString ("\n");
}

TEST (MessageLoopTimer, FiresOnTheMessageLoopOnceOrUntilStopped)
{
    juce::ScopedJuceInitialiser_GUI juce;
    int fired = 0;
    MessageLoopTimer timer ([&fired] { ++fired; });

    timer.startOnce (1);
    EXPECT_TRUE (test::eventually ([&] { return fired == 1; }));
    EXPECT_FALSE (timer.isTimerRunning());

    timer.startTimer (1);
    EXPECT_TRUE (test::eventually ([&] { return fired >= 4; }));
    EXPECT_TRUE (timer.isTimerRunning());

    // Due for certain, then stopped before the loop ran.
    timer.startOnce (1);
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds (5);
    test::pollUntil ([&] { return std::chrono::steady_clock::now() > due; });
    timer.stopTimer();

    const int before = fired;
    ASSERT_TRUE (test::messageLoopCaughtUp());
    EXPECT_EQ (fired, before) << "a stopped timer fired";
    EXPECT_FALSE (timer.isTimerRunning());
}
