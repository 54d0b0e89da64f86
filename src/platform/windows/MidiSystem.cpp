#include <midi/MidiSystem.h>

// The system's MIDI service is WinMM, which is part of every Windows: it cannot be missing, and
// it writes no diagnostics of its own.
namespace Midi
{
    void MidiSystem::quietLibraryMessages()         {}
    int MidiSystem::libraryMessageCount()           { return 0; }
    juce::String MidiSystem::unavailableReason()    { return {}; }
}
