// The upgrade's state machine on its own: a script of what happens to one device goes in, and
// what the steps sent, which states they entered and what they told come out. The rows are the
// upgrade manager's fault cases, stripped of devices, ports and threads.

#include "upgrade/UpgradeHandshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Midi::UpgradeHandshake;
using Midi::UpgradeState;

namespace
{
    using Event = UpgradeHandshake::Event;
    using Kind = Event::Kind;
    using Script = std::vector<Event>;

    // Takes the first script by value and appends to that copy, so named scripts such as toPayload
    // can be reused in many rows.
    Script operator+ (Script a, const Script& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // Repeats a whole script: times (3, ticks (10) + waitReply) gives 33 events. A count of 0
    // gives an empty script.
    Script times (int n, const Script& s)
    {
        Script all;
        for (int i = 0; i < n; ++i)
            all = all + s;
        return all;
    }

    // A small image: a header text in one packet, a payload in two.
    const char imageHeader[] = "image header";
    // One byte more than a packet holds forces a second packet, which is why the rows count
    // progress from 0/2 to 2/2.
    const std::vector<std::uint8_t> payload (FileDump::maxPacketBytes + 1, 0x2a);
    // The header's length leaves out the terminating zero: 13 bytes less 1 is 12. The image points
    // into payload, which must be defined first and keep its size. The two flags set it apart from
    // wakesAsBootloader, which is sent as PLAIN instead of IMAGE and may come back as the
    // bootloader.
    const Midi::UpgradeImage image { imageHeader, payload.data(), (int) sizeof (imageHeader) - 1, (int) payload.size(), true, true };
    const Midi::UpgradeImage wakesAsBootloader { imageHeader, payload.data(), (int) sizeof (imageHeader) - 1, (int) payload.size(), false, false };

    // These are handshakes without the enclosing F0 and F7: File Dump's 0x7e, the device number,
    // the kind and the packet number. The packet number is 0 throughout, so the same ACK answers
    // packet #0 and packet #1, and the rows count on both being accepted.
    const std::uint8_t ackBytes[]    { 0x7e, 0x00, FileDump::ack, 0x00 };
    const std::uint8_t nakBytes[]    { 0x7e, 0x00, FileDump::nak, 0x00 };
    const std::uint8_t eofBytes[]    { 0x7e, 0x00, FileDump::endOfFile, 0x00 };
    const std::uint8_t waitBytes[]   { 0x7e, 0x00, FileDump::wait, 0x00 };
    const std::uint8_t cancelBytes[] { 0x7e, 0x00, FileDump::cancel, 0x00 };
    const std::uint8_t otherDevice[] { 0x7e, 0x01, 0x7f, 0x00 };     // an ACK addressed elsewhere

    // The array's size is deduced, so pointer and length cannot disagree. The event keeps only the
    // pointer, so the bytes must outlive the script, as the constants above do.
    template <std::size_t n>
    Script reply (const std::uint8_t (&bytes)[n], bool fromBootloader = true)
    {
        return { { Kind::reply, fromBootloader, bytes, (int) n } };
    }

    const Script start       { { Kind::start, false, nullptr, 0, &image } };
    const Script startInBoot { { Kind::start, true, nullptr, 0, &image } };
    const Script startAllowingBootloader { { Kind::start, false, nullptr, 0, &wakesAsBootloader } };
    const Script backAsBootloader { { Kind::deviceBack, true } };
    const Script backAsTracker    { { Kind::deviceBack, false } };
    const Script gone        { { Kind::deviceGone } };
    // This event and the next two are the steps that a caller drives after being told to begin the
    // transfer. Nothing here waits or calls back, so a script has to supply them itself, in order.
    const Script headerText  { { Kind::sendInfo } };
    const Script askReady    { { Kind::askReady } };
    const Script waitOver    { { Kind::readyWaitOver } };
    const Script ack = reply (ackBytes), nak = reply (nakBytes), endOfFile = reply (eofBytes);
    const Script waitReply = reply (waitBytes), cancel = reply (cancelBytes);
    const Script ackFromTracker = reply (ackBytes, false), waitFromTracker = reply (waitBytes, false);

    Script ticks (int n)     { return times (n, { { Kind::tick } }); }

    // The transfer's way up to the payload, once the tracker is in its bootloader.
    const Script toPayload = headerText + askReady + endOfFile + waitOver;
    // One ACK for each of the two packets, then the EOF that lets RUN be sent.
    const Script wholePayload = toPayload + ack + ack + endOfFile;
    const Script uptoRun = start + backAsBootloader + wholePayload;

    constexpr int timeout = UpgradeHandshake::ticksPerTimeout;
    constexpr int stepDeadline = UpgradeHandshake::maxTicksPerStep;

    // "BOOT", "READY", "RUN" for requests, the file's name for a dump header, "#n" for a packet.
    std::string nameOf (const juce::MidiMessage& m)
    {
        const auto* b = m.getRawData();
        const int size = m.getRawDataSize();
        // At least 6 bytes are needed because b[5], the packet number, is read below.
        if (size < 6 || b[0] != 0xf0 || b[1] != 0x7e || b[3] != 0x07)
            return "?";

        // Takes the text from the given offset up to the closing F7. For RUN, a 14-byte message
        // with its name at offset 10, that is 14 - 1 - 10 = 3 characters. The message must be
        // longer than the offset.
        const auto text = [&] (int from) { return std::string (reinterpret_cast<const char*> (b + from), (size_t) (size - 1 - from)); };
        switch (b[4])
        {
            case 0x01: return text (14);
            case 0x02: return "#" + std::to_string (b[5]);
            case 0x03: return text (10);
            default:   return "?";
        }
    }

    struct Trace
    {
        std::string sent, states, told;
        UpgradeState final = UpgradeState::Idle;
        bool timingOut = false;
    };

    void add (std::string& list, const std::string& word)
    {
        list += (list.empty() ? "" : " ") + word;
    }

    // Feeds the events to a new handshake, so rows share no state. Within one step the effects are
    // noted first, then begin, unhandled and identity; the order of words in the told text
    // therefore follows this function inside a step and the script between steps.
    Trace run (const Script& script)
    {
        UpgradeHandshake handshake;
        Trace t;

        for (const auto& event : script)
        {
            const auto out = handshake.step (event);

            for (const auto& e : out.effects)
            {
                using E = UpgradeHandshake::Effect::Kind;
                switch (e.kind)
                {
                    case E::send:       add (t.sent, nameOf (e.message)); break;
                    // States are joined without spaces, so each must be a single digit. In the
                    // rows 1 is WaitingForBootloader, 2 Transferring, 3 Restarting, 4 Succeeded, 5
                    // BootloaderNotReady and 6 Failed.
                    case E::state:      t.states += std::to_string ((int) e.state); break;
                    case E::progress:   add (t.told, std::to_string (e.progress.acknowledged) + "/" + std::to_string (e.progress.total)); break;
                    case E::deviceBack: add (t.told, "back"); break;
                }
            }

            if (out.beginTransfer)  add (t.told, "begin");
            if (out.unhandled)      add (t.told, "unhandled");

            using Identity = UpgradeHandshake::Identity;
            switch (out.identity)
            {
                case Identity::unchanged:       break;
                case Identity::forgetIfThis:    add (t.told, "forget-if-this"); break;
                case Identity::forget:          add (t.told, "forget"); break;
                case Identity::remember:        add (t.told, "remember"); break;
            }
        }

        // Read after the last event, which lets a row stop in mid-upgrade and check that its
        // time-out is running.
        t.final = handshake.getState();
        t.timingOut = handshake.isTimingOut();
        return t;
    }

    struct Row
    {
        const char* what;
        Script script;
        const char* sent;
        const char* states;
        const char* told;
        UpgradeState final;
        bool timingOut = false;
    };

    void PrintTo (const Row& r, std::ostream* os)    { *os << r.what; }

    class UpgradeHandshakeTable : public ::testing::TestWithParam<Row> {};
}

TEST_P (UpgradeHandshakeTable, SendsEntersAndTellsWhatTheRowSays)
{
    const auto& row = GetParam();
    const auto t = run (row.script);
    // All five are EXPECTs, so a failing row shows every difference at once. The trace's side is a
    // std::string, so texts are compared and not pointers.
    EXPECT_EQ (t.sent, row.sent);
    EXPECT_EQ (t.states, row.states);
    EXPECT_EQ (t.told, row.told);
    EXPECT_EQ (t.final, row.final);
    EXPECT_EQ (t.timingOut, row.timingOut);
}

const char* const transferSent = "BOOT INFO #0 READY IMAGE #0 #1";

const Row happyPaths[] {
    // Traced: start sends BOOT and enters 1; the bootloader's return tells begin; INFO #0 and
    // READY go out; the EOF and the end of the wait bring IMAGE #0, state 2 and 0/2. The first ACK
    // brings #1 and 1/2, the second 2/2, the EOF sends RUN and enters 3, and the tracker's return
    // gives 4 and forget.
    Row { "tracker, bootloader, image, back as the tracker", uptoRun + backAsTracker,
          "BOOT INFO #0 READY IMAGE #0 #1 RUN", "1234", "begin 0/2 1/2 2/2 forget", UpgradeState::Succeeded },
    Row { "a device already in its bootloader skips the restart", startInBoot + wholePayload + backAsTracker,
          "INFO #0 READY IMAGE #0 #1 RUN", "234", "begin 0/2 1/2 2/2 forget", UpgradeState::Succeeded },
    Row { "waits on the restart until the device is back", uptoRun,
          "BOOT INFO #0 READY IMAGE #0 #1 RUN", "123", "begin 0/2 1/2 2/2", UpgradeState::Restarting, true },
    Row { "a program allowed to wake up as the bootloader succeeds when it does", startAllowingBootloader + backAsBootloader + wholePayload + backAsBootloader,
          "BOOT INFO #0 READY PLAIN #0 #1 RUN", "1234", "begin 0/2 1/2 2/2 forget", UpgradeState::Succeeded },
    Row { "a tracker that takes the payload itself is told back at once", start + backAsBootloader + toPayload + ack + ack + reply (eofBytes, false),
          transferSent, "123", "begin 0/2 1/2 2/2 back", UpgradeState::Restarting, true },
    Row { "WAIT holds the transfer without repeating the last answer", start + backAsBootloader + toPayload + ack + waitReply + waitReply,
          transferSent, "12", "begin 0/2 1/2", UpgradeState::Transferring, true },
    Row { "WAIT keeps a step alive past its time-out", start + backAsBootloader + toPayload + ticks (timeout - 1) + waitReply + ticks (timeout - 1),
          "BOOT INFO #0 READY IMAGE #0", "12", "begin 0/2", UpgradeState::Transferring, true },
    Row { "the device away for its restart is remembered", start + gone,
          "BOOT", "1", "remember", UpgradeState::WaitingForBootloader, true },
    Row { "nothing started: no time-out runs and nothing is sent", ticks (timeout) + ack + endOfFile,
          "", "", "", UpgradeState::Idle } };

// Both tables run through the same test body, and the prefix tells their rows apart in the test
// names.
INSTANTIATE_TEST_SUITE_P (HappyPaths, UpgradeHandshakeTable, ::testing::ValuesIn (happyPaths));

// Most failures by time-out stay in Failed, while a refusal or a lost or wrong device tells 6 and
// leaves the handshake Idle. The deadline rows send a WAIT after every 10 ticks, so stepDeadline
// has to be a multiple of 10 to be met exactly. The row just short of it runs (stepDeadline / 10 -
// 1) * 10 + 9 ticks, which is stepDeadline - 1.
const Row faults[] {
    // The ACK for #0 has sent #1 and told 1/2 when the NAK comes. State 6 is told, yet the final
    // state is Idle because the job is dropped.
    Row { "NAK during the payload", start + backAsBootloader + toPayload + ack + nak,
          transferSent, "126", "begin 0/2 1/2 forget-if-this", UpgradeState::Idle },
    Row { "CANCEL during the payload", start + backAsBootloader + toPayload + cancel,
          "BOOT INFO #0 READY IMAGE #0", "126", "begin 0/2 forget-if-this", UpgradeState::Idle },
    Row { "silent after the header text: not ready", start + backAsBootloader + headerText + askReady + waitOver + ticks (timeout - 1),
          "BOOT INFO #0 READY", "15", "begin", UpgradeState::BootloaderNotReady, true },
    Row { "silent after the header text: then the time-out", start + backAsBootloader + headerText + askReady + waitOver + ticks (timeout),
          "BOOT INFO #0 READY", "156", "begin", UpgradeState::Failed },
    Row { "EOF too late after READY changes nothing", start + backAsBootloader + headerText + askReady + waitOver + endOfFile + ticks (timeout),
          "BOOT INFO #0 READY", "156", "begin", UpgradeState::Failed },
    Row { "silent after READY's answer", start + backAsBootloader + toPayload + ticks (timeout),
          "BOOT INFO #0 READY IMAGE #0", "126", "begin 0/2", UpgradeState::Failed },
    Row { "no EOF after the last ACK", start + backAsBootloader + toPayload + ack + ack + ticks (timeout),
          transferSent, "126", "begin 0/2 1/2 2/2", UpgradeState::Failed },
    Row { "silent after RUN", uptoRun + ticks (timeout),
          "BOOT INFO #0 READY IMAGE #0 #1 RUN", "1236", "begin 0/2 1/2 2/2", UpgradeState::Failed },
    Row { "ACK to RUN, and no restart", uptoRun + ack + ticks (timeout),
          "BOOT INFO #0 READY IMAGE #0 #1 RUN", "1236", "begin 0/2 1/2 2/2", UpgradeState::Failed },
    Row { "WAIT for ever during the payload ends at the step's deadline", start + backAsBootloader + toPayload + times (stepDeadline / 10, ticks (10) + waitReply),
          "BOOT INFO #0 READY IMAGE #0", "126", "begin 0/2", UpgradeState::Failed },
    Row { "WAIT for ever during the payload: a tick before the deadline",
          start + backAsBootloader + toPayload + times (stepDeadline / 10 - 1, ticks (10) + waitReply) + ticks (9),
          "BOOT INFO #0 READY IMAGE #0", "12", "begin 0/2", UpgradeState::Transferring, true },
    Row { "WAIT for ever after RUN", uptoRun + times (stepDeadline / 10, ticks (10) + waitReply),
          "BOOT INFO #0 READY IMAGE #0 #1 RUN", "1236", "begin 0/2 1/2 2/2", UpgradeState::Failed },
    Row { "back as the bootloader after RUN", uptoRun + backAsBootloader,
          "BOOT INFO #0 READY IMAGE #0 #1 RUN", "12376", "begin 0/2 1/2 2/2 forget", UpgradeState::Idle },
    Row { "ACK to BOOT, and no restart", start + ackFromTracker + ticks (timeout),
          "BOOT", "16", "", UpgradeState::Failed },
    Row { "WAIT for ever after BOOT", start + times (stepDeadline / 10, ticks (10) + waitFromTracker),
          "BOOT", "16", "", UpgradeState::Failed },
    Row { "the tracker comes back instead of its bootloader and gets no image", start + backAsTracker,
          "BOOT", "16", "forget", UpgradeState::Idle },
    Row { "unplugged during the transfer", start + backAsBootloader + toPayload + gone,
          "BOOT INFO #0 READY IMAGE #0", "126", "begin 0/2 forget", UpgradeState::Idle },
    Row { "another device's handshake is left unhandled", start + backAsBootloader + toPayload + reply (otherDevice),
          "BOOT INFO #0 READY IMAGE #0", "12", "begin 0/2 unhandled", UpgradeState::Transferring, true } };

INSTANTIATE_TEST_SUITE_P (Faults, UpgradeHandshakeTable, ::testing::ValuesIn (faults));
