/*
 * Turns command-line words into a HeadlessOptions or a one-line problem. parse reads every word
 * first, with take checking each value, and only then looks at combinations, so options may come
 * in any order. checkProfile is a separate step because it needs names from a profile file whose
 * folder is itself an option. describeSources then maps the accepted options onto the tracker
 * sources; an empty name or a zero count there means the option was not given.
 */
#include "HeadlessOptions.h"

#include <osc/ConsoleLines.h>
#include <session/CommandLine.h>
#include <settings/AppSettings.h>

namespace
{
    std::optional<TrackerSources::Pose> parsePose (const juce::String& text)
    {
        juce::StringArray parts;
        // Empty parts are kept, so "30,-10,0," splits into four and is refused.
        parts.addTokens (text, ",", {});
        if (parts.size() != 3)
            return std::nullopt;

        float degrees[3] {};
        for (int i = 0; i < 3; ++i)
        {
            // Trimming each part lets "30, -10, 0" pass when it is quoted as one argument.
            const auto angle = CommandLine::parseNumberIn (parts[i].trim(), -180.0f, 180.0f);
            if (! angle.has_value())
                return std::nullopt;
            degrees[i] = *angle;
        }

        // Angles are typed in degrees but held in radians, in the order yaw, pitch, roll: 90
        // becomes about 1.571.
        return TrackerSources::Pose { juce::degreesToRadians (degrees[0]), juce::degreesToRadians (degrees[1]),
                                      juce::degreesToRadians (degrees[2]) };
    }

    // The value's problem in one line, or empty once it is taken into `options`.
    juce::String take (HeadlessOptions& options, const juce::String& name, const juce::String& value)
    {
        if (name == "--profile")
        {
            // Taken unchecked: --config may still follow and change which profile file counts, so
            // checkProfile judges it later.
            options.profile = value;
        }
        else if (name == "--rate")
        {
            // The text must match a listed rate exactly, and its index is what gets stored: "50"
            // gives 1, while "50.0" is refused.
            const int choice = AppSettings::rateChoices().indexOf (value);
            if (choice < 0)
                return "bad rate '" + value + "'; the rates are 25, 50 and 100";
            options.rateChoice = choice;
        }
        else if (name == "--config")
        {
            options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            // An empty value resolves to the working folder itself, which exists, so it needs a
            // test of its own.
            if (value.isEmpty() || ! options.folder.isDirectory())
                return "no folder '" + value + "' for --config; give an existing folder";
        }
        else if (name == "--status")
        {
            const auto seconds = CommandLine::parseNumberIn (value, 0.0, 86400.0);
            // Zero lies within the parsed range but is refused here, because statusSeconds uses 0
            // for no status lines.
            if (! seconds.has_value() || *seconds == 0.0)
                return "bad --status '" + value + "'; give a number of seconds above 0";
            options.statusSeconds = *seconds;
        }
        else if (name == "--simulate")
        {
            // Starting at 1 leaves 0 free to mean that --simulate was not given, which parse and
            // describeSources rely on.
            const auto n = CommandLine::parseNumberIn (value, 1, HeadlessOptions::maxSimulated);
            if (! n.has_value())
                return "bad --simulate '" + value + "'; give a number of trackers from 1 to " + juce::String (HeadlessOptions::maxSimulated);
            options.simulate = *n;
        }
        else if (name == "--pose")
        {
            options.pose = parsePose (value);
            if (! options.pose.has_value())
                return "bad --pose '" + value + "'; give YAW,PITCH,ROLL in degrees from -180 to 180, such as 30,-10,0";
        }
        else if (name == "--record" || name == "--replay")
        {
            // An empty name would look like an option that was never given, so it is refused.
            if (value.isEmpty())
                return name + " needs a file name";
            (name == "--record" ? options.recordName : options.replayName) = value;
        }

        return {};
    }
}

std::variant<HeadlessOptions, juce::String> HeadlessOptions::parse (const juce::StringArray& args)
{
    const CommandLine::Grammar grammar {
        { "--profile", "--rate", "--config", "--status", "--simulate", "--pose", "--record", "--replay" },
        { "--help", "-h", "--version", "--list-profiles", "--loop" },
        true,
        "--profile, --rate, --list-profiles, --config, --status, --simulate, --pose, --record, --replay, --loop, --help and --version"
    };

    HeadlessOptions options;
    // The last branch dereferences the value without a test, so a flag added to the grammar also
    // needs its own branch above it. Both returns must be juce::String for the lambda's return
    // type to be deduced.
    const auto problem = CommandLine::read (args, grammar, [&options] (const CommandLine::Option& option)
    {
        const auto& name = option.name;
        if (name == "--help" || name == "-h")   options.help = true;
        else if (name == "--version")           options.version = true;
        else if (name == "--list-profiles")     options.listProfiles = true;
        else if (name == "--loop")              options.loop = true;
        else                                    return take (options, name, *option.value);
        return juce::String();
    });

    if (problem.isNotEmpty())
        return problem;

    // These checks wait until every word is read, so "--pose 0,0,0 --simulate 2" is as good as the
    // reverse order.
    if (options.pose.has_value() && options.simulate == 0)
        return juce::String ("--pose holds emulated heads only; use it with --simulate N");
    if (options.replayName.isNotEmpty() && options.simulate > 0)
        return juce::String ("--replay and --simulate both bring emulated trackers; give one of them");
    if (options.loop && options.replayName.isEmpty())
        return juce::String ("--loop repeats a replay; use it with --replay FILE");

    return options;
}

juce::String HeadlessOptions::checkProfile (const juce::StringArray& names) const
{
    // The match is case-sensitive: "disabled" is not accepted as "Disabled" and goes on to the
    // suggestions.
    if (! profile.has_value() || *profile == "Disabled" || names.contains (*profile))
        return {};

    auto choices = names;
    // "Disabled" is no profile of the file, so it is added for a misspelling of it to be matched
    // too.
    choices.insert (0, "Disabled");
    const auto nearest = CommandLine::nearestNames (*profile, choices);
    return "unknown profile " + ConsoleLines::quoted (*profile, -1)
         + (nearest.isEmpty() ? juce::String() : "; did you mean " + nearest.joinIntoString (" or ") + "?")
         + " (--list-profiles lists them all)";
}

TrackerSources::Description HeadlessOptions::describeSources() const
{
    TrackerSources::Description sources;
    // The system's ports are used only when neither emulated nor replayed trackers were asked for.
    sources.systemPorts = simulate == 0 && replayName.isEmpty();

    // Serials count from 1 and are padded to three digits, so 16 trackers run from 100.001 to
    // 100.016. All share the one pose, which stays unset without --pose.
    for (int i = 1; i <= simulate; ++i)
        sources.emulated.push_back ({ "100." + juce::String (i).paddedLeft ('0', 3), {}, {}, pose });

    sources.replayName = replayName;
    sources.loop = loop;
    sources.recordName = recordName;
    return sources;
}
