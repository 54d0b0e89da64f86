#include "AppSettings.h"

#include <platform/ThisSystem.h>
#include <platform/WholeFile.h>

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
    // The library only reads the file: its own save would replace a link by a plain file and
    // give the file the default mode. save() writes it instead, at once.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    properties.setStorageParameters (options);
    settings = properties.getUserSettings();
    settingsFile = settings;
}

juce::File AppSettings::getFolder()
{
    return Platform::settingsFolder();
}

std::uint8_t AppSettings::getChoice (const juce::String& key, const juce::StringArray& choices) const
{
    const auto index = choices.indexOf (settingsFile->getValue (key), false);
    return (index < 0 || index > 255) ? 0 : (std::uint8_t) index;
}

void AppSettings::setInt (const juce::String& key, int value)
{
    settings->setValue (key, juce::var (value));
    save();
}

void AppSettings::setText (const juce::String& key, const juce::String& text)
{
    settings->setValue (key, juce::var (text));
    save();
}

// The same XML document the library writes, written whole over the file or through its link.
// The settings are the user's alone when the file is new; an existing file keeps its mode.
void AppSettings::save()
{
    const auto text = settings->createXml ("PROPERTIES")->toString();
    replaceWholeFile (getFile(), text.toRawUTF8(), text.getNumBytesAsUTF8(), NewFileAccess::owner);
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
