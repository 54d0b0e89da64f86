#pragma once

#include "settings/AppSettings.h"
#include "ui/MainComponent.h"

namespace test
{
    // The window's content as the program builds it: a started session over the given ports,
    // with the settings of the current home folder, and the main component over it.
    struct WindowContent
    {
        explicit WindowContent (Midi::MidiPorts& ports, Midi::UpgradeManager::Wait upgradeWait = {}, WindowListener* window = nullptr)
            : session ({ ports, AppSettings::getFolder(), std::move (upgradeWait) }),
              main (window, started (session))
        {
        }

        TrackerSession session;
        MainComponent main;

    private:
        static TrackerSession& started (TrackerSession& s)
        {
            s.start();
            return s;
        }
    };
}
