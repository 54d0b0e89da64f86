/*
 * Takes named locks in a temporary runtime folder and checks who gets them, who is reported as the
 * holder and what frees them. A lock is held for the life of its object, so scopes, temporaries
 * and a killed child process stand for holders that come and go. The later tests change the
 * environment or the file system first, to see which folder is chosen and how a failure to open
 * the lock file differs from finding it taken.
 */
#include <platform/InstanceLock.h>

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST (InstanceLock, OneHolderPerNameInASession)
{
    test::TempHome home;

    InstanceLock first ("Vantorel", "Vantorel");
    ASSERT_TRUE (first.isHeld());
    EXPECT_EQ (first.runtimeFolder(), home.runtimeFolder());

    // Both objects live in one process, so the lock has to keep out a second object and not only a
    // second process.
    InstanceLock second ("Vantorel", "vantorel-bridge");
    EXPECT_FALSE (second.isHeld());
    // The name reported is the one the successful holder gave, not that of the refused attempt.
    EXPECT_EQ (InstanceLock::holderOf ("Vantorel"), "Vantorel");

    InstanceLock other ("VantorelDemo", "Vantorel");
    EXPECT_TRUE (other.isHeld()) << "another name is another lock";
}

TEST (InstanceLock, IsFreeAgainOnceTheHolderGoes)
{
    test::TempHome home;

    {
        InstanceLock first ("Vantorel", "Vantorel");
        ASSERT_TRUE (first.isHeld());
    }

    EXPECT_EQ (InstanceLock::holderOf ("Vantorel"), "");
    EXPECT_TRUE (InstanceLock ("Vantorel", "Vantorel").isHeld());
}

TEST (InstanceLock, SessionsWithTheirOwnRuntimeFolderDoNotMeet)
{
    test::TempHome home;
    InstanceLock mine ("Vantorel", "Vantorel");
    ASSERT_TRUE (mine.isHeld());

    // The first lock is still held here, so the second succeeds only because its runtime folder is
    // another one.
    test::TempHome otherSession;
    EXPECT_TRUE (InstanceLock ("Vantorel", "Vantorel").isHeld());
}

TEST (InstanceLock, AKilledHolderLeavesNothingThatBlocks)
{
    test::TempHome home;

    // The pipe holds the parent back until the child has tried for the lock; without it the parent
    // could get there first.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        InstanceLock held ("Vantorel", "Vantorel");
        const char byte = held.isHeld() ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (ready[1], &byte, 1);
        // The child must not return into the test runner. It keeps the lock until SIGKILL, which
        // runs no destructor.
        for (;;)
            ::pause();
    }

    char byte = 0;
    ASSERT_EQ (::read (ready[0], &byte, 1), 1);
    ASSERT_EQ (byte, 'y');
    EXPECT_FALSE (InstanceLock ("Vantorel", "Vantorel").isHeld());

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    ::close (ready[0]);
    ::close (ready[1]);

    // The file outlives its holder, so its mere presence must not count as a held lock. The child
    // has been waited for by now, so its descriptors are closed.
    EXPECT_TRUE (home.runtimeFolder().getChildFile ("Vantorel.lock").existsAsFile());
    EXPECT_TRUE (InstanceLock ("Vantorel", "Vantorel").isHeld());
}

TEST (InstanceLock, WithoutARuntimeFolderAPrivateOneIsMade)
{
    test::TempHome home;
    ::unsetenv ("XDG_RUNTIME_DIR");

    const auto folder = InstanceLock::runtimeFolder();
    struct stat info {};
    // lstat does not follow links, so a link to a folder would fail the check below.
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_uid, ::getuid());
    // 077 covers the group and other bits: 0700 leaves 0, while 0755 would leave 055.
    EXPECT_EQ (info.st_mode & 077, 0u);
}

TEST (InstanceLock, ARuntimeFolderThatIsNotPrivatelyOursIsPassedOver)
{
    test::TempHome home;
    // The fallback folder is made under TMPDIR, so pointing that into the test's home makes it
    // easy to recognise.
    const auto temporary = home.getFile().getChildFile ("tmp");
    temporary.createDirectory();
    const auto previousTemporary = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);

    const auto place = [&home] (const char* name) { return home.getFile().getChildFile (name); };
    // mkdir is subject to the umask, which could turn 0755 into 0700 and make the open folder
    // private; chmod sets the exact mode.
    const auto folder = [] (const juce::File& f, mode_t mode) { ::mkdir (f.getFullPathName().toRawUTF8(), mode); ::chmod (f.getFullPathName().toRawUTF8(), mode); };

    // What `su` leaves behind: the other user's folder, closed to us unless we are root.
    folder (place ("theirs"), 0700);
    const bool canGiveAway = ::chown (place ("theirs").getFullPathName().toRawUTF8(), 12345, 12345) == 0;
    folder (place ("open"), 0755);
    ::symlink (home.runtimeFolder().getFullPathName().toRawUTF8(), place ("link").getFullPathName().toRawUTF8());
    place ("file").replaceWithText ("x");

    // The link leads to a folder that would be accepted by itself, so only its being a link rules
    // it out. The last name is never created.
    for (const auto* name : { "theirs", "open", "link", "file", "missing" })
    {
        if (juce::String (name) == "theirs" && ! canGiveAway)
            continue;

        SCOPED_TRACE (name);
        ::setenv ("XDG_RUNTIME_DIR", place (name).getFullPathName().toRawUTF8(), 1);

        EXPECT_EQ (InstanceLock::runtimeFolder().getParentDirectory(), temporary);
        const InstanceLock lock ("Vantorel", "Vantorel");
        EXPECT_TRUE (lock.isHeld()) << lock.getError();
        EXPECT_FALSE (place (name).getChildFile ("Vantorel.lock").exists());
    }

    ::setenv ("TMPDIR", previousTemporary.toRawUTF8(), 1);
    // An empty value here stands for a variable that was not set, so it is removed rather than
    // left empty.
    if (previousTemporary.isEmpty())
        ::unsetenv ("TMPDIR");
}

TEST (InstanceLock, ALockThatCannotBeTakenSaysWhyAndNamesNoHolder)
{
    test::TempHome home;
    const auto lockFile = home.runtimeFolder().getChildFile ("Vantorel.lock");

    // A link in the lock's place is never followed; a folder there cannot be opened as a file.
    for (const bool link : { true, false })
    {
        SCOPED_TRACE (link ? "link" : "folder");
        lockFile.deleteRecursively();
        // /dev/null can be opened, so following the link would succeed and the failure below would
        // not occur.
        if (link)
            ::symlink ("/dev/null", lockFile.getFullPathName().toRawUTF8());
        else
            lockFile.createDirectory();

        const InstanceLock lock ("Vantorel", "Vantorel");
        EXPECT_FALSE (lock.isHeld());
        EXPECT_TRUE (lock.getError().startsWith ("cannot open " + lockFile.getFullPathName() + ": ")) << lock.getError();
        EXPECT_EQ (InstanceLock::holderOf ("Vantorel"), "");
    }

    lockFile.deleteRecursively();
    const InstanceLock free ("Vantorel", "Vantorel");
    ASSERT_TRUE (free.isHeld());
    EXPECT_EQ (free.getError(), "");
    // Not held with an empty error means somebody else has the lock; not held with a text means it
    // could not be tried.
    EXPECT_EQ (InstanceLock ("Vantorel", "Vantorel").getError(), "") << "another holder is no failure";
}
