/*
 * Chooses between the system's MIDI ports and an emulation, and can record samples beside either.
 * readReplay() fills the replay that openPorts() later hands to the emulation maker; open() makes
 * the recorder before the ports, attach() hooks it to the session's scanner, and start() and
 * stop() each handle the emulation first and the recorder second. Problems come back as text, with
 * an empty string for success.
 */
#include "TrackerSources.h"

#include "TrackerSession.h"

#include <utility>

TrackerSources::TrackerSources (Description d, Events e, EmulationMaker maker)
    : description (std::move (d)),
      events (std::move (e)),
      makeEmulation (std::move (maker))
{
}

TrackerSources::~TrackerSources()
{
    stop();
}

namespace
{
    juce::File inWorkingFolder (const juce::String& name)
    {
        // The empty name is kept apart because joining it would give the working folder itself. An
        // absolute name is taken as it stands.
        return name.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (name);
    }
}

juce::String TrackerSources::readReplay()
{
    if (description.replayName.isEmpty())
        return {};

    auto read = Recording::read (inWorkingFolder (description.replayName), description.replayName);
    if (! read.contents.has_value())
        return read.error;

    if (read.leftOut.isNotEmpty() && events.complain)
        events.complain (read.leftOut);

    replay = std::move (read.contents);
    return {};
}

juce::String TrackerSources::open()
{
    if (auto problem = openRecording(); problem.isNotEmpty())
        return problem;

    openPorts();
    return {};
}

juce::String TrackerSources::openRecording()
{
    // A recorder made by an earlier call is kept, so open() may follow openRecording() without
    // making the recording a second time.
    if (description.recordName.isNotEmpty() && recorder == nullptr)
    {
        const auto noLines = [] (const juce::String&) {};
        recorder = std::make_unique<Midi::SampleRecorder> (inWorkingFolder (description.recordName), description.recordName,
                                                           events.say ? events.say : Lines (noLines),
                                                           events.complain ? events.complain : Lines (noLines),
                                                           inWorkingFolder (description.replayName));
        if (const auto error = recorder->getError(); error.isNotEmpty())
        {
            // With the failed recorder dropped, attach(), start() and stop() pass over it, and a
            // later call may try again.
            recorder.reset();
            return "cannot record to " + error;
        }
    }

    return {};
}

void TrackerSources::openPorts()
{
    // Without a maker the system's ports are used even when systemPorts is false.
    if (description.systemPorts || makeEmulation == nullptr)
    {
        Midi::MidiSystem::quietLibraryMessages();
        systemPorts = std::make_unique<Midi::JuceMidiPorts>();
        watchedPorts = std::make_unique<Midi::WatchedMidiPorts> (*systemPorts);
        watchedPorts->setListener (this);
    }
    else
    {
        // Its samples are the replay's from here: one copy of a long recording, not two.
        emulation = makeEmulation (description, std::move (replay), events);
        // A moved-from optional still counts as holding a value, so it is emptied explicitly.
        replay.reset();
    }
}

Midi::MidiPorts& TrackerSources::getPorts()
{
    jassert (emulation != nullptr || watchedPorts != nullptr);
    if (emulation != nullptr)
        return emulation->getPorts();
    return *watchedPorts;
}

juce::StringArray TrackerSources::getSerials() const
{
    return emulation != nullptr ? emulation->getSerials() : juce::StringArray();
}

bool TrackerSources::inBootloader (int index) const
{
    return emulation != nullptr && emulation->inBootloader (index);
}

void TrackerSources::attach (TrackerSession& session)
{
    if (recorder != nullptr)
        session.getScanner().addListener (recorder.get());
}

void TrackerSources::start()
{
    if (emulation != nullptr)
        emulation->start();

    if (recorder != nullptr)
        recorder->start();

    started = true;
}

void TrackerSources::stop()
{
    // The flag is cleared as it is read, so a second call, such as the destructor's after an
    // explicit stop(), does nothing, and neither does a call before start().
    if (! std::exchange (started, false))
        return;

    if (emulation != nullptr)
        emulation->stop();

    if (recorder != nullptr)
        recorder->stop();
}

void TrackerSources::midiSystemChanged (const juce::String& reason)
{
    if (events.midiSystemChanged)
        events.midiSystemChanged (reason);
}
