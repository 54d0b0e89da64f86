#pragma once

#include "ColourScheme.h"
#include "MainPanel.h"

#include <settings/Preferences.h>

#include <functional>

// The two stored choices that only change how the window looks: the head drawn from above or
// from behind, and the dark or light colour scheme. Both are taken up at once and followed as
// they change.
//
// Message thread only.
class WindowAppearance : private Preferences::Listener
{
public:
    // `schemeChanged` runs whenever the scheme changes after construction: whoever shows the
    // scheme applies it to its components. The preferences and the view must outlive this
    // object.
    WindowAppearance (Preferences& preferences, MainPanel& view, std::function<void()> schemeChanged);
    ~WindowAppearance() override;

    const ColourScheme& getColourScheme() const noexcept    { return *colourScheme; }

private:
    void preferenceChanged (Preferences::Choice) override;
    const ColourScheme& schemeFor (bool dark) const         { return dark ? darkScheme : lightScheme; }

    Preferences& preferences;
    MainPanel& view;
    const std::function<void()> schemeChanged;
    const ColourScheme* colourScheme;

    JUCE_DECLARE_NON_COPYABLE (WindowAppearance)
};
