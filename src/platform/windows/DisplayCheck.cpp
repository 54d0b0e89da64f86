#include <platform/DisplayCheck.h>

juce::String Platform::unnamedDisplayReason()
{
    // A Windows program always has its session's desktop.
    return {};
}
