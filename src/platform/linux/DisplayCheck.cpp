/*
 * Reports a reason when DISPLAY is unset or empty, otherwise nothing.
 */
#include <platform/DisplayCheck.h>

juce::String Platform::unnamedDisplayReason()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() ? "DISPLAY is not set" : "";
}
