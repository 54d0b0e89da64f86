// The cost of one tracker tile: rebuilding the wire frame from the latest sample and drawing
// it with the software renderer, against the baseline of clearing the tile's area.
#include <midi/Tracker.h>
#include <ui/HeadDrawing.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

namespace
{
struct TileFixture
{
    TileFixture (bool planView)
    {
        wireframe.setPlanView (planView);
        tracker.markCount = 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::Image image { juce::Image::ARGB, 236, 222, true, juce::SoftwareImageType() };
    HeadWireframe wireframe;
    Tracker tracker { "HT-0042" };
    float yaw = 0.0f;
};

void drawTiles (benchmark::State& state, bool planView, bool drawHead)
{
    TileFixture f (planView);
    for (auto _ : state)
    {
        // A fresh sample every frame, as when the tracker streams.
        f.yaw += 0.01f;
        f.tracker.orientation.publish (Orientation::fromAngles (f.yaw, 0.2f, -0.1f));

        juce::Graphics g (f.image);
        g.fillAll (darkScheme.controlBackground);
        if (drawHead)
            f.wireframe.drawSlot (g, 2, darkScheme, { &f.tracker, true, false, "HT-0042", true, false });
        benchmark::DoNotOptimize (f.image.getPixelAt (164, 170));
    }
}

void BM_ClearTileBaseline (benchmark::State& state)  { drawTiles (state, false, false); }
void BM_HeadTileFromBehind (benchmark::State& state) { drawTiles (state, false, true); }
void BM_HeadTileFromAbove (benchmark::State& state)  { drawTiles (state, true, true); }
}

BENCHMARK (BM_ClearTileBaseline)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HeadTileFromBehind)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HeadTileFromAbove)->Unit (benchmark::kMicrosecond);
