// "Show file": the file manager on the session bus is asked to show the profile file selected;
// without one, or without the file, the folder goes to the desktop's opener. Each test has a
// session bus of its own and a recording opener first on PATH.
#include "MainComponentFixture.h"
#include "PanelTesting.h"

#include "support/Polling.h"
#include "support/RecordingOpener.h"
#include "support/SessionBus.h"

#include <osc/Profile.h>
#include <ui/DesktopOpener.h>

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
};

TEST_F (ShowFileTest, TheFileManagerIsAskedToSelectTheFile)
{
    ASSERT_TRUE (bus.startFileManager()) << "the fake file manager never got its name";
    const auto file = awkwardFile();

    DesktopOpener::showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return bus.fileManagerWasAsked(); }, 15000)) << "ShowItems never arrived";

    EXPECT_EQ (bus.fileManagerRequest(), juce::StringArray ("file://" + home.getFile().getFullPathName()
                                                            + "/it%27s%20%22mine%22%20%C3%A9/a%20b.txt", "startup="));
    EXPECT_EQ (juce::URL (bus.fileManagerRequest()[0]).getLocalFile(), file) << "the address names the file";
    EXPECT_FALSE (opener.wasCalled());
}

TEST_F (ShowFileTest, WithoutAFileManagerTheFolderOpens)
{
    const auto file = awkwardFile();

    DesktopOpener::showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";
    ASSERT_EQ (opener.arguments().size(), 1);
    EXPECT_EQ (juce::URL (opener.arguments()[0]).getLocalFile(), file.getParentDirectory());
}

TEST_F (ShowFileTest, WithoutASessionBusTheFolderOpens)
{
    bus.address.set ("unix:path=" + home.getFile().getFullPathName() + "/no-bus");
    const auto file = awkwardFile();

    DesktopOpener::showFile (file);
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

    DesktopOpener::showFile (file);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";

    const auto expected = DesktopOpener::fileUri (home.getFile()) + "/%FF%20a%25%0Ab";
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

// The panel's button: the profile file as it is, and its folder once the file is deleted (the
// file is not made again until the next Refresh or start).
TEST_F (ShowFileTest, ThePanelShowsTheProfileFileOrItsFolderWhenItIsGone)
{
    ASSERT_TRUE (bus.startFileManager()) << "the fake file manager never got its name";
    start();
    auto& panel = *dynamic_cast<ConfigPanel::BridgePanel*> (main->getSectionPanel (MainPanel::oscBridgeSection));
    auto& showFile = *panel.getTextButton (ConfigPanel::BridgePanel::showFileButton);

    PanelTesting::click (showFile);
    ASSERT_TRUE (test::pollUntil ([&] { return bus.fileManagerWasAsked(); }, 15000)) << "ShowItems never arrived";
    EXPECT_EQ (juce::URL (bus.fileManagerRequest()[0]).getLocalFile(), profileFile());

    ASSERT_TRUE (profileFile().deleteFile());
    PanelTesting::click (showFile);
    ASSERT_TRUE (test::pollUntil ([&] { return opener.wasCalled(); }, 15000)) << "the opener was never started";
    EXPECT_EQ (juce::URL (opener.arguments()[0]).getLocalFile(), profileFile().getParentDirectory());
    EXPECT_FALSE (profileFile().exists());
}
