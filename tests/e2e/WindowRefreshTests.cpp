// A window of this process on the test's X display draws only when there is something to draw:
// with nothing changing, no timer runs for it and JUCE's timer thread sleeps; a repaint or a
// vblank listener after such a quiet spell is served at once, and the window goes quiet again.
#include "Desktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace std::chrono_literals;

namespace
{
    struct CountingComponent : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkgrey);
            ++paints;
        }

        int paints = 0;
    };

    // Context switches of this process's thread with this name, or none while it does not exist.
    std::optional<long> switchesOfThread (const std::string& name)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            if (task.getChildFile ("comm").loadFileAsString().trim() != juce::String (name))
                continue;

            long total = 0;
            std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
            for (std::string key; status >> key;)
            {
                if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")
                {
                    long n = 0;
                    status >> n;
                    total += n;
                }
            }
            return total;
        }
        return std::nullopt;
    }

    struct WindowRefresh : ::testing::Test
    {
        void SetUp() override
        {
            component.setSize (200, 150);
            component.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            component.setVisible (true);
            ASSERT_TRUE (test::eventually ([this] { return component.paints > 0; })) << "the window was never drawn";
            ASSERT_TRUE (switchesOfThread (timerThread).has_value()) << "no JUCE timer thread: the window started no timer";
        }

        // Whether JUCE's timer thread slept through a whole second of the message loop: with
        // any timer running, such as a window's refresh timer, it wakes at every tick.
        bool timerThreadSleepsForASecond()
        {
            const auto before = switchesOfThread (timerThread).value_or (0);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
            wakeUps = switchesOfThread (timerThread).value_or (0) - before;
            return wakeUps == 0;
        }

        // A quiet spell comes after the window's last drawing; it is waited for, within a bound.
        void expectQuiet (const char* when)
        {
            EXPECT_TRUE (test::eventually ([this] { return timerThreadSleepsForASecond(); }, 30s))
                << when << ": JUCE's timer thread still woke " << wakeUps << " times in the last second";
        }

        const std::string timerThread = "JUCE Timer";
        Desktop desktop;    // makes the display look like a desktop's
        juce::ScopedJuceInitialiser_GUI juceInit;
        CountingComponent component;
        long wakeUps = 0;
    };
}

TEST_F (WindowRefresh, AShownWindowWithNothingToDrawSleepsAndARepaintIsStillDrawnAtOnce)
{
    expectQuiet ("shown, nothing changing");

    const int paints = component.paints;
    component.repaint();
    EXPECT_TRUE (test::eventually ([&] { return component.paints > paints; }))
        << "a repaint asked for after a quiet spell was never drawn";

    expectQuiet ("after that repaint");
}

TEST_F (WindowRefresh, AVBlankListenerIsCalledWhileItIsAttached)
{
    expectQuiet ("shown, nothing changing");

    int vBlanks = 0;
    {
        juce::VBlankAttachment attachment (&component, [&] { ++vBlanks; });
        EXPECT_TRUE (test::eventually ([&] { return vBlanks >= 3; })) << "a listener attached to a quiet window had "
                                                                      << vBlanks << " vblank callbacks";
    }

    expectQuiet ("the listener gone");
}
