#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// The program's few persistent choices, kept in "Vantorel.settings" (JUCE's XML property format)
// in the "Vantorel" folder of the user's application-data folder. Every write is saved at once,
// so a change survives the program being killed a moment later. A save replaces the file whole
// (see replaceWholeFile): it keeps its mode, a new one is the user's alone (0600), and a link
// stays a link to the file that is written.
//
// Message thread only.
class AppSettings
{
public:
    // Keys of the settings file.
    static constexpr const char* quitOnCloseKey       = "quitOnClose";
    static constexpr const char* startDisconnectedKey = "startDisconnected";
    static constexpr const char* planViewKey          = "planView";
    static constexpr const char* lightModeKey         = "lightMode";
    static constexpr const char* ignoreUpgradeKey     = "ignoreUpgrade";
    static constexpr const char* rateKey              = "rate";
    static constexpr const char* profileKey           = "profile";

    // The value stored under "ignoreUpgrade" when updates are to be ignored.
    static constexpr int ignoreUpgradeValue = 2;

    // Reads the settings file (a missing or unreadable one gives an empty set).
    AppSettings();

    // The same with the settings file in another folder.
    explicit AppSettings (const juce::File& folder);

    // The folder that holds the settings file and the profile files.
    static juce::File getFolder();

    // The index of the key's text in `choices` (exact, case-sensitive), or 0 when the text is
    // absent or not in the list.
    std::uint8_t getChoice (const juce::String& key, const juce::StringArray& choices) const;

    // Stores an integer and saves the file at once.
    void setInt (const juce::String& key, int value);

    // Stores a text and saves the file at once.
    void setText (const juce::String& key, const juce::String& text);

    // Each choice as the program reads it, off when its key is missing or unreadable (light
    // mode is on for any number but 0, ignoring upgrades only for its own value).
    bool quitOnClose() const                { return readInt (quitOnCloseKey) == 1; }
    bool startDisconnected() const          { return readInt (startDisconnectedKey) == 1; }
    bool planView() const                   { return readInt (planViewKey) == 1; }
    bool lightMode() const                  { return readInt (lightModeKey) != 0; }
    bool ignoreUpgrade() const              { return readInt (ignoreUpgradeKey) == ignoreUpgradeValue; }

    // Index of the OSC rate in "25", "50", "100"; 0 (25 Hz) when the stored text is none of them.
    int rateIndex() const;
    static const juce::StringArray& rateChoices();

    // Index of the stored profile name among `profileNames`, or -1 for "Disabled", a missing
    // key and a name that is no longer there.
    int profileIndex (const juce::StringArray& profileNames) const;

    juce::File getFile() const              { return settingsFile->getFile(); }

    // For reading any key directly; every write goes through setInt or setText.
    const juce::PropertiesFile* settingsFile = nullptr;

private:
    int readInt (const char* key) const     { return settingsFile->getIntValue (key, 0); }
    void save();

    juce::PropertiesFile* settings = nullptr;

    juce::ApplicationProperties properties;

    JUCE_DECLARE_NON_COPYABLE (AppSettings)
};
