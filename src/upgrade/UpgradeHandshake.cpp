#include "UpgradeHandshake.h"

#include "midi/TrackerMessages.h"

namespace Midi
{
    namespace
    {
        bool isHandshake (const std::uint8_t* data, int length, std::uint8_t subId)
        {
            return length == 4 && data[0] == 0x7e && data[1] == 0x00 && data[2] == subId;
        }
    }

    UpgradeHandshake::Outcome UpgradeHandshake::step (const Event& event)
    {
        Outcome out;

        switch (event.kind)
        {
            case Event::Kind::start:            start (event, out); break;
            case Event::Kind::sendInfo:         sendInfo (out); break;
            case Event::Kind::askReady:         askReady (out); break;
            case Event::Kind::readyWaitOver:    readyWaitOver (out); break;
            case Event::Kind::deviceBack:       deviceBack (event.fromBootloader, out); break;
            case Event::Kind::deviceGone:       deviceGone (out); break;
            case Event::Kind::reply:            reply (event, out); break;
            case Event::Kind::tick:             tick (out); break;
        }

        return out;
    }

    //==============================================================================
    void UpgradeHandshake::enter (UpgradeState s, Outcome& out)
    {
        state = s;
        out.effects.push_back ({ Effect::Kind::state, {}, s, {} });
    }

    void UpgradeHandshake::send (juce::MidiMessage message, Outcome& out)
    {
        out.effects.push_back ({ Effect::Kind::send, std::move (message), {}, {} });
    }

    void UpgradeHandshake::forget (Identity how, Outcome& out) noexcept
    {
        if ((int) how > (int) out.identity)
            out.identity = how;
    }

    // NAK or CANCEL ended the upgrade: if it was the one remembered across a restart, it is
    // forgotten, so that its device's next appearance starts nothing by itself.
    void UpgradeHandshake::reset (Outcome& out)
    {
        *this = UpgradeHandshake();
        forget (Identity::forgetIfThis, out);
    }

    void UpgradeHandshake::await (Awaiting what, Outcome& out) noexcept
    {
        awaiting = what;
        timeoutTicks = ticksPerTimeout;
        stepTicksLeft = maxTicksPerStep;
        out.startsTimeOut = true;
    }

    void UpgradeHandshake::stopWaiting() noexcept
    {
        awaiting = Awaiting::nothing;
        timeoutTicks = 0;
        stepTicksLeft = 0;
    }

    // WAIT: the device is busy and asks for more time; the time-out starts again, but never
    // runs past the step's deadline.
    void UpgradeHandshake::holdOff() noexcept
    {
        if (timeoutTicks > 0)
            timeoutTicks = (std::uint8_t) juce::jmin<int> (ticksPerTimeout, stepTicksLeft);
    }

    void UpgradeHandshake::sendNextPacket (Outcome& out)
    {
        const auto n = juce::jmin<std::uint32_t> (totalBytes - sentBytes, FileDump::maxPacketBytes);

        // Everything is out: the device's EOF is due, and a device that never sends it must
        // not leave the job waiting for ever.
        if (n == 0)
        {
            await (Awaiting::endOfFile, out);
            return;
        }

        send (FileDump::dataPacket (packetNumber, data + sentBytes, (int) n), out);
        sentBytes += n;
        packetNumber = (std::uint8_t) ((packetNumber + 1) & 0x7f);
        receiver.reset();
        await (Awaiting::ack, out);
    }

    void UpgradeHandshake::sendFile (const char* type, const char* name, const std::uint8_t* bytes, std::uint32_t length, Outcome& out)
    {
        packetNumber = 0;
        sentBytes = 0;
        data = bytes;
        totalBytes = length;
        send (FileDump::header (type, length, name), out);
        sendNextPacket (out);
    }

    //==============================================================================
    void UpgradeHandshake::start (const Event& event, Outcome& out)
    {
        jassert (event.image != nullptr);
        image = *event.image;
        image.headerLength = juce::jlimit (0, 255, image.headerLength);
        image.payloadLength = juce::jmax (0, image.payloadLength);
        restartAfterTransfer = true;

        if (event.fromBootloader)
        {
            out.beginTransfer = true;
            return;
        }

        await (Awaiting::restart, out);
        enter (UpgradeState::WaitingForBootloader, out);
        send (TrackerCommand::restartIntoBootloader(), out);
    }

    // The bootloader gets the image's header text as the file "INFO", is asked whether it is
    // "READY", and has 100 ms to answer with EOF before the payload follows.
    void UpgradeHandshake::sendInfo (Outcome& out)
    {
        sendFile ("TEXT", "INFO", reinterpret_cast<const std::uint8_t*> (image.headerText), (std::uint32_t) image.headerLength, out);
    }

    void UpgradeHandshake::askReady (Outcome& out)
    {
        send (TrackerCommand::askReady(), out);
        bootloaderReady = false;
        await (Awaiting::ready, out);
    }

    void UpgradeHandshake::readyWaitOver (Outcome& out)
    {
        if (bootloaderReady)
        {
            enter (UpgradeState::Transferring, out);
            progress = { 0, (image.payloadLength + FileDump::maxPacketBytes - 1) / FileDump::maxPacketBytes };
            out.effects.push_back ({ Effect::Kind::progress, {}, {}, progress });
            sendFile ("BIN ", image.isImage ? "IMAGE" : "PLAIN", image.payload, (std::uint32_t) image.payloadLength, out);
        }
        else if (awaiting == Awaiting::ready)
        {
            // Too late now: an EOF after this is not taken, and the time-out armed with
            // "READY" runs out.
            awaiting = Awaiting::nothing;
            enter (UpgradeState::BootloaderNotReady, out);
        }

        // Otherwise a NAK or CANCEL ended the job meanwhile.
    }

    void UpgradeHandshake::deviceBack (bool isBootloader, Outcome& out)
    {
        // Only the restart a job waits for stops its time-out: any other device that turns up
        // under the same serial number leaves a running step as it was.
        if (state != UpgradeState::WaitingForBootloader && state != UpgradeState::Restarting)
            return;

        stopWaiting();

        if (state == UpgradeState::WaitingForBootloader && isBootloader)
        {
            out.beginTransfer = true;
        }
        else if (state == UpgradeState::WaitingForBootloader)
        {
            // The tracker came back as itself, not as its bootloader: the restart it was asked
            // for did not happen, and an image must never go to a running tracker.
            enter (UpgradeState::Failed, out);
            reset (out);
            forget (Identity::forget, out);
        }
        else if (isBootloader && image.backAsTracker)
        {
            // Asked to run the new firmware, it came back as its bootloader: the program did not
            // start, whatever the bootloader said of the image.
            enter (UpgradeState::StillInBootloader, out);
            enter (UpgradeState::Failed, out);
            reset (out);
            forget (Identity::forget, out);
        }
        else
        {
            forget (Identity::forget, out);
            enter (UpgradeState::Succeeded, out);
        }
    }

    void UpgradeHandshake::deviceGone (Outcome& out)
    {
        if (state == UpgradeState::Transferring)
        {
            enter (UpgradeState::Failed, out);
            reset (out);
        }

        if (state == UpgradeState::WaitingForBootloader || state == UpgradeState::Restarting)
            out.identity = Identity::remember;
        else
            forget (Identity::forget, out);
    }

    void UpgradeHandshake::reply (const Event& event, Outcome& out)
    {
        const auto* bytes = event.data;
        const int length = event.length;

        // Only what this message says counts: a handshake the receiver leaves unclassified must
        // not make the previous answer act a second time.
        const auto previous = receiver.result;
        receiver.result = FileDumpReceiver::none;

        if (! receiver.handle (bytes, (size_t) length))
        {
            receiver.result = previous;
            out.unhandled = true;
            return;
        }

        // An ACK or EOF that the running step does not wait for changes nothing: a device
        // acknowledging "BOOT" or "RUN" and staying where it is must still run out of time.
        switch (receiver.result)
        {
            case FileDumpReceiver::ackReceived:
                if (awaiting != Awaiting::ack)
                    break;

                stopWaiting();
                if (state == UpgradeState::Transferring)
                {
                    ++progress.acknowledged;
                    out.effects.push_back ({ Effect::Kind::progress, {}, {}, progress });
                    sendNextPacket (out);
                }
                break;

            case FileDumpReceiver::nakReceived:
                enter (UpgradeState::Failed, out);
                reset (out);
                break;

            case FileDumpReceiver::endOfFileReceived:
                if (awaiting == Awaiting::ready)
                {
                    // The bootloader is ready: the payload follows when the wait is over.
                    stopWaiting();
                    bootloaderReady = true;
                }
                else if (awaiting != Awaiting::endOfFile)
                {
                    break;
                }
                else if (! restartAfterTransfer)
                {
                    stopWaiting();
                    enter (UpgradeState::Succeeded, out);
                    forget (Identity::forget, out);
                }
                else
                {
                    if (event.fromBootloader)
                        send (TrackerCommand::runProgram(), out);
                    else
                        out.effects.push_back ({ Effect::Kind::deviceBack, {}, {}, {} });

                    await (Awaiting::restart, out);
                    enter (UpgradeState::Restarting, out);
                }
                break;

            case FileDumpReceiver::none:
                receiver.result = previous;

                // WAIT: the device needs longer; CANCEL: it gives up on the transfer.
                if (isHandshake (bytes, length, FileDump::wait))
                {
                    holdOff();
                }
                else if (isHandshake (bytes, length, FileDump::cancel))
                {
                    enter (UpgradeState::Failed, out);
                    reset (out);
                }
                break;

            default:
                break;      // dump headers and data packets from the device need nothing here
        }
    }

    void UpgradeHandshake::tick (Outcome& out)
    {
        if (timeoutTicks == 0)
            return;

        --stepTicksLeft;
        if (--timeoutTicks > 0)
            return;

        stopWaiting();
        enter (UpgradeState::Failed, out);
    }
}
