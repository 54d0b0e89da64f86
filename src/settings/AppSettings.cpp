#include "AppSettings.h"

AppSettings::AppSettings() : AppSettings (getFolder())
{
}

AppSettings::AppSettings (const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantorel";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    properties.setStorageParameters (options);
    settingsFile = properties.getUserSettings();
}

juce::File AppSettings::getFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Vantorel");
}

std::uint8_t AppSettings::getChoice (const juce::String& key, const juce::StringArray& choices) const
{
    const auto index = choices.indexOf (settingsFile->getValue (key), false);
    return (index < 0 || index > 255) ? 0 : (std::uint8_t) index;
}

void AppSettings::setInt (const juce::String& key, int value)
{
    settingsFile->setValue (key, juce::var (value));
    settingsFile->save();
}

void AppSettings::setText (const juce::String& key, const juce::String& text)
{
    settingsFile->setValue (key, juce::var (text));
    settingsFile->save();
}

const juce::StringArray& AppSettings::rateChoices()
{
    static const juce::StringArray choices { "25", "50", "100" };
    return choices;
}

int AppSettings::rateIndex() const
{
    return getChoice (rateKey, rateChoices());
}

int AppSettings::profileIndex (const juce::StringArray& profileNames) const
{
    juce::StringArray choices { "Disabled" };
    choices.addArray (profileNames);
    return (int) getChoice (profileKey, choices) - 1;
}
