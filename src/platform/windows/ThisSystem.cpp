#include <platform/ThisSystem.h>

const char* Platform::name() noexcept
{
    return "win";
}

juce::File Platform::settingsFolder()
{
    // The roaming application data folder (%APPDATA%), which follows the user from machine to
    // machine in a domain.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantorel");
}
