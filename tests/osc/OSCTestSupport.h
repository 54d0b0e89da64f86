/*
 * Gives OSC tests reference bytes and a tracker backend that only takes notes. Datagrams come
 * either from JUCE's own sender over loopback or from a hand builder, and both can be passed to
 * parse for a decoded message. RecordingTrackers writes each command into calls, which a test
 * collects and empties with take().
 */
#pragma once

#include "osc/OSCPacket.h"
#include "osc/OSCWire.h"
#include "osc/TrackerCommands.h"
#include "support/Polling.h"
#include "support/UdpListener.h"

#include <juce_osc/juce_osc.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test
{
    // What juce::OSCSender puts on the wire for this message.
    inline Datagram juceBytes (const juce::OSCMessage& message)
    {
        // The listener has to exist first: the sender needs its port, and a datagram sent to a
        // port nobody has opened is lost.
        UdpListener listener;
        juce::OSCSender sender;
        if (! sender.connect ("127.0.0.1", listener.port) || ! sender.send (message))
            return {};

        // Nothing received gives the same empty datagram as a failed connect or send.
        auto r = listener.receive();
        return r ? r->bytes : Datagram();
    }

    // Builds datagrams by hand, well-formed or not.
    struct OSCBytes
    {
        Datagram bytes;

        OSCBytes& string (const std::string& s)  { OSCWire::appendString (bytes, s.data(), s.size()); return *this; }
        OSCBytes& int32 (std::int32_t v)
        {
            // Highest byte first, as OSC requires: 258 is appended as 0, 0, 1, 2.
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back ((std::uint8_t) ((std::uint32_t) v >> shift));
            return *this;
        }
        // The buffer grows before data() is read, since resizing may move it.
        OSCBytes& float32 (float v)              { bytes.resize (bytes.size() + 4); OSCWire::putFloat (bytes.data() + bytes.size() - 4, v); return *this; }
        OSCBytes& raw (std::initializer_list<std::uint8_t> b) { bytes.insert (bytes.end(), b); return *this; }
    };

    inline std::optional<OSCPacket::Message> parse (const Datagram& d)
    {
        OSCPacket::Message m;
        if (OSCPacket::parse (d.data(), d.size(), m) != OSCPacket::Kind::message)
            return std::nullopt;
        return m;
    }

    // Records what the bridge asks of the trackers, one line per call.
    // Takes down every command; the trackers in `connected` are the ones a command reaches.
    struct RecordingTrackers : TrackerCommands
    {
        int zero (const juce::String& serial) override
        {
            calls.add ("zero " + serial);
            return reached (serial);
        }

        void notifyTravelModeChanged (const juce::String& serial) override { calls.add ("notify " + serial); }

        int setTravelMode (const juce::String& serial, TravelMode mode) override
        {
            calls.add ("travel " + serial + " " + (mode == TravelMode::Fast ? "Fast" : mode == TravelMode::Slow ? "Slow" : "Off"));
            return reached (serial);
        }

        int reached (const juce::String& serial) const
        {
            // An empty serial addresses every connected tracker: with two connected it gives 2,
            // while a serial gives 1 or 0.
            return serial.isEmpty() ? connected.size() : (connected.contains (serial) ? 1 : 0);
        }

        void sendStreamConfiguration (const juce::String& serial, int rateIndex, bool quaternion, bool raw) override
        {
            calls.add ("stream " + serial + " rate " + juce::String (rateIndex) + (quaternion ? " quaternion" : " euler")
                       + (raw ? " raw" : ""));
        }

        juce::StringArray take()
        {
            // Copied before clearing, so that the next take() holds later calls only.
            auto all = calls;
            calls.clear();
            return all;
        }

        juce::StringArray calls;
        juce::StringArray connected;
    };
}
