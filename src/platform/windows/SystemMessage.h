#pragma once

#include <juce_core/juce_core.h>

#include <windows.h>

// The system's own words for an error number (GetLastError's or WSAGetLastError's), or
// "error N" where it has none.
inline juce::String systemMessage (DWORD error)
{
    wchar_t* text = nullptr;
    ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                      nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const auto message = text != nullptr ? juce::String (text).trim() : "error " + juce::String ((int) error);
    ::LocalFree (text);
    return message;
}
