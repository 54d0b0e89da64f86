#pragma once

#include "emulator/PluggedDevice.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

// The main component over synchronous virtual ports, with emulated trackers to plug in. Every
// test has a home folder of its own, so the stored settings are the ones the test writes.
struct WindowRecorder : WindowListener
{
    void setQuitOnClose (bool quit) override    { calls.add (quit); }
    bool closeHidesToTray() const override      { return trayShown; }

    juce::Array<bool> calls;
    bool trayShown = true;
};

// A settings panel as the main component sees one: a component with a height.
struct FakePanel : juce::Component
{
    explicit FakePanel (int height)             { setSize (MainPanel::panelWidth, height); }
};

class MainComponentTest : public ::testing::Test
{
protected:
    ~MainComponentTest() override
    {
        main.reset();
        trackers.clear();
    }

    void writeSettings (std::initializer_list<std::pair<const char*, int>> values)
    {
        AppSettings settings;
        for (auto& [key, value] : values)
            settings.setInt (key, value);
    }

    void start()                        { main = std::make_unique<MainComponent> (&window, &ports); }

    Emulator::EmulatedHeadTracker& plugTracker (const juce::String& serial)
    {
        Emulator::HeadTrackerInfo info;
        info.serial = serial;
        return plugTracker (info);
    }

    Emulator::EmulatedHeadTracker& plugTracker (const Emulator::HeadTrackerInfo& info)
    {
        trackers.push_back (std::make_unique<Emulator::EmulatedHeadTracker> (ports, nextNumber++, info));
        trackers.back()->plug();
        return *trackers.back();
    }

    // Scans until the main view lists `n` trackers (one unidentified device is asked per scan).
    void settle (int n)
    {
        auto& view = main->getMainPanel();
        for (int i = 0; i < 3 * n + 4 && view.getKeys().size() != n; ++i)
        {
            main->getScanner().scan();
            ports.flush();
        }
        ASSERT_EQ (view.getKeys().size(), n);
    }

    // Clicks one of the four section buttons of the main view.
    void clickSection (int index)
    {
        auto& buttons = main->getMainPanel().getButtons();
        const auto centre = buttons.getItem (index)->bounds.getCentre();
        buttons.pointerMoved (centre, {});
        buttons.pointerReleased (centre);
    }

    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
    WindowRecorder window;
    std::unique_ptr<MainComponent> main;
    std::vector<std::unique_ptr<Emulator::EmulatedHeadTracker>> trackers;
    int nextNumber = 1;
};
