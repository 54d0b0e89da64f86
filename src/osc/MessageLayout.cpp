/*
 * Builds the byte template that encode() copies for each sample. of() decides how terms are spread
 * over addresses, and add() appends one message at a time, leaving four blank bytes per number and
 * noting where they lie. Offsets are kept instead of pointers, as the byte vector may move while
 * it grows. messagesFor() then picks which messages a sample sends.
 */
#include "MessageLayout.h"
#include "OSCWire.h"

#include "midi/Orientation.h"

#include <juce_osc/juce_osc.h>

#include <algorithm>
#include <cstring>

namespace
{
    // The address as the OSC library would put it on the wire (it drops trailing slashes).
    bool appendAddress (std::vector<std::uint8_t>& out, const juce::String& address)
    {
        try
        {
            OSCWire::appendString (out, juce::OSCAddressPattern (address).toString());
            return true;
        }
        catch (const juce::OSCFormatError&)
        {
            return false;
        }
    }
}

SampleValues SampleValues::converted() const noexcept
{
    // Yaw is held negated here, so its sign flips on the way out of Orientation and, below, on the
    // way in.
    if (quaternion)
    {
        const auto a = Orientation::fromQuaternion (v[0], v[1], v[2], v[3]).toAngles();
        return angles ((float) -a.yaw, (float) a.pitch, (float) a.roll);
    }

    const auto q = Orientation::fromAngles (-v[0], v[1], v[2]).toQuaternion();
    return rotation ((float) q.w, (float) q.x, (float) q.y, (float) q.z);
}

// The conversion flips the kind of the values, so encode() finds them matching this time and does
// not come back here.
[[gnu::cold]] std::size_t encodeConverted (const MessageLayout& layout, MessageLayout::Range range, const SampleValues& values,
                                           std::uint8_t* buffer, UdpSender::Payload* payloads) noexcept
{
    return encode (layout, range, values.converted(), buffer, payloads);
}

MessageLayout MessageLayout::of (const Profile* profile, const juce::StringArray& literals)
{
    MessageLayout layout;
    if (profile == nullptr)
        return layout;

    layout.quaternion = profile->usesQuaternion;

    // Each term adds at most one message and one float, so this limit keeps both fixed arrays
    // within bounds.
    const int numTerms = juce::jmin (profile->parameterCount, Profile::maxParameters);
    layout.oneMessage = profile->addresses.size() == 1 && numTerms > 1;

    if (layout.oneMessage)
    {
        layout.add (profile->addresses[0], *profile, literals, 0, numTerms);
    }
    else
    {
        for (int i = 0; i < numTerms && i < profile->addresses.size(); ++i)
            layout.add (profile->addresses[i], *profile, literals, i, 1);
    }

    return layout;
}

void MessageLayout::add (const juce::String& address, const Profile& profile, const juce::StringArray& literals,
                         int firstTerm, int numTerms)
{
    auto& m = messages[numMessages++];
    m.offset = (std::uint32_t) bytes.size();
    m.firstFloat = (std::uint32_t) numFloats;

    // The message still counts, with size 0 and no floats, so later messages keep their column
    // numbers; its offset is already set because length() may read it.
    if (! appendAddress (bytes, address))
        return;

    juce::String tags (",");
    for (int i = firstTerm; i < firstTerm + numTerms; ++i)
        tags << (profile.parameters[i].isText() ? "s" : "f");
    OSCWire::appendString (bytes, tags);

    for (int i = firstTerm; i < firstTerm + numTerms; ++i)
    {
        const auto& term = profile.parameters[i];
        if (term.isText())
        {
            // For a text term, quarterTurns is the index of its literal.
            OSCWire::appendString (bytes, literals[term.quarterTurns]);
        }
        else
        {
            // Counted from the message's start: after address "/a" and tags ",f", four bytes each
            // once padded, the float lies at 8.
            floats[numFloats++] = { (std::uint32_t) (bytes.size() - m.offset), term };
            bytes.resize (bytes.size() + 4);
        }
    }

    m.size = (std::uint32_t) (bytes.size() - m.offset);
    m.numFloats = (std::uint32_t) numFloats - m.firstFloat;
}

MessageLayout::Range MessageLayout::messagesFor (int teachColumn) const noexcept
{
    if (teachColumn < 0 || oneMessage)
        return { 0, numMessages };

    // Of three messages, column 2 gives [2, 3) and column 3 gives [3, 3), which is empty.
    const auto first = (std::size_t) teachColumn;
    return { first, std::min (numMessages, first + 1) };
}
