#include <platform/TrayHost.h>

#include <X11/Xlib.h>

#include <string>

bool TrayHost::isPresent()
{
    // The icon is an XEmbed window, which only appears where a tray host owns the system tray
    // selection (plain GNOME has none). A short connection of our own: JUCE keeps its display to
    // itself, and this is asked only at start and when the close button is pressed.
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    const auto selection = "_NET_SYSTEM_TRAY_S" + std::to_string (DefaultScreen (display));
    const Atom atom = XInternAtom (display, selection.c_str(), False);
    const bool present = XGetSelectionOwner (display, atom) != 0;
    XCloseDisplay (display);
    return present;
}
