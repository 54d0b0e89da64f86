// vantorel-bridge: the OSC bridge without a window. This file only reads the command line and
// turns signals into actions; the bridge itself is the same code the window runs.
#include "HeadlessOptions.h"

#include <emulator/EmulatedSources.h>
#include <osc/ConsoleLines.h>
#include <osc/ProfileFile.h>
#include <platform/BrokenPipes.h>
#include <platform/InstanceChannel.h>
#include <platform/InstanceLock.h>
#include <platform/QuitSignals.h>
#include <platform/ThisSystem.h>
#include <session/ConsoleSession.h>
#include <settings/AppSettings.h>

#include <Version.h>

#include <cstdio>

namespace
{
    constexpr const char* programName = "vantorel-bridge";

    const char* const usage =
        "Usage: vantorel-bridge [OPTION]...\n"
        "Sends the orientation of every connected head tracker as OSC, with the profile and rate\n"
        "chosen in the Vantorel window, and takes remote commands on the profile file's rx= port.\n"
        "\n"
        "  --profile NAME         use this profile of the profile file (\"Disabled\" sends nothing)\n"
        "  --rate 25|50|100       ask the trackers for this many samples per second\n"
        "  --list-profiles        print \"Disabled\" and each profile with where it sends, and exit\n"
        "  --config DIR           read Profiles.txt and Vantorel.settings in DIR\n"
        "  --status SECONDS       print each tracker's rates and latency at this interval\n"
        "  --simulate N           use N emulated trackers (serials 100.001, 100.002, ...) instead\n"
        "                         of the system's MIDI ports\n"
        "  --pose YAW,PITCH,ROLL  hold every emulated head still at these angles, in degrees\n"
        "  --record FILE          write every tracker's samples to FILE as they arrive\n"
        "  --replay FILE          play a recording as emulated trackers, then stop\n"
        "  --loop                 with --replay, play it again and again\n"
        "  -h, --help             print this help and exit\n"
        "  --version              print the version and exit\n"
        "\n"
        "SIGUSR1 reads the profile file again, and so does SIGHUP to a bridge that no terminal\n"
        "started (a service); SIGINT, SIGTERM and closing the terminal it was started from stop it.\n";

    // Every line goes out here, so that nothing from outside it may hold (a profile's name, a
    // device's serial number, a line of the profile file) reaches the terminal as it is.
    void printLine (std::FILE* stream, const juce::String& line)
    {
        std::fputs ((ConsoleLines::escaped (line) + "\n").toRawUTF8(), stream);
        std::fflush (stream);
    }

    void sayLine (const juce::String& line)         { printLine (stdout, line); }
    void complainLine (const juce::String& line)    { printLine (stderr, juce::String (programName) + ": " + line); }

    // "Disabled" first, then each profile and where it sends, the names in a column (as they
    // are printed, escapes and all).
    void listProfiles (const std::vector<Profile>& profiles)
    {
        int width = juce::String ("Disabled").length();
        for (const auto& p : profiles)
            width = juce::jmax (width, ConsoleLines::escaped (p.name).length());

        const auto line = [width] (const juce::String& name, const juce::String& where)
        {
            sayLine (name + juce::String::repeatedString (" ", width - name.length() + 2) + where);
        };

        line ("Disabled", "sends nothing");
        for (const auto& p : profiles)
        {
            juce::StringArray destinations;
            for (int i = 0; i < p.destinationCount; ++i)
                destinations.add (hostText (p.destinations[i]) + " port " + juce::String (p.destinations[i].port));
            line (ConsoleLines::escaped (p.name), destinations.isEmpty() ? juce::String ("no destination") : destinations.joinIntoString (", "));
        }
    }

    juce::StringArray namesOf (const std::vector<Profile>& profiles)
    {
        juce::StringArray names;
        for (const auto& p : profiles)
            names.add (p.name);
        return names;
    }

    // Said once when the MIDI system goes missing and when it is back.
    void midiSystemChanged (const juce::String& reason)
    {
        if (reason.isNotEmpty())
            complainLine ("no MIDI system (" + reason + "); " + Midi::MidiSystem::remedy() + "; trackers appear once it runs");
        else
            sayLine ("MIDI system available");
    }

    // The replay, if any, has been read into `sources` before anything starts.
    int run (const HeadlessOptions& options, std::unique_ptr<TrackerSources> sources)
    {
        const juce::ScopedJuceInitialiser_GUI messageLoop;

        // The system's trackers are the window's too: one of the two has them. Emulated ones
        // are this program's own.
        const bool emulated = ! sources->getDescription().systemPorts;
        const juce::String lockName = emulated ? "vantorel-bridge-simulation" : "Vantorel";
        const InstanceLock lock (lockName, options.replayName.isNotEmpty() ? "vantorel-bridge --replay"
                                           : options.simulate > 0 ? "vantorel-bridge --simulate" : programName);
        if (! lock.isHeld())
        {
            if (lock.getError().isNotEmpty())
            {
                complainLine (lock.getError());
                return 1;
            }

            auto holder = InstanceLock::holderOf (lockName);
            if (holder.isEmpty())
                holder = "another program";     // it has just let go: said as it was found

            complainLine (emulated ? "a simulation already runs in this session (" + holder + ")"
                                   : "the head trackers are in use by " + holder + " in this session; quit it first");
            return 1;
        }

        // An installer asks through it before it replaces or removes the program. There is no
        // window to show.
        const InstanceChannel channel (lockName, nullptr, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });

        // The recording is made (or emptied) only once the lock is held.
        if (const auto problem = sources->open(); problem.isNotEmpty())
        {
            complainLine (problem);
            return 2;
        }

        auto session = std::make_unique<TrackerSession> (TrackerSession::Collaborators { sources->getPorts(), options.folder });
        auto bridge = std::make_unique<ConsoleSession> (*session, sayLine, complainLine);
        sources->attach (*session);

        auto choices = session->storedChoices();
        if (options.rateChoice.has_value())
            choices.rateChoice = *options.rateChoice;
        if (options.profile.has_value())
            choices.profileName = *options.profile;

        const QuitSignals signals ([&bridge] (QuitSignals::Request request)
        {
            if (request == QuitSignals::Request::reload)
                bridge->reload();
            else
                juce::MessageManager::getInstance()->stopDispatchLoop();
        });

        sayLine (juce::String (programName) + " " + Vantorel::version + ", " + AppSettings::rateChoices()[choices.rateChoice] + " Hz");

        sources->start();
        bridge->start (choices, options.statusSeconds);
        juce::MessageManager::getInstance()->runDispatchLoop();

        // Ports and sockets close with the bridge; the trackers keep streaming, as they do when
        // the window quits.
        bridge.reset();
        session.reset();
        sources.reset();

        sayLine ("stopped");
        return 0;
    }
}

int main (int argc, char** argv)
{
    Platform::letWritesFail();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // A problem with the command line: said in one line, exit status 2, nothing touched.
    auto parsed = HeadlessOptions::parse (args);
    if (const auto* problem = std::get_if<juce::String> (&parsed))
    {
        complainLine (*problem);
        return 2;
    }

    auto& options = std::get<HeadlessOptions> (parsed);

    if (options.help)
    {
        std::fputs (usage, stdout);
        return 0;
    }

    if (options.version)
    {
        sayLine (juce::String (programName) + " " + Vantorel::version);
        return 0;
    }

    if (options.folder == juce::File())
        options.folder = Platform::settingsFolder();

    // Profile names are checked against the file as it would be loaded, without writing it.
    const auto profiles = readProfileFile (profileFileIn (options.folder)).profiles;
    if (const auto problem = options.checkProfile (namesOf (profiles)); problem.isNotEmpty())
    {
        complainLine (problem);
        return 2;
    }

    TrackerSources::Events events;
    events.say = sayLine;
    events.complain = complainLine;
    events.replayNotice = complainLine;
    events.replayFinished = []
    {
        juce::MessageManager::callAsync ([]
        {
            sayLine ("replay finished");
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    };
    events.plugged = [] (const juce::String& serial, bool replayed)
    {
        sayLine ((replayed ? "replayed head tracker " : "emulated head tracker ") + serial + " plugged in");
    };
    events.midiSystemChanged = midiSystemChanged;

    auto sources = std::make_unique<TrackerSources> (options.describeSources(), std::move (events), Emulator::EmulatedSources::make);
    if (const auto problem = sources->readReplay(); problem.isNotEmpty())
    {
        complainLine (problem);
        return 2;
    }

    if (options.listProfiles)
    {
        listProfiles (profiles);
        return 0;
    }

    return run (options, std::move (sources));
}
