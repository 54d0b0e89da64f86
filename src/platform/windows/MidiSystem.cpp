#include <platform/MidiSystem.h>

// The system's MIDI service is WinMM, which is part of every Windows: it cannot be missing, and
// it writes no diagnostics of its own.
namespace Midi
{
    void MidiSystem::quietLibraryMessages()         {}
    int MidiSystem::libraryMessageCount()           { return 0; }
    juce::String MidiSystem::unavailableReason()    { return {}; }

    // Never asked for while the service cannot be missing; should it be, Windows' audio
    // service (which WinMM's MIDI goes through) is what to look at.
    const char* MidiSystem::remedy() noexcept       { return "start the Windows Audio service"; }
    const char* MidiSystem::shortRemedy() noexcept  { return "start Windows Audio"; }
}
