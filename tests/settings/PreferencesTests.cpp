// The stored choices as the program uses them: what each setter writes into the settings file,
// that a later start reads it back, and that listeners hear of changes only.
#include "support/TempHome.h"

#include <settings/Preferences.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    // Records the choices it hears of in order, repeats included, so a test can compare the whole
    // vector and catch a missing, extra or misplaced call. The vector has no lock: read it only
    // when no other thread can still be calling a setter.
    struct Counter : Preferences::Listener
    {
        void preferenceChanged (Preferences::Choice c) override    { heard.push_back (c); }
        std::vector<Preferences::Choice> heard;
    };

    // Parses the file afresh on each call instead of asking Preferences, so the tests see the raw
    // text on disk. A missing file, one that does not parse and an absent key all give an empty
    // string.
    juce::String stored (const juce::File& file, const char* key)
    {
        if (auto xml = juce::parseXML (file))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
        return {};
    }
}

// Runs the cases in order on one settings folder, so each starts from what the earlier ones
// stored. The refused rate 3 relies on this: it expects the "100" and index 2 left by the case
// before it.
TEST (Preferences, EachSetterWritesItsEncodingAndANewStartReadsItBack)
{
    test::TempHome home;
    const auto folder = home.settingsFolder();

    using Set = std::function<void (Preferences&)>;
    using Read = std::function<juce::String (const Preferences&)>;
    // The getters return bools, ints and strings, so read turns each result into text and one
    // table can hold them all. The written text and the text read back may differ: setDarkMode
    // (false) stores lightMode as "1", yet getDarkMode then reads "0".
    struct Case
    {
        const char* key;
        Set set;
        const char* written;
        Read read;
        const char* readBack;
    };

    const Case cases[] = {
        { "quitOnClose",       [] (Preferences& p) { p.setQuitOnClose (true); },       "1",        [] (const Preferences& p) { return juce::String ((int) p.getQuitOnClose()); }, "1" },
        { "startDisconnected", [] (Preferences& p) { p.setStartDisconnected (true); }, "1",        [] (const Preferences& p) { return juce::String ((int) p.getStartDisconnected()); }, "1" },
        { "planView",          [] (Preferences& p) { p.setPlanView (true); },          "1",        [] (const Preferences& p) { return juce::String ((int) p.getPlanView()); }, "1" },
        { "lightMode",         [] (Preferences& p) { p.setDarkMode (false); },         "1",        [] (const Preferences& p) { return juce::String ((int) p.getDarkMode()); }, "0" },
        { "lightMode",         [] (Preferences& p) { p.setDarkMode (true); },          "0",        [] (const Preferences& p) { return juce::String ((int) p.getDarkMode()); }, "1" },
        { "ignoreUpgrade",     [] (Preferences& p) { p.setIgnoreUpgrade (true); },     "2",        [] (const Preferences& p) { return juce::String ((int) p.getIgnoreUpgrade()); }, "1" },
        { "ignoreUpgrade",     [] (Preferences& p) { p.setIgnoreUpgrade (false); },    "0",        [] (const Preferences& p) { return juce::String ((int) p.getIgnoreUpgrade()); }, "0" },
        { "rate",              [] (Preferences& p) { p.setRateChoice (2); },           "100",      [] (const Preferences& p) { return juce::String (p.getRateChoice()); }, "2" },
        // A rate outside the three is not a choice: the last one stays.
        { "rate",              [] (Preferences& p) { p.setRateChoice (3); },           "100",      [] (const Preferences& p) { return juce::String (p.getRateChoice()); }, "2" },
        { "profile",           [] (Preferences& p) { p.setProfileName ("Mine"); },     "Mine",     [] (const Preferences& p) { return p.getProfileName(); }, "Mine" },
        { "profile",           [] (Preferences& p) { p.setProfileName ({}); },         "Disabled", [] (const Preferences& p) { return p.getProfileName(); }, "Disabled" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + c.written);
        {
            // The file is checked while this object is still alive, so a setter that left its
            // write to the destructor would fail here. The scope then ends, and the next object
            // has only the file to learn from.
            Preferences preferences (folder);
            c.set (preferences);
            EXPECT_EQ (stored (preferences.getFile(), c.key), c.written);
        }

        const Preferences later (folder);
        EXPECT_EQ (c.read (later), c.readBack);
    }
}

// Separates storing from notifying: setting a default again must reach the file but not the
// listener.
TEST (Preferences, ListenersHearChangesOnlyButEveryChoiceIsStored)
{
    test::TempHome home;
    Preferences preferences (home.settingsFolder());
    Counter counter;
    preferences.addListener (&counter);

    EXPECT_FALSE (preferences.getFile().exists()) << "reading writes nothing";

    // The defaults set again: stored, so the file says what was chosen, but nothing changed.
    preferences.setQuitOnClose (false);
    preferences.setDarkMode (true);
    preferences.setRateChoice (0);
    EXPECT_TRUE (counter.heard.empty());
    EXPECT_EQ (stored (preferences.getFile(), "lightMode"), "0");
    EXPECT_EQ (stored (preferences.getFile(), "rate"), "25");

    // The second call of each pair repeats the value just set, so four calls leave two entries, in
    // the order of the first calls.
    preferences.setPlanView (true);
    preferences.setPlanView (true);
    preferences.setProfileName ("A");
    preferences.setProfileName ("A");
    EXPECT_EQ (counter.heard, (std::vector<Preferences::Choice> { Preferences::Choice::planView, Preferences::Choice::profile }));

    // Plan view is on by now, so turning it off is a real change that a listener still registered
    // would hear; the count staying at 2 shows the removal worked.
    preferences.removeListener (&counter);
    preferences.setPlanView (false);
    EXPECT_EQ (counter.heard.size(), 2u);
}

// Listeners run on the message thread only: a setter called on another thread (while the program
// has a message loop) changes nothing, stores nothing and tells nobody.
TEST (Preferences, AChangeFromAnotherThreadIsRefused)
{
    test::TempHome home;
    // Makes this thread the message thread, which is what gives the setters a wrong thread to
    // refuse. Declared before the preferences, so it outlives them.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Preferences preferences (home.settingsFolder());
    Counter counter;
    preferences.addListener (&counter);

    // Each value differs from its default, so a call that got through would show up in the
    // listener or the file.
    std::thread other ([&]
    {
        preferences.setPlanView (true);
        preferences.setRateChoice (2);
        preferences.setProfileName ("A");
    });
    // The checks below read the listener's plain vector, so the other thread must have finished
    // first.
    other.join();

    EXPECT_TRUE (counter.heard.empty());
    EXPECT_FALSE (preferences.getPlanView());
    EXPECT_EQ (preferences.getRateChoice(), 0);
    EXPECT_FALSE (preferences.getFile().exists()) << "nothing was stored";

    // Exactly one entry, checked straight after the call: the listener is told before the setter
    // returns, and the earlier refusals do not block a later change.
    preferences.setPlanView (true);
    EXPECT_EQ (counter.heard, (std::vector<Preferences::Choice> { Preferences::Choice::planView })) << "the message thread still may";
}
