#include "OSCBridge.h"
#include "OSCWire.h"

#include "midi/InputArrival.h"

#include <juce_osc/juce_osc.h>

#include <algorithm>
#include <cstring>
#include <iterator>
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

//==============================================================================
// What sending needs, laid out so that a sample touches few separate blocks of memory: every
// cache line a sample reads is likely cold again after the system has sent the last datagram.
struct OSCBridge::Snapshot
{
    // One message of the selected profile with its numbers left blank: where its bytes lie in
    // `bytes` (size 0 when it cannot be sent), and which `floats` it fills in.
    struct Message
    {
        std::uint32_t offset = 0, size = 0;
        std::uint32_t firstFloat = 0, numFloats = 0;
    };

    // Where a float argument is written, and the term that gives it.
    struct FloatSlot
    {
        std::uint32_t offset = 0;
        ParameterTerm term;
    };

    // One tracker's output: its serial number and the targets of its connected destinations.
    struct Output
    {
        juce::String serial;                    // shares its text with the broadcaster's
        std::size_t numTargets = 0;
        UdpSender::Target targets[Profile::maxDestinations + 1];
        OutputCounters* counters = nullptr;     // null while statistics are off
    };

    bool sending = false;                       // a profile is selected
    bool oneMessage = false;                    // one address carrying every term
    std::size_t numMessages = 0;                // the one message, or else term i to address i
    Message messages[Profile::maxParameters];
    FloatSlot floats[Profile::maxParameters];
    std::size_t numFloats = 0;
    std::vector<std::uint8_t> bytes;            // every message's bytes, one after the other
    std::vector<Output> outputs;
    UdpSender::Target rawTarget;                // invalid when raw output is off

    void addMessage (const juce::String& address, const Profile& profile,
                     const juce::StringArray& literals, int firstTerm, int numTerms)
    {
        auto& m = messages[numMessages++];
        m.offset = (std::uint32_t) bytes.size();
        m.firstFloat = (std::uint32_t) numFloats;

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
                OSCWire::appendString (bytes, literals[term.quarterTurns]);
            }
            else
            {
                floats[numFloats++] = { (std::uint32_t) (bytes.size() - m.offset), term };
                bytes.resize (bytes.size() + 4);
            }
        }

        m.size = (std::uint32_t) (bytes.size() - m.offset);
        m.numFloats = (std::uint32_t) numFloats - m.firstFloat;
    }

    void addOutput (const OSCBroadcaster& broadcaster, OutputCounters* counters)
    {
        auto& o = outputs.emplace_back();
        o.serial = broadcaster.getSerial();
        o.counters = counters;

        for (const auto& target : broadcaster.getTargets())
            if (o.numTargets < std::size (o.targets))
                o.targets[o.numTargets++] = target;
    }

    const Output* find (const juce::String& serial) const noexcept
    {
        // This runs for every sample. The tracker connection hands over a copy of the very text
        // the output was made from, so where the text lies finds the output without reading it;
        // the bytes are compared (as String's == does) only when that fails.
        const char* wanted = serial.getCharPointer().getAddress();
        for (const auto& o : outputs)
            if (o.serial.getCharPointer().getAddress() == wanted)
                return &o;

        for (const auto& o : outputs)
            if (std::strcmp (o.serial.getCharPointer().getAddress(), wanted) == 0)
                return &o;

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
    setStatisticsEnabled (false);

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
        const int numTerms = juce::jmin (profile->parameterCount, Profile::maxParameters);
        next->sending = true;
        next->oneMessage = profile->addresses.size() == 1 && numTerms > 1;

        if (next->oneMessage)
        {
            next->addMessage (profile->addresses[0], *profile, parsed.stringLiterals, 0, numTerms);
        }
        else
        {
            for (int i = 0; i < numTerms && i < profile->addresses.size(); ++i)
                next->addMessage (profile->addresses[i], *profile, parsed.stringLiterals, i, 1);
        }
    }

    for (const auto& b : broadcasters)
        next->addOutput (*b, statisticsEnabled ? statistics.slotFor (b->getSerial()) : nullptr);

    if (parsed.rawPort > 0)
        next->rawTarget = sender.resolve ({ parsed.rawAddress, parsed.rawPort, parsed.rawScope });

    const auto* old = current.exchange (next.release(), std::memory_order_seq_cst);

    // A sender that took the old snapshot is at most one sample away from letting go of it.
    while (activeReaders.load (std::memory_order_acquire) != 0)
        std::this_thread::yield();

    delete old;
}

//==============================================================================
void OSCBridge::loadProfiles()
{
    loadProfiles (loadProfileFile (getProfileFile(), getErrorsFile()));
}

void OSCBridge::setStatisticsEnabled (bool enabled)
{
    if (enabled == statisticsEnabled)
        return;

    statisticsEnabled = enabled;
    Midi::InputArrival::wanted.fetch_add (enabled ? 1 : -1, std::memory_order_relaxed);
    publish();
}

std::vector<TrackerFigures> OSCBridge::takeStatistics (double seconds)
{
    std::vector<BridgeStatistics::Labels> labels;

    for (const auto& b : broadcasters)
    {
        auto& l = labels.emplace_back();
        l.serial = b->getSerial();
        for (const auto& d : b->getDestinations())
            if (d.connected)
                l.destinations.add (hostText (d) + " port " + juce::String (d.port));
    }

    return statistics.takeInterval (labels, seconds);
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
        const auto taken = std::find (registry.begin(), registry.end(), static_cast<const HostAndPort&> (d));
        if (taken != registry.end())
            registry.erase (taken);
    }

    broadcasters.erase (broadcasters.begin() + index);
    publish();

    // No sender can reach its counters any more.
    statistics.release (serial);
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

    const auto add = [&] (HostAndPort d)
    {
        d.port = claimPort (d);
        broadcaster.addDestination (d);
    };

    // The loader keeps only usable targets; one that is not usable is never sent to.
    int first = 0;
    const int forced = parsed.forceSerials.indexOf (serial);
    if (forced >= 0)
    {
        const auto target = ::parseHostAndPort (parsed.forceTargets[forced]);
        if (target.isUsable())
        {
            add (target.destination);
            first = 1;
        }
    }

    for (int i = first; i < profile->destinationCount; ++i)
        add (profile->destinations[i]);

    broadcaster.connectAll (sender);
}

int OSCBridge::findBroadcaster (const juce::String& serial) const
{
    for (size_t i = 0; i < broadcasters.size(); ++i)
        if (broadcasters[i]->getSerial() == serial)
            return (int) i;
    return -1;
}

int OSCBridge::claimPort (const HostAndPort& destination)
{
    auto wanted = destination;
    const auto taken = [&] { return std::find (registry.begin(), registry.end(), wanted) != registry.end(); };

    while (taken() && wanted.port < std::numeric_limits<int>::max())
        ++wanted.port;

    registry.push_back (wanted);
    return wanted.port;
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

template <typename ValueOf>
[[gnu::hot]] void OSCBridge::sendSample (const juce::String& serial, int teachColumn, ValueOf&& valueOf) noexcept
{
    const SnapshotReader reader (*this);
    const auto* s = reader.get();
    if (s == nullptr)
        return;

    const auto* output = s->find (serial);
    if (output == nullptr)
        return;

    auto* const counters = output->counters;
    if (counters != nullptr)
        counters->samplesIn.fetch_add (1, std::memory_order_relaxed);

    if (! s->sending)
        return;

    // Teach sends only its column's message; a profile of one message always sends it.
    std::size_t first = 0, end = s->numMessages;
    if (teachColumn >= 0 && ! s->oneMessage)
    {
        first = (std::size_t) teachColumn;
        end = std::min (end, first + 1);
    }

    if (first >= end || output->numTargets == 0)
        return;     // a Teach column past the last message, or nowhere to send

    // The sample's messages are filled in one after the other, as they lie in the snapshot, and
    // go out together. Samples larger than this are rare enough (long texts in a profile) to be
    // built on the heap.
    const auto base = s->messages[first].offset;
    const auto length = (std::size_t) (s->messages[end - 1].offset + s->messages[end - 1].size - base);

    std::uint8_t stackBuffer[1024];
    std::vector<std::uint8_t> heapBuffer;
    std::uint8_t* buffer = stackBuffer;

    if (length > sizeof (stackBuffer))
    {
        try
        {
            heapBuffer.resize (length);
        }
        catch (...)
        {
            return;
        }
        buffer = heapBuffer.data();
    }

    std::memcpy (buffer, s->bytes.data() + base, length);

    UdpSender::Payload payloads[Profile::maxParameters];
    std::size_t numPayloads = 0;

    for (auto i = first; i < end; ++i)
    {
        const auto& m = s->messages[i];
        if (m.size == 0)
            continue;

        auto* message = buffer + (m.offset - base);
        for (auto f = m.firstFloat; f < m.firstFloat + m.numFloats; ++f)
            OSCWire::putFloat (message + s->floats[f].offset, valueOf (s->floats[f].term));

        payloads[numPayloads++] = { message, m.size };
    }

    // Message by message, destination by destination: the order of sending one by one.
    const auto numTargets = output->numTargets;
    const auto sent = sender.sendEachToAll (payloads, numPayloads, output->targets, numTargets);

    if (counters != nullptr)
        for (std::size_t p = 0; p < numPayloads; ++p)
            counters->countSent ((std::uint32_t) ((sent >> (p * numTargets)) & ((1u << numTargets) - 1)));

    if (counters != nullptr)
        if (const auto arrival = Midi::InputArrival::take(); arrival != 0)
            counters->latency.record ((std::uint64_t) juce::jmax ((std::int64_t) 0, Midi::InputArrival::nowNs() - arrival));
}

[[gnu::hot]] void OSCBridge::sendEuler (const juce::String& serial, int teachColumn, float yaw, float pitch, float roll) noexcept
{
    sendSample (serial, teachColumn, [=] (const ParameterTerm& term) { return eulerValue (term, yaw, pitch, roll); });
}

[[gnu::hot]] void OSCBridge::sendQuaternion (const juce::String& serial, int teachColumn, float w, float x, float y, float z) noexcept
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
