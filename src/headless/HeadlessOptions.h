#pragma once

#include <session/TrackerSources.h>

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>

// vantorel-bridge's command line.
struct HeadlessOptions
{
    static constexpr int maxSimulated = 16;

    std::optional<juce::String> profile;
    std::optional<int> rateChoice;                  // 0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz
    bool listProfiles = false, help = false, version = false;
    juce::File folder;                              // --config, resolved; empty for the settings folder
    double statusSeconds = 0.0;                     // 0 for no status lines
    int simulate = 0;
    std::optional<TrackerSources::Pose> pose;
    juce::String recordName, replayName;
    bool loop = false;

    // The options, or what is wrong with them in one line (said with exit status 2). Folders
    // given to --config are taken from the working folder, and must exist.
    static std::variant<HeadlessOptions, juce::String> parse (const juce::StringArray& args);

    // What is wrong with --profile among the profile file's `names`, with the nearest names;
    // empty when there is no --profile, it is "Disabled" or one of them.
    juce::String checkProfile (const juce::StringArray& names) const;

    // Where the trackers come from: the system's ports, or the emulated or replayed ones.
    TrackerSources::Description describeSources() const;
};
