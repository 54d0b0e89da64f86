#include <settings/AppSettings.h>

#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Every test gets a home folder of its own, set before JUCE looks up the settings folder.
class AppSettingsTest : public ::testing::Test
{
protected:
    juce::File settingsPath() const     { return home.settingsFolder().getChildFile ("Vantorel.settings"); }

    // Writes a settings file as a user might have edited it.
    void writeSettings (const juce::StringPairArray& values) const
    {
        juce::XmlElement root ("PROPERTIES");
        for (auto& key : values.getAllKeys())
        {
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", values[key]);
        }
        ASSERT_TRUE (settingsPath().getParentDirectory().createDirectory());
        ASSERT_TRUE (root.writeTo (settingsPath()));
    }

    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;   // the property file's save timer wants a message thread
};

TEST_F (AppSettingsTest, FileLivesInTheVantorelFolderOfTheUsersConfig)
{
    AppSettings settings;
    EXPECT_EQ (settings.getFile(), settingsPath());
}

TEST_F (AppSettingsTest, FirstRunGivesTheDefaults)
{
    AppSettings settings;
    EXPECT_FALSE (settings.quitOnClose());
    EXPECT_FALSE (settings.startDisconnected());
    EXPECT_FALSE (settings.planView());
    EXPECT_FALSE (settings.lightMode());
    EXPECT_FALSE (settings.ignoreUpgrade());
    EXPECT_EQ (settings.rateIndex(), 0);
    EXPECT_EQ (settings.profileIndex ({ "Alpha", "Beta" }), -1);
    EXPECT_FALSE (settingsPath().exists()) << "reading must not create the file";
}

TEST_F (AppSettingsTest, EachChoiceIsOnOnlyForItsOwnStoredValue)
{
    struct Case { const char* key; const char* value; bool (AppSettings::*read)() const; bool expected; };
    const Case cases[] = {
        { "quitOnClose",       "1",   &AppSettings::quitOnClose,       true  },
        { "quitOnClose",       "2",   &AppSettings::quitOnClose,       false },
        { "startDisconnected", "1",   &AppSettings::startDisconnected, true  },
        { "planView",          "1",   &AppSettings::planView,          true  },
        { "planView",          "yes", &AppSettings::planView,          false },
        { "lightMode",         "1",   &AppSettings::lightMode,         true  },
        { "lightMode",         "7",   &AppSettings::lightMode,         true  },
        { "lightMode",         "0",   &AppSettings::lightMode,         false },
        { "lightMode",         "",    &AppSettings::lightMode,         false },
        { "ignoreUpgrade",     "2",   &AppSettings::ignoreUpgrade,     true  },
        { "ignoreUpgrade",     "1",   &AppSettings::ignoreUpgrade,     false },
    };

    for (auto& c : cases)
    {
        juce::StringPairArray values;
        values.set (c.key, c.value);
        writeSettings (values);
        AppSettings settings;
        EXPECT_EQ ((settings.*c.read)(), c.expected) << c.key << " = \"" << c.value << "\"";
    }
}

TEST_F (AppSettingsTest, RateAndProfileReadAsIndicesWithFallbacks)
{
    struct Case { const char* rate; int rateIndex; const char* profile; int profileIndex; };
    const Case cases[] = {
        { "25",  0, "Disabled", -1 },
        { "50",  1, "Alpha",     0 },
        { "100", 2, "Beta",      1 },
        { "50 ", 0, "beta",     -1 },   // not an exact match: the defaults
        { "75",  0, "Gone",     -1 },
    };

    for (auto& c : cases)
    {
        juce::StringPairArray values;
        values.set ("rate", c.rate);
        values.set ("profile", c.profile);
        writeSettings (values);
        AppSettings settings;
        EXPECT_EQ (settings.rateIndex(), c.rateIndex) << "rate \"" << c.rate << "\"";
        EXPECT_EQ (settings.profileIndex ({ "Alpha", "Beta" }), c.profileIndex) << "profile " << c.profile;
    }
}

// Whatever is in the file's place, the program starts with the defaults and leaves it as it was:
// the user may still want what is in there.
TEST_F (AppSettingsTest, ADamagedFileGivesTheDefaultsAndStaysAsItWas)
{
    const char* const texts[] = {
        "\x01\x02 not settings at all }}}",
        "",
        "<PROPERTIES><VALUE name=\"lightMode\" val=",
        "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lightMode\" val=\"1\"/>",
    };

    ASSERT_TRUE (settingsPath().getParentDirectory().createDirectory());
    for (const auto* text : texts)
    {
        ASSERT_TRUE (settingsPath().replaceWithText (text));
        const auto before = settingsPath().loadFileAsString();
        {
            AppSettings settings;
            EXPECT_FALSE (settings.lightMode()) << text;
            EXPECT_EQ (settings.rateIndex(), 0) << text;
        }
        EXPECT_EQ (settingsPath().loadFileAsString(), before);
    }

    ASSERT_TRUE (settingsPath().deleteFile());
    ASSERT_TRUE (settingsPath().createDirectory());
    {
        AppSettings settings;
        EXPECT_FALSE (settings.quitOnClose());
    }
    EXPECT_TRUE (settingsPath().isDirectory()) << "a folder in the file's place stays";
}

TEST_F (AppSettingsTest, AWriteIsOnDiskAtOnce)
{
    AppSettings settings;
    settings.setInt ("lightMode", 1);
    settings.setText ("rate", "100");

    // Another reader sees the change without this object being destroyed or any timer running.
    auto xml = juce::parseXML (settingsPath());
    ASSERT_NE (xml, nullptr);
    auto* light = xml->getChildByAttribute ("name", "lightMode");
    ASSERT_NE (light, nullptr);
    EXPECT_EQ (light->getStringAttribute ("val"), "1");

    AppSettings reread;
    EXPECT_TRUE (reread.lightMode());
    EXPECT_EQ (reread.rateIndex(), 2);
    EXPECT_EQ (reread.getChoice ("rate", { "25", "50", "100" }), 2);
}

// A choice is stored the moment it changes: a program killed right after (a crash, a power cut
// that the disk survives, a SIGKILL) finds it at its next start.
TEST_F (AppSettingsTest, AChangeSurvivesTheProcessBeingKilledRightAfter)
{
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        AppSettings settings;
        settings.setInt ("planView", 1);
        settings.setText ("profile", "Beta");
        ::raise (SIGKILL);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);

    AppSettings settings;
    EXPECT_TRUE (settings.planView());
    EXPECT_EQ (settings.profileIndex ({ "Alpha", "Beta" }), 1);
}

// Saving replaces the content and nothing else: a file the user made private, or shared with a
// group, keeps its mode, and one made by the program is the user's alone.
TEST_F (AppSettingsTest, SavingKeepsTheFilesModeAndANewFileIsPrivate)
{
    const auto modeOf = [] (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? juce::String::formatted ("%04o", info.st_mode & 07777) : "none";
    };

    {
        AppSettings settings;
        settings.setInt ("planView", 1);
    }
    EXPECT_EQ (modeOf (settingsPath()), "0600");

    for (const int mode : { 0640, 0604, 0600 })
    {
        ASSERT_EQ (::chmod (settingsPath().getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        AppSettings settings;
        settings.setInt ("lightMode", mode);
        EXPECT_EQ (modeOf (settingsPath()), juce::String::formatted ("%04o", mode));
        EXPECT_EQ (AppSettings().settingsFile->getIntValue ("lightMode"), mode);
    }

    EXPECT_EQ (settingsPath().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "nothing but the settings file is left in its folder";
}

// A settings file that is a link (to a file kept with other dotfiles, say) stays a link: the
// file it names is the one written.
TEST_F (AppSettingsTest, SavingWritesThroughALinkToItsTarget)
{
    const auto target = home.getFile().getChildFile ("dotfiles/vantorel.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsPath().getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink ("../../dotfiles/vantorel.xml", settingsPath().getFullPathName().toRawUTF8()), 0);

    for (const auto* rate : { "50", "100" })
    {
        AppSettings settings;
        settings.setText ("rate", rate);

        EXPECT_TRUE (settingsPath().isSymbolicLink());
        EXPECT_EQ (settingsPath().getLinkedTarget(), target);
        auto xml = juce::parseXML (target);
        ASSERT_NE (xml, nullptr) << "the link's target was not written";
        const auto* value = xml->getChildByAttribute ("name", "rate");
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getStringAttribute ("val"), rate);
    }
    EXPECT_EQ (AppSettings().rateIndex(), 2);
}
}
