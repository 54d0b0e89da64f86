#pragma once

// Whether the desktop shows tray icons at all. On Linux the icon is an XEmbed window, which only
// appears where a tray host owns the system tray selection (plain GNOME has none); elsewhere the
// notification area is always there.
namespace TrayHost
{
bool isPresent();
}
