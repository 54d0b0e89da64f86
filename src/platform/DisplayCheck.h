#pragma once

#include <juce_core/juce_core.h>

// Whether a window has a display to open on (each system's own in
// src/platform/<system>/DisplayCheck.cpp).
namespace Platform
{
    // Why no display is named for a window to open on ("DISPLAY is not set"), or empty. JUCE
    // would otherwise try ":0", which may be someone's desktop when started over ssh.
    juce::String unnamedDisplayReason();
}
