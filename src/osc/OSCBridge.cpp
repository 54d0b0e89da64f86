#include "OSCBridge.h"
#include "OSCWire.h"

#include "midi/InputArrival.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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
}

//==============================================================================
// What sending needs, laid out so that a sample touches few separate blocks of memory: every
// cache line a sample reads is likely cold again after the system has sent the last datagram.
struct OSCBridge::Snapshot
{
    // One handle's output: the serial number it was opened for and, once the tracker has its
    // destinations, their targets.
    struct Output
    {
        std::uint32_t generation = 0;
        bool open = false;                      // the handle is in use
        bool hasDestinations = false;           // the tracker is connected here
        std::size_t numTargets = 0;
        UdpSender::Target targets[Profile::maxDestinations + 1];
        OutputCounters* counters = nullptr;     // null while statistics are off
        juce::String serial;
    };

    // The open output of this handle, or null.
    const Output* find (Midi::SampleHandle handle) const noexcept
    {
        if (handle.slot >= outputs.size())
            return nullptr;

        const auto& o = outputs[handle.slot];
        return o.open && o.generation == handle.generation ? &o : nullptr;
    }

    bool sending = false;                       // a profile is selected
    MessageLayout layout;
    std::vector<Output> outputs;                // by handle slot
    UdpSender::Target rawTarget;                // invalid when raw output is off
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
    const auto* profile = getSelectedProfile();

    next->sending = profile != nullptr;
    next->layout = MessageLayout::of (profile, parsed.stringLiterals);
    next->outputs.resize (slots.size());

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const auto& slot = slots[i];
        auto& o = next->outputs[i];
        o.generation = slot.generation;
        o.open = slot.open;
        o.serial = slot.serial;

        const int index = slot.open ? findBroadcaster (slot.serial) : -1;
        if (index < 0)
            continue;

        o.hasDestinations = true;
        o.counters = isCounting() ? statistics.slotFor (slot.serial) : nullptr;

        for (const auto& target : outputs[(size_t) index]->getTargets())
            if (o.numTargets < std::size (o.targets))
                o.targets[o.numTargets++] = target;
    }

    if (parsed.rawPort > 0)
        next->rawTarget = sender.resolve ({ parsed.rawAddress, parsed.rawPort, parsed.rawScope });

    const auto* old = current.exchange (next.release(), std::memory_order_seq_cst);

    // A sender that took the old snapshot is at most one sample away from letting go of it.
    while (activeReaders.load (std::memory_order_acquire) != 0)
        std::this_thread::yield();

    delete old;
}

//==============================================================================
void OSCBridge::setStatisticsEnabled (bool enabled)
{
    if (enabled == isCounting())
        return;

    counting.store (enabled, std::memory_order_relaxed);
    publish();
}

std::vector<TrackerFigures> OSCBridge::takeStatistics (double seconds)
{
    std::vector<OutputStatistics::Labels> labels;

    for (const auto& o : outputs)
    {
        auto& l = labels.emplace_back();
        l.serial = o->getSerial();
        for (const auto& d : o->getDestinations())
            if (d.connected)
                l.destinations.add (hostText (d) + " port " + juce::String (d.port));
    }

    return statistics.takeInterval (labels, seconds);
}

void OSCBridge::loadProfiles (ProfileSet newProfiles)
{
    parsed = std::move (newProfiles);
    outputs.clear();

    // The ports were held by the destinations just removed.
    ports.clear();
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
    ports.clear();

    // Without a profile the trackers have no destinations, but every known tracker still has
    // its entry, so that it keeps being sent its stream configuration after a load.
    if (remake)
    {
        outputs.clear();

        for (const auto& serial : knownSerials)
            createBroadcaster (serial);
    }

    publish();
}

bool OSCBridge::trackerConnected (const juce::String& serial)
{
    if (knownSerials.contains (serial))
        return false;

    knownSerials.add (serial);
    createBroadcaster (serial);
    publish();
    return true;
}

void OSCBridge::trackerDisconnected (const juce::String& serial)
{
    knownSerials.removeString (serial);

    const int index = findBroadcaster (serial);
    if (index < 0)
        return;

    for (const auto& d : outputs[(size_t) index]->getDestinations())
        ports.release (d);

    outputs.erase (outputs.begin() + index);
    publish();

    // No sender can reach its counters any more.
    statistics.release (serial);
}

Midi::SampleHandle OSCBridge::openOutput (const juce::String& serial)
{
    auto free = std::find_if (slots.begin(), slots.end(), [] (const Slot& s) { return ! s.open; });
    if (free == slots.end())
        free = slots.insert (slots.end(), Slot {});

    free->serial = serial;
    free->open = true;
    publish();

    return { (std::uint32_t) (free - slots.begin()), free->generation };
}

void OSCBridge::closeOutput (Midi::SampleHandle handle)
{
    if (handle.slot >= slots.size())
        return;

    auto& slot = slots[handle.slot];
    if (! slot.open || slot.generation != handle.generation)
        return;

    // A sample still under this handle finds the new generation and is dropped.
    slot.open = false;
    slot.serial = {};
    ++slot.generation;
    publish();
}

void OSCBridge::createBroadcaster (const juce::String& serial)
{
    outputs.push_back (std::make_unique<OSCBroadcaster> (serial));
    auto& output = *outputs.back();

    const auto* profile = getSelectedProfile();
    if (profile == nullptr)
        return;

    const auto add = [&] (HostAndPort d)
    {
        d.port = ports.claimPort (d);
        output.addDestination (d);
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

    output.connectAll (sender);
}

int OSCBridge::findBroadcaster (const juce::String& serial) const
{
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i]->getSerial() == serial)
            return (int) i;
    return -1;
}

juce::String OSCBridge::statusText (const juce::String& serial) const
{
    const int index = findBroadcaster (serial);
    return index >= 0 ? outputs[(size_t) index]->statusText() : juce::String();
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

// Inlined into each kind's entry, so that the kind of values is known while encoding.
[[gnu::hot, gnu::always_inline]] inline void OSCBridge::sendSample (Midi::SampleHandle handle, int teachColumn, const SampleValues& values,
                                         std::int64_t arrivalNs) noexcept
{
    const SnapshotReader reader (*this);
    const auto* s = reader.get();
    if (s == nullptr)
        return;

    const auto* output = s->find (handle);
    if (output == nullptr || ! output->hasDestinations)
        return;

    auto* const counters = output->counters;
    if (counters != nullptr)
        counters->samplesIn.fetch_add (1, std::memory_order_relaxed);

    if (! s->sending)
        return;

    const auto range = s->layout.messagesFor (teachColumn);
    if (range.isEmpty() || output->numTargets == 0)
        return;     // a Teach column past the last message, or nowhere to send

    // Samples larger than this are rare enough (long texts in a profile) to be built on the heap.
    const auto length = s->layout.length (range);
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

    UdpSender::Payload payloads[Profile::maxParameters];
    const auto numPayloads = encode (s->layout, range, values, buffer, payloads);

    // Message by message, destination by destination: the order of sending one by one.
    const auto numTargets = output->numTargets;
    const auto sent = sender.sendEachToAll (payloads, numPayloads, output->targets, numTargets);

    if (counters == nullptr)
        return;

    for (std::size_t p = 0; p < numPayloads; ++p)
        counters->countSent ((std::uint32_t) ((sent >> (p * numTargets)) & ((1u << numTargets) - 1)));

    counters->lastSent.offer (payloads, numPayloads);

    if (arrivalNs != 0)
        counters->latency.record ((std::uint64_t) juce::jmax ((std::int64_t) 0, Midi::InputArrival::nowNs() - arrivalNs));
}

[[gnu::hot]] void OSCBridge::sendEuler (Midi::SampleHandle handle, int teachColumn, float yaw, float pitch, float roll,
                                        std::int64_t arrivalNs) noexcept
{
    sendSample (handle, teachColumn, SampleValues::angles (yaw, pitch, roll), arrivalNs);
}

[[gnu::hot]] void OSCBridge::sendQuaternion (Midi::SampleHandle handle, int teachColumn, float w, float x, float y, float z,
                                             std::int64_t arrivalNs) noexcept
{
    sendSample (handle, teachColumn, SampleValues::rotation (w, x, y, z), arrivalNs);
}

void OSCBridge::sendRaw (Midi::SampleHandle handle, int sensorIndex, float x, float y, float z) noexcept
{
    if (sensorIndex < 0 || sensorIndex >= numRawChannels)
        return;

    const SnapshotReader reader (*this);
    const auto* s = reader.get();
    if (s == nullptr || ! s->rawTarget.valid)
        return;

    const auto* output = s->find (handle);
    if (output == nullptr)
        return;

    const auto& channel = rawChannels[sensorIndex];
    const auto& serial = output->serial;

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
