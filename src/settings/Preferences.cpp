/*
 * Keeps the user's choices in memory, loaded once from the settings store, and passes changes on
 * to listeners. A setter checks the thread, updates its member, writes the store and only then
 * tells the listeners, so a listener that calls a getter sees the new value.
 */
#include "Preferences.h"

Preferences::Preferences (const juce::File& settingsFolder)
    : folder (settingsFolder),
      store (settingsFolder),
      quitOnClose (store.quitOnClose()),
      startDisconnected (store.startDisconnected()),
      planView (store.planView()),
      darkMode (! store.lightMode()),
      ignoreUpgrade (store.ignoreUpgrade()),
      rateChoice (store.rateIndex()),
      profileName (store.settingsFile->getValue (AppSettings::profileKey))
{
}

void Preferences::setQuitOnClose (bool quit)
{
    storeFlag (quitOnClose, quit, AppSettings::quitOnCloseKey, 1, 0, Choice::quitOnClose);
}

void Preferences::setStartDisconnected (bool on)
{
    storeFlag (startDisconnected, on, AppSettings::startDisconnectedKey, 1, 0, Choice::startDisconnected);
}

void Preferences::setPlanView (bool on)
{
    storeFlag (planView, on, AppSettings::planViewKey, 1, 0, Choice::planView);
}

// Stored the other way round: the file keeps whether the appearance is light.
void Preferences::setDarkMode (bool dark)
{
    storeFlag (darkMode, dark, AppSettings::lightModeKey, 0, 1, Choice::darkMode);
}

void Preferences::setIgnoreUpgrade (bool ignore)
{
    storeFlag (ignoreUpgrade, ignore, AppSettings::ignoreUpgradeKey, AppSettings::ignoreUpgradeValue, 0, Choice::ignoreUpgrade);
}

void Preferences::setRateChoice (int choice)
{
    if (! mayChange())
        return;

    const auto& rates = AppSettings::rateChoices();
    // Accepts an index into the rate list: with "25", "50" and "100", choice 2 stores "100", while
    // 3 or -1 changes nothing.
    if (! juce::isPositiveAndBelow (choice, rates.size()))
        return;

    const bool isNew = choice != rateChoice;
    rateChoice = choice;
    store.setText (AppSettings::rateKey, rates[choice]);

    if (isNew)
        changed (Choice::rate);
}

void Preferences::setProfileName (const juce::String& name)
{
    if (! mayChange())
        return;

    const auto stored = name.isEmpty() ? juce::String (noProfileName) : name;
    const bool isNew = stored != profileName;
    profileName = stored;
    store.setText (AppSettings::profileKey, stored);

    if (isNew)
        changed (Choice::profile);
}

// The two stored numbers let a flag be written inverted: dark mode on writes 0 under the light
// mode key, off writes 1. An unchanged value is written again but not announced, so a listener
// that sets the same value back does not start another round.
void Preferences::storeFlag (bool& member, bool value, const char* key, int storedWhenOn, int storedWhenOff, Choice choice)
{
    if (! mayChange())
        return;

    const bool isNew = value != member;
    member = value;
    store.setInt (key, value ? storedWhenOn : storedWhenOff);

    if (isNew)
        changed (choice);
}

// With no message manager there is no message thread to compare with, so the change is allowed. On
// any other thread the setter returns without storing or telling.
bool Preferences::mayChange()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return true;

    jassertfalse;
    return false;
}

void Preferences::changed (Choice choice)
{
    // A copy: a listener may add or remove listeners while it is told.
    const auto toTell = listeners;
    for (auto* l : toTell)
        l->preferenceChanged (choice);
}
