// The raw sensor graphs of the troubleshooting panel: what one raw sample costs on its way in
// (heap allocations counted), and the message thread's work for one second of a tracker
// streaming six sensors at 100 Hz with orientation, with the panel's graphs live beside the
// same second with the panel closed. Everything goes through the real main component, from the
// callback the scanner registered for the tracker's input.
#include "ProgramSeam.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::MidiMessage trackerMessage (std::initializer_list<std::uint8_t> body)
    {
        std::vector<std::uint8_t> bytes (TrackerProtocol::manufacturerId, TrackerProtocol::manufacturerId + 3);
        bytes.insert (bytes.end(), body);
        return juce::MidiMessage::createSysExMessage (bytes.data(), (int) bytes.size());
    }

    juce::MidiMessage rawSample (std::uint8_t sensor, float x, float y, float z)
    {
        std::uint8_t v[9];
        TrackerProtocol::encodeS16 (x, v);
        TrackerProtocol::encodeS16 (y, v + 3);
        TrackerProtocol::encodeS16 (z, v + 6);
        return trackerMessage ({ TrackerProtocol::rawDataClass, sensor, 0, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8] });
    }

    // One focused tracker in the main component, with the troubleshooting panel open or not.
    struct GraphRig
    {
        explicit GraphRig (bool panelOpen)
        {
            auto& main = program.main;
            main->getMainPanel().timerTick();

            panel = dynamic_cast<ConfigPanel::TroubleshootingPanel*> (main->getSectionPanel (MainPanel::troubleshootingSection));
            if (panelOpen)
                main->showPanel (panel);

            for (std::uint8_t sensor = 0; sensor < 6; ++sensor)
                samples.push_back (rawSample (sensor, 0.1f * sensor, -0.2f, 0.3f));

            std::uint8_t angles[6];
            TrackerProtocol::encodeS14 (0.3f, angles);
            TrackerProtocol::encodeS14 (-0.1f, angles + 2);
            TrackerProtocol::encodeS14 (0.05f, angles + 4);
            orientation = trackerMessage ({ TrackerProtocol::orientationClass, TrackerProtocol::anglesFormat,
                                            angles[0], angles[1], angles[2], angles[3], angles[4], angles[5] });
        }

        bool ready() const      { return program.seam.callback != nullptr && panel != nullptr; }

        void deliver (const juce::MidiMessage& m)   { program.seam.deliver (m); }

        // What the window does when it repaints part of a component: that part, with the
        // children that overlap it, into the window's image.
        void paint (juce::Component& c, juce::Rectangle<int> area)
        {
            if (canvas.getWidth() != c.getWidth() || canvas.getHeight() != c.getHeight())
                canvas = juce::Image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (canvas);
            g.reduceClipRegion (area);
            c.paintEntireComponent (g, true);
        }

        bench::OneTrackerProgram program { "100.001" };
        ConfigPanel::TroubleshootingPanel* panel = nullptr;
        std::vector<juce::MidiMessage> samples;
        juce::MidiMessage orientation;
        juce::Image canvas;
    };

    // One raw sample from the tracker's input callback to its graph (or past the closed panel).
    void BM_RawSample (benchmark::State& state)
    {
        GraphRig rig (state.range (0) != 0);
        if (! rig.ready())
        {
            state.SkipWithError ("the tracker never showed");
            return;
        }

        size_t i = 0;
        const long before = bench::allocations.load();
        for (auto _ : state)
            rig.deliver (rig.samples[i++ % rig.samples.size()]);

        state.counters["allocs/sample"] = benchmark::Counter ((double) (bench::allocations.load() - before) / (double) state.iterations());
        state.SetLabel (state.range (0) != 0 ? "graphs live" : "panel closed");
    }

    // One iteration is one second of the tracker's stream, in 10 ms steps: 100 orientation
    // samples and 600 raw samples delivered (untimed, as the MIDI input thread does it), and the
    // message thread's timers as they fall due: the main view's 16 ms tick and the graphs' 33 ms
    // tick, each painting what it asked to repaint. Only the message thread's work is timed, in
    // CPU time.
    void BM_MessageThreadSecond (benchmark::State& state)
    {
        GraphRig rig (state.range (0) != 0);
        if (! rig.ready())
        {
            state.SkipWithError ("the tracker never showed");
            return;
        }

        auto& view = rig.program.main->getMainPanel();
        auto& panel = *rig.panel;
        int viewPaints = 0, graphPaints = 0;

        for (auto _ : state)
        {
            double busy = 0.0;

            for (int ms = 0; ms < 1000; ms += 10)
            {
                rig.deliver (rig.orientation);
                for (const auto& sample : rig.samples)
                    rig.deliver (sample);

                const double start = bench::threadSeconds();

                // The ticks that fall within these 10 ms.
                if (ms % 16 < 10)
                {
                    const bool pending = view.isRepaintPending();
                    view.timerTick();
                    if (pending)
                    {
                        rig.paint (view, view.getLocalBounds());
                        ++viewPaints;
                    }
                }

                if (ms % 33 < 10 && panel.isTimerRunning (ConfigPanel::TroubleshootingPanel::graphTimer))
                {
                    panel.graphTick();
                    rig.paint (panel, panel.getGraphArea());
                    ++graphPaints;
                }

                busy += bench::threadSeconds() - start;
            }

            state.SetIterationTime (busy);
        }

        state.counters["view paints/s"] = benchmark::Counter ((double) viewPaints / (double) state.iterations());
        state.counters["graph paints/s"] = benchmark::Counter ((double) graphPaints / (double) state.iterations());
        state.SetLabel (state.range (0) != 0 ? "graphs live" : "panel closed");
    }
}

BENCHMARK (BM_RawSample)->Arg (0)->Arg (1);
BENCHMARK (BM_MessageThreadSecond)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond);
