#pragma once

#include <juce_core/juce_core.h>

// Which operating system this is, and where it keeps the user's files (each system's own in
// src/platform/<system>/ThisSystem.cpp).
namespace Platform
{
    // The short name the update page knows this system by ("linux").
    const char* name() noexcept;

    // The folder of the user's settings and profile file. Where JUCE's folder for application
    // data suits the system, it is that folder's "Vantorel".
    juce::File settingsFolder();
}
