#include <platform/ThisSystem.h>

const char* Platform::name() noexcept
{
    return "linux";
}

juce::File Platform::settingsFolder()
{
    // ~/.config/Vantorel, or under $XDG_CONFIG_HOME where that is set.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantorel");
}
