/*
 * Plays the device end of a firmware upload as a state machine driven by receive() and advance().
 * A sysex message is sorted into a request, a file header or a data packet; a header opens a file,
 * packets fill it, and the byte that completes the announced length closes it. The order matters:
 * a payload header is accepted only once a header text with a readable check line has arrived, and
 * that text is kept to judge the payload at the end. Replies go straight to the caller's list,
 * into a delay queue or through the busy state, while effects on the unit itself are only recorded
 * in the outcome. Injected faults divert this path at fixed points.
 */
#include "BootloaderDevice.h"

#include "midi/DeviceInfo.h"

#include <cstring>

namespace Emulator
{
    // Works bit by bit without a table, lowest bit first. Empty input gives 0, the complement of
    // the starting value.
    std::uint32_t crc32 (const std::uint8_t* data, std::size_t size) noexcept
    {
        std::uint32_t crc = 0xffffffff;

        for (std::size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];
            // Subtracting the low bit from 0 gives a mask of all ones when it is set and of zeros
            // when it is not, so the polynomial is applied without a branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

    namespace
    {
        // The data excludes the sysex start and end bytes. The length test comes first and also
        // guarantees that d[4], the packet number, can be read; d[1] may hold anything.
        bool isDump (const std::uint8_t* d, int n, std::uint8_t kind) noexcept
        {
            return n >= 5 && d[0] == 0x7e && d[2] == 0x07 && d[3] == kind;
        }

        // The "~" line of a header text: eight hex digits of the payload's CRC-32, "/", and
        // the payload's length in hex.
        bool parseCheckLine (const std::vector<std::uint8_t>& text, std::uint32_t& crc, std::uint32_t& length)
        {
            DeviceInfo info;
            info.append (text.data(), (int) text.size());
            info.parse();
            const auto check = info.valueFor ('~');

            // Ten characters are the least that fit: eight digits, the slash and one length digit.
            // The digits are checked here because the hex conversion reports no errors.
            // "0a1b2c3d/200" gives the CRC 0x0a1b2c3d and the length 512.
            if (check.length() < 10 || check[8] != '/' || ! check.substring (0, 8).containsOnly ("0123456789abcdefABCDEF"))
                return false;

            crc = (std::uint32_t) check.substring (0, 8).getHexValue64();
            length = (std::uint32_t) check.substring (9).getHexValue64();
            return true;
        }
    }

    BootloaderDevice::BootloaderDevice (juce::String s, juce::String boot, juce::String firmware)
        : serial (std::move (s)), bootloaderVersion (std::move (boot)), firmwareVersion (std::move (firmware))
    {
        powerOn();
    }

    // Clears the transfer, the queued replies and the outcome, so an owner must read the outcome
    // first. The faults and the version strings survive.
    void BootloaderDevice::powerOn()
    {
        time = 0.0;
        delayed.clear();
        silent = false;
        busy = {};
        file = File::none;
        infoText.clear();
        payload.clear();
        payloadPackets = 0;
        infoGood = false;
        outcome = {};
    }

    void BootloaderDevice::answer (const juce::MidiMessage& message, Messages& out, double delay)
    {
        if (delay > 0.0)
            delayed.push_back ({ time + delay, message });
        else
            out.push_back (message);
    }

    // Silence lasts until powerOn(). It makes receive() drop messages but does not hold back
    // replies already queued.
    void BootloaderDevice::goSilentIf (BootloaderFaults::Silence when)
    {
        if (faults.silence == when)
            silent = true;
    }

    void BootloaderDevice::advance (double seconds, Messages& out)
    {
        // The clock moves before the queue is checked, so a reply due exactly at the new time goes
        // out in this call.
        time += seconds;
        busy.advance (seconds, out);

        for (auto it = delayed.begin(); it != delayed.end();)
        {
            if (it->due <= time)
            {
                out.push_back (it->message);
                it = delayed.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    void BootloaderDevice::receive (const juce::MidiMessage& message, Messages& out)
    {
        // Messages that arrive during a busy spell are dropped, not kept for later.
        if (silent || busy.isBusy() || ! message.isSysEx())
            return;

        const auto* d = message.getSysExData();
        const int n = message.getSysExDataSize();

        if (isDump (d, n, 0x03) && n >= 9)
            takeRequest (juce::String (juce::CharPointer_ASCII (reinterpret_cast<const char*> (d + 9)), (size_t) (n - 9)), out);
        else if (isDump (d, n, 0x01))
            takeHeader (d, n, out);
        else if (isDump (d, n, 0x02))
            takePacket (d, n, out);
    }

    void BootloaderDevice::takeRequest (const juce::String& name, Messages& out)
    {
        if (name == "INFO")
        {
            juce::String text = "=headtrk\n/234678\n#" + serial + "\nb" + bootloaderVersion + "\n";
            if (firmwareVersion.isNotEmpty())
                text += "m" + firmwareVersion + "\n";
            text += "\n";

            for (const auto& m : infoReply (text))
                answer (m, out);
        }
        else if (name == "READY")
        {
            // A header text with a bad check line was still acknowledged packet by packet; this is
            // where the sender learns of it.
            if (infoGood)
                answer (FileDump::handshake (FileDump::endOfFile, 0), out, faults.readyDelay);
            else
                answer (FileDump::handshake (FileDump::nak, 0), out);
            goSilentIf (BootloaderFaults::Silence::afterReady);
        }
        else if (name == "RUN")
        {
            // Tested before acting, unlike after "READY", so a silent unit records no run request
            // either.
            goSilentIf (BootloaderFaults::Silence::afterRun);
            if (silent)
                return;

            switch (faults.onRun)
            {
                case BootloaderFaults::Run::restart:                 outcome.runRequested = true; break;
                case BootloaderFaults::Run::acknowledgeAndStay:      answer (FileDump::handshake (FileDump::ack, 0), out); break;
                case BootloaderFaults::Run::waitForEver:             busy.start (0, out); break;
                case BootloaderFaults::Run::restartIntoBootloader:   outcome.bootloaderRestartRequested = true; break;
            }
        }
        else if (name == "WIPE")
        {
            outcome.wipeRequested = true;
        }
    }

    void BootloaderDevice::takeHeader (const std::uint8_t* d, int n, Messages& out)
    {
        // The fixed part is 13 bytes: the type from 5, the length from 9, and the name from 13 to
        // the end.
        if (n < 13)
        {
            answer (FileDump::handshake (FileDump::nak, 0), out);
            return;
        }

        const juce::String type (juce::CharPointer_ASCII (reinterpret_cast<const char*> (d + 5)), 4);
        const juce::String name (juce::CharPointer_ASCII (reinterpret_cast<const char*> (d + 13)), (size_t) (n - 13));
        // Seven bits per byte, lowest first: 0, 4, 0, 0 means 4 << 7, or 512 bytes.
        announcedLength = (std::uint32_t) (d[9] | (d[10] << 7) | (d[11] << 14) | (d[12] << 21));
        receiver.reset();

        // An accepted header gets no reply here. A new header text revokes the previous one at
        // once, so a payload must wait for it to complete.
        if (type == "TEXT" && name == "INFO")
        {
            file = File::info;
            infoText.clear();
            infoGood = false;
        }
        else if (type == "BIN " && (name == "IMAGE" || name == "PLAIN") && infoGood)
        {
            file = File::payload;
            payload.clear();
            payloadPackets = 0;
        }
        else
        {
            file = File::none;
            answer (FileDump::handshake (FileDump::nak, 0), out);
        }
    }

    void BootloaderDevice::takePacket (const std::uint8_t* d, int n, Messages& out)
    {
        const auto number = d[4];
        const bool isPayload = file == File::payload;
        const int index = payloadPackets;     // counts payload packets only

        if (isPayload && faults.silence == BootloaderFaults::Silence::afterPacket && index >= faults.silentFromPacket)
        {
            silent = true;
            return;
        }

        // The order matters: the receiver sees a packet only while a file is open, and the
        // injected NAK comes after its checks. A refusal closes the file, so later packets are
        // refused too until a new header arrives.
        if (file == File::none || ! receiver.handle (d, (size_t) n) || receiver.result != FileDumpReceiver::packetReceived
            || (isPayload && index == faults.nakAtPacket))
        {
            file = File::none;
            answer (FileDump::handshake (FileDump::nak, number), out);
            return;
        }

        auto& into = file == File::info ? infoText : payload;
        into.insert (into.end(), receiver.data, receiver.data + receiver.dataLength);

        // With 200 bytes announced, two packets of 128 make 256 and the second is refused.
        if (into.size() > announcedLength)
        {
            file = File::none;
            answer (FileDump::handshake (FileDump::nak, number), out);
            return;
        }

        if (file == File::info)
        {
            answer (FileDump::handshake (FileDump::ack, number), out);

            if (infoText.size() == announcedLength)
            {
                std::uint32_t crc, length;
                infoGood = parseCheckLine (infoText, crc, length);
                file = File::none;
                goSilentIf (BootloaderFaults::Silence::afterInfo);
            }
            return;
        }

        // Refused packets are not counted, but one that triggers a fault below is.
        ++payloadPackets;

        if (index == faults.unplugAtPacket)
        {
            outcome.unplugRequested = true;
            silent = true;
        }
        else if (index == faults.cancelAtPacket)
        {
            // Closing the file keeps the completion test below from passing, even on the last
            // packet.
            answer (FileDump::handshake (FileDump::cancel, number), out);
            file = File::none;
        }
        else if (index == faults.waitForEverAtPacket)
        {
            busy.start (number, out);
            return;
        }
        else if (index == faults.waitAtPacket)
        {
            // With waitSeconds at 2.5, WAIT goes out at 0, 1 and 2 seconds and the ACK at 2.5.
            busy.start (number, out, FileDump::handshake (FileDump::ack, number), faults.waitSeconds);
        }
        else
        {
            answer (FileDump::handshake (FileDump::ack, number), out);
        }

        if (file == File::payload && payload.size() == announcedLength)
            finishPayload (out);
    }

    // Everything arrived: the image is good when its length and CRC-32 are the ones the header
    // text announced.
    void BootloaderDevice::finishPayload (Messages& out)
    {
        file = File::none;
        // Silence ends the matter before the check, so no installed version is recorded.
        goSilentIf (BootloaderFaults::Silence::afterPayload);
        if (silent)
            return;

        std::uint32_t crc = 0, length = 0;
        const bool good = parseCheckLine (infoText, crc, length) && length == payload.size()
                          && crc == crc32 (payload.data(), payload.size());

        if (good)
        {
            // The version comes from the header text, not the payload. Only the outcome changes;
            // firmwareVersion, which "INFO" reports, stays as it was.
            DeviceInfo info;
            info.append (infoText.data(), (int) infoText.size());
            info.parse();
            outcome.installedVersion = info.valueFor ('m');
        }

        answer (FileDump::handshake (good ? FileDump::endOfFile : FileDump::nak, 0), out);
    }
}
