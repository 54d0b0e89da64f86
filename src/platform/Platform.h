#pragma once

#include <juce_core/juce_core.h>

// What the rest of the program asks about the operating system it runs on. Each system answers
// in src/platform/<system>/Platform.cpp.
namespace Platform
{
    // The short name the update page knows this system by ("linux").
    const char* name() noexcept;

    // The folder of the user's settings and profile file. Where JUCE's folder for application
    // data suits the system, it is that folder's "Vantorel".
    juce::File settingsFolder();
}
