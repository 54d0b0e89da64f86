// Vantorel with two emulated head trackers, which move their heads on their own. The console
// says where each tracker's OSC goes, every command the trackers receive (zero, travel mode,
// stream configuration, settings, calibrations, restarts) and when one runs its bootloader, so
// a viewer (or a test) can see a click in the window reach its tracker and can watch the OSC
// stream with "oscdump PORT" straight away. It also tells what the upgrade panel and the
// version info panel show.
//
//   VantorelDemo [--firmware VERSION] [--bootloader VERSION] [--record FILE] [--replay FILE [--loop]]
//
// --firmware and --bootloader give the first tracker (100.001) these versions instead of the
// carried images' own, so that it is offered an upgrade, for example --firmware "0.60 (2022-05-01)".
// --record writes every tracker's samples to FILE as vantorel-bridge --record does; --replay
// plays such a recording as the emulated trackers instead of the two moving heads.
#include <app/VantorelApplication.h>
#include <emulator/EmulatedSources.h>
#include <midi/FileDump.h>
#include <midi/TrackerMessages.h>
#include <osc/ConsoleLines.h>
#include <platform/MessageLoopTimer.h>
#include <platform/ThisSystem.h>
#include <session/CommandLine.h>
#include <settings/AppSettings.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
    // What a first start streams: one message a sample, easy to read in oscdump.
    const char* const firstProfile = "Quaternion (composite)";

    // Every line goes out here: a profile's name or a device's text reaches the terminal escaped.
    void say (const juce::String& line)
    {
        std::printf ("%s\n", ConsoleLines::escaped (line).toRawUTF8());
        std::fflush (stdout);
    }

    // Anyone on the network can have the trackers zeroed, as often as datagrams arrive: the
    // commands they receive are told at most a few a second, the rest as a count.
    std::mutex commandLinesLock;
    ConsoleLines::RateLimit commandLines { "commands to head trackers", 10 };

    double nowSeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }

    // Any thread.
    void sayCommand (const juce::String& line)
    {
        const std::lock_guard<std::mutex> lock (commandLinesLock);
        commandLines.tell (nowSeconds(), line, say);
    }

    void sayCommandsHeldBack()
    {
        const std::lock_guard<std::mutex> lock (commandLinesLock);
        if (const auto heldBack = commandLines.takeSummary (nowSeconds()); heldBack.isNotEmpty())
            say (heldBack);
    }

    // The command in words, or empty for those the console does not mention.
    juce::String describe (const juce::MidiMessage& m)
    {
        const auto is = [&m] (const juce::MidiMessage& command) {
            return command.getRawDataSize() == m.getRawDataSize()
                && std::memcmp (command.getRawData(), m.getRawData(), (size_t) m.getRawDataSize()) == 0;
        };

        if (is (TrackerCommand::zero()))
            return "zeroed";

        for (const auto mode : { TravelMode::Off, TravelMode::Slow, TravelMode::Fast })
            if (is (TrackerCommand::travelMode (mode)))
                return juce::String ("travel mode ") + travelModeName (mode);

        for (const bool right : { false, true })
            if (is (TrackerCommand::chirality (right)))
                return juce::String ("cable on ") + (right ? "right" : "left");

        for (const bool on : { false, true })
            if (is (TrackerCommand::shakeToZero (on)))
                return juce::String ("shake to zero ") + (on ? "on" : "off");

        for (const bool compass : { false, true })
            for (const bool pull : { false, true })
                if (is (TrackerCommand::compassAndCentralPull (compass, pull)))
                    return juce::String ("compass ") + (compass ? "on" : "off") + ", central pull " + (pull ? "on" : "off");

        for (int speed = 0; speed < 32; ++speed)
            if (is (TrackerCommand::centralPullSpeed (speed)))
                return "central pull speed " + juce::String (speed);

        if (is (TrackerCommand::calibrateCompass()))
            return "calibrates its compass";

        if (is (TrackerCommand::calibrateGyroscopes()))
            return "calibrates its gyroscopes";

        if (is (FileDump::request ("BIN ", "BOOT")))
            return "restarts into its bootloader";

        if (is (FileDump::request ("BIN ", "WIPE")))
            return "wipes its settings";

        for (int rate = 0; rate < 3; ++rate)
            for (const bool quaternion : { false, true })
                for (const bool raw : { false, true })
                    if (is (TrackerCommand::streamConfiguration (rate, quaternion, raw)))
                        return juce::String ("streams ") + (quaternion ? "quaternions" : "angles") + " at "
                             + AppSettings::rateChoices()[rate] + " Hz" + (raw ? " with raw sensor data" : "");

        return {};
    }

    // The emulated trackers' ports, with every command sent to a tracker told on the console.
    // `serials` are the trackers' serial numbers by the number of their ports ("Head Tracker 1"
    // is the first).
    class TellingPorts final : public Midi::ForwardingPorts
    {
    public:
        TellingPorts (Midi::MidiPorts& p, juce::StringArray s) : ForwardingPorts (p), serials (std::move (s)) {}

        std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String& identifier) override
        {
            auto output = ports.openOutput (identifier);
            if (output == nullptr)
                return nullptr;

            // The ports of unit n are "Head Tracker n", or "Quorvane Bootloader n" while it runs
            // its bootloader.
            juce::String serial;
            for (const auto& info : ports.getAvailableOutputs())
                if (info.identifier == identifier && (info.name.startsWith ("Head Tracker ") || info.name.startsWith ("Quorvane Bootloader ")))
                    serial = serials[info.name.getTrailingIntValue() - 1];

            return std::make_unique<TellingOutput> (std::move (output), serial);
        }

    private:
        const juce::StringArray serials;

        struct TellingOutput final : Midi::MidiOutputPort
        {
            TellingOutput (std::unique_ptr<Midi::MidiOutputPort> o, juce::String s) : output (std::move (o)), serial (std::move (s)) {}

            void sendMessageNow (const juce::MidiMessage& message) override
            {
                output->sendMessageNow (message);

                if (serial.isNotEmpty())
                    if (const auto words = describe (message); words.isNotEmpty())
                        sayCommand ("head tracker " + serial + ": " + words);
            }

            std::unique_ptr<Midi::MidiOutputPort> output;
            const juce::String serial;
        };
    };

    void complain (const juce::String& line)
    {
        std::fprintf (stderr, "VantorelDemo: %s\n", ConsoleLines::escaped (line).toRawUTF8());
        std::fflush (stderr);
    }

    // What the console tells of the window while the demonstration runs: what changed of the
    // bridge (the profile, the listening port and where each tracker's OSC goes), of an upgrade,
    // and of the version info.
    class DemoConsole final : private Midi::UpgradeManager::Listener
    {
    public:
        Midi::MidiPorts& portsFor (Midi::MidiPorts& ports, const juce::StringArray& trackerSerials)
        {
            serials = trackerSerials;
            tellingPorts = std::make_unique<TellingPorts> (ports, serials);
            return *tellingPorts;
        }

        void started (TrackerSession& session, vantorelApplication::MainWindow& mainWindow, TrackerSources& trackerSources)
        {
            window = &mainWindow;
            sources = &trackerSources;
            session.getUpgradeManager().addListener (this);

            if (sources->getDescription().replayName.isNotEmpty())
                say ("Vantorel demo: replayed head trackers " + serials.joinIntoString (", "));
            else
                say ("Vantorel demo: emulated head trackers " + serials[0] + " and " + serials[1]);

            consoleTimer.startTimer (100);
        }

        void stopping()
        {
            consoleTimer.stopTimer();
            window = nullptr;
            sources = nullptr;
        }

    private:
        // The window's content, shown or hidden.
        MainComponent* findMainComponent()
        {
            return window != nullptr ? dynamic_cast<MainComponent*> (window->getContentComponent()) : nullptr;
        }

        void tellNews()
        {
            sayCommandsHeldBack();

            auto* main = findMainComponent();
            if (main == nullptr)
                return;

            tellUpgrade (*main);

            if (auto* info = dynamic_cast<ConfigPanel::InfoPanel*> (main->getSectionPanel (MainPanel::versionInfoSection));
                info != nullptr && info->getInfo().deviceKnown)
            {
                const auto& v = info->getInfo();
                tell ("version info", "version info: head tracker " + v.serialText + ", firmware " + v.firmwareText
                                          + ", bootloader " + v.bootloaderText);
            }

            auto* panel = dynamic_cast<ConfigPanel::BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection));
            if (panel == nullptr)
                return;

            auto& controller = panel->getOSCControl();
            const bool selected = controller.getSelectedIndex() >= 0;
            tell ("profile", "OSC profile: " + (selected ? controller.getSelectedName() : juce::String ("Disabled")));

            const auto listening = controller.getStatus (OSCControl::StatusLine::listening);
            tell ("listening", "OSC commands: " + (listening.isNotEmpty() ? listening : juce::String ("not listening")));

            for (int i = 0; i < (int) sources->getDescription().emulated.size(); ++i)
                tell (serials[i] + " mode", "head tracker " + serials[i]
                                                + (sources->inBootloader (i) ? ": in its bootloader" : ": runs its firmware"));

            for (const auto& serial : serials)
            {
                if (! controller.getBridge().getKnownSerials().contains (serial))
                    continue;

                const auto sending = controller.getBridge().statusText (serial);
                tell (serial, "head tracker " + serial + ": OSC "
                                  + (selected && sending.isNotEmpty() ? sending : juce::String ("off")));
            }
        }

        void tellUpgrade (MainComponent& main)
        {
            auto& upgrade = main.getUpgradePanel();
            if (main.getCurrentPanel() != &upgrade)
                return;

            const auto& offer = upgrade.getOffer();
            if (offer.phase == Midi::OfferPhase::Offered)
            {
                tell ("upgrade", "upgrade offered to head tracker " + offer.deviceKey
                                     + (offer.bootloaderDue ? ": bootloader " + offer.installedBootloader : juce::String())
                                     + (offer.firmwareDue ? ": firmware " + offer.installedFirmware : juce::String())
                                     + (offer.mustInstall ? " (must be installed)" : ""));
                return;
            }

            juce::StringArray lines;
            for (const auto& line : upgrade.getMessage().lines)
                if (line.isNotEmpty())
                    lines.add (line);

            if (! lines.isEmpty())
                tell ("upgrade", "upgrade: " + lines.joinIntoString (" "));
        }

        // Every step of a transfer as the manager tells it, a line at most every tenth of the way:
        // the timer's look comes too seldom for a transfer that ends within one of its ticks.
        void upgradeProgressChanged (const juce::String& serial, const juce::String&, Midi::UpgradeProgress p) override
        {
            if (upgradeTenths.admit (p.acknowledged, p.total))
                say ("upgrade: head tracker " + serial + " " + juce::String (p.percent()) + "% (" + juce::String (p.acknowledged)
                     + " of " + juce::String (p.total) + " packets)");
        }

        // Says the line when it differs from what was last said on the subject.
        void tell (const juce::String& subject, const juce::String& line)
        {
            auto& last = told[subject];
            if (last != line)
                say (last = line);
        }

        juce::StringArray serials;
        std::unique_ptr<TellingPorts> tellingPorts;
        vantorelApplication::MainWindow* window = nullptr;
        TrackerSources* sources = nullptr;
        std::map<juce::String, juce::String> told;
        ConsoleLines::Tenths upgradeTenths;

        // The message loop's own timer: a juce::Timer would wake JUCE's timer thread as well.
        MessageLoopTimer consoleTimer { [this] { tellNews(); } };
    };

    // The demonstration's command line: the problem, or empty with `sources` filled in.
    juce::String readOptions (const juce::StringArray& args, TrackerSources::Description& sources)
    {
        const CommandLine::Grammar grammar {
            { "--firmware", "--bootloader", "--record", "--replay" },
            { "--loop", "--help", "-h", "--version" },
            false,
            "--firmware, --bootloader, --record, --replay, --loop, --help and --version"
        };

        // Two moving heads, the first with the versions asked for; or a recording's heads.
        sources.emulated = { { "100.001", {}, {}, {} }, { "100.002", {}, {}, {} } };
        const auto problem = CommandLine::read (args, grammar, [&sources] (const CommandLine::Option& option)
        {
            const auto& [name, value] = option;
            if (name == "--firmware")           sources.emulated[0].firmware = *value;
            else if (name == "--bootloader")    sources.emulated[0].bootloader = *value;
            else if (name == "--loop")          sources.loop = true;
            else if (name == "--record" || name == "--replay")
            {
                if (value->isEmpty())
                    return name + " needs a file name";
                (name == "--record" ? sources.recordName : sources.replayName) = *value;
            }
            return juce::String();
        });

        if (problem.isNotEmpty())
            return problem;

        if (sources.replayName.isNotEmpty())
            sources.emulated.clear();

        return {};
    }

    vantorelApplication::Setup demoSetup()
    {
        vantorelApplication::Setup setup;

        // The demonstration's trackers are its own, so it runs beside the product; its settings
        // and profile file too: trying it leaves the product's choices as they were.
        setup.lockName = "VantorelDemo";
        setup.settingsFolder = Platform::settingsFolder().getSiblingFile ("VantorelDemo");

        setup.usage = "Usage: VantorelDemo [--firmware VERSION] [--bootloader VERSION] [--record FILE]\n"
                      "                    [--replay FILE [--loop]] [--help | --version]\n"
                      "Vantorel's window with two emulated head trackers (100.001 and 100.002) that move\n"
                      "their heads; the console tells what the trackers are sent. Its settings and profile\n"
                      "file live in " + setup.settingsFolder.getFullPathName() + ".\n"
                      "\n"
                      "  --firmware VERSION    the first tracker reports this firmware, e.g. \"0.60 (2022-05-01)\"\n"
                      "  --bootloader VERSION  the first tracker reports this bootloader version\n"
                      "  --record FILE         write every tracker's samples to FILE as they arrive\n"
                      "  --replay FILE         show a recording's heads instead of the two moving ones\n"
                      "  --loop                with --replay, play it again and again\n"
                      "  --help                print this help and exit\n"
                      "  --version             print the version and exit\n";

        setup.sources = {};
        setup.commandLineProblem = readOptions (juce::JUCEApplicationBase::getCommandLineParameterArray(), setup.sources);
        setup.emulation = Emulator::EmulatedSources::make;
        setup.say = say;
        setup.complain = complain;
        setup.replayNotice = say;
        setup.replayFinished = [] { say ("replay finished"); };

        // A first start sends OSC at once, rather than waiting for a profile to be chosen.
        setup.prepareSettings = [] (const juce::File& folder)
        {
            AppSettings settings (folder);
            if (! settings.settingsFile->containsKey (AppSettings::profileKey))
                settings.setText (AppSettings::profileKey, firstProfile);
        };

        // Shared by the hooks, and gone with the application.
        const auto console = std::make_shared<DemoConsole>();
        setup.ports = [console] (TrackerSources& sources) -> Midi::MidiPorts& { return console->portsFor (sources.getPorts(), sources.getSerials()); };
        setup.started = [console] (TrackerSession& session, vantorelApplication::MainWindow& window, TrackerSources& sources)
        {
            console->started (session, window, sources);
        };
        setup.stopping = [console] { console->stopping(); };
        return setup;
    }
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new vantorelApplication (demoSetup()); }

JUCE_MAIN_FUNCTION_DEFINITION
