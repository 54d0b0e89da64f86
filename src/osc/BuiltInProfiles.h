#pragma once

#include <juce_core/juce_core.h>

// The text written when the profile file is missing: CR LF line ends, the built-in profiles.
juce::String defaultProfileText();
