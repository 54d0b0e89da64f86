#include "StatusNotifierItem.h"

#include <AppId.h>
#include <VantorelImages.h>

namespace
{
    // The icon theme folder of an installed copy (<prefix>/share/icons beside <prefix>/bin), for
    // panels that look only in the usual places and the program went somewhere else.
    std::string installedIconTheme()
    {
        const auto icons = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                               .getParentDirectory().getSiblingFile ("share").getChildFile ("icons");
        const auto icon = icons.getChildFile ("hicolor/48x48/apps").getChildFile (juce::String (Vantorel::appId) + ".png");
        return icon.existsAsFile() ? icons.getFullPathName().toStdString() : std::string();
    }

    StatusNotifier::Item makeStatusItem (const juce::String& name)
    {
        StatusNotifier::Item item;
        item.id = item.title = name.toStdString();
        item.iconName = Vantorel::appId;
        item.iconThemePath = installedIconTheme();

        const std::pair<const char*, int> icons[] = {
            { VantorelImages::Vantorel16_png, VantorelImages::Vantorel16_pngSize },
            { VantorelImages::Vantorel22_png, VantorelImages::Vantorel22_pngSize },
            { VantorelImages::Vantorel24_png, VantorelImages::Vantorel24_pngSize },
            { VantorelImages::Vantorel32_png, VantorelImages::Vantorel32_pngSize },
            { VantorelImages::Vantorel48_png, VantorelImages::Vantorel48_pngSize },
            { VantorelImages::Vantorel64_png, VantorelImages::Vantorel64_pngSize },
        };
        for (const auto& [data, size] : icons)
            item.pixmaps.push_back (StatusNotifier::toPixmap (juce::ImageCache::getFromMemory (data, size)));

        return item;
    }
}

// Today's panels show status notifier items; JUCE's icon, an XEmbed window, only where an
// old-style tray owns the system tray selection.
std::unique_ptr<TrayItem> TrayItem::create (const juce::String& name, std::span<const TrayMenuEntry> menu, Listener& listener)
{
    return std::make_unique<StatusNotifierItem> (makeStatusItem (name), StatusNotifier::Menu (menu), listener);
}
