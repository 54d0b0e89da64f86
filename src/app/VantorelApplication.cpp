#include "VantorelApplication.h"

#include "InstanceLock.h"
#include "TrayHost.h"
#include "VantorelTaskbarComponent.h"

#include <VantorelImages.h>
#include <Version.h>

vantorelApplication::vantorelApplication() = default;
vantorelApplication::~vantorelApplication() = default;

const juce::String vantorelApplication::getApplicationVersion()
{
    return Vantorel::version;
}

void vantorelApplication::initialise (const juce::String& commandLine)
{
    mainWindow.reset();

    instanceLock = std::make_unique<InstanceLock> (getInstanceLockName(), getApplicationName());
    if (! instanceLock->isHeld())
    {
        quit();     // another instance runs in this session; nothing is built
        return;
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, getMidiPorts());
}

void vantorelApplication::shutdown()
{
    mainWindow.reset();
    instanceLock.reset();
}

//==============================================================================
vantorelApplication::MainWindow::MainWindow (const juce::String& name, const juce::String&, Midi::MidiPorts* ports)
    : juce::DialogWindow (name,
                          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                          false, false, 1.0f)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (this, ports), true);
    setResizable (false, false);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        setTopLeftPosition (area.getWidth() - getWidth(), area.getHeight() - getHeight());
    }

    // The window goes onto the desktop only now, in its final style: each change of title bar or
    // buttons above would otherwise make a new native window, and the first one flashes up.
    addToDesktop();
    setIcon (juce::ImageCache::getFromMemory (VantorelImages::Vantorelicon_png, VantorelImages::Vantorelicon_pngSize));
    setVisible (true);

    // Without a tray host the icon would be a stray little window of its own.
    if (TrayHost::isPresent())
        taskbarIcon = std::make_unique<VantorelTaskbarComponent> (this);
}

vantorelApplication::MainWindow::~MainWindow()
{
    taskbarIcon.reset();
    clearContentComponent();
}

bool vantorelApplication::MainWindow::closeHidesToTray() const
{
    return taskbarIcon != nullptr && TrayHost::isPresent();
}

void vantorelApplication::MainWindow::closeButtonPressed()
{
    if (quitOnClose)
        juce::JUCEApplication::quit();
    else if (closeHidesToTray())
        setVisible (false);
    else
        // A hidden window comes back only through the tray icon; where none is shown, hiding
        // would leave a program nothing can reach (a second start exits at once), so the
        // window goes to the taskbar instead and everything keeps running.
        setMinimised (true);
}
