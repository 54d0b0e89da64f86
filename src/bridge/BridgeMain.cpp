// vantorel-bridge: the OSC bridge without a window. This file only reads the command line and
// turns signals into actions; the bridge itself is the same code the window runs.
#include <emulator/EmulatedTrackerUnit.h>
#include <emulator/ReplayedTrackers.h>
#include <midi/MidiSystem.h>
#include <midi/SampleRecorder.h>
#include <osc/ConsoleLines.h>
#include <platform/BrokenPipes.h>
#include <platform/InstanceChannel.h>
#include <platform/InstanceLock.h>
#include <platform/QuitSignals.h>
#include <session/HeadlessBridge.h>
#include <settings/AppSettings.h>

#include <Version.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{
    // Reads the command line into Options, checks it against the profile file and any recording,
    // and only then hands it to run, which holds everything that lives while the bridge works.
    // Mistakes found before run are thrown as UsageError and end in main with exit status 2,
    // before the instance lock is tried. run takes the lock, builds ports, session and bridge on
    // each other in that order, and waits in JUCE's message loop. A signal, a request over the
    // instance channel or the end of a replay stops that loop, after which the parts are taken
    // down in a fixed order.
    constexpr const char* programName = "vantorel-bridge";
    constexpr int maxSimulated = 16;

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
        // Output to a pipe or file is held in a buffer, so without the flush a reader such as a
        // service log would see a line only much later.
        std::fflush (stream);
    }

    void sayLine (const juce::String& line)         { printLine (stdout, line); }
    // Problems go to stderr under the program's name, which keeps stdout clean for what was asked
    // for, such as the output of --list-profiles.
    void complainLine (const juce::String& line)    { printLine (stderr, juce::String (programName) + ": " + line); }

    struct Options
    {
        // Empty means the option was not given, and run then keeps the stored choice.
        std::optional<juce::String> profile;
        // A position in AppSettings::rateChoices(), not a number of samples per second.
        std::optional<int> rateChoice;
        bool listProfiles = false, help = false, version = false;
        juce::File folder = AppSettings::getFolder();
        // Zero stands for no --status option; parseOptions refuses a zero typed by the user, so
        // the two cannot be confused.
        double statusSeconds = 0.0;
        // Zero means no simulation was asked for; a given number is from 1 to maxSimulated.
        int simulate = 0;
        std::optional<Emulator::HeadTrackerDevice::Pose> pose;
        juce::String recordName, replayName;
        bool loop = false;
        std::optional<Recording::Contents> replay;     // read before anything starts
    };

    // A problem with the command line: said in one line, exit status 2, nothing touched.
    struct UsageError
    {
        juce::String message;
    };

    // The whole text as one number, or nothing: no blank, no '+', nothing after the number.
    template <typename Number>
    std::optional<Number> parseNumber (const juce::String& text)
    {
        // std::from_chars works on plain pointers, so the bytes need a variable that outlives the
        // call. It ignores the locale: a decimal point is a point everywhere.
        const auto bytes = text.toStdString();
        const auto* end = bytes.data() + bytes.size();
        Number value {};
        const auto [last, error] = std::from_chars (bytes.data(), end, value);
        // All three tests count: from_chars stops quietly at the first character it cannot use, so
        // "25x" yields 25 without an error and is refused only because `last` is short of the end.
        // A number too large for the type comes back as an error.
        if (bytes.empty() || error != std::errc() || last != end)
            return std::nullopt;
        return value;
    }

    // A number of `text` from `low` to `high`; a NaN is in no range.
    template <typename Number>
    std::optional<Number> parseNumberIn (const juce::String& text, Number low, Number high)
    {
        const auto value = parseNumber<Number> (text);
        // Written as "not inside" on purpose: from_chars accepts "nan", and a NaN fails both
        // comparisons, so the negation refuses it. Testing for below `low` or above `high` would
        // let it through.
        if (! value.has_value() || ! (*value >= low && *value <= high))
            return std::nullopt;
        return value;
    }

    // Takes exactly three angles in degrees and returns them in radians: "180,-90,0" becomes pi,
    // minus half pi and 0. An empty part, as in "30,,0", still counts as a part but fails as a
    // number.
    std::optional<Emulator::HeadTrackerDevice::Pose> parsePose (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, ",", {});
        if (parts.size() != 3)
            return std::nullopt;

        float degrees[3] {};
        for (int i = 0; i < 3; ++i)
        {
            // parseNumber accepts no blanks, so the trim is what allows a quoted "30, -10, 0".
            const auto angle = parseNumberIn (parts[i].trim(), -180.0f, 180.0f);
            if (! angle.has_value())
                return std::nullopt;
            degrees[i] = *angle;
        }

        return Emulator::HeadTrackerDevice::Pose { juce::degreesToRadians (degrees[0]),
                                                   juce::degreesToRadians (degrees[1]),
                                                   juce::degreesToRadians (degrees[2]) };
    }

    // Goes through the arguments once and throws UsageError at the first problem. An option given
    // twice keeps its last value. --help and --version are only noted here, so a mistake elsewhere
    // on the line is reported instead of the help.
    Options parseOptions (const juce::StringArray& args)
    {
        Options options;
        // Each option that reads *value below must be in this list: that is what guarantees a
        // value is there. A new one left out of it would dereference an empty optional.
        const juce::StringArray valued { "--profile", "--rate", "--config", "--status", "--simulate", "--pose", "--record", "--replay" };
        const juce::StringArray flags { "--help", "--version", "--list-profiles", "--loop" };

        for (int i = 0; i < args.size(); ++i)
        {
            auto name = args[i];
            std::optional<juce::String> value;

            if (name.startsWith ("--") && name.containsChar ('='))
            {
                // Only the first '=' separates, so "--config=a=b" names the folder "a=b".
                // "--profile=" gives an empty value, which still counts as given and leaves the
                // next argument alone.
                value = name.fromFirstOccurrenceOf ("=", false, false);
                name = name.upToFirstOccurrenceOf ("=", false, false);
            }

            if (valued.contains (name) && ! value.has_value())
            {
                if (i + 1 >= args.size())
                    throw UsageError { name + " needs a value (see --help)" };
                // The next argument is taken whatever it looks like. That lets "--pose -30,0,0"
                // work, and also means "--profile --loop" asks for a profile called "--loop".
                value = args[++i];
            }

            if (flags.contains (name) && value.has_value())
                throw UsageError { name + " takes no value (see --help)" };

            if (name == "--help" || name == "-h")   options.help = true;
            else if (name == "--version")           options.version = true;
            else if (name == "--list-profiles")     options.listProfiles = true;
            else if (name == "--loop")              options.loop = true;
            else if (name == "--profile")           options.profile = *value;
            else if (name == "--rate")
            {
                // Compared as text, so "50" is found but "50.0" and "050" are not.
                const int choice = AppSettings::rateChoices().indexOf (*value);
                if (choice < 0)
                    throw UsageError { "bad rate '" + *value + "'; the rates are 25, 50 and 100" };
                options.rateChoice = choice;
            }
            else if (name == "--config")
            {
                // A relative path is taken from the working directory, an absolute one as it
                // stands. An empty value would resolve to the working directory itself, hence the
                // separate test for it.
                options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
                if (value->isEmpty() || ! options.folder.isDirectory())
                    throw UsageError { "no folder '" + *value + "' for --config; give an existing folder" };
            }
            else if (name == "--status")
            {
                // The range includes its lower end, so zero passes it and needs the test of its
                // own on the next line. The upper end is one day.
                const auto seconds = parseNumberIn (*value, 0.0, 86400.0);
                if (! seconds.has_value() || *seconds == 0.0)
                    throw UsageError { "bad --status '" + *value + "'; give a number of seconds above 0" };
                options.statusSeconds = *seconds;
            }
            else if (name == "--simulate")
            {
                // The bounds are ints, so the text is read as an int: "2.5" stops at the point and
                // is refused.
                const auto n = parseNumberIn (*value, 1, maxSimulated);
                if (! n.has_value())
                    throw UsageError { "bad --simulate '" + *value + "'; give a number of trackers from 1 to " + juce::String (maxSimulated) };
                options.simulate = *n;
            }
            else if (name == "--pose")
            {
                options.pose = parsePose (*value);
                if (! options.pose.has_value())
                    throw UsageError { "bad --pose '" + *value + "'; give YAW,PITCH,ROLL in degrees from -180 to 180, such as 30,-10,0" };
            }
            else if (name == "--record" || name == "--replay")
            {
                // Only the name is kept here. main reads the recording to replay, and run opens
                // the file to record to once it has the lock.
                if (value->isEmpty())
                    throw UsageError { name + " needs a file name" };
                (name == "--record" ? options.recordName : options.replayName) = *value;
            }
            else
            {
                throw UsageError { (name.startsWith ("-") ? "unknown option '" : "unexpected argument '") + name
                                   + "'; the options are --profile, --rate, --list-profiles, --config, --status, --simulate, --pose, "
                                     "--record, --replay, --loop, --help and --version" };
            }
        }

        // Rules between options wait until the whole line is read, so that their order does not
        // matter: --pose may come before --simulate.
        if (options.pose.has_value() && options.simulate == 0)
            throw UsageError { "--pose holds emulated heads only; use it with --simulate N" };
        if (options.replayName.isNotEmpty() && options.simulate > 0)
            throw UsageError { "--replay and --simulate both bring emulated trackers; give one of them" };
        if (options.loop && options.replayName.isEmpty())
            throw UsageError { "--loop repeats a replay; use it with --replay FILE" };

        return options;
    }

    // Edits (insert, delete, replace one character) that turn one text into the other.
    int editDistance (const juce::String& a, const juce::String& b)
    {
        // Compared by code point rather than by byte, so a wrong accented letter is one edit, not
        // two or more.
        const juce::Array<juce::juce_wchar> x (a.toUTF32().getAddress(), a.length());
        const juce::Array<juce::juce_wchar> y (b.toUTF32().getAddress(), b.length());
        // One row of the usual edit distance table is enough. After round i, row[j] is the number
        // of edits from the first i characters of x to the first j of y; before the first round
        // that is j insertions. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, and the
        // answer is its last entry, 1.
        std::vector<int> row ((size_t) y.size() + 1);
        for (int j = 0; j <= y.size(); ++j)
            row[(size_t) j] = j;

        for (int i = 1; i <= x.size(); ++i)
        {
            int diagonal = row[0];
            row[0] = i;
            for (int j = 1; j <= y.size(); ++j)
            {
                // The old value has to be saved before it is overwritten: it is the "above" of
                // this column and the "diagonal" of the next one.
                const int above = row[(size_t) j];
                row[(size_t) j] = juce::jmin (above + 1, row[(size_t) j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1));
                diagonal = above;
            }
        }

        return row[(size_t) y.size()];
    }

    // Up to three names close to `wanted`, nearest first, ignoring letter case: a few slips
    // away from the name or from its beginning, or holding it whole.
    juce::StringArray nearestNames (const juce::String& wanted, const juce::StringArray& names)
    {
        const auto key = wanted.toLowerCase();
        // Longer names may hold more slips: a key of 5 characters allows 2, one of 12 allows 4.
        const int allowed = juce::jmax (2, key.length() / 3);

        std::vector<std::pair<int, juce::String>> near;
        for (const auto& n : names)
        {
            // The distance to the name's beginning costs one extra, so that a whole name differing
            // only in case (0) comes before a mere beginning. "quat" is 18 edits from "Quaternion
            // (composite)" but matches its first four letters, which gives 0 + 1 = 1.
            const auto lower = n.toLowerCase();
            // A name is often typed only as far as its first words.
            auto distance = juce::jmin (editDistance (key, lower), editDistance (key, lower.substring (0, key.length())) + 1);
            // Finds words from the middle of a name: "composite" counts as 1 away from "Quaternion
            // (composite)". Keys of one or two letters are left out, as they occur in too many
            // names.
            if (key.length() >= 3 && lower.contains (key))
                distance = juce::jmin (distance, 1);
            if (distance <= allowed)
                near.emplace_back (distance, n);
        }

        // Only distances are compared, and the stable sort keeps names of equal distance in the
        // order they were given.
        std::stable_sort (near.begin(), near.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        juce::StringArray nearest;
        for (size_t i = 0; i < near.size() && i < 3; ++i)
            nearest.add (ConsoleLines::quoted (near[i].second, -1));
        return nearest;
    }

    // Profile names are checked against the file as it would be loaded, without writing it.
    void checkProfile (const Options& options, const juce::StringArray& names)
    {
        // The match is exact, letter case included; a name that differs only in case is refused
        // but then comes first among the suggestions. Without --profile nothing is checked, not
        // even the stored choice.
        if (! options.profile.has_value() || *options.profile == "Disabled" || names.contains (*options.profile))
            return;

        auto choices = names;
        // "Disabled" is a choice without being a profile of the file, so it is added for the
        // suggestions: "disable" should lead to it.
        choices.insert (0, "Disabled");
        const auto nearest = nearestNames (*options.profile, choices);
        throw UsageError { "unknown profile " + ConsoleLines::quoted (*options.profile, -1)
                           + (nearest.isEmpty() ? juce::String() : "; did you mean " + nearest.joinIntoString (" or ") + "?")
                           + " (--list-profiles lists them all)" };
    }

    // "Disabled" first, then each profile and where it sends, the names in a column (as they
    // are printed, escapes and all).
    void listProfiles (const std::vector<Profile>& profiles)
    {
        int width = juce::String ("Disabled").length();
        // Measured after escaping, since an escaped name can be longer than the name itself and
        // would break the column.
        for (const auto& p : profiles)
            width = juce::jmax (width, ConsoleLines::escaped (p.name).length());

        const auto line = [width] (const juce::String& name, const juce::String& where)
        {
            // The widest name is followed by two blanks, the others by more: at a width of 8, a
            // name of 5 characters gets 5.
            sayLine (name + juce::String::repeatedString (" ", width - name.length() + 2) + where);
        };

        line ("Disabled", "sends nothing");
        for (const auto& p : profiles)
        {
            juce::StringArray destinations;
            // destinationCount says how many entries are in use, so the loop goes by it and not by
            // the size of the array.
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

    // Says once when the MIDI system goes missing and when it is back.
    struct MidiSystemNotices final : Midi::WatchedMidiPorts::Listener
    {
        void midiSystemChanged (const juce::String& reason) override
        {
            if (reason.isNotEmpty())
                complainLine ("no MIDI system (" + reason + "); " + Midi::MidiSystem::remedy() + "; trackers appear once it runs");
            else
                sayLine ("MIDI system available");
        }
    };

    // Returns the exit status: 0 after an orderly stop, 1 when the lock cannot be had, 2 when the
    // recording cannot be written. Options come by value because a replay's samples are moved out
    // of them.
    int run (Options options)
    {
        // Must come first: it sets up JUCE's message loop on this thread and, being declared
        // first, is destroyed after everything below that uses it.
        const juce::ScopedJuceInitialiser_GUI messageLoop;

        // The system's trackers are the window's too: one of the two has them. Emulated ones
        // are this program's own.
        const bool emulated = options.simulate > 0 || options.replay.has_value();
        const juce::String lockName = emulated ? "vantorel-bridge-simulation" : "Vantorel";
        const InstanceLock lock (lockName, options.replay.has_value() ? "vantorel-bridge --replay"
                                           : options.simulate > 0 ? "vantorel-bridge --simulate" : programName);
        if (! lock.isHeld())
        {
            // An error means the lock itself could not be worked with; no error means that
            // somebody else holds it. The two need different messages but share exit status 1.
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

        // Made (or emptied) only once the lock is held; before the session, so that it outlives
        // every delivery to it.
        std::unique_ptr<Midi::SampleRecorder> recorder;
        if (options.recordName.isNotEmpty())
        {
            const auto here = juce::File::getCurrentWorkingDirectory();
            // A relative name is resolved against the working directory, while the name as typed
            // is passed along too.
            recorder = std::make_unique<Midi::SampleRecorder> (here.getChildFile (options.recordName), options.recordName, sayLine, complainLine,
                                                               options.replayName.isNotEmpty() ? here.getChildFile (options.replayName) : juce::File());
            if (recorder->getError().isNotEmpty())
            {
                complainLine ("cannot record to " + recorder->getError());
                return 2;
            }
        }

        // Declared before the replay and the units, which are given a reference to it, so that it
        // is destroyed after them.
        Emulator::VirtualMidiPorts virtualPorts;
        std::unique_ptr<Emulator::ReplayedTrackers> replay;
        std::vector<std::unique_ptr<Emulator::EmulatedTrackerUnit>> units;
        std::unique_ptr<Midi::JuceMidiPorts> systemPorts;
        std::unique_ptr<Midi::WatchedMidiPorts> watchedPorts;
        MidiSystemNotices notices;
        Midi::MidiPorts* ports = &virtualPorts;

        if (! emulated)
        {
            Midi::MidiSystem::quietLibraryMessages();
            systemPorts = std::make_unique<Midi::JuceMidiPorts>();
            // Wraps the system's ports by reference, so systemPorts is declared first and goes
            // last.
            watchedPorts = std::make_unique<Midi::WatchedMidiPorts> (*systemPorts);
            watchedPorts->setListener (&notices);
            ports = watchedPorts.get();
        }

        // The session is built on the ports and the bridge on the session, each by reference; the
        // teardown below runs the other way round.
        auto session = std::make_unique<TrackerSession> (TrackerSession::Collaborators { *ports, options.folder });
        auto bridge = std::make_unique<HeadlessBridge> (*session, sayLine, complainLine);

        // Last among the scanner's listeners: it writes what has already been sent on.
        if (recorder != nullptr)
            session->getScanner().addListener (recorder.get());

        // The command line's choices are laid over this copy of the stored ones; an option that
        // was not given leaves the stored value in place.
        auto choices = session->storedChoices();
        if (options.rateChoice.has_value())
            choices.rateChoice = *options.rateChoice;
        if (options.profile.has_value())
            choices.profileName = *options.profile;

        // A reload leaves the message loop running. Any other request ends it, and run then
        // continues with the teardown after runDispatchLoop.
        const QuitSignals signals ([&bridge] (QuitSignals::Request request)
        {
            if (request == QuitSignals::Request::reload)
                bridge->reload();
            else
                juce::MessageManager::getInstance()->stopDispatchLoop();
        });

        sayLine (juce::String (programName) + " " + Vantorel::version + ", " + AppSettings::rateChoices()[choices.rateChoice] + " Hz");

        for (int i = 1; i <= options.simulate; ++i)
        {
            Emulator::HeadTrackerInfo info;
            // Padded to three digits: the first unit is 100.001, the sixteenth 100.016.
            info.serial = "100." + juce::String (i).paddedLeft ('0', 3);
            auto& unit = *units.emplace_back (std::make_unique<Emulator::EmulatedTrackerUnit> (virtualPorts, i, info));
            // Set before the unit is plugged in and started, so that the head is at the asked pose
            // from the beginning.
            if (options.pose.has_value())
                unit.withTracker ([&options] (Emulator::HeadTrackerDevice& d) { d.heldPose = options.pose; });
            unit.plug();
            unit.startRealTime();
            sayLine ("emulated head tracker " + info.serial + " plugged in");
        }

        if (options.replay.has_value())
        {
            // Its samples are the replay's from here: one copy of a long recording, not two.
            replay = std::make_unique<Emulator::ReplayedTrackers> (virtualPorts, std::move (*options.replay), options.loop);
            // Both callbacks are in place before start, so that not even a very short recording
            // can end unnoticed.
            replay->onNotice = complainLine;
            replay->onFinished = []
            {
                // Posted to the message loop, so that the line is printed and the loop stopped on
                // the message thread, whichever thread reports the end.
                juce::MessageManager::callAsync ([]
                {
                    sayLine ("replay finished");
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                });
            };

            for (const auto& serial : replay->getSerials())
                sayLine ("replayed head tracker " + serial + " plugged in");
            replay->start();
        }

        // Started ahead of the bridge, to be ready when the first samples arrive.
        if (recorder != nullptr)
            recorder->start();

        bridge->start (choices, options.statusSeconds);
        // Blocks until stopDispatchLoop is called: by the instance channel, by a quit signal or by
        // the end of a replay.
        juce::MessageManager::getInstance()->runDispatchLoop();

        // Ports and sockets close with the bridge; the trackers keep streaming, as they do when
        // the window quits.
        bridge.reset();
        // Goes after the bridge, which refers to it, and before the emulated trackers and the
        // ports it reads from.
        session.reset();
        for (auto& unit : units)
            unit->stopRealTime();
        units.clear();
        replay.reset();

        // The session is gone by now, so no sample can reach the recorder any more while it
        // finishes.
        if (recorder != nullptr)
            recorder->stop();

        sayLine ("stopped");
        return 0;
    }
}

int main (int argc, char** argv)
{
    // Comes before anything is printed, since the help and the error messages below already write.
    Platform::letWritesFail();

    juce::StringArray args;
    // Arguments are decoded as UTF-8 explicitly, because juce::String's plain constructor expects
    // ASCII and profile and file names may hold more. argv[0], the program's own name, is skipped.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    try
    {
        options = parseOptions (args);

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

        // Read only after --help and --version have returned, so those two do not depend on the
        // profile file. The check also comes before --list-profiles: an unknown --profile ends in
        // an error instead of the list.
        const auto profiles = readProfileFile (profileFileIn (options.folder)).profiles;
        checkProfile (options, namesOf (profiles));

        if (options.replayName.isNotEmpty())
        {
            // Read before run takes the lock, so that an unreadable recording is reported like any
            // other mistake on the command line.
            auto read = Recording::read (juce::File::getCurrentWorkingDirectory().getChildFile (options.replayName), options.replayName);
            if (! read.contents.has_value())
                throw UsageError { read.error };
            // Something left out is no failure: it is mentioned on stderr and the rest is played.
            if (read.leftOut.isNotEmpty())
                complainLine (read.leftOut);
            options.replay = std::move (read.contents);
        }

        if (options.listProfiles)
        {
            listProfiles (profiles);
            return 0;
        }
    }
    catch (const UsageError& e)
    {
        complainLine (e.message);
        return 2;
    }

    // Outside the try block, as run reports its own problems and returns its own status. The move
    // spares a copy of the recording.
    return run (std::move (options));
}
