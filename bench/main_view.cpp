// One frame of the main view with nine streaming trackers: every head rebuilt from a fresh
// sample and the whole view, buttons included, painted with the software renderer. The
// baseline clears the same image.
#include <emulator/PluggedDevice.h>
#include <midi/TrackerConnection.h>
#include <ui/MainPanel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Ties an emulated MIDI setup to a MainPanel: the scanner calls back this object, which adds or
// removes the tracker in the panel. nextSamples() then writes to the tracker records directly,
// bypassing MIDI.
struct MainViewFixture : private Midi::MidiScanner::Listener
{
    explicit MainViewFixture (bool planView)
    {
        scanner.watchHeadTrackerPorts();
        // Must precede the first scan, since the panel learns of trackers only through
        // deviceConnected().
        scanner.addListener (this);

        for (int i = 0; i < MainPanel::numSlots; ++i)
        {
            Emulator::HeadTrackerInfo info;
            info.serial = "HT-00" + juce::String (i + 1);
            devices.push_back (std::make_unique<Emulator::EmulatedHeadTracker> (ports, i + 1, info));
            devices.back()->plug();
        }

        // Runs until the panel lists numSlots keys. The limit of 40 rounds ends the loop when a
        // tracker never appears, and ready() then returns false.
        for (int i = 0; i < 40 && panel.getKeys().size() < MainPanel::numSlots; ++i)
        {
            scanner.scan();
            ports.flush();
        }

        for (const auto& key : panel.getKeys())
            trackers.push_back (connection.findTracker (key));

        panel.setPlanView (planView);
        panel.timerTick();      // takes the focus
    }

    ~MainViewFixture() override
    {
        // Runs in the destructor body, while the panel and the connection still exist, so a
        // deviceDisconnected() call made from here still finds them alive.
        scanner.closeAll();
        devices.clear();
    }

    // Must be checked before nextSamples(), which dereferences every entry without a null test.
    bool ready() const
    {
        return trackers.size() == (size_t) MainPanel::numSlots
            && std::find (trackers.begin(), trackers.end(), nullptr) == trackers.end();
    }

    // A fresh sample for every tracker, as when they all stream.
    void nextSamples()
    {
        // The first call gives yaw 0.01 to tracker 0 and 0.61 to tracker 2. Each later call adds
        // 0.01 to all, so successive frames get different angles.
        yaw += 0.01f;
        for (size_t i = 0; i < trackers.size(); ++i)
            trackers[i]->orientation.publish (Orientation::fromAngles (yaw + 0.3f * (float) i, 0.2f, -0.1f));
    }

    void deviceConnected (const juce::String& key) override      { panel.addTracker (connection, key); }
    void deviceDisconnected (const juce::String& key) override   { panel.removeTracker (key); }

    // Declared first, so that JUCE is initialised before the panel is built and shut down only
    // after it is gone.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
    Midi::MidiScanner scanner { ports };
    Midi::TrackerConnection connection { scanner };
    MainPanel::Listener listener;
    MainPanel panel { &listener };
    std::vector<std::unique_ptr<Emulator::EmulatedHeadTracker>> devices;
    std::vector<Tracker*> trackers;
    float yaw = 0.0f;
};

void paintFrames (benchmark::State& state, bool planView, bool drawView)
{
    MainViewFixture f (planView);
    if (! f.ready())
    {
        state.SkipWithError ("the nine trackers were not listed");
        return;
    }

    juce::Image image (juce::Image::ARGB, f.panel.getWidth(), f.panel.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        f.nextSamples();
        juce::Graphics g (image);
        g.fillAll (darkScheme.controlBackground);
        // The baseline also publishes the samples, makes the Graphics and fills the image, so
        // subtracting its time leaves what painting the view costs.
        if (drawView)
            f.panel.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (164, 74));
    }
}

void BM_ClearViewBaseline (benchmark::State& state)     { paintFrames (state, false, false); }
void BM_MainViewFromBehind (benchmark::State& state)    { paintFrames (state, false, true); }
void BM_MainViewFromAbove (benchmark::State& state)     { paintFrames (state, true, true); }
}

BENCHMARK (BM_ClearViewBaseline)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MainViewFromBehind)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MainViewFromAbove)->Unit (benchmark::kMicrosecond);
