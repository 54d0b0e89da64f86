/*
 * Plays both sides of a channel: a listening instance, and an asker that goes through askToShow or
 * a raw socket. The fixture gives each test its own home folder and JUCE message manager, and a
 * handler that raises a shared counter. The answer to the asker and the handler's run are checked
 * apart, since the count is only awaited after the answer is in.
 */
#include <platform/InstanceChannel.h>

#include "support/TempHome.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    // Returns a connected descriptor that the caller must close, or -1 with nothing left open.
    int connectTo (const juce::File& socket)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy (address.sun_path, socket.getFullPathName().toRawUTF8());
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }
}

class InstanceChannelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    test::TempHome home;
    int shown = 0;
    // The counter can be a plain int because the handler runs on the message thread, which is also
    // the thread that reads it.
    std::function<void()> onShow = [this]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++shown;
    };
};

TEST_F (InstanceChannelTest, ASecondStartReachesTheRunningInstance)
{
    InstanceChannel channel ("Vantorel", onShow);
    ASSERT_TRUE (channel.isListening());
    EXPECT_EQ (InstanceChannel::socketFile ("Vantorel").getParentDirectory(), home.runtimeFolder());

    EXPECT_TRUE (InstanceChannel::askToShow ("Vantorel", 2000));
    EXPECT_TRUE (test::eventually ([this] { return shown == 1; }));

    EXPECT_TRUE (InstanceChannel::askToShow ("Vantorel", 2000));
    EXPECT_TRUE (test::eventually ([this] { return shown == 2; }));

    EXPECT_FALSE (InstanceChannel::askToShow ("VantorelDemo", 2000)) << "another name is another instance";
}

TEST_F (InstanceChannelTest, NobodyListeningIsAnsweredAtOnce)
{
    EXPECT_FALSE (InstanceChannel::askToShow ("Vantorel", 2000));

    {
        InstanceChannel channel ("Vantorel", onShow);
        ASSERT_TRUE (channel.isListening());
    }
    EXPECT_FALSE (InstanceChannel::socketFile ("Vantorel").exists()) << "the socket goes with its listener";
    EXPECT_FALSE (InstanceChannel::askToShow ("Vantorel", 2000));
}

// A holder that was killed leaves its socket behind; the next holder of the lock replaces it.
TEST_F (InstanceChannelTest, ReplacesASocketLeftBehind)
{
    const auto path = InstanceChannel::socketFile ("Vantorel");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy (address.sun_path, path.getFullPathName().toRawUTF8());
    const int stale = ::socket (AF_UNIX, SOCK_STREAM, 0);
    // bind alone creates the socket file and close does not remove it, so the path stays with
    // nobody behind it; a plain bind to the same path would then fail.
    ASSERT_EQ (::bind (stale, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ::close (stale);
    ASSERT_TRUE (path.exists());

    InstanceChannel channel ("Vantorel", onShow);
    ASSERT_TRUE (channel.isListening());
    EXPECT_TRUE (InstanceChannel::askToShow ("Vantorel", 2000));
    EXPECT_TRUE (test::eventually ([this] { return shown == 1; }));
}

TEST_F (InstanceChannelTest, AnythingButShowIsIgnored)
{
    InstanceChannel channel ("Vantorel", onShow);
    ASSERT_TRUE (channel.isListening());

    // In turn: a request this channel was given no handler for, the right word without its
    // newline, a line that is too long, and a connection that sends nothing.
    for (const std::string request : { "quit\n", "show", "showshowshowshowshow\n", "" })
    {
        const int fd = connectTo (InstanceChannel::socketFile ("Vantorel"));
        ASSERT_GE (fd, 0);
        if (! request.empty())
        {
            ASSERT_EQ (::write (fd, request.data(), request.size()), (ssize_t) request.size());
        }
        ::shutdown (fd, SHUT_WR);

        // 0 is the end of the stream and -1 a reset connection; either way no byte of an answer
        // came.
        char answer[8] {};
        EXPECT_LE (::read (fd, answer, sizeof (answer)), 0) << "closed without an answer to '" << request << "'";
        ::close (fd);
    }

    // Lets a handler that was already posted run first, or the zero below could just mean it had
    // not run yet.
    ASSERT_TRUE (test::messageLoopCaughtUp());
    EXPECT_EQ (shown, 0);

    EXPECT_TRUE (InstanceChannel::askToShow ("Vantorel", 2000)) << "still listening";
}
