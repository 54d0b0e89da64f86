#include "support/EmulatedTrackers.h"
#include "support/TempHome.h"
#include "support/Polling.h"
#include "support/WindowContent.h"

#include <gtest/gtest.h>


// Two emulated trackers stream at 100 Hz on ports that deliver on their own thread, while the
// main component is built, finds them, draws their samples and is destroyed again, twenty
// times. Samples are in flight at every destruction; none may reach the view, the bridge or
// the connection once they are gone. Meant to run under ThreadSanitizer.
TEST (MainComponentShutdown, SamplesInFlightNeverReachWhatIsBeingDestroyed)
{
    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    test::EmulatedTrackers emulated (test::EmulatedTrackers::Delivery::threaded);
    auto& ports = emulated.ports;
    for (int n = 1; n <= 2; ++n)
        emulated.addUnit ("100.00" + juce::String (n)).startRealTime();

    for (int round = 0; round < 20; ++round)
    {
        auto content = std::make_unique<test::WindowContent> (ports);
        auto& view = content->main.getMainPanel();

        // Identification replies arrive on the ports' thread; each scan waits for what the
        // devices answered, as the real 400 ms between scans would, and takes the next step.
        ASSERT_TRUE (test::pollUntil ([&]
        {
            content->session.getScanner().scan();
            ports.flush();
            return view.getKeys().size() == 2;
        }, 60000)) << "round " << round << ": the two trackers never showed in the view";

        ASSERT_TRUE (test::pollUntil ([&] { return view.isRepaintPending(); })) << "round " << round;
        content.reset();
    }

    for (auto& unit : emulated.units)
        unit->stopRealTime();
}
