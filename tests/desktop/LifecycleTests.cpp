// How the program starts and ends outside the window: on a machine without a MIDI system, and
// when the session ends it with a signal.
#include "Session.h"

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
    writeSettings();

    auto& product = start (productProgram, { { "ALSA_CONFIG_PATH=" + alsaConfig.getFullPathName().toStdString() }, {} });
    const auto window = waitForWindow();
    ASSERT_NE (window, 0u) << product.output();

    const auto lines = [&] { return juce::StringArray::fromLines (product.output().trimEnd()); };
    ASSERT_TRUE (eventually ([&] { return product.output().contains ("no MIDI system"); })) << product.output();

    // Where the first tracker would be, the note.
    const auto slot = juce::Rectangle<int> (90, 90).withCentre (HeadWireframe::slotCentre (0).roundToInt());
    EXPECT_TRUE (eventually ([&] { return drawnPixels (desktop.capture (window), slot) > 100; }));

    // Ten more scans: before, each one wrote two lines of ALSA errors.
    EXPECT_FALSE (eventually ([&] { return lines().size() > 1; }, std::chrono::milliseconds (10 * scanIntervalMs)))
        << product.output();
    EXPECT_EQ (lines().size(), 1) << product.output();

    product.sendSignal (SIGTERM);
    int status = -1;
    EXPECT_TRUE (product.waitForExit (15s, &status));
    EXPECT_EQ (status, 0);
    EXPECT_TRUE (settingsKept());
}

class QuitSignal : public DesktopSession,
                   public ::testing::WithParamInterface<int> {};

TEST_P (QuitSignal, EndsTheProgramAsQuitDoes)
{
    writeSettings();
    auto& demo = start (demoProgram);
    ASSERT_NE (waitForWindow(), 0u);

    demo.sendSignal (GetParam());
    int status = -1;
    EXPECT_TRUE (demo.waitForExit (15s, &status));
    EXPECT_EQ (status, 0) << "killed by the signal instead of quitting";
    EXPECT_TRUE (settingsKept());
}

INSTANTIATE_TEST_SUITE_P (Signals, QuitSignal, ::testing::Values (SIGTERM, SIGINT, SIGHUP),
                          [] (const auto& test) { return std::string (sigabbrev_np (test.param)); });
