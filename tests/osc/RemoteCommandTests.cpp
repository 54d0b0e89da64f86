#include "osc/ConsoleLines.h"
#include "osc/OSCControl.h"
#include "osc/OSCCommandReceiver.h"
#include "osc/RemoteCommands.h"
#include "OSCTestSupport.h"
#include "support/TempHome.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

using test::OSCBytes;

namespace
{
    // Uses a new recorder for each datagram, so calls can't leak from one case into the next. A
    // datagram that doesn't parse fails the expectation and yields an empty list instead of
    // dereferencing an empty optional.
    juce::StringArray run (const test::Datagram& datagram)
    {
        test::RecordingTrackers trackers;
        const auto message = test::parse (datagram);
        EXPECT_TRUE (message.has_value());
        if (message)
            RemoteCommands::handle (*message, trackers);
        return trackers.take();
    }

    // The lone "," is a type tag string with no tags. It has to be there even without arguments,
    // because the parser refuses a message that has no type tags.
    test::Datagram zeroMessage()   { return OSCBytes().string ("/zero").string (",").bytes; }
}

TEST (RemoteCommands, ZeroAndTravelReachTheTrackersTheyName)
{
    struct Case { test::Datagram datagram; juce::StringArray calls; };
    // A recorded call is the command, the serial number and the mode; an empty serial number means
    // every tracker, hence the two spaces in "travel  Fast". Only a leading string names a
    // tracker, so "/zero" with the integer 7 still zeroes them all. A pattern that matches both
    // commands counts as a zero. Floats lose their fraction: 1.7 becomes 1, Slow, and -1.9 becomes
    // -1, Off. 3e30 doesn't fit an int and must come out as Off as well. A string value is read as
    // a number, so " 2x" gives 2, Fast.
    const Case cases[] {
        { zeroMessage(),                                                      { "zero " } },
        { OSCBytes().string ("/zero").string (",s").string ("100.414").bytes, { "zero 100.414" } },
        { OSCBytes().string ("/zero").string (",i").int32 (7).bytes,          { "zero " } },
        { OSCBytes().string ("/zero/").string (",").bytes,                    { "zero " } },
        { OSCBytes().string ("/z?r*").string (",").bytes,                     { "zero " } },
        { OSCBytes().string ("/{travel,zero}").string (",i").int32 (2).bytes, { "zero " } },
        { OSCBytes().string ("/*").string (",i").int32 (2).bytes,             { "zero " } },
        { OSCBytes().string ("/travel").string (",i").int32 (2).bytes,        { "travel  Fast", "notify " } },
        { OSCBytes().string ("/travel").string (",i").int32 (1).bytes,        { "travel  Slow", "notify " } },
        { OSCBytes().string ("/travel").string (",i").int32 (7).bytes,        { "travel  Off", "notify " } },
        { OSCBytes().string ("/travel").string (",sf").string ("100.414").float32 (1.7f).bytes,
                                                                              { "travel 100.414 Slow", "notify 100.414" } },
        { OSCBytes().string ("/travel").string (",f").float32 (-1.9f).bytes,  { "travel  Off", "notify " } },
        { OSCBytes().string ("/travel").string (",f").float32 (3e30f).bytes,  { "travel  Off", "notify " } },
        { OSCBytes().string ("/travel").string (",ss").string ("S").string (" 2x").bytes,
                                                                              { "travel S Fast", "notify S" } },
        { OSCBytes().string ("/travel").string (",b").int32 (1).raw ({ 2, 0, 0, 0 }).bytes,
                                                                              { "travel  Off", "notify " } },
        { OSCBytes().string ("/tr[a-c]vel").string (",i").int32 (1).bytes,    { "travel  Slow", "notify " } },
        // no value: nothing; the lone string is a serial number
        { OSCBytes().string ("/travel").string (",").bytes,                   { } },
        { OSCBytes().string ("/travel").string (",s").string ("2").bytes,     { } },
        { OSCBytes().string ("/Zero").string (",").bytes,                     { } },
        { OSCBytes().string ("/zero/now").string (",").bytes,                 { } },
        { OSCBytes().string ("/zeroes").string (",").bytes,                   { } },
    };

    // The calls are compared as a whole list, so an extra call, a missing one or a notify ahead of
    // its travel fails the case.
    for (const auto& c : cases)
        EXPECT_EQ (run (c.datagram), c.calls) << c.calls.joinIntoString (" | ");
}

// The line says what the trackers got: the mode a number set, and a command only where a
// connected tracker took it.
TEST (RemoteCommands, WhatWasDoneIsToldSafeToPrintAndNothingForWhatWasNot)
{
    const std::string forged = "\x1b[2J\nstopped\r\t\"\\\x7f\xc2\x9b";     // ESC, CSI (C1), DEL
    const std::string longSerial (100, 'y');
    struct Case { test::Datagram datagram; juce::String told; };
    // The command is told by its plain name even if a pattern such as "/z?r*" reached it, and the
    // serial number is quoted. The mode is the one the value led to, not the value itself: 1.5 is
    // told as slow, 7 as off and "2\n" as fast. The serial number of 100 characters is cut to 64
    // and followed by "...".
    const Case cases[] {
        { zeroMessage(),                                                                  "/zero" },
        { OSCBytes().string ("/z?r*").string (",s").string ("100.414").bytes,             "/zero \"100.414\"" },
        { OSCBytes().string ("/travel").string (",sf").string ("100.414").float32 (1.5f).bytes, "/travel \"100.414\" slow" },
        { OSCBytes().string ("/travel").string (",i").int32 (2).bytes,                    "/travel fast" },
        { OSCBytes().string ("/travel").string (",i").int32 (7).bytes,                    "/travel off" },
        { OSCBytes().string ("/travel").string (",ss").string ("100.414").string ("2\n").bytes, "/travel \"100.414\" fast" },
        { OSCBytes().string ("/zero").string (",s").string (forged).bytes,
          "/zero \"\\x1b[2J\\nstopped\\r\\t\\\"\\\\\\x7f\\u009b\"" },
        { OSCBytes().string ("/zero").string (",s").string (longSerial).bytes,
          "/zero \"" + juce::String::repeatedString ("y", 64) + "...\"" },
        // no tracker has the serial number: nothing was done
        { OSCBytes().string ("/zero").string (",s").string ("999.999").bytes,             "" },
        { OSCBytes().string ("/travel").string (",si").string ("999.999").int32 (1).bytes, "" },
        { OSCBytes().string ("/travel").string (",").bytes,                               "" },
        { OSCBytes().string ("/zeroes").string (",s").string ("x").bytes,                 "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.told);
        test::RecordingTrackers trackers;
        // The forged and the overlong serial numbers must count as connected. Otherwise nothing
        // would be done for them, the line would be empty and the escaping and cutting would go
        // untested.
        trackers.connected = { "100.414", juce::String::fromUTF8 (forged.c_str()), longSerial };
        const auto message = test::parse (c.datagram);
        ASSERT_TRUE (message.has_value());
        EXPECT_EQ (RemoteCommands::handle (*message, trackers), c.told);
    }

    // With no tracker connected, a command to every tracker went to none.
    test::RecordingTrackers none;
    // A recorder with no serial numbers set still notes the calls, as run() relies on, but reports
    // that no tracker took them. That is why the line is empty here although the commands are well
    // formed.
    for (const auto& datagram : { zeroMessage(), OSCBytes().string ("/travel").string (",i").int32 (1).bytes })
        EXPECT_EQ (RemoteCommands::handle (*test::parse (datagram), none), "");
}

// One escaper for everything from outside: plain text stays as it is; what could act on a
// terminal (controls, line breaks, the bidirectional controls that turn a line around, and what
// malformed UTF-8 leaves that is no character) is written as an escape. Quoted, the quotes and
// backslashes are escaped too and the text is cut.
TEST (ConsoleLines, EscapesWhatCouldActOnATerminalAndLeavesPlainTextAsItIs)
{
    // juce::String's plain const char* constructor is meant for ASCII only, so text with higher
    // bytes has to be decoded explicitly.
    const auto utf8 = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };
    struct Case { juce::String text; juce::String escaped; juce::String quoted; };
    // Some literals are split, as in "\x9b" "2J", because a hex escape takes in all the hex digits
    // that follow: unsplit, it would read on into the 2. The malformed rows show what the decoder
    // makes of the bytes: ed a0 80 becomes the surrogate d800, f4 90 80 80 becomes 110000, one
    // past the last character 10ffff, and c0 9b, an overlong form, becomes a real ESC, 1b. So
    // escaping has to look at decoded characters, not at bytes.
    const Case cases[] {
        { "Quaternion (composite)", "Quaternion (composite)", "\"Quaternion (composite)\"" },
        { utf8 ("Z\xc3\xbcrich \xe2\x98\xba \xf0\x9d\x84\x9e"), utf8 ("Z\xc3\xbcrich \xe2\x98\xba \xf0\x9d\x84\x9e"),
          utf8 ("\"Z\xc3\xbcrich \xe2\x98\xba \xf0\x9d\x84\x9e\"") },
        { "say \"a\\b\"", "say \"a\\b\"", "\"say \\\"a\\\\b\\\"\"" },
        { "\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title", "\"\\x1b]0;owned\\x07title\"" },
        { "a\nb\rc\td\x7f", "a\\nb\\rc\\td\\x7f", "\"a\\nb\\rc\\td\\x7f\"" },
        { utf8 ("csi \xc2\x9b" "2J"), "csi \\u009b2J", "\"csi \\u009b2J\"" },
        { utf8 ("line\xe2\x80\xa8" "break\xe2\x80\xa9"), "line\\u2028break\\u2029", "\"line\\u2028break\\u2029\"" },
        // the bidirectional controls
        { utf8 ("txt.\xe2\x80\xae" "exe"), "txt.\\u202eexe", "\"txt.\\u202eexe\"" },
        { utf8 ("\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"), "\\u202a\\u202b\\u202c\\u202d", "\"\\u202a\\u202b\\u202c\\u202d\"" },
        { utf8 ("\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9"), "\\u2066\\u2067\\u2068\\u2069", "\"\\u2066\\u2067\\u2068\\u2069\"" },
        { utf8 ("\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f"), "\\u061c\\u200e\\u200f", "\"\\u061c\\u200e\\u200f\"" },
        // malformed UTF-8: lone surrogates, past the last character, an ESC written long
        { utf8 ("a\xed\xa0\x80" "b\xed\xbf\xbf"), "a\\ud800b\\udfff", "\"a\\ud800b\\udfff\"" },
        { utf8 ("\xf4\x90\x80\x80"), "\\u110000", "\"\\u110000\"" },
        { utf8 ("\xc0\x9b[31m"), "\\x1b[31m", "\"\\x1b[31m\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.escaped);
        EXPECT_EQ (ConsoleLines::escaped (c.text), c.escaped);
        EXPECT_EQ (ConsoleLines::quoted (c.text), c.quoted);
        // This holds because escaped() leaves backslashes alone: the "\x1b" it wrote is plain text
        // the second time. quoted() doubles backslashes, so the same can't be asked of it.
        EXPECT_EQ (ConsoleLines::escaped (c.escaped), c.escaped) << "escaping twice changes nothing";
    }

    // With 70 characters the text is over the default limit of 64: the first 64 are kept, and the
    // dots stand inside the closing quote. A limit of -1 turns the cut off.
    const auto longText = juce::String::repeatedString ("x", 70);
    EXPECT_EQ (ConsoleLines::quoted (longText), "\"" + longText.substring (0, 64) + "...\"");
    EXPECT_EQ (ConsoleLines::quoted (longText, -1), "\"" + longText + "\"");
}

TEST (ConsoleLines, AFloodIsToldAsACountOnceItsSecondIsOver)
{
    // The first argument is the wording used in the summary, the second the number of lines let
    // through in one second.
    ConsoleLines::RateLimit limit ("remote commands", 10);
    juce::String summary;

    int shown = 0;
    // The last of the 1128 lines comes at 100 + 1127 * 0.0005 = 100.5635, still within the second
    // that began at 100.0. Ten are shown, which leaves 1118 for the summary.
    for (int i = 0; i < 1128; ++i)
    {
        shown += limit.admit (100.0 + i * 0.0005, summary) ? 1 : 0;
        EXPECT_EQ (summary, "");
    }
    EXPECT_EQ (shown, 10);
    EXPECT_EQ (limit.takeSummary (100.9), "") << "told only once the second is over";
    // The due time is the start of the second plus one, so a caller can wait until exactly then
    // instead of polling.
    EXPECT_EQ (limit.summaryDue(), std::optional (101.0));

    EXPECT_EQ (limit.takeSummary (101.0), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6 1,118 more remote commands")));
    EXPECT_EQ (limit.takeSummary (105.0), "") << "told once";
    EXPECT_EQ (limit.summaryDue(), std::nullopt) << "nothing left to tell";

    // A line after a quiet spell is shown at once, and the next flood is counted afresh.
    EXPECT_TRUE (limit.admit (200.0, summary));
    // The line at 200.0 took one of the ten places, so nine of these twelve are shown and three
    // held back.
    for (int i = 0; i < 12; ++i)
        limit.admit (200.1, summary);
    // Here admit() itself hands over the overdue summary, with no takeSummary() in between, so the
    // count can be printed ahead of the new line.
    EXPECT_TRUE (limit.admit (201.5, summary));
    EXPECT_EQ (summary, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6 3 more remote commands")));
}

// A job told step by step, or only now and then, gets a line at most every tenth; a job that
// starts again, or another job, starts its tenths afresh.
TEST (ConsoleLines, ProgressIsLetThroughAtMostEveryTenth)
{
    struct Case { const char* what; std::vector<std::pair<int, int>> steps; std::vector<int> admittedTenths; };
    // The tenth is done * 10 / total in whole numbers. For "seldom looks", 5 of 220 is still tenth
    // 0 and is dropped, 30 gives 1, 130 gives 5, 131 gives 5 again and is dropped, and 220 gives
    // 10; skipped tenths aren't made up for. 50 of 100 and 10 of 20 are both tenth 5, yet both
    // pass because they belong to different jobs.
    const Case cases[] = {
        { "every step of 220", {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { "seldom looks", { { 0, 220 }, { 5, 220 }, { 30, 220 }, { 130, 220 }, { 131, 220 }, { 220, 220 } }, { 0, 1, 5, 10 } },
        { "fewer steps than tenths", { { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 3 } }, { 0, 3, 6, 10 } },
        { "a second job of the same size", { { 0, 78 }, { 78, 78 }, { 0, 78 }, { 78, 78 } }, { 0, 10, 0, 10 } },
        { "another total", { { 50, 100 }, { 10, 20 } }, { 5, 5 } },
        { "nothing to do", { { 0, 0 } }, {} },
    };

    // Taken by copy, since the row with no steps of its own is filled in below with 0 to 220 of
    // 220.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.steps.empty())
            for (int i = 0; i <= 220; ++i)
                c.steps.push_back ({ i, 220 });

        ConsoleLines::Tenths tenths;
        std::vector<int> admitted;
        // A total of 0 has to be refused by admit(), as the division below would otherwise be by
        // zero.
        for (auto [done, total] : c.steps)
            if (tenths.admit (done, total))
                admitted.push_back (done * 10 / total);

        EXPECT_EQ (admitted, c.admittedTenths);
    }
}

TEST (RemoteCommands, PatternsThatWouldMakeTheMatcherBacktrackForeverAreRefusedQuickly)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // Each "{,}" offers two ways to match nothing, so a naive matcher doubles its work with every
    // one before it fails at the "x". Long runs of "*" grow in a similar way. The last pattern
    // would fit "/zero" by the wildcard rules, as the four "?" can take z, e, r and o; the false
    // expected for it therefore shows a refusal, not a mismatch.
    for (const auto* pattern : { "/{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}x",
                                 "/****************************************************************x",
                                 "/{,,,,,,,,,,,,,,}{,,,,,,,,,,,,,,}{,,,,,,,,,,,,,,}{,,,,,,,,,,,,}x",   // as heavy as is let through
                                 "/*?*?x",
                                 "/*?*?*?*?" })
    {
        EXPECT_FALSE (RemoteCommands::matches (pattern, "/zero"));
        EXPECT_FALSE (RemoteCommands::matches (pattern, "/travel"));
    }

    // Several stars remain usable: the first takes "z" and the second "r".
    EXPECT_TRUE (RemoteCommands::matches ("/*e*o", "/zero"));
    // The limit covers the whole set of patterns together, and is generous so that a slow machine
    // doesn't fail it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

TEST (OSCPacketReader, AcceptsWellFormedMessagesOnly)
{
    struct Case { test::Datagram bytes; OSCPacket::Kind kind; };
    // OSC strings end in a NUL and are padded with NULs to a multiple of four, and arguments
    // follow in the order of their tags. In the second row the blob has length 0, so the 5 after
    // it already belongs to "r". The blob lengths -4 and 0x7fffffff need checking before any
    // arithmetic: rounding the latter up to a multiple of four would overflow a signed 32-bit
    // integer. A bundle is recognised as its own kind, even with no elements in it.
    const Case cases[] {
        { zeroMessage(),                                                     OSCPacket::Kind::message },
        { OSCBytes().string ("/a").string (",ifsbr").int32 (1).float32 (2).string ("x").int32 (0).int32 (5).bytes,
                                                                             OSCPacket::Kind::message },
        { OSCBytes().string ("#bundle").int32 (0).int32 (1).bytes,           OSCPacket::Kind::bundle },
        { OSCBytes().raw ({ 0x2f, 0xaf, 0x00, 0x00 }).bytes,                 OSCPacket::Kind::invalid },
        { OSCBytes().string ("/zero").bytes,                                 OSCPacket::Kind::invalid },     // no type tags
        { OSCBytes().string ("zero").string (",").bytes,                     OSCPacket::Kind::invalid },
        { OSCBytes().string ("/a b").string (",").bytes,                     OSCPacket::Kind::invalid },
        { OSCBytes().string ("/a#").string (",").bytes,                      OSCPacket::Kind::invalid },
        { OSCBytes().string ("/a").string (",i").bytes,                      OSCPacket::Kind::invalid },     // argument missing
        { OSCBytes().string ("/a").string (",").int32 (0).bytes,             OSCPacket::Kind::invalid },     // bytes left over
        { OSCBytes().string ("/a").string (",h").int32 (0).int32 (0).bytes,  OSCPacket::Kind::invalid },     // unsupported type
        { OSCBytes().string ("/a").string (",b").int32 (-4).bytes,           OSCPacket::Kind::invalid },
        { OSCBytes().string ("/a").string (",b").int32 (0x7fffffff).bytes,   OSCPacket::Kind::invalid },
        { OSCBytes().string ("/a").string (",s").raw ({ 'a', 'b', 'c', 'd' }).bytes, OSCPacket::Kind::invalid },   // no NUL
        { OSCBytes().raw ({ '/', 'a', 0, 1, ',', 0, 0, 0 }).bytes,           OSCPacket::Kind::invalid },     // dirty padding
        { OSCBytes().raw ({ '/', 'a', 0, 0, ',' }).bytes,                    OSCPacket::Kind::invalid },     // not a multiple of 4
        { OSCBytes().string ("/a").string (",s").raw ({ 0xff, 0xfe, 0, 0 }).bytes, OSCPacket::Kind::invalid },  // not UTF-8
        { {},                                                                OSCPacket::Kind::invalid },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        OSCPacket::Message m;
        EXPECT_EQ (OSCPacket::parse (cases[i].bytes.data(), cases[i].bytes.size(), m), cases[i].kind) << "case " << i;
    }
}

TEST (OSCCommandReceiver, HostileDatagramsLeaveTheReceiverWorking)
{
    test::RecordingTrackers trackers;
    // The receiver only delivers parsed messages; deciding whether an address is a command is left
    // to RemoteCommands, just as in the tests above.
    OSCCommandReceiver receiver ([&] (const OSCPacket::Message& m) { RemoteCommands::handle (m, trackers); });
    // Port 0 lets the system pick a free port, which getBoundPort() then tells the sender.
    ASSERT_TRUE (receiver.connect (0));

    // Each datagram is sent once the one before has been read, so that none is lost to a full
    // socket buffer.
    juce::DatagramSocket out;
    const auto send = [&] (const test::Datagram& d)
    {
        // The count has to be taken before the write. Taken afterwards, it might already include
        // this datagram, and the wait would run out.
        const int before = receiver.getNumDatagramsRead();
        out.write ("127.0.0.1", receiver.getBoundPort(), d.data(), (int) d.size());
        ASSERT_TRUE (test::pollUntil ([&] { return receiver.getNumDatagramsRead() > before; })) << d.size();
    };

    send ({ 0x2f, 0xaf, 0x00, 0x00 });
    // The fixed seed makes the garbage the same on every run, so a failure can be repeated.
    juce::Random random (42);
    for (int i = 0; i < 200; ++i)
    {
        test::Datagram garbage ((size_t) random.nextInt (64) + 1);
        for (auto& b : garbage)
            b = (std::uint8_t) random.nextInt (256);
        send (garbage);
    }

    // "serial" with its NUL fills eight bytes. Without the last four the string is "seri" with no
    // terminator, and a reader that trusted it would run past the end of the datagram.
    auto truncated = OSCBytes().string ("/zero").string (",s").string ("serial").bytes;
    truncated.resize (truncated.size() - 4);
    send (truncated);
    send (test::Datagram (60000, '/'));
    // The blob claims 59000 bytes, but none follow.
    send (OSCBytes().string ("/zero").string (",b").int32 (59000).bytes);

    // A bundle nested two thousand deep, each holding the next.
    test::Datagram nested = zeroMessage();
    // Each layer adds 20 bytes: 8 for "#bundle", 8 for the time tag and 4 for the element size.
    // From the 12 bytes of the zero message, 2000 layers give 40012, so the depth ends the loop
    // and the result still fits in one UDP datagram. A reader that recursed without a limit could
    // exhaust its stack here.
    for (int depth = 0; depth < 2000 && nested.size() < 60000; ++depth)
    {
        auto outer = OSCBytes().string ("#bundle").int32 (0).int32 (1).int32 ((std::int32_t) nested.size()).bytes;
        outer.insert (outer.end(), nested.begin(), nested.end());
        nested = std::move (outer);
    }
    send (nested);

    send (OSCBytes().string ("/zero").string (",s").string ("100.414").bytes);

    ASSERT_TRUE (test::pollUntil ([&] { return receiver.getNumQueued() >= 1; }));
    receiver.flush();
    // Only the last message may show up. Any call from the garbage, or the zero at the bottom of
    // the nested bundles, would make the list longer.
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "zero 100.414" }));
}

// Nobody sending costs nothing: the thread wakes for a datagram and for its stop, never to
// look whether it should stop.
TEST (OSCCommandReceiver, WakesOnlyForADatagramOrToStop)
{
    // No handler is needed, as the test looks only at the counters and never flushes.
    OSCCommandReceiver receiver (nullptr);
    ASSERT_TRUE (receiver.connect (0));

    // The wait is meant to run out: for 300 ms the thread must not wake even once, which a loop
    // with a shorter timeout would fail.
    EXPECT_FALSE (test::pollUntil ([&] { return receiver.getNumWakeUps() > 0; }, 300)) << "woke with nothing to read";

    juce::DatagramSocket out;
    const auto d = OSCBytes().string ("/zero").string (",").bytes;
    out.write ("127.0.0.1", receiver.getBoundPort(), d.data(), (int) d.size());
    ASSERT_TRUE (test::pollUntil ([&] { return receiver.getNumDatagramsRead() == 1; }));
    EXPECT_EQ (receiver.getNumWakeUps(), 1);

    receiver.disconnect();
    // Stopping may wake the thread once more, so at most one wake-up is added to the one for the
    // datagram.
    EXPECT_LE (receiver.getNumWakeUps(), 2);
}

TEST (OSCControl, ListensOnTheRxPortAndCarriesOutCommands)
{
    // Has to come before the first use of AppSettings::getFolder(), so that the profile file is
    // written under the temporary home. Being declared first, it is also destroyed last, after the
    // controller.
    test::TempHome home;
    test::RecordingTrackers trackers;

    // Find a free port for the rx= line.
    int port = 0;
    {
        // The inner scope closes the probe socket, which frees the port again for the controller
        // to bind.
        juce::DatagramSocket probe;
        probe.bindToPort (0);
        port = probe.getBoundPort();
    }

    // create() also makes the missing parent folders, which a new home doesn't have yet; the text
    // can then be written into place.
    profileFileIn (AppSettings::getFolder()).create();
    profileFileIn (AppSettings::getFolder()).replaceWithText ("rx=" + juce::String (port) + "\n");

    OSCControl controller (trackers, AppSettings::getFolder());
    // The "Disabled" choice concerns sending only: commands are still listened for, as the next
    // checks show.
    controller.initialise (0, "Disabled");
    EXPECT_EQ (controller.getStatus (OSCControl::StatusLine::listening), "listening: port " + juce::String (port));
    ASSERT_TRUE (controller.getReceiver().isConnected());

    const auto d = OSCBytes().string ("/travel").string (",i").int32 (2).bytes;
    juce::DatagramSocket out;
    out.write ("127.0.0.1", port, d.data(), (int) d.size());

    ASSERT_TRUE (test::pollUntil ([&] { return controller.getReceiver().getNumQueued() >= 1; }));
    controller.getReceiver().flush();
    EXPECT_EQ (trackers.take(), juce::StringArray ({ "travel  Fast", "notify " }));

    // rx=0 means not listening. The file has to be read again before listening restarts, or the
    // restart would still go by the old port.
    profileFileIn (AppSettings::getFolder()).replaceWithText ("rx=0\n");
    controller.refreshProfiles (true);
    controller.restartListening();
    EXPECT_EQ (controller.getStatus (OSCControl::StatusLine::listening), "");
    EXPECT_FALSE (controller.getReceiver().isConnected());
}
