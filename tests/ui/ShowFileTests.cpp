// The desktop's opener on Linux. "Show file": the file manager on the session bus is asked to
// show the file selected; without one, or without the file, the folder goes to the opener
// program. An address goes to the opener program as one argument. Each test has a session bus of
// its own and a recording opener program; the panel's button is checked with a recording opener.
#include "MainComponentFixture.h"
#include "PanelTesting.h"

#include "support/Polling.h"
#include "support/RecordingOpener.h"
#include "support/SessionBus.h"

#include <osc/ProfileFile.h>
#include <platform/linux/DesktopOpener.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

class ShowFileTest : public MainComponentTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bus.started) << "dbus-daemon never opened " << bus.socket.getFullPathName();
    }

    // A file in a folder whose name holds quotes, a blank and a non-ASCII letter.
    juce::File awkwardFile()
    {
        const auto file = home.getFile().getChildFile ("it's \"mine\" é").getChildFile ("a b.txt");
        file.create();
        return file;
    }

    test::SessionBus bus { home.getFile() };
    test::RecordingOpener opener { home.getFile() };
    LinuxDesktopOpener system { opener.program.getFullPathName().toStdString() };
};

TEST_F (ShowFileTest, TheFileManagerIsAskedToSelectTheFile)
{
    ASSERT_TRUE (bus.startFileManager()) << "the fake file manager never got its name";
    const auto file = awkwardFile();

    system.showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return bus.fileManagerWasAsked(); }, 15000)) << "ShowItems never arrived";

    EXPECT_EQ (bus.fileManagerRequest(), juce::StringArray ("file://" + home.getFile().getFullPathName()
                                                            + "/it%27s%20%22mine%22%20%C3%A9/a%20b.txt", "startup="));
    EXPECT_EQ (juce::URL (bus.fileManagerRequest()[0]).getLocalFile(), file) << "the address names the file";
    EXPECT_FALSE (opener.wasCalled());
}

TEST_F (ShowFileTest, WithoutAFileManagerTheFolderOpens)
{
    const auto file = awkwardFile();

    system.showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";
    ASSERT_EQ (opener.arguments().size(), 1);
    EXPECT_EQ (juce::URL (opener.arguments()[0]).getLocalFile(), file.getParentDirectory());
}

TEST_F (ShowFileTest, AFileThatIsGoneHasItsFolderOpenedWithoutAskingTheFileManager)
{
    ASSERT_TRUE (bus.startFileManager()) << "the fake file manager never got its name";
    const auto file = awkwardFile();
    ASSERT_TRUE (file.deleteFile());

    system.showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";
    EXPECT_EQ (juce::URL (opener.arguments()[0]).getLocalFile(), file.getParentDirectory());
    EXPECT_FALSE (bus.fileManagerWasAsked());
}

TEST_F (ShowFileTest, WithoutASessionBusTheFolderOpens)
{
    bus.address.set ("unix:path=" + home.getFile().getFullPathName() + "/no-bus");
    const auto file = awkwardFile();

    system.showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";
    EXPECT_EQ (juce::URL (opener.arguments()[0]).getLocalFile(), file.getParentDirectory());
}

// A folder whose name is not UTF-8 and holds characters that mean something in an address
// (byte 0xFF, a blank, "%", a line break) still opens by an address that names it, byte for byte,
// as the file manager would have been asked.
TEST_F (ShowFileTest, AFolderWithAnyBytesInItsNameOpensByItsOwnAddress)
{
    // Made by the system's calls: the library's own take such a path apart by characters, and
    // the lead byte 0xFF would take the three bytes after it along.
    const auto folder = home.getFile().getChildFile (juce::String::fromUTF8 ("\xff a%\nb", 6));
    const auto file = folder.getChildFile ("Profiles.txt");
    ASSERT_EQ (::mkdir (folder.getFullPathName().toRawUTF8(), 0700), 0);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (fd, 0);
    ::close (fd);

    system.showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";

    const auto expected = LinuxDesktopOpener::fileUri (home.getFile()) + "/%FF%20a%25%0Ab";
    EXPECT_EQ (opener.arguments().joinIntoString (" | "), expected);

    // Decoded, the address is the folder's path, byte for byte.
    std::string path;
    const auto address = opener.arguments()[0].fromFirstOccurrenceOf ("file://", false, false).toStdString();
    for (size_t i = 0; i < address.size(); ++i)
    {
        if (address[i] == '%' && i + 2 < address.size())
        {
            path += (char) std::stoi (address.substr (i + 1, 2), nullptr, 16);
            i += 2;
        }
        else
        {
            path += address[i];
        }
    }
    EXPECT_EQ (path, folder.getFullPathName().toStdString());

    ::unlink (file.getFullPathName().toRawUTF8());
    ::rmdir (folder.getFullPathName().toRawUTF8());
}

// An address that holds shell syntax, quotes and blanks reaches the opener program whole, as its
// one argument, and nothing in it runs.
TEST_F (ShowFileTest, AnAddressReachesTheOpenerAsOneArgumentAndRunsNothing)
{
    // Whatever a shell would have run lands here, beside the opener's record.
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    home.getFile().setAsCurrentWorkingDirectory();

    const juce::URL address ("https://vantorel.example.org/9\"$(touch pwned1)`touch pwned2`;touch pwned3 'x'");
    const auto text = address.toString (true);
    ASSERT_TRUE (text.contains ("$(touch pwned1)") && text.contains ("`touch pwned2`") && text.contains (";touch pwned3 '"))
        << "the address no longer holds what a shell would run: " << text;

    const bool started = system.open (address);
    const bool called = test::pollUntil ([&] { return opener.wasCalled(); });
    previousFolder.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (started);
    ASSERT_TRUE (called) << "the opener was never started";

    EXPECT_EQ (opener.arguments().joinIntoString (" | "), text);
    for (auto* name : { "pwned1", "pwned2", "pwned3" })
        EXPECT_FALSE (home.getFile().getChildFile (name).exists()) << name;
}

// The panel's button hands the profile file over, and again once the file is deleted: the file
// is not made again until the next Refresh or start.
TEST_F (ShowFileTest, ThePanelHandsOverTheProfileFileAndDoesNotMakeItAgain)
{
    start();
    auto& panel = *dynamic_cast<ConfigPanel::BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection));
    auto& showFile = *panel.getTextButton (ConfigPanel::BridgePanel::showFileButton);

    PanelTesting::click (showFile);
    EXPECT_EQ (desktop.shown, juce::Array<juce::File> ({ profileFileIn (AppSettings::getFolder()) }));

    ASSERT_TRUE (profileFileIn (AppSettings::getFolder()).deleteFile());
    PanelTesting::click (showFile);
    EXPECT_EQ (desktop.shown, juce::Array<juce::File> ({ profileFileIn (AppSettings::getFolder()), profileFileIn (AppSettings::getFolder()) }));
    EXPECT_FALSE (profileFileIn (AppSettings::getFolder()).exists());
}

// Where no opener program exists (no xdg-utils), the system's opener says so, and each button
// shows what it could not open as text to copy: the profile file's path, the update page's address.
TEST_F (ShowFileTest, WithoutAnOpenerProgramTheWindowShowsThePathOrAddressInstead)
{
    LinuxDesktopOpener missing { home.getFile().getChildFile ("no-such-opener").getFullPathName().toStdString() };
    EXPECT_FALSE (missing.open (juce::URL ("https://vantorel.example.org/")));
    EXPECT_FALSE (missing.showFile (awkwardFile()));
    EXPECT_TRUE (system.showFile (awkwardFile()));
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); })) << "the folder was never opened";

    start();
    desktop.opens = false;
    juce::StringArray notices;
    const auto record = [&notices] (const juce::String& message, const juce::String& text) { notices.add (message + " | " + text); };

    auto& bridge = *dynamic_cast<ConfigPanel::BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection));
    bridge.showUnopened = record;
    PanelTesting::click (*bridge.getTextButton (ConfigPanel::BridgePanel::showFileButton));
    ASSERT_EQ (notices.size(), 1);
    EXPECT_TRUE (notices[0].startsWith ("No program was found to show the profile file")) << notices[0];
    EXPECT_TRUE (notices[0].endsWith (" | " + profileFileIn (AppSettings::getFolder()).getFullPathName())) << notices[0];

    auto& info = *dynamic_cast<ConfigPanel::InfoPanel*> (main->getSectionPanel (MainPanel::versionInfoSection));
    info.showUnopened = record;
    PanelTesting::click (*info.getTextButton (0));
    ASSERT_EQ (notices.size(), 2);
    EXPECT_TRUE (notices[1].startsWith ("No program was found to open the update page")) << notices[1];
    EXPECT_TRUE (notices[1].endsWith (" | " + desktop.opened[0])) << notices[1];

    // With an opener, nothing is shown.
    desktop.opens = true;
    PanelTesting::click (*bridge.getTextButton (ConfigPanel::BridgePanel::showFileButton));
    EXPECT_EQ (notices.size(), 2);
}
