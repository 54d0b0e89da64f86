/*
 * Imitates a head tracker at the level of its MIDI messages: it answers info requests, takes
 * property writes, reports property values, runs its calibrations and streams orientation and raw
 * sensor data. It has no clock of its own. receive() changes settings and sets deadlines against
 * the internal time, and advance() moves that time on, sending whatever falls due in order.
 * Answers pass through reply(), which can hold them back, while events and samples go straight to
 * the output. The faults bend this behaviour at set points, so that a receiver can be tried
 * against a device that misbehaves.
 */
#include "HeadTrackerDevice.h"

#include "midi/FileDump.h"
#include "midi/Tracker.h"

#include <cmath>
#include <cstring>

namespace Emulator
{
    namespace
    {
        using namespace TrackerProtocol;

        constexpr double twoPi = 6.283185307179586;

        // A head turning slowly from side to side while nodding and tilting a little.
        void motionAt (double t, float& yaw, float& pitch, float& roll) noexcept
        {
            // Angles are in radians. Yaw swings by 0.8, about 46 degrees to each side, once in 1 /
            // 0.15 = 6.7 s; pitch takes about 4.3 s and roll about 3.2 s, so the three drift
            // against each other instead of repeating together.
            yaw   = (float) (0.8 * std::sin (twoPi * 0.15 * t));
            pitch = (float) (0.3 * std::sin (twoPi * 0.23 * t + 1.0));
            roll  = (float) (0.2 * std::sin (twoPi * 0.31 * t + 2.0));
        }

        struct Quaternion { float w, x, y, z; };

        // The Hamilton product. The order matters: a * b is the rotation b followed by a.
        Quaternion operator* (const Quaternion& a, const Quaternion& b) noexcept
        {
            return { a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                     a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                     a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                     a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w };
        }

        // The same rotation as Rz(yaw) * Rx(pitch) * Ry(roll).
        Quaternion quaternionOf (float yaw, float pitch, float roll) noexcept
        {
            // Each factor turns about a single axis and takes half the angle. A yaw of 90 degrees
            // alone gives w = z = 0.707 and x = y = 0.
            const Quaternion qz { std::cos (yaw * 0.5f), 0.0f, 0.0f, std::sin (yaw * 0.5f) };
            const Quaternion qx { std::cos (pitch * 0.5f), std::sin (pitch * 0.5f), 0.0f, 0.0f };
            const Quaternion qy { std::cos (roll * 0.5f), 0.0f, std::sin (roll * 0.5f), 0.0f };
            return qz * qx * qy;
        }

        // Puts the manufacturer id in front of the body; createSysExMessage adds the F0 and F7
        // around it. The buffer has room for a body of at most 32 bytes, which callers must keep
        // to.
        juce::MidiMessage trackerMessage (const std::uint8_t* body, int numBody)
        {
            std::uint8_t bytes[3 + 32];
            std::memcpy (bytes, manufacturerId, 3);
            std::memcpy (bytes + 3, body, (size_t) numBody);
            return juce::MidiMessage::createSysExMessage (bytes, 3 + numBody);
        }

        // Expects the data without F0 and F7. The exact size of 13 is tested first and covers the
        // furthest byte read, d[12]. Bytes 1 and 4 may hold anything.
        bool isInfoRequest (const std::uint8_t* d, int n) noexcept
        {
            return n == 13 && d[0] == 0x7e && d[2] == 0x07 && d[3] == 0x03
                && std::memcmp (d + 5, "TEXT", 4) == 0 && std::memcmp (d + 9, "INFO", 4) == 0;
        }

        // Only bits 4 and 5 choose the rate; both clear or both set give 50. A write of 0x28 to
        // property 0 therefore means streaming on (0x08) at 100 Hz (0x20).
        int rateFor (std::uint8_t r) noexcept
        {
            switch (r & 0x30)
            {
                case 0x10: return 25;
                case 0x20: return 100;
                default:   return 50;
            }
        }
    }

    // One field to a line, each told apart by its first character, with an empty line to end the
    // text.
    juce::String HeadTrackerInfo::toText() const
    {
        return "=headtrk\n/" + hardware + "\n#" + serial + "\nb" + bootloader + "\nm" + firmware + "\n\n";
    }

    //==============================================================================
    HeadTrackerDevice::HeadTrackerDevice (HeadTrackerInfo i) : info (std::move (i))
    {
        powerOn();
    }

    // Returns the device to its state just after power comes on. The deadlines are absolute times,
    // so they go back to zero together with the clock. info, faults and heldPose are not touched
    // and so outlast a restart.
    void HeadTrackerDevice::powerOn()
    {
        settings = {};
        stream = {};
        time = nextSample = gyroDone = nextMark = 0.0;
        yawOffset = pitchOffset = rollOffset = 0.0f;
        delayed.clear();
        orientationSamples = rawSamples = zeros = 0;
        rawCounter = 0;
    }

    void HeadTrackerDevice::motion (double t, float& yaw, float& pitch, float& roll) const noexcept
    {
        if (heldPose.has_value())
        {
            yaw = heldPose->yaw;
            pitch = heldPose->pitch;
            roll = heldPose->roll;
            return;
        }

        motionAt (t, yaw, pitch, roll);
    }

    // The offsets are the angles held at the last zeroing and are subtracted angle by angle, so a
    // head that hasn't moved since then reads 0, 0, 0.
    void HeadTrackerDevice::headAngles (float& yaw, float& pitch, float& roll) const noexcept
    {
        motion (time, yaw, pitch, roll);
        yaw -= yawOffset;
        pitch -= pitchOffset;
        roll -= rollOffset;
    }

    //==============================================================================
    void HeadTrackerDevice::reply (const juce::MidiMessage& message, Messages& out)
    {
        if (faults.replyDelay > 0.0)
            delayed.push_back ({ time + faults.replyDelay, message });
        else
            out.push_back (message);
    }

    void HeadTrackerDevice::receive (const juce::MidiMessage& message, Messages& out)
    {
        const auto* bytes = message.getRawData();
        const int size = message.getRawDataSize();

        if (size < 3 || bytes[0] != 0xf0 || bytes[size - 1] != 0xf7)
            return;

        // From here on, d and n leave out the F0 and F7.
        const auto* d = bytes + 1;
        const int n = size - 2;

        // Has to come before the manufacturer check, as this request starts with 0x7e and not with
        // the tracker's id.
        if (isInfoRequest (d, n))
        {
            if (! faults.noReply)
                sendInfo (out);
            return;
        }

        if (n < 4 || std::memcmp (d, manufacturerId, 3) != 0)
            return;

        switch (d[3])
        {
            case 0x00:      // property writes
            case 0x01:      // property writes, numbers from 16
                // The data is a row of property and value pairs, and a last byte without a partner
                // is ignored. Under command 0x01 the numbers are shifted by 16, so the pair 01 03
                // writes 3 to property 17, the travel mode.
                for (int i = 4; i + 1 < n; i += 2)
                    writeProperty ((std::uint8_t) (d[i] + (d[3] == 0x01 ? 16 : 0)), d[i + 1], out);
                break;

            case 0x02:      // read properties
                if (! faults.noReply)
                    sendReport (d + 4, n - 4, out);
                break;

            default:
                break;
        }
    }

    void HeadTrackerDevice::writeProperty (std::uint8_t property, std::uint8_t value, Messages& out)
    {
        switch (property)
        {
            case 0:     // stream rate; bit 3 switches streaming on
                stream.on = (value & 0x08) != 0;
                stream.rateHz = rateFor (value);
                // The first sample is due at once and leaves with the next advance(). Writing the
                // rate again in mid-stream restarts the spacing from this moment.
                nextSample = time;
                break;

            case 1:     // stream format
                stream.quaternion = (value & 0x04) != 0;
                stream.rawData = (value & 0x20) != 0;
                break;

            case 2:     // gyroscope calibration
                settings.calibratingGyroscopes = true;
                // Only the deadline is set here; advance() ends the calibration and sends its
                // event.
                gyroDone = time + gyroCalibrationSeconds;
                break;

            case 3:
                // Bit 2 starts a compass calibration and the other bits are then ignored. Without
                // it, bit 5 must be set for the switches to change. The central pull bit is
                // inverted: 0x30 turns both compass and pull on, 0x38 turns the compass on and the
                // pull off.
                if ((value & 0x04) != 0)
                {
                    settings.calibratingCompass = true;
                    settings.markCount = 0;
                    nextMark = time + compassMarkSeconds;
                    sendEvent (1, out);
                }
                else if ((value & 0x20) != 0)
                {
                    settings.compassOn = (value & 0x10) != 0;
                    settings.centralPullOn = (value & 0x08) == 0;
                    confirm (property, out);
                }
                break;

            case 4:     // chirality in bits 0-1, shake-to-zero in bits 3-4; a zero field is left alone
                // In each field, both bits set means yes and a single bit means no. Writing 0x02
                // puts the cable on the left and leaves shake-to-zero alone; 0x18 turns
                // shake-to-zero on and leaves the cable side alone.
                if ((value & 0x03) != 0)
                    settings.cableOnRight = (value & 0x03) == 0x03;
                if ((value & 0x18) != 0)
                    settings.shakeToZero = (value & 0x18) == 0x18;
                confirm (property, out);
                break;

            case 6:
                settings.pullSpeed = (std::uint8_t) (value & 0x1f);
                confirm (property, out);
                break;

            case 16:    // zero
                if (value != 0)
                {
                    // Takes the angles from motion() and not from headAngles(), which already has
                    // the old offsets subtracted; a second zeroing would otherwise come out wrong.
                    motion (time, yawOffset, pitchOffset, rollOffset);
                    ++zeros;
                }
                break;

            case 17:
                settings.travelMode = (std::uint8_t) (value & 0x07);
                confirm (property, out);
                break;

            default:
                break;
        }
    }

    // Reports the value as stored, which may differ from the one written: a pull speed of 0x3f is
    // cut to five bits and comes back as 0x1f.
    void HeadTrackerDevice::confirm (std::uint8_t property, Messages& out)
    {
        if (confirmsWrites)
            sendReport (&property, 1, out);
    }

    // Packs the settings back into the byte a report carries. 0xff marks a property that can't be
    // read; it can't be mistaken for a value, as SysEx data bytes end at 0x7f.
    std::uint8_t HeadTrackerDevice::propertyValue (std::uint8_t property) const
    {
        switch (property)
        {
            case 3:
            {
                // The low bits tell the compass state: 3 while calibrating, 0 when off, 2 when on
                // with a good calibration, 1 when on without one. Compass on, well calibrated and
                // central pull on gives 2 | 0x10 = 0x12.
                const int status = settings.calibratingCompass ? 3 : ! settings.compassOn ? 0 : settings.compassGood ? 2 : 1;
                return (std::uint8_t) (status | (settings.centralPullOn ? 0 : 0x08) | (settings.compassOn ? 0x10 : 0));
            }
            // The upper bit of each field is set either way, so neither field is zero and the
            // value can be written back as it is.
            case 4:  return (std::uint8_t) ((settings.cableOnRight ? 0x03 : 0x02) | (settings.shakeToZero ? 0x18 : 0x10));
            case 6:  return settings.pullSpeed;
            case 17: return settings.travelMode;
            default: return 0xff;
        }
    }

    void HeadTrackerDevice::sendReport (const std::uint8_t* properties, int numProperties, Messages& out)
    {
        std::uint8_t body[32] { reportClass };
        int n = 1;

        // The class byte and 15 pairs fill 31 of the 32 bytes, so properties past the fifteenth
        // readable one are dropped.
        for (int i = 0; i < numProperties && n + 2 <= (int) sizeof (body); ++i)
        {
            const auto value = propertyValue (properties[i]);
            if (value == 0xff)
                continue;
            body[n++] = properties[i];
            body[n++] = value;
        }

        // If no property could be read there is no reply at all, not an empty report.
        if (n > 1)
            reply (trackerMessage (body, n), out);
    }

    // Goes directly to the output, so the reply delay doesn't hold events back.
    void HeadTrackerDevice::sendEvent (std::uint8_t code, Messages& out)
    {
        const std::uint8_t body[] { reportClass, eventProperty, (std::uint8_t) (code & 0x7f) };
        out.push_back (trackerMessage (body, 3));
    }

    void HeadTrackerDevice::sendInfo (Messages& out)
    {
        const auto text = info.toText();
        const int length = (int) text.getNumBytesAsUTF8();
        // A truncated reply sends half of the bytes, but its header still announces the full
        // length, so the receiver is left waiting for the rest.
        auto messages = infoReply (text, faults.truncatedReply ? length / 2 : length);

        if (faults.garbledReply && messages.size() > 1)
        {
            // A data byte of the first packet; the checksum no longer fits.
            juce::MemoryBlock bytes (messages[1].getRawData(), (size_t) messages[1].getRawDataSize());
            // Flipping the lowest bit keeps the byte within seven bits, so the message stays valid
            // SysEx and only its content is wrong.
            bytes[8] = (char) (bytes[8] ^ 0x01);
            messages[1] = juce::MidiMessage (bytes.getData(), (int) bytes.getSize());
        }

        for (const auto& m : messages)
            reply (m, out);
    }

    // Builds a file dump of a header and its numbered data packets. A negative bytesToSend means
    // the whole text, and larger values are cut to its length. The header carries the full length
    // in either case.
    Messages infoReply (const juce::String& text, int bytesToSend)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*> (text.toRawUTF8());
        const int length = (int) text.getNumBytesAsUTF8();
        const int toSend = bytesToSend < 0 ? length : juce::jmin (bytesToSend, length);

        // The sender byte must be 01 for the receiver to take the header.
        Messages out { FileDump::header ("TEXT", (std::uint32_t) length, "INFO", 0x00, 0x01) };

        for (int offset = 0, packet = 0; offset < toSend; offset += FileDump::maxPacketBytes, ++packet)
            out.push_back (FileDump::dataPacket ((std::uint8_t) packet, raw + offset,
                                                 juce::jmin (FileDump::maxPacketBytes, toSend - offset), 0x00));
        return out;
    }

    //==============================================================================
    void HeadTrackerDevice::advance (double seconds, Messages& out)
    {
        const double end = time + juce::jmax (0.0, seconds);

        // Replies, calibration steps and samples go out in time order, each at its own moment.
        for (;;)
        {
            // A value past the end stands for nothing due; a deadline exactly at the end still
            // belongs to this step.
            double next = end + 1.0;
            const auto earlier = [&next] (bool pending, double at) { if (pending && at < next) next = at; };

            for (const auto& d : delayed)
                earlier (true, d.due);
            earlier (settings.calibratingGyroscopes, gyroDone);
            earlier (settings.calibratingCompass, nextMark);
            earlier (stream.on && sendsSamples, nextSample);

            if (next > end)
                break;

            // A deadline can lie in the past, for instance when samples were switched off for a
            // while; the clock must not go back to it.
            time = juce::jmax (time, next);

            // The index stays put after an erase, because the next message has moved into that
            // place. Messages due together leave in the order they were queued.
            for (size_t i = 0; i < delayed.size();)
            {
                if (delayed[i].due <= time)
                {
                    out.push_back (delayed[i].message);
                    delayed.erase (delayed.begin() + (std::ptrdiff_t) i);
                }
                else
                {
                    ++i;
                }
            }

            if (settings.calibratingGyroscopes && gyroDone <= time)
            {
                settings.calibratingGyroscopes = false;
                sendEvent (6, out);
            }

            if (settings.calibratingCompass && nextMark <= time)
            {
                ++settings.markCount;
                // The first mark sends event 9, the second 10 and so on. The last mark is followed
                // by the result as an event of its own, 2 for success or 3 for failure.
                sendEvent ((std::uint8_t) (8 + settings.markCount), out);
                nextMark = time + compassMarkSeconds;

                if (settings.markCount >= compassMarksNeeded)
                {
                    settings.calibratingCompass = false;
                    settings.compassGood = ! faults.compassCalibrationFails;
                    sendEvent (faults.compassCalibrationFails ? 3 : 2, out);
                }
            }

            if (stream.on && sendsSamples && nextSample <= time)
            {
                sendSample (out);
                // Counted from the present time and not from the missed deadline, so a late sample
                // isn't followed by a burst to catch up.
                nextSample = time + 1.0 / stream.rateHz;
            }
        }

        time = end;
        // Runs once per call of advance(), however much time it covers, so shorter steps mean more
        // faulty messages.
        sendFaults (out);
    }

    // Sends one orientation message, as a quaternion or as three angles, and then, if raw data is
    // on, one message for each sensor. Each encoded value fills two bytes after the two of class
    // and format, hence 10 bytes for four values and 8 for three.
    void HeadTrackerDevice::sendSample (Messages& out)
    {
        float yaw, pitch, roll;
        headAngles (yaw, pitch, roll);

        std::uint8_t body[16] { orientationClass };

        if (stream.quaternion)
        {
            const auto q = quaternionOf (yaw, pitch, roll);
            body[1] = quaternionFormat;
            encodeS14 (q.w, body + 2);
            encodeS14 (q.x, body + 4);
            encodeS14 (q.y, body + 6);
            encodeS14 (q.z, body + 8);
            out.push_back (trackerMessage (body, 10));
        }
        else
        {
            body[1] = anglesFormat;
            encodeS14 (yaw, body + 2);
            encodeS14 (pitch, body + 4);
            encodeS14 (roll, body + 6);
            out.push_back (trackerMessage (body, 8));
        }

        ++orientationSamples;

        if (! stream.rawData)
            return;

        // Gravity and the earth's field seen from the head; turn rates from the motion itself.
        float y0, p0, r0;
        // The difference over one millisecond, times 1000 and 57.29578, turns radians into degrees
        // per second: 0.001 rad in that time is 57.3. The zeroing offsets would cancel out here,
        // so motion() is used directly. A held pose gives rates of zero.
        motion (time - 0.001, y0, p0, r0);
        float y1, p1, r1;
        motion (time, y1, p1, r1);
        const float degreesPerSecond = 1000.0f * 57.29578f;

        const float sy = std::sin (yaw), cy = std::cos (yaw), sp = std::sin (pitch), cp = std::cos (pitch);
        // A level head reads 0, 0, 1; pitched up by 90 degrees it reads 0, 1, 0. The field follows
        // yaw alone, not pitch or roll.
        const float gravity[3] { -std::sin (roll) * cp, sp, cp * std::cos (roll) };
        const float field[3] { 0.2f * cy, -0.2f * sy, -0.4f };
        const float turn[3] { (p1 - p0) * degreesPerSecond, (r1 - r0) * degreesPerSecond, (y1 - y0) * degreesPerSecond };

        for (std::uint8_t sensor = 0; sensor < numSensors; ++sensor)
        {
            float xyz[3];
            for (int i = 0; i < 3; ++i)
            {
                // Sensors 1 and 5 carry turn rates, 3 the magnetic field and the others gravity.
                // Each kind has its own divisor: 512 degrees per second becomes 1.0, and a gravity
                // of 1 becomes 0.5.
                switch (sensor)
                {
                    case 1: case 5: xyz[i] = turn[i] / 512.0f; break;
                    case 3:         xyz[i] = field[i] / 49.152f; break;
                    default:        xyz[i] = gravity[i] / 2.0f; break;
                }
            }

            // The counter is sent in seven bits and wraps to 0 after 127. It rises only after the
            // loop, so all messages of one sample share a number. Three values of three bytes
            // follow the first three, which makes the 12 bytes sent.
            std::uint8_t raw[13] { rawDataClass, sensor, (std::uint8_t) (rawCounter & 0x7f) };
            for (int i = 0; i < 3; ++i)
                encodeS16 (xyz[i], raw + 3 + 3 * i);
            out.push_back (trackerMessage (raw, 12));
            ++rawSamples;
        }

        ++rawCounter;
    }

    void HeadTrackerDevice::sendFaults (Messages& out)
    {
        if (faults.malformedSysEx)
        {
            // A sample that ends before its values, a report whose last property has no value, and
            // a raw message cut off after one data byte.
            const std::uint8_t shortSample[] { orientationClass, anglesFormat, 0x01 };
            const std::uint8_t oddReport[] { reportClass, statusProperty, 0x11, travelModeProperty };
            const std::uint8_t shortRaw[] { rawDataClass, 0x09, 0x00, 0x7f };
            out.push_back (trackerMessage (shortSample, 3));
            out.push_back (trackerMessage (oddReport, 4));
            out.push_back (trackerMessage (shortRaw, 4));

            // These two lack the manufacturer id: a file dump message with no data behind its
            // type, and a SysEx with nothing between F0 and F7.
            const std::uint8_t stray[] { 0x7e, 0x00, 0x07, 0x02, 0x05 };
            out.push_back (juce::MidiMessage::createSysExMessage (stray, 5));
            const std::uint8_t empty[] { 0xf0, 0xf7 };
            out.push_back (juce::MidiMessage (empty, 2));
        }

        if (faults.nonSysEx)
        {
            out.push_back (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
            out.push_back (juce::MidiMessage::controllerEvent (1, 7, 64));
            out.push_back (juce::MidiMessage::pitchWheel (1, 0x2000));
        }
    }
}
