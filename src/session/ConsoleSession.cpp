/*
 * Turns what happens in a tracker session into lines of text, with news going to say and problems
 * to complain. start and reload report the loaded profiles and the listening port, while the
 * listener callbacks report devices and remote commands as they come. Work that must wait, namely
 * a first sample, a status line or a summary of remote commands held back, is left to tick.
 * scheduleTick sets one timer for the earliest of these, so it has to run after a change to what
 * is waited for.
 */
#include "ConsoleSession.h"

#include <platform/BridgeHints.h>

#include <cmath>
#include <optional>

ConsoleSession::ConsoleSession (TrackerSession& s, Output sayLine, Output complainLine)
    : session (s),
      say (std::move (sayLine)),
      complain (std::move (complainLine))
{
    getScanner().addListener (this);

    auto& controller = getOSCControl();
    controller.addListener (this);

    // The figures cost a few relaxed counters per sample; "connected" is told from them too.
    controller.getBridge().setStatisticsEnabled (true);
}

ConsoleSession::~ConsoleSession()
{
    // The timer goes first, so that no tick asks a stopped session for its figures.
    tickTimer.stopTimer();
    session.stop();
}

void ConsoleSession::start (const TrackerSession::Choices& choices, double statusSeconds)
{
    // The session starts first, because the lines that follow report the profile selection and
    // port that it has set up.
    session.start (choices);
    profilesLoaded();

    // A fresh setup (a service on a machine where the window never ran) starts with nothing
    // chosen: said once, with the ways to choose.
    if (getOSCControl().getSelectedIndex() < 0)
        say ("OSC is off: the profile is \"Disabled\"; choose one with --profile NAME (--list-profiles lists them) "
             "or in the Vantorel window's OSC bridge settings; for the service, see man vantorel-bridge");

    tellListening();

    statusInterval = statusSeconds;
    // Counted from here, so the first status line comes a full interval after the start.
    lastStatus = session.now();

    getScanner().scan();
    scheduleTick();
}

void ConsoleSession::reload()
{
    // The same reports as at the start follow, since both the profiles and the rx= port may have
    // changed.
    getOSCControl().reload();
    profilesLoaded();
    tellListening();
}

void ConsoleSession::tellListening()
{
    auto& controller = getOSCControl();
    // Without a port to listen on there is nothing to report, neither success nor failure.
    const int port = controller.getBridge().getRxPort();
    if (port <= 0)
        return;

    const auto& receiver = controller.getReceiver();
    // Three cases: bound to the wanted port is good news; connected, but to another port, means
    // the receiver still holds an earlier one; not connected means that no commands come in. The
    // last two give the reason and the remedy.
    if (receiver.getBoundPort() == port)
    {
        say (controller.getStatus (OSCControl::StatusLine::listening) + " for /zero and /travel");
        return;
    }

    // Tried again at every reload, so the remedy is said with the reason.
    const auto remedy = "; free it or choose another rx= port in " + controller.getProfileFile().getFileName() + ", then " + Platform::howToReloadTheBridge();
    if (receiver.isConnected())
        complain ("not listening on the new rx= port: " + receiver.getConnectError() + "; /zero and /travel still come in on port "
                  + juce::String (receiver.getBoundPort()) + remedy);
    else
        complain ("not listening for /zero and /travel: " + receiver.getConnectError() + remedy);
}

void ConsoleSession::profilesLoaded()
{
    const auto& bridge = getOSCControl().getBridge();
    const auto name = getOSCControl().getSelectedName();

    const auto& set = bridge.getProfileSet();

    // A block with an error may be missing, or send 0 where a term was wrong: said with the load.
    juce::String errors;
    // Gives, for instance, " with 2 errors: see NAME" when the errors file was written, and just
    // the count otherwise.
    if (const int count = set.errors.size(); count > 0)
        errors << " with " << count << (count == 1 ? " error" : " errors")
               << (set.errorsFile.action == ErrorsFileResult::Action::written ? ": see " + getOSCControl().getErrorsFile().getFileName()
                                                                                : juce::String());

    say ("profile loaded: " + (name.isEmpty() ? juce::String ("Disabled") : name)
         + " (" + juce::String ((int) bridge.getProfiles().size()) + " profiles in "
         + getOSCControl().getProfileFile().getFullPathName() + ")" + errors);

    // The errors themselves go to complain, while the line above with their count goes to say.
    for (const auto& e : set.errors)
        complain (getOSCControl().getProfileFile().getFileName() + " " + e);

    const auto path = getOSCControl().getErrorsFile().getFullPathName();
    // Only a change to the errors file, or a failure to make one, is worth a line.
    switch (set.errorsFile.action)
    {
        case ErrorsFileResult::Action::none:        break;
        case ErrorsFileResult::Action::written:     say ("errors file written: " + path); break;
        case ErrorsFileResult::Action::deleted:     say ("errors file deleted: " + path); break;
        case ErrorsFileResult::Action::notWritten:  complain ("errors file not written: " + path + ": " + set.errorsFile.reason); break;
        case ErrorsFileResult::Action::notDeleted:  complain ("errors file not deleted: " + path + ": " + set.errorsFile.reason); break;
    }
}

void ConsoleSession::deviceConnected (const juce::String& key)
{
    // The device may be gone again by the time this is called; then there is nothing to describe.
    const auto device = session.getConnection().describeDevice (key);
    if (! device)
        return;

    if (device->isBootloader)
    {
        // Returns without waiting for samples, so a bootloader is not later announced as
        // connected.
        say ("bootloader " + key + " found (its tracker is being upgraded)");
        return;
    }

    say ("tracker " + key + " found (firmware " + device->info.valueFor ('m') + ")");
    // "Found" is said now, and "connected" only when tick sees a first sample counted for this
    // key.
    waitingForSamples.insert (key);
    scheduleTick();
}

void ConsoleSession::deviceDisconnected (const juce::String& key)
{
    // Forgotten before anything is said, or tick would go on looking for samples from a tracker
    // that has left.
    waitingForSamples.erase (key);
    // A bootloader's going is passed over in silence. A device that can no longer be described is
    // reported as lost.
    if (const auto device = session.getConnection().describeDevice (key); ! device || ! device->isBootloader)
        say ("tracker " + key + " lost");
    scheduleTick();
}

void ConsoleSession::remoteCommandReceived (const juce::String& command)
{
    // remoteLines gets say to call itself, as it may hold a line back when commands come thickly;
    // tick later says the summary. Hence the scheduling after it.
    remoteLines.tell (session.now(), "remote " + command, say);

    scheduleTick();
}

void ConsoleSession::tick()
{
    auto& bridge = getOSCControl().getBridge();

    for (auto it = waitingForSamples.begin(); it != waitingForSamples.end();)
    {
        // No sample yet: the key stays in the set, which makes scheduleTick ask for another look
        // one interval on.
        if (bridge.samplesCounted (*it) == 0)
        {
            ++it;
            continue;
        }

        const auto sending = bridge.statusText (*it);
        say ("tracker " + *it + " connected, " + (sending.isNotEmpty() ? sending : juce::String ("sending nothing (profile Disabled)")));
        // erase gives the next element, so the loop must not step on as well.
        it = waitingForSamples.erase (it);
    }

    if (const auto heldBack = remoteLines.takeSummary (session.now()); heldBack.isNotEmpty())
        say (heldBack);

    // A tick may have come for another reason, so the time is checked again; an interval of 0 or
    // less turns status lines off.
    if (statusInterval > 0.0 && session.now() - lastStatus >= statusInterval)
        writeStatus();

    // What was just said or erased changes what is due next, so the timer is set anew from the
    // present state.
    scheduleTick();
}

void ConsoleSession::scheduleTick()
{
    const auto now = session.now();
    const auto interval = tickIntervalMs * 0.001;
    std::optional<double> due;
    // Keeps the earliest of the times offered; with none offered, due stays empty.
    const auto dueAt = [&due] (double time) { due = due.has_value() ? juce::jmin (*due, time) : time; };

    // A first sample is looked for at every interval; status lines come at most once a tick,
    // as they always did.
    if (! waitingForSamples.empty())
        dueAt (now + interval);
    // Counted from the last status line, not from now, so other events do not push it back: last
    // at 100 s with an interval of 5 s makes it due at 105 s.
    if (statusInterval > 0.0)
        dueAt (lastStatus + juce::jmax (statusInterval, interval));
    if (const auto summary = remoteLines.summaryDue())
        dueAt (*summary);

    // With nothing to wait for the timer rests, and an idle session causes no wake-ups.
    if (! due.has_value())
    {
        tickTimer.stopTimer();
        return;
    }

    // A tick that comes soon enough stays: one restarted on every remote command might never come.
    if (tickTimer.isTimerRunning() && tickDue <= *due)
        return;

    tickDue = *due;
    // Rounded up to whole milliseconds: 250.4 ms becomes 251. Rounded down, the tick would come
    // just before its time, find nothing due and have to be set again.
    tickTimer.startOnce ((int) std::ceil ((*due - now) * 1000.0));
}

void ConsoleSession::writeStatus()
{
    const auto now = session.now();
    // The figures cover the time since the last status line, so the real span is passed rather
    // than the nominal interval, which a late tick exceeds. The same reading of the clock starts
    // the next span, leaving no gap between them.
    const auto figures = getOSCControl().getBridge().takeStatistics (now - lastStatus);
    lastStatus = now;

    for (const auto& f : figures)
        say ("status " + f.toText());
}
