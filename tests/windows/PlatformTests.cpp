#include <platform/ExclusiveBind.h>
#include <platform/InstanceChannel.h>
#include <platform/InstanceLock.h>
#include <platform/QuitSignals.h>
#include <platform/ThisSystem.h>
#include <platform/WholeFile.h>
#include <platform/windows/SessionObjects.h>
#include <settings/AppSettings.h>
#include <support/Eventually.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

// The settings go to the roaming application data folder, which Windows keeps per user (and
// carries between machines in a domain), and the update page knows this system as "win".
TEST (WindowsPlatform, SettingsLiveInTheRoamingFolderAndTheSystemIsWin)
{
    wchar_t roaming[MAX_PATH] {};
    ASSERT_TRUE (::GetEnvironmentVariableW (L"APPDATA", roaming, MAX_PATH) > 0);

    EXPECT_EQ (Platform::settingsFolder(), juce::File (juce::String (roaming)).getChildFile ("Vantorel"));
    EXPECT_EQ (AppSettings::getFolder(), Platform::settingsFolder());
    EXPECT_STREQ (Platform::name(), "win");
}

// Title bars draw their buttons with the system's symbol font, as Windows has it: without it, Wine
// shows letters ("0 1 r") in their place.
TEST (WindowsPlatform, TheTitleBarsSymbolFontIsThere)
{
    LOGFONTW wanted {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpyW (wanted.lfFaceName, L"Marlett");

    bool found = false;
    const auto screen = ::GetDC (nullptr);
    ::EnumFontFamiliesExW (screen, &wanted, [] (const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM result) -> int
    {
        *reinterpret_cast<bool*> (result) = true;
        return 0;
    }, reinterpret_cast<LPARAM> (&found), 0);
    ::ReleaseDC (nullptr, screen);

    EXPECT_TRUE (found) << "no Marlett font";
}

// One holder per name in the session; the holder's description is found while it holds the
// lock, and the lock is free again the moment it lets go.
TEST (WindowsPlatform, InstanceLockIsHeldOnceAndLetGo)
{
    const juce::String name ("lock-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    {
        const InstanceLock first (name, "first holder");
        ASSERT_TRUE (first.isHeld()) << first.getError();
        EXPECT_EQ (InstanceLock::holderOf (name), "first holder");

        const InstanceLock second (name, "second holder");
        EXPECT_FALSE (second.isHeld());
        EXPECT_TRUE (second.getError().isEmpty()) << "taken is not a failure";
        EXPECT_EQ (InstanceLock::holderOf (name), "first holder");
    }

    EXPECT_TRUE (InstanceLock::holderOf (name).isEmpty());
    const InstanceLock again (name, "again");
    EXPECT_TRUE (again.isHeld());
}

// Who holds the lock is told only while they hold it: a program that takes the lock's name after
// a holder of ours has let go is "another program", not the holder before it.
TEST (WindowsPlatform, AHolderIsNamedOnlyWhileItHoldsTheLock)
{
    const juce::String name ("lock-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    {
        const InstanceLock earlier (name, "vantorel-bridge");
        ASSERT_TRUE (earlier.isHeld()) << earlier.getError();
        EXPECT_EQ (InstanceLock::holderOf (name), "vantorel-bridge");
    }

    const auto other = ::CreateMutexW (nullptr, TRUE, sessionObjectName (name).c_str());
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (InstanceLock::holderOf (name), "another program");
    EXPECT_FALSE (InstanceLock (name, "Vantorel").isHeld());

    ::CloseHandle (other);
    EXPECT_EQ (InstanceLock::holderOf (name), "");
}

// A second start's request is taken while the instance listens, and runs on the message thread;
// with nobody listening, or a listener that is gone, nothing answers.
TEST (WindowsPlatform, InstanceChannelAnswersOnlyWhileListening)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String name ("channel-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));

    EXPECT_FALSE (InstanceChannel::askToShow (name, 200));
    {
        int shown = 0;
        InstanceChannel channel (name, [&shown]
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            ++shown;
        });
        ASSERT_TRUE (channel.isListening());
        EXPECT_TRUE (InstanceChannel::askToShow (name, 5000));
        EXPECT_TRUE (test::eventually ([&shown] { return shown == 1; })) << "the request never ran on the message thread";
        EXPECT_TRUE (InstanceChannel::askToShow (name, 5000)) << "and again";
        EXPECT_TRUE (test::eventually ([&shown] { return shown == 2; })) << "the second request never ran";
    }
    EXPECT_FALSE (InstanceChannel::askToShow (name, 200));
}

// A "show" event that someone else made beforehand to stay set (manual reset), and set, is no
// request and cannot keep the listener awake: after it, the listener answers nothing until it is
// asked (a manual-reset "shown" made beforehand too keeps each answer for the test to see), and
// each request is one show.
TEST (WindowsPlatform, EventsMadeBeforehandToStaySetCannotMakeTheChannelSpin)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String name ("channel-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    const auto show = ::CreateEventW (nullptr, TRUE, TRUE, sessionObjectName (name, "show").c_str());
    const auto answers = ::CreateEventW (nullptr, TRUE, FALSE, sessionObjectName (name, "shown").c_str());
    ASSERT_TRUE (show != nullptr && answers != nullptr);

    int shown = 0;
    {
        const InstanceChannel channel (name, [&shown] { ++shown; });
        ASSERT_TRUE (channel.isListening());

        const auto listenerRests = [answers]
        {
            ::ResetEvent (answers);
            return test::messageLoopCaughtUp() && ::WaitForSingleObject (answers, 100) == WAIT_TIMEOUT;
        };

        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE (listenerRests()) << "the listener answers wakes nobody asked for";
        EXPECT_LE (shown, 1);

        for (const int request : { 1, 2 })
        {
            const int before = shown;
            EXPECT_TRUE (InstanceChannel::askToShow (name, 5000)) << request;
            EXPECT_TRUE (listenerRests()) << request;
            EXPECT_EQ (shown, before + 1) << "one show per request";
        }
    }

    ::CloseHandle (show);
    ::CloseHandle (answers);
}

// A file is replaced whole, in a folder made for it, under a name that need not be ASCII; what
// is read back is the bytes, with the size limit holding; a folder is no file to read.
TEST (WindowsPlatform, WholeFilesAreWrittenAndReadBack)
{
    juce::TemporaryFile temporary;
    const auto folder = temporary.getFile();
    const auto file = folder.getChildFile (juce::String::fromUTF8 ("new folder/\xc3\xa9t\xc3\xa9.txt"));

    for (const std::string text : { "first content, longer than the second", "second" })
    {
        ASSERT_TRUE (replaceWholeFile (file, text.data(), text.size(), NewFileAccess::owner).wasOk());
        const auto read = readWholeRegularFile (file, 1000);
        EXPECT_EQ (read.bytes, text);
        EXPECT_TRUE (read.problem.isEmpty());
        EXPECT_FALSE (read.tooLarge);
    }

    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1)
        << "no temporary file is left beside it";

    const auto large = readWholeRegularFile (file, 3);
    EXPECT_TRUE (large.tooLarge);
    EXPECT_TRUE (large.bytes.empty());

    EXPECT_TRUE (readWholeRegularFile (folder, 1000).bytes.empty());
    EXPECT_TRUE (readWholeRegularFile (folder, 1000).problem.isNotEmpty());
    EXPECT_TRUE (replaceWholeFile (folder.getChildFile ("new folder"), "x", 1, NewFileAccess::owner).failed());

    EXPECT_TRUE (removeFile (file).wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (removeFile (file).wasOk()) << "a file that is not there is removed already";
    folder.deleteRecursively();
}

// The receiver's port is its own: a port another program holds (even one that lets others
// share it, as JUCE's sockets do) is refused in words, and once held, a program that would
// share it is refused it.
TEST (WindowsPlatform, AReceiverPortIsBoundForItAlone)
{
    auto holder = std::make_unique<juce::DatagramSocket> (false);      // reusable, as JUCE makes them
    ASSERT_TRUE (holder->bindToPort (0));
    const int port = holder->getBoundPort();

    juce::DatagramSocket ours (false);
    EXPECT_EQ (Platform::bindExclusively (ours, port), "port " + juce::String (port) + " is in use");

    holder.reset();
    juce::DatagramSocket again (false);
    ASSERT_EQ (Platform::bindExclusively (again, port), "");
    EXPECT_EQ (again.getBoundPort(), port);

    juce::DatagramSocket latecomer (false);
    EXPECT_FALSE (latecomer.bindToPort (port)) << "a sharing socket took the port from its holder";

    juce::DatagramSocket outOfRange (false);
    EXPECT_EQ (Platform::bindExclusively (outOfRange, 70000), "port 70000 is out of range");
}

namespace
{
    std::atomic<int> earlierHandlerRuns { 0 };
    BOOL WINAPI earlierHandler (DWORD)  { ++earlierHandlerRuns; return TRUE; }
}

// Ctrl+C in the console becomes one quit on the message thread, each time; once the object is
// gone, the handler that was there before takes it again. (Ctrl+Break takes the same way, but
// Wine's GenerateConsoleCtrlEvent refuses to make one. Closing the console, log-off and shutdown
// take it too and then hold the system's thread until the program has ended, which a test
// cannot watch from inside.)
TEST (WindowsPlatform, CtrlCQuitsOnTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // A console of its own, as ctest starts it under Wine with pipes for its streams, with Ctrl+C
    // delivered to this process.
    ::FreeConsole();
    ASSERT_TRUE (::AllocConsole());
    ASSERT_TRUE (::SetConsoleCtrlHandler (nullptr, FALSE));
    ASSERT_TRUE (::SetConsoleCtrlHandler (earlierHandler, TRUE));

    int quits = 0;
    {
        const QuitSignals signals ([&quits] (QuitSignals::Request request)
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            EXPECT_EQ (request, QuitSignals::Request::quit);
            ++quits;
        });

        for (int expected : { 1, 2 })
        {
            ASSERT_TRUE (::GenerateConsoleCtrlEvent (CTRL_C_EVENT, 0));
            EXPECT_TRUE (test::eventually ([&quits, expected] { return quits == expected; })) << "no quit on the message thread";
        }
        EXPECT_EQ (earlierHandlerRuns, 0);
    }

    ASSERT_TRUE (::GenerateConsoleCtrlEvent (CTRL_C_EVENT, 0));
    EXPECT_TRUE (test::eventually ([] { return earlierHandlerRuns == 1; })) << "the earlier handler never took it again";
    ASSERT_TRUE (test::messageLoopCaughtUp());
    EXPECT_EQ (quits, 2) << "nothing reaches a listener that is gone";

    ::SetConsoleCtrlHandler (earlierHandler, FALSE);
}
