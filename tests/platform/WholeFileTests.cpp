#include <platform/WholeFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : (mode_t) -1;
    }

    // A folder of the test's own and a umask of its choosing, both gone when it ends however.
    struct Scratch
    {
        explicit Scratch (mode_t mask) : previousMask (::umask (mask)) {}
        ~Scratch()      { ::umask (previousMask); folder.getFile().deleteRecursively(); }

        const mode_t previousMask;
        const juce::TemporaryFile folder;
    };
}

// A new file gets the access asked for, less the umask; one that exists keeps its own.
TEST (WholeFile, ANewFileGetsTheAccessAskedForLessTheUmask)
{
    const mode_t mask = 002;
    const Scratch scratch (mask);

    const struct { NewFileAccess access; mode_t mode; } cases[] {
        { NewFileAccess::owner, 0600 },
        { NewFileAccess::everyone, 0666 & ~mask },
    };

    for (const auto& c : cases)
    {
        const auto file = scratch.folder.getFile().getChildFile ("new-" + juce::String ((int) c.access));
        ASSERT_TRUE (replaceWholeFile (file, "x", 1, c.access).wasOk());
        EXPECT_EQ (modeOf (file), c.mode) << "access " << (int) c.access;

        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0604), 0);
        ASSERT_TRUE (replaceWholeFile (file, "yy", 2, c.access).wasOk());
        EXPECT_EQ (modeOf (file), (mode_t) 0604) << "access " << (int) c.access;
        EXPECT_EQ (file.loadFileAsString(), "yy");
    }
}
