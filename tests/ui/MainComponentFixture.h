#pragma once

#include "support/EmulatedTrackers.h"
#include "support/RecordingOpener.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

// The main component over synchronous virtual ports, with emulated trackers to plug in. Every
// test has a home folder of its own, so the stored settings are the ones the test writes.
struct WindowRecorder : WindowListener
{
    bool closeHidesToTray() const override      { return trayShown; }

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
        session.reset();
        emulated.devices.clear();
    }

    void writeSettings (std::initializer_list<std::pair<const char*, int>> values)
    {
        AppSettings settings;
        for (auto& [key, value] : values)
            settings.setInt (key, value);
    }

    // The upgrade manager's waits for a bootloader let the emulated devices' time pass. A
    // second start is a new run of the program: the first one ends before.
    void start (Midi::MidiPorts* over = nullptr)
    {
        main.reset();
        session.reset();
        session = std::make_unique<TrackerSession> (TrackerSession::Collaborators {
            over != nullptr ? *over : ports, AppSettings::getFolder(), [this] (int ms) { emulated.advance (ms / 1000.0); } });
        session->start();
        main = std::make_unique<MainComponent> (&window, *session, desktop);
    }

    // What the window's close button does now.
    PreferenceRules::CloseAction closeAction() const
    {
        return session->getPreferenceRules().closeButtonAction (window.trayShown);
    }

    Emulator::EmulatedHeadTracker& plugTracker (const juce::String& serial)
    {
        return emulated.addTracker (serial);
    }

    Emulator::EmulatedHeadTracker& plugTracker (const Emulator::HeadTrackerInfo& info)
    {
        return emulated.addTracker (info.serial, info);
    }

    // Scans until the main view lists `n` trackers.
    void settle (int n)
    {
        auto& view = main->getMainPanel();
        ASSERT_TRUE (emulated.stepUntil (main->getScanner(), [&] { return view.getKeys().size() == n; }))
            << view.getKeys().size() << " trackers listed, not " << n;
    }

    // Clicks the main view's button for a section: one of the four section buttons, or for
    // troubleshooting the app button with Ctrl held (released again afterwards).
    void clickSection (int section)
    {
        const bool ctrl = section == MainPanel::troubleshootingSection;
        const int index = ctrl ? MainPanel::appSection : section;
        auto& buttons = main->getMainPanel().getButtons();
        const auto centre = buttons.getItem (index)->bounds.getCentre();
        buttons.pointerMoved (centre, ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys());
        buttons.pointerReleased (centre);
        if (ctrl)
            buttons.pointerMoved (centre, {});
    }

    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juceInit;
    test::EmulatedTrackers emulated;
    Emulator::VirtualMidiPorts& ports { emulated.ports };
    WindowRecorder window;
    std::unique_ptr<TrackerSession> session;
    test::RecordingDesktopOpener desktop;
    std::unique_ptr<MainComponent> main;
};
