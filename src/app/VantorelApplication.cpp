#include "VantorelApplication.h"

#include "TrayMenu.h"
#include "VantorelTaskbarComponent.h"

#include <VantorelImages.h>
#include <Version.h>
#include <platform/BridgeHints.h>
#include <platform/BrokenPipes.h>
#include <platform/DisplayCheck.h>
#include <platform/InstanceChannel.h>
#include <platform/InstanceLock.h>
#include <platform/QuitSignals.h>
#include <platform/TrayHost.h>
#include <platform/ThisSystem.h>
#include <platform/TrayItem.h>

#include <cstdio>

namespace
{
    // How long a second start keeps trying to reach an instance that is still starting (it
    // listens right after taking the lock) or to take the lock from one that is ending.
    constexpr juce::uint32 reachInstanceForMs = 2000;
    constexpr int askTimeoutMs = 2000;
}

vantorelApplication::vantorelApplication() : vantorelApplication (Setup {})
{
}

vantorelApplication::vantorelApplication (Setup s) : setup (std::move (s))
{
    // Before anything writes: a console or a recording whose reader went away must not end the program.
    Platform::letWritesFail();

    if (setup.settingsFolder == juce::File())
        setup.settingsFolder = Platform::settingsFolder();
}

vantorelApplication::~vantorelApplication() = default;

const juce::String vantorelApplication::getApplicationVersion()
{
    return Vantorel::version;
}

juce::String vantorelApplication::getUsage() const
{
    if (setup.usage.isNotEmpty())
        return setup.usage;

    return "Usage: Vantorel [--help | --version]\n"
           "Shows every connected head tracker as a live head in a small window with a tray icon,\n"
           "sends its orientation as OSC with the profile chosen under \"OSC bridge\", and installs\n"
           "its firmware. It needs a desktop; for OSC without a window, see vantorel-bridge(1).\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n";
}

bool vantorelApplication::checkCommandLineAndDisplay (const juce::String& commandLine)
{
    const auto print = [] (std::FILE* stream, const juce::String& text)
    {
        std::fputs (text.toRawUTF8(), stream);
        std::fflush (stream);
    };

    juce::StringArray args;
    args.addTokens (commandLine, true);

    // Answered before anything needs a display, MIDI or the settings.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        print (stdout, getUsage());
        return false;
    }

    if (args.contains ("--version"))
    {
        print (stdout, getApplicationName() + " " + getApplicationVersion() + "\n");
        return false;
    }

    if (const auto unnamed = Platform::unnamedDisplayReason();
        unnamed.isNotEmpty() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        const auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        print (stderr, getApplicationName() + ": cannot open the display"
                       + (unnamed.isNotEmpty() ? " (" + unnamed + ")" : " " + name.quoted())
                       + "; start it on a desktop, or use vantorel-bridge for OSC without a window\n");
        setApplicationReturnValue (1);
        return false;
    }

    return true;
}

void vantorelApplication::initialise (const juce::String& commandLine)
{
    mainWindow.reset();

    const auto complain = [this] (const juce::String& line)
    {
        if (setup.complain)
            setup.complain (line);
        setApplicationReturnValue (2);
        quit();
    };

    // A command line it does not understand, a recording to replay that is none, or one to make
    // that cannot be, ends the start before anything else.
    if (setup.commandLineProblem.isNotEmpty())
    {
        complain (setup.commandLineProblem);
        return;
    }

    TrackerSources::Events events;
    events.say = setup.say;
    events.complain = setup.complain;
    events.replayNotice = setup.replayNotice;
    events.replayFinished = setup.replayFinished;
    events.midiSystemChanged = [this] (const juce::String& reason) { midiSystemChanged (reason); };
    sources = std::make_unique<TrackerSources> (setup.sources, std::move (events), setup.emulation);

    auto problem = sources->readReplay();
    if (problem.isEmpty())
        problem = sources->openRecording();

    if (problem.isNotEmpty())
    {
        complain (problem);
        return;
    }

    if (! checkCommandLineAndDisplay (commandLine))
    {
        quit();
        return;
    }

    const auto lockName = setup.lockName;
    if (! becomeTheInstance (lockName))
    {
        quit();     // another instance runs in this session and has been told; nothing is built
        return;
    }

    // Another start asks for the window; an installer, before it replaces or removes the
    // program, asks it to quit.
    const auto showWindow = [this]
    {
        if (mainWindow != nullptr)
            mainWindow->openWindow();
    };
    instanceChannel = std::make_unique<InstanceChannel> (lockName, showWindow, [this] { systemRequestedQuit(); });
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    sources->openPorts();
    auto& ports = setup.ports ? setup.ports (*sources) : sources->getPorts();

    if (setup.prepareSettings)
        setup.prepareSettings (setup.settingsFolder);
    session = std::make_unique<TrackerSession> (TrackerSession::Collaborators { ports, setup.settingsFolder });
    session->start();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLine, *session);

    sources->attach (*session);
    sources->start();

    if (setup.started)
        setup.started (*session, *mainWindow, *sources);
}

void vantorelApplication::shutdown()
{
    if (mainWindow != nullptr && setup.stopping)
        setup.stopping();

    mainWindow.reset();
    session.reset();
    sources.reset();
    quitSignals.reset();
    instanceChannel.reset();
    instanceLock.reset();
}

bool vantorelApplication::becomeTheInstance (const juce::String& lockName)
{
    // The running instance may be starting still (it listens only once it holds the lock) or
    // ending (then the lock comes free): keep trying for a little while.
    const auto deadline = juce::Time::getMillisecondCounter() + reachInstanceForMs;

    for (;;)
    {
        instanceLock = std::make_unique<InstanceLock> (lockName, getApplicationName());
        if (instanceLock->isHeld())
            return true;

        // Not another instance: something in the way of the lock itself, which waiting will not
        // mend. Said as it is, and nothing starts.
        if (const auto error = instanceLock->getError(); error.isNotEmpty())
        {
            std::fprintf (stderr, "%s: %s\n", getApplicationName().toRawUTF8(), error.toRawUTF8());
            instanceLock.reset();
            setApplicationReturnValue (1);
            return false;
        }

        instanceLock.reset();

        // The windowless bridge has no window to show and does not let go: say so at once.
        if (const auto holder = InstanceLock::holderOf (lockName); holder == "vantorel-bridge")
        {
            std::fprintf (stderr, "%s: the head trackers are in use by vantorel-bridge; stop it first (%s)\n",
                          getApplicationName().toRawUTF8(), Platform::howToStopTheBridge());
            setApplicationReturnValue (1);
            return false;
        }

        if (InstanceChannel::askToShow (lockName, askTimeoutMs))
            return false;

        if (juce::Time::getMillisecondCounter() > deadline)
        {
            // Held by something that takes no requests (or not yet): at least say who. A lock
            // that has come free by now is taken on the next round.
            if (const auto holder = InstanceLock::holderOf (lockName); holder.isNotEmpty())
            {
                std::fprintf (stderr, "%s: %s already runs in this session\n", getApplicationName().toRawUTF8(),
                              holder.toRawUTF8());
                return false;
            }
        }

        juce::Thread::sleep (50);
    }
}

void vantorelApplication::midiSystemChanged (const juce::String& reason)
{
    // Said once per outage: the scan goes on quietly and trackers appear when MIDI is back.
    if (reason.isNotEmpty())
    {
        std::fprintf (stderr, "Vantorel: no MIDI system (%s); %s; head trackers will appear once it is running\n",
                      reason.toRawUTF8(), Midi::MidiSystem::remedy());
        std::fflush (stderr);
    }

    if (mainWindow != nullptr)
        mainWindow->setNotice (reason.isEmpty() ? juce::String()
                                                : "No MIDI system. Try: " + juce::String (Midi::MidiSystem::shortRemedy()));
}

//==============================================================================
vantorelApplication::MainWindow::MainWindow (const juce::String& name, const juce::String&, TrackerSession& s)
    : juce::DialogWindow (name,
                          juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                          false, false, 1.0f),
      session (s)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (this, session), true);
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
    // Loaded, not taken from JUCE's image cache: while anyone holds a cached image, the cache's
    // timer wakes the program every two seconds to see whether it may go.
    setIcon (juce::ImageFileFormat::loadFrom (VantorelImages::Vantorelicon_png, (size_t) VantorelImages::Vantorelicon_pngSize));
    setVisible (true);

    // The tray is chosen once the system's item hears whether the desktop takes it, which comes
    // soon; a JUCE icon made before would flash up in panels that show both kinds.
    statusItem = TrayItem::create (name, TrayMenu::entries, static_cast<TrayItem::Listener&> (*this));
    if (statusItem == nullptr)
        chooseTray();
}

vantorelApplication::MainWindow::~MainWindow()
{
    statusItem.reset();
    taskbarIcon.reset();
    clearContentComponent();
}

void vantorelApplication::MainWindow::openWindow()
{
    TrayMenu::openWindow (*this);
}

void vantorelApplication::MainWindow::setNotice (const juce::String& text)
{
    if (auto* content = dynamic_cast<MainComponent*> (getContentComponent()))
        content->getMainPanel().setNotice (text);
}

bool vantorelApplication::MainWindow::closeHidesToTray() const
{
    return statusItemIsShown || (taskbarIcon != nullptr && TrayHost::isPresent());
}

void vantorelApplication::MainWindow::chooseTray()
{
    if (statusItemIsShown)
        taskbarIcon.reset();
    else if (taskbarIcon == nullptr && TrayHost::isPresent())   // without a host it would be a stray little window
        taskbarIcon = std::make_unique<VantorelTaskbarComponent> (this);

    // A window hidden to a tray that has gone (its panel ended) would have no way back but a
    // second start. Shown, not minimised: the taskbar often went with the panel.
    if (! isVisible() && ! closeHidesToTray())
        setVisible (true);
}

void vantorelApplication::MainWindow::closeButtonPressed()
{
    // A hidden window comes back only through the tray icon or a second start; where no icon is
    // shown, the window goes to the taskbar instead and everything keeps running.
    switch (session.getPreferenceRules().closeButtonAction (closeHidesToTray()))
    {
        case PreferenceRules::CloseAction::quit:        juce::JUCEApplication::quit(); break;
        case PreferenceRules::CloseAction::hideToTray:  setVisible (false); break;
        case PreferenceRules::CloseAction::minimise:    setMinimised (true); break;
    }
}

void vantorelApplication::MainWindow::visibilityChanged()
{
    if (isVisible() && ! isOnDesktop())
        addToDesktop();
    else if (! isVisible() && isOnDesktop())
        removeFromDesktop();

    juce::DialogWindow::visibilityChanged();
}

void vantorelApplication::MainWindow::statusItemShown (bool shown)
{
    statusItemIsShown = shown;
    chooseTray();
}

void vantorelApplication::MainWindow::statusItemActivated()
{
    openWindow();
}

void vantorelApplication::MainWindow::statusItemMenuChosen (int item)
{
    TrayMenu::perform (item, *this);
}
