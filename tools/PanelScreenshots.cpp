// Pictures of the window's content for a reviewer: the main view alone and with each settings
// panel open, in the dark and the light appearance, with two emulated head trackers listed.
// Runs without a display; the settings it changes go to a scratch home folder.
//
//   build/tools/panel_screenshots <output folder>
#include <emulator/PluggedDevice.h>
#include <settings/AppSettings.h>
#include <ui/MainComponent.h>

#include <cstdlib>
#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool shoot (MainComponent& main, const juce::File& folder, const juce::String& name, bool dark)
{
    main.updateTick();
    main.getMainPanel().timerTick();
    const auto file = folder.getChildFile (name + (dark ? "-dark.png" : "-light.png"));
    if (! writePng (main.createComponentSnapshot (main.getLocalBounds()), file))
    {
        std::cerr << "panel_screenshots: cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << "\n";
    return true;
}

// The upgrade panel as it takes the window over: a reinstall offered for the focused tracker,
// the upgrade under way, and its end (these trackers cannot restart into a bootloader, so the
// manager gives up on them).
bool shootUpgrade (MainComponent& main, const juce::File& folder, bool dark)
{
    auto& panel = main.getUpgradePanel();
    panel.getFlow().setReinstallRequested (true);
    const auto focused = main.getTrackerConnection().describeDevice (main.getMainPanel().getFocusedKey());
    panel.deviceSelected (focused ? &*focused : nullptr, nullptr);
    if (! shoot (main, folder, "upgrade-offer", dark))
        return false;

    panel.controlButtonClicked (true, 0, false);
    if (! shoot (main, folder, "upgrade-running", dark))
        return false;

    for (int i = 0; i < Midi::UpgradeManager::ticksPerTimeout; ++i)
        main.getUpgradeManager().tick();
    if (! shoot (main, folder, "upgrade-failed", dark))
        return false;

    panel.controlButtonClicked (true, 0, false);
    panel.getFlow().setReinstallRequested (false);
    return true;
}

// A click on the main view's button for a section, as the view receives it: troubleshooting
// is the app button with Ctrl held.
void clickSection (MainComponent& main, int section)
{
    const bool ctrl = section == MainPanel::troubleshootingSection;
    auto& buttons = main.getMainPanel().getButtons();
    const auto centre = buttons.getItem (ctrl ? MainPanel::appSection : section)->bounds.getCentre();
    buttons.pointerMoved (centre, ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys());
    buttons.pointerReleased (centre);
    buttons.pointerMoved (centre, {});
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: panel_screenshots <output folder>\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    juce::TemporaryFile scratch;
    if (! folder.createDirectory() || ! scratch.getFile().createDirectory())
    {
        std::cerr << "panel_screenshots: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    ::setenv ("HOME", scratch.getFile().getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    juce::ScopedJuceInitialiser_GUI juceInit;
    Emulator::VirtualMidiPorts ports { Emulator::VirtualMidiPorts::Delivery::synchronous };
    std::vector<std::unique_ptr<Emulator::EmulatedHeadTracker>> trackers;
    int number = 1;
    for (const char* serial : { "100.001", "100.002" })
    {
        Emulator::HeadTrackerInfo info;
        info.serial = serial;
        trackers.push_back (std::make_unique<Emulator::EmulatedHeadTracker> (ports, number++, info));
        trackers.back()->plug();
    }

    TrackerSession session ({ ports, AppSettings::getFolder() });
    session.start();
    auto main = std::make_unique<MainComponent> (nullptr, session);
    for (int i = 0; i < 12 && main->getMainPanel().getKeys().size() < 2; ++i)
    {
        main->getScanner().scan();
        ports.flush();
    }

    // Some head motion, then the focus on the first tracker.
    for (auto& tracker : trackers)
        tracker->advance (1.3);
    ports.flush();
    main->getMainPanel().timerTick();

    // A learnable profile chosen, as a user would, so that every status line has something to say.
    auto* bridgePanel = dynamic_cast<ConfigPanel::BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection));
    auto& chooser = bridgePanel->getChooser();
    chooser.setSelectedItemIndex (chooser.indexOfItemId (bridgePanel->getOSCControl().getChooserNames().indexOf ("Yaw/Pitch/Roll (learnable)") + 1),
                                  juce::sendNotificationSync);

    auto* appPanel = dynamic_cast<ConfigPanel::AppPanel*> (main->getSectionPanel (MainPanel::appSection));
    const std::pair<const char*, int> views[] = {
        { "main-view",    MainPanel::noSection },
        { "osc-bridge",   MainPanel::oscBridgeSection },
        { "head-tracker", MainPanel::headTrackerSection },
        { "app-settings", MainPanel::appSection },
        { "version-info", MainPanel::versionInfoSection },
        { "troubleshooting", MainPanel::troubleshootingSection },
    };
    auto* trackerPanel = dynamic_cast<ConfigPanel::TrackerPanel*> (main->getSectionPanel (MainPanel::headTrackerSection));

    for (const bool dark : { true, false })
    {
        // As a click on "Dark mode" would.
        appPanel->getToggle (ConfigPanel::AppPanel::darkModeToggle)->setToggleState (dark, juce::sendNotificationSync);

        for (auto& [name, section] : views)
        {
            if (section != MainPanel::noSection)
                clickSection (*main, section);

            // The tracker's settings as its timer shows them; the raw graphs with a moment of
            // samples, which the open panel has asked the trackers for.
            trackerPanel->refreshControls();
            if (section == MainPanel::troubleshootingSection)
            {
                for (auto& tracker : trackers)
                    tracker->advance (0.5);
                ports.flush();
            }

            // The live figures as the open panel's timer shows them: a second of samples, then
            // another with a copy of what was sent.
            if (section == MainPanel::oscBridgeSection)
            {
                bridgePanel->showingChanged (true);
                for (int i = 0; i < 2; ++i)
                {
                    for (auto& tracker : trackers)
                        tracker->advance (1.0);
                    ports.flush();
                    bridgePanel->refreshFigures (1.0);
                }
            }

            if (! shoot (*main, folder, name, dark))
                return 1;

            bridgePanel->showingChanged (false);

            if (section != MainPanel::noSection)
                clickSection (*main, section);

            main->getMainPanel().getButtons().pointerExited();
        }

        if (! shootUpgrade (*main, folder, dark))
            return 1;
    }

    main.reset();
    return 0;
}
