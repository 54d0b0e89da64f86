// What each stored choice does to a tracker session, set as the panels set it: a session that
// follows the choices (the window's) carries each out at once; one started with its choices
// given once (vantorel-bridge's) is left as it started. "Ignore" on an upgrade offer is stored.
#include "session/TrackerSession.h"
#include "support/EmulatedTrackers.h"
#include "support/FirmwareVersions.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using CloseAction = PreferenceRules::CloseAction;

    class PreferenceRulesTest : public ::testing::Test
    {
    protected:
        PreferenceRulesTest()
        {
            folder.createDirectory();
            profileFileIn (folder).replaceWithText ("rx=0\n\nA\n/a\nyaw\nlocal 9\n\nB\n/b\nyaw\nlocal 9\n");
        }

        ~PreferenceRulesTest() override
        {
            session.stop();
        }

    public:
        // Plugs a tracker and scans until the session has found it.
        const Midi::MidiScanner::Device& found (const juce::String& serial, Emulator::HeadTrackerInfo info = {})
        {
            emulated.addTracker (serial, info);
            auto& scanner = session.getScanner();
            EXPECT_TRUE (emulated.stepUntil (scanner, [&] { return scanner.findDevice (serial) != nullptr; }));
            emulated.step (scanner);
            return *scanner.findDevice (serial);
        }

    protected:

        test::TempHome home;
        juce::ScopedJuceInitialiser_GUI juceInit;
        juce::File folder { home.getFile().getChildFile ("config") };
        test::EmulatedTrackers emulated;
        TrackerSession session { { emulated.ports, folder } };
        Preferences& preferences { session.getPreferences() };
        OSCControl& controller { session.getOSCControl() };
    };

    struct Case
    {
        const char* what;
        std::function<void (Preferences&)> set;
        std::function<bool (PreferenceRulesTest&, TrackerSession&)> carriedOut;
    };
}

// One table run twice: through a session that follows the choices, and through one that took
// them once at start.
class PreferenceEffects : public PreferenceRulesTest,
                          public ::testing::WithParamInterface<bool> {};

TEST_P (PreferenceEffects, EachChoiceIsCarriedOutOnlyWhereTheSessionFollowsThem)
{
    const bool follows = GetParam();
    if (follows)
        session.start();
    else
        session.start (session.storedChoices());

    const Case cases[] = {
        { "start disconnected", [] (Preferences& p) { p.setStartDisconnected (true); },
          [] (PreferenceRulesTest& t, TrackerSession&) { return ! t.found ("100.001").connected.load(); } },
        { "ignore upgrades", [] (Preferences& p) { p.setIgnoreUpgrade (true); },
          [] (PreferenceRulesTest&, TrackerSession& s) { return s.getUpgradeOffer().getPolicy().ignoreUpdates; } },
        { "rate", [] (Preferences& p) { p.setRateChoice (2); },
          [] (PreferenceRulesTest&, TrackerSession& s) { return s.getOSCControl().getRateChoice() == 2; } },
        { "profile", [] (Preferences& p) { p.setProfileName ("B"); },
          [] (PreferenceRulesTest&, TrackerSession& s) { return s.getOSCControl().getSelectedName() == "B"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.set (preferences);
        EXPECT_EQ (c.carriedOut (*this, session), follows);
    }
}

INSTANTIATE_TEST_SUITE_P (Sessions, PreferenceEffects, ::testing::Bool(),
                          [] (const auto& p) { return p.param ? "Following" : "TakenOnceAtStart"; });

TEST_F (PreferenceRulesTest, TheStoredChoicesHoldFromTheStart)
{
    preferences.setStartDisconnected (true);
    preferences.setIgnoreUpgrade (true);
    preferences.setRateChoice (0);
    preferences.setProfileName ("A");
    session.start();

    EXPECT_TRUE (session.getUpgradeOffer().getPolicy().ignoreUpdates);
    EXPECT_EQ (controller.getRateChoice(), 0);
    EXPECT_EQ (controller.getSelectedName(), "A");
    EXPECT_FALSE (found ("100.001").connected.load()) << "held from the first tracker on";

    // Off again: the one held stays so, the next one connects.
    preferences.setStartDisconnected (false);
    EXPECT_FALSE (session.getScanner().findDevice ("100.001")->connected.load());
    EXPECT_TRUE (found ("100.002").connected.load());
}

TEST_F (PreferenceRulesTest, TheProfileIsSelectedByItsStoredName)
{
    session.start();
    struct Step { juce::String stored; juce::String selected; };
    const Step steps[] = { { "B", "B" }, { "Disabled", "" }, { "A", "A" }, { "Gone", "" }, { {}, "" }, { "B", "B" } };

    for (const auto& s : steps)
    {
        preferences.setProfileName (s.stored);
        EXPECT_EQ (controller.getSelectedName(), s.selected) << s.stored;
        EXPECT_EQ (controller.getSelectedIndex() < 0, s.selected.isEmpty()) << s.stored;
    }

    // A profile the bridge selected itself (a reload keeps the choice by name) and that is then
    // stored is not selected again: Teach stays as it is.
    controller.selectProfile (0, false);
    controller.advanceTeach();
    ASSERT_EQ (controller.getTeachColumn(), 0);
    preferences.setProfileName ("A");
    EXPECT_EQ (controller.getTeachColumn(), 0);
}

// "Ignore" on an offer is the stored choice from then on; the offer hears it back as a choice.
TEST_F (PreferenceRulesTest, IgnoringAnOfferStoresTheChoice)
{
    session.start();
    Emulator::HeadTrackerInfo info;
    info.firmware = test::optionalFirmware;
    found ("100.414", info);
    auto& offer = session.getUpgradeOffer();
    ASSERT_EQ (offer.getOffer().phase, Midi::OfferPhase::Offered);

    offer.ignore();
    EXPECT_TRUE (preferences.getIgnoreUpgrade());
    EXPECT_TRUE (AppSettings (folder).ignoreUpgrade());

    // Cleared in the app settings: optional upgrades are offered again.
    preferences.setIgnoreUpgrade (false);
    EXPECT_FALSE (offer.getPolicy().ignoreUpdates);
    const auto view = session.getConnection().describeDevice ("100.414");
    offer.deviceSelected (view ? &*view : nullptr);
    EXPECT_EQ (offer.getOffer().phase, Midi::OfferPhase::Offered);
}

TEST_F (PreferenceRulesTest, TheCloseButtonQuitsOrGoesWhereTheWindowCanComeBackFrom)
{
    const auto& rules = session.getPreferenceRules();
    struct Row { bool quit, trayShown; CloseAction action; };
    for (const auto& r : { Row { true, true, CloseAction::quit }, Row { true, false, CloseAction::quit },
                           Row { false, true, CloseAction::hideToTray }, Row { false, false, CloseAction::minimise } })
    {
        preferences.setQuitOnClose (r.quit);
        EXPECT_EQ (rules.closeButtonAction (r.trayShown), r.action) << r.quit << " " << r.trayShown;
    }
}
