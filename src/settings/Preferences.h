#pragma once

#include "AppSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

// The user's stored choices as the rest of the program uses them: each with its default and its
// encoding in the settings file, kept here once. A change is stored at once and told to the
// listeners; whoever starts later reads the current value, so nothing depends on who is built
// first.
//
// Message thread only: setters are called there and listeners are told there, before the
// setter returns. A setter called on any other thread is refused (it stores and tells nothing,
// and asserts in a debug build): a listener would otherwise run beside the message loop.
class Preferences
{
public:
    enum class Choice
    {
        quitOnClose,
        startDisconnected,
        planView,
        darkMode,
        ignoreUpgrade,
        rate,
        profile
    };

    struct Listener
    {
        virtual ~Listener() = default;

        // One choice took a new value; read it from the preferences.
        virtual void preferenceChanged (Choice) = 0;
    };

    // The name stored for no profile.
    static constexpr const char* noProfileName = "Disabled";

    // Reads the settings file of `folder` (a missing or unreadable one gives the defaults).
    // Nothing is written until a choice is set.
    explicit Preferences (const juce::File& folder);

    // The folder that holds the settings file and the profile files.
    const juce::File& getFolder() const noexcept        { return folder; }
    juce::File getFile() const                          { return store.getFile(); }

    bool getQuitOnClose() const noexcept                { return quitOnClose; }
    bool getStartDisconnected() const noexcept          { return startDisconnected; }
    bool getPlanView() const noexcept                   { return planView; }
    bool getDarkMode() const noexcept                   { return darkMode; }
    bool getIgnoreUpgrade() const noexcept              { return ignoreUpgrade; }

    // 0 = 25 Hz, 1 = 50 Hz, 2 = 100 Hz.
    int getRateChoice() const noexcept                  { return rateChoice; }

    // The stored profile name as written, "Disabled" or empty for none; the name is matched
    // against the profile file when it is loaded.
    const juce::String& getProfileName() const noexcept { return profileName; }

    // Each stores the choice (even when unchanged, so that the file says what the user last
    // chose) and tells the listeners when it changed. Message thread.
    void setQuitOnClose (bool quit);
    void setStartDisconnected (bool on);
    void setPlanView (bool on);
    void setDarkMode (bool dark);
    void setIgnoreUpgrade (bool ignore);
    void setRateChoice (int choice);

    // An empty name stores "Disabled".
    void setProfileName (const juce::String& name);

    void addListener (Listener* l)                      { listeners.push_back (l); }
    void removeListener (Listener* l)                   { std::erase (listeners, l); }

private:
    // Whether the caller may change a choice: on the message thread, or anywhere while the
    // program has no message loop at all.
    static bool mayChange();

    void storeFlag (bool& member, bool value, const char* key, int storedWhenOn, int storedWhenOff, Choice choice);
    void changed (Choice);

    const juce::File folder;
    AppSettings store;

    bool quitOnClose, startDisconnected, planView, darkMode, ignoreUpgrade;
    int rateChoice;
    juce::String profileName;

    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (Preferences)
};
