/*
 * Checks that a lock admits one holder per name and runtime folder, and comes free when its holder
 * is destroyed or killed. Each test sets up its TempHome before taking a lock, as the lock files
 * lie in the runtime folder.
 */
#include <app/InstanceLock.h>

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

    InstanceLock second ("Vantorel", "vantorel-bridge");
    EXPECT_FALSE (second.isHeld());
    // The refused attempt leaves the first holder's name in place, not "vantorel-bridge".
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

    // The first lock is still held, so only the new runtime folder lets the same name be taken.
    test::TempHome otherSession;
    EXPECT_TRUE (InstanceLock ("Vantorel", "Vantorel").isHeld());
}

TEST (InstanceLock, AKilledHolderLeavesNothingThatBlocks)
{
    test::TempHome home;

    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    // The child stays in this block until SIGKILL, so no destructor releases its lock.
    if (child == 0)
    {
        InstanceLock held ("Vantorel", "Vantorel");
        const char byte = held.isHeld() ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (ready[1], &byte, 1);
        for (;;)
            ::pause();
    }

    char byte = 0;
    // Blocks until the child has tried for the lock; otherwise the parent could take it first.
    ASSERT_EQ (::read (ready[0], &byte, 1), 1);
    ASSERT_EQ (byte, 'y');
    EXPECT_FALSE (InstanceLock ("Vantorel", "Vantorel").isHeld());

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    ::close (ready[0]);
    ::close (ready[1]);

    // The file outlives its holder, so its presence alone does not mean the lock is held.
    EXPECT_TRUE (home.runtimeFolder().getChildFile ("Vantorel.lock").existsAsFile());
    EXPECT_TRUE (InstanceLock ("Vantorel", "Vantorel").isHeld());
}

TEST (InstanceLock, WithoutARuntimeFolderAPrivateOneIsMade)
{
    test::TempHome home;
    ::unsetenv ("XDG_RUNTIME_DIR");

    const auto folder = InstanceLock::runtimeFolder();
    struct stat info {};
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_uid, ::getuid());
    // Nothing for group or others: 0700 & 077 is 0, while 0755 & 077 leaves 055.
    EXPECT_EQ (info.st_mode & 077, 0u);
}
