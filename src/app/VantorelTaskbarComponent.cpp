/*
 * Shows JUCE's tray icon and sorts its clicks through one short timer. A press of a button other
 * than the left arms the timer with openPending false, a double-click restarts it with openPending
 * true. When it fires, that flag decides between the window and the menu, whose choices go to
 * TrayMenu::perform. A single left press does nothing.
 */
#include "VantorelTaskbarComponent.h"

#include "TrayMenu.h"

#include <VantorelImages.h>

namespace
{
    juce::Image imageOf (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

VantorelTaskbarComponent::VantorelTaskbarComponent (juce::DocumentWindow* w)
    : window (w)
{
    // Named so that the icon's window can be told from the main window's; where the icon is a
    // window of its own (X11), it starts at the usual tray icon size.
    setName ("Vantorel tray icon");
    setSize (iconSize, iconSize);
    setIconImage (imageOf (VantorelImages::Vantoreltraywindows_png, VantorelImages::Vantoreltraywindows_pngSize),
                  imageOf (VantorelImages::Vantoreltraymacos_png, VantorelImages::Vantoreltraymacos_pngSize));
    setIconTooltip ("Vantorel");

    menuLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffe8e8ec));
    menuLookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff000000));
    menuLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff1478f0));
    menuLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));

    for (const auto& entry : TrayMenu::entries)
    {
        if (entry.item == 0)
            menu.addSeparator();
        else
            menu.addItem (entry.item, entry.text);
    }
    // Set on this menu alone, so the application's default look and feel keeps its own colours.
    menu.setLookAndFeel (&menuLookAndFeel);
}

VantorelTaskbarComponent::~VantorelTaskbarComponent()
{
    stopTimer();
}

//==============================================================================
void VantorelTaskbarComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        return;

    // The latest press decides: a double-click that follows within clickDelayMs sets the flag
    // again and restarts the timer.
    openPending = false;
    startTimer (clickDelayMs);
}

void VantorelTaskbarComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    openPending = true;
    startTimer (clickDelayMs);
}

void VantorelTaskbarComponent::clickTimerTick()
{
    // JUCE timers repeat, so without this the menu would be opened again every 50 ms.
    stopTimer();

    if (openPending)
    {
        openPending = false;
        TrayMenu::openWindow (*window);
    }
    else
    {
        showMenu();
    }
}

void VantorelTaskbarComponent::showMenu()
{
    const auto mouse = juce::Desktop::getMousePosition();
    // An empty rectangle, so the menu is placed by a point: a mouse at (1000, 700) gives (1056,
    // 748).
    const juce::Rectangle<int> target { mouse.x + menuOffsetX, mouse.y + menuOffsetY, 0, 0 };

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                        juce::ModalCallbackFunction::forComponent (
                            +[] (int item, VantorelTaskbarComponent* icon)
                            {
                                // forComponent passes null when the icon was deleted while its
                                // menu was open; window must not be reached through it then.
                                if (icon != nullptr)
                                    TrayMenu::perform (item, *icon->window);
                            },
                            this));
}
