#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The names of what a running instance shares with its session: the instance lock, the record
// of who holds it, the channel's events. They live in the session's own namespace (Local\),
// which only this user's processes reach. The installer (packaging/windows) sets the channel's
// "quit" events by these names too.
inline std::wstring sessionObjectName (const juce::String& name, const char* part = nullptr)
{
    auto text = "Local\\org.example.vantorel." + name;
    if (part != nullptr)
        text << "." << part;
    return text.toWideCharPointer();
}
