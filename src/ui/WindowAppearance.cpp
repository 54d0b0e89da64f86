/*
 * Applies the stored plan view and colour scheme at construction, then follows the preferences
 * through one listener callback.
 */
#include "WindowAppearance.h"

WindowAppearance::WindowAppearance (Preferences& p, MainPanel& v, std::function<void()> onSchemeChange)
    : preferences (p),
      view (v),
      schemeChanged (std::move (onSchemeChange)),
      colourScheme (&schemeFor (p.getDarkMode()))
{
    view.setPlanView (preferences.getPlanView());
    preferences.addListener (this);
}

WindowAppearance::~WindowAppearance()
{
    preferences.removeListener (this);
}

void WindowAppearance::preferenceChanged (Preferences::Choice choice)
{
    if (choice == Preferences::Choice::planView)
    {
        view.setPlanView (preferences.getPlanView());
    }
    else if (choice == Preferences::Choice::darkMode)
    {
        colourScheme = &schemeFor (preferences.getDarkMode());

        // Runs after the pointer has moved, so a callback that asks getColourScheme gets the new
        // scheme.
        if (schemeChanged)
            schemeChanged();
    }
}
