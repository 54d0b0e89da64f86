#include "OSCBridge.h"
#include "OSCWire.h"

#include <juce_osc/juce_osc.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
    struct RawChannel { const char* address; float scale; };

    constexpr RawChannel rawChannels[OSCBridge::numRawChannels] {
        { "/raw/near/acc",  2.0f },
        { "/raw/near/gyro", 512.0f },
        { "/raw/mid/acc",   2.0f },
        { "/raw/mid/mag",   49.152f },
        { "/raw/far/acc",   2.0f },
        { "/raw/far/gyro",  512.0f },
    };

    // One message of the selected profile with its numbers left blank: the bytes as they go
    // out, and where each float argument is written.
    struct MessageTemplate
    {
        struct FloatSlot { std::uint32_t offset; std::uint32_t term; };

        std::vector<std::uint8_t> bytes;
        std::vector<FloatSlot> floats;
        bool valid = false;
    };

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

    MessageTemplate makeTemplate (const juce::String& address, const Profile& profile,
                                  const juce::StringArray& literals, int firstTerm, int numTerms)
    {
        MessageTemplate t;
        if (! appendAddress (t.bytes, address))
            return t;

        juce::String tags (",");
        for (int i = firstTerm; i < firstTerm + numTerms; ++i)
            tags << (profile.parameters[i].isText() ? "s" : "f");
        OSCWire::appendString (t.bytes, tags);

        for (int i = firstTerm; i < firstTerm + numTerms; ++i)
        {
            const auto& term = profile.parameters[i];
            if (term.isText())
            {
                OSCWire::appendString (t.bytes, literals[term.quarterTurns]);
            }
            else
            {
                t.floats.push_back ({ (std::uint32_t) t.bytes.size(), (std::uint32_t) i });
                t.bytes.resize (t.bytes.size() + 4);
            }
        }

        t.valid = true;
        return t;
    }
}

//==============================================================================
struct OSCBridge::Snapshot
{
    bool sending = false;                       // a profile is selected
    bool oneMessage = false;                    // one address carrying every term
    std::vector<ParameterTerm> terms;
    std::vector<MessageTemplate> messages;      // the one message, or else term i to address i
    std::vector<OSCBroadcaster> broadcasters;
    UdpSender::Target rawTarget;                // invalid when raw output is off

    const OSCBroadcaster* find (const juce::String& serial) const noexcept
    {
        // The same test as String's ==, on the bytes: this runs for every sample.
        const char* wanted = serial.toRawUTF8();
        for (const auto& b : broadcasters)
            if (std::strcmp (b.getSerial().toRawUTF8(), wanted) == 0)
                return &b;
        return nullptr;
    }
};

// Marks the calling thread as inside the current snapshot for its lifetime.
class OSCBridge::SnapshotReader
{
public:
    explicit SnapshotReader (OSCBridge& b) noexcept : bridge (b)
    {
        bridge.activeReaders.fetch_add (1, std::memory_order_seq_cst);
        snapshot = bridge.current.load (std::memory_order_seq_cst);
    }

    ~SnapshotReader()   { bridge.activeReaders.fetch_sub (1, std::memory_order_release); }

    const Snapshot* get() const noexcept    { return snapshot; }

private:
    OSCBridge& bridge;
    const Snapshot* snapshot = nullptr;
};

//==============================================================================
OSCBridge::OSCBridge()
{
    publish();
}

OSCBridge::~OSCBridge()
{
    const auto* last = current.exchange (nullptr, std::memory_order_seq_cst);
    while (activeReaders.load (std::memory_order_acquire) != 0)
        std::this_thread::yield();
    delete last;
}

void OSCBridge::publish()
{
    auto next = std::make_unique<Snapshot>();

    if (const auto* profile = getSelectedProfile())
    {
        next->sending = true;
        next->terms.assign (profile->parameters, profile->parameters + profile->parameterCount);
        next->oneMessage = profile->addresses.size() == 1 && profile->parameterCount > 1;

        if (next->oneMessage)
        {
            next->messages.push_back (makeTemplate (profile->addresses[0], *profile, parsed.stringLiterals, 0, profile->parameterCount));
        }
        else
        {
            for (int i = 0; i < profile->parameterCount && i < profile->addresses.size(); ++i)
                next->messages.push_back (makeTemplate (profile->addresses[i], *profile, parsed.stringLiterals, i, 1));
        }
    }

    for (const auto& b : broadcasters)
        next->broadcasters.push_back (*b);

    if (parsed.rawPort > 0)
        next->rawTarget = sender.resolve (parsed.rawAddress, parsed.rawPort);

    const auto* old = current.exchange (next.release(), std::memory_order_seq_cst);

    // A sender that took the old snapshot is at most one sample away from letting go of it.
    while (activeReaders.load (std::memory_order_acquire) != 0)
        std::this_thread::yield();

    delete old;
}

//==============================================================================
void OSCBridge::loadProfiles()
{
    loadProfiles (loadProfileFile (profileFile(), profileErrorsFile()));
}

void OSCBridge::loadProfiles (ProfileSet newProfiles)
{
    parsed = std::move (newProfiles);
    broadcasters.clear();

    // The ports were held by the broadcasters just removed.
    registry.clear();
    publish();
}

const Profile* OSCBridge::getSelectedProfile() const noexcept
{
    if (selectedProfile < 0 || selectedProfile >= (int) parsed.profiles.size())
        return nullptr;

    return &parsed.profiles[(size_t) selectedProfile];
}

void OSCBridge::selectProfile (int index, bool rebuild)
{
    const bool remake = index < 0 ? rebuild : (index != selectedProfile || rebuild);

    selectedProfile = juce::jmax (-1, index);
    registry.clear();

    // Without a profile the broadcasters have no destinations, but every known tracker still
    // has one, so that it keeps being sent its stream configuration after a load.
    if (remake)
    {
        broadcasters.clear();

        for (const auto& serial : knownSerials)
            addBroadcaster (serial);
    }

    publish();
}

bool OSCBridge::trackerConnected (const juce::String& serial)
{
    if (knownSerials.contains (serial))
        return false;

    knownSerials.add (serial);
    createBroadcaster (serial);
    return true;
}

void OSCBridge::trackerDisconnected (const juce::String& serial)
{
    knownSerials.removeString (serial);

    const int index = findBroadcaster (serial);
    if (index < 0)
        return;

    for (const auto& d : broadcasters[(size_t) index]->getDestinations())
    {
        const auto taken = std::find (registry.begin(), registry.end(), HostAndPort { d.address, d.port });
        if (taken != registry.end())
            registry.erase (taken);
    }

    broadcasters.erase (broadcasters.begin() + index);
    publish();
}

void OSCBridge::createBroadcaster (const juce::String& serial)
{
    addBroadcaster (serial);
    publish();
}

void OSCBridge::addBroadcaster (const juce::String& serial)
{
    broadcasters.push_back (std::make_unique<OSCBroadcaster> (serial));
    auto& broadcaster = *broadcasters.back();

    const auto* profile = getSelectedProfile();
    if (profile == nullptr)
        return;

    int first = 0;
    const int forced = parsed.forceSerials.indexOf (serial);
    if (forced >= 0)
    {
        const auto target = ::parseHostAndPort (parsed.forceTargets[forced]);
        broadcaster.addDestination (target.address, claimPort (target.address, target.port));
        first = 1;
    }

    for (int i = first; i < profile->destinationCount; ++i)
    {
        const auto& d = profile->destinations[i];
        broadcaster.addDestination (d.address, claimPort (d.address, d.port));
    }

    broadcaster.connectAll (sender);
}

int OSCBridge::findBroadcaster (const juce::String& serial) const
{
    for (size_t i = 0; i < broadcasters.size(); ++i)
        if (broadcasters[i]->getSerial() == serial)
            return (int) i;
    return -1;
}

int OSCBridge::claimPort (const juce::IPAddress& address, int port)
{
    const auto taken = [&] (int p) { return std::find (registry.begin(), registry.end(), HostAndPort { address, p }) != registry.end(); };

    while (taken (port) && port < std::numeric_limits<int>::max())
        ++port;

    registry.push_back ({ address, port });
    return port;
}

juce::String OSCBridge::statusText (const juce::String& serial) const
{
    const int index = findBroadcaster (serial);
    return index >= 0 ? broadcasters[(size_t) index]->statusText() : juce::String();
}

//==============================================================================
const char* OSCBridge::rawAddress (int sensorIndex) noexcept
{
    return sensorIndex >= 0 && sensorIndex < numRawChannels ? rawChannels[sensorIndex].address : nullptr;
}

float OSCBridge::rawScale (int sensorIndex) noexcept
{
    return sensorIndex >= 0 && sensorIndex < numRawChannels ? rawChannels[sensorIndex].scale : 0.0f;
}

namespace
{
    // Messages longer than this are rare enough (long texts in a profile) to be built on the heap.
    constexpr std::size_t stackMessageSize = 1024;

    // Fills in one message's numbers and sends it to every target. Inlined into the sample's
    // loop: every call level between the system's sends costs time on return.
    template <typename ValueOf>
    void sendTemplate (const MessageTemplate& t, const std::vector<ParameterTerm>& terms, ValueOf& valueOf,
                       const std::vector<UdpSender::Target>& targets, const UdpSender& sender) noexcept
    {
        if (! t.valid)
            return;

        std::uint8_t stackBuffer[stackMessageSize];
        std::vector<std::uint8_t> heapBuffer;
        std::uint8_t* buffer = stackBuffer;

        if (t.bytes.size() > stackMessageSize)
        {
            try
            {
                heapBuffer.resize (t.bytes.size());
            }
            catch (...)
            {
                return;
            }
            buffer = heapBuffer.data();
        }

        std::memcpy (buffer, t.bytes.data(), t.bytes.size());

        for (const auto& slot : t.floats)
            OSCWire::putFloat (buffer + slot.offset, valueOf (terms[slot.term]));

        sender.sendToEach (targets.data(), targets.size(), buffer, t.bytes.size());
    }
}

template <typename ValueOf>
void OSCBridge::sendSample (const juce::String& serial, int teachColumn, ValueOf&& valueOf) noexcept
{
    const SnapshotReader reader (*this);
    const auto* s = reader.get();
    if (s == nullptr || ! s->sending)
        return;

    const auto* broadcaster = s->find (serial);
    if (broadcaster == nullptr)
        return;

    // Teach sends only its column's message; a profile of one message always sends it.
    std::size_t first = 0, end = s->messages.size();
    if (teachColumn >= 0 && ! s->oneMessage)
    {
        first = (std::size_t) teachColumn;
        end = std::min (end, first + 1);
    }

    const auto& targets = broadcaster->getTargets();
    for (auto i = first; i < end; ++i)
        sendTemplate (s->messages[i], s->terms, valueOf, targets, sender);
}

void OSCBridge::sendEuler (const juce::String& serial, int teachColumn, float yaw, float pitch, float roll) noexcept
{
    sendSample (serial, teachColumn, [=] (const ParameterTerm& term) { return eulerValue (term, yaw, pitch, roll); });
}

void OSCBridge::sendQuaternion (const juce::String& serial, int teachColumn, float w, float x, float y, float z) noexcept
{
    sendSample (serial, teachColumn, [=] (const ParameterTerm& term) { return quaternionValue (term, w, x, y, z); });
}

void OSCBridge::sendRaw (const juce::String& serial, int sensorIndex, float x, float y, float z) noexcept
{
    if (sensorIndex < 0 || sensorIndex >= numRawChannels)
        return;

    const SnapshotReader reader (*this);
    const auto* s = reader.get();
    if (s == nullptr || ! s->rawTarget.valid)
        return;

    const auto& channel = rawChannels[sensorIndex];

    // Serials reach here from tracker records, whose names are at most 127 bytes: this fits.
    std::uint8_t buffer[512];
    OSCWire::Writer out (buffer, sizeof buffer);
    out.string (channel.address, std::strlen (channel.address));
    out.string (",sfff", 5);
    out.string (serial.toRawUTF8(), serial.getNumBytesAsUTF8());
    out.float32 (x * channel.scale);
    out.float32 (y * channel.scale);
    out.float32 (z * channel.scale);

    if (out.ok())
        sender.send (s->rawTarget, out.begin(), out.size());
}
