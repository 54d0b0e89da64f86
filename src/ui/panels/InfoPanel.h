#pragma once

#include "BasePanel.h"
#include "VersionInfo.h"

#include <platform/DesktopOpener.h>

namespace ConfigPanel
{
// "Version Info": the program's icon, name and version and the selected tracker's serial
// number, firmware, bootloader and hardware, with a button that opens the update page in the
// desktop's browser.
//
// Message thread only.
class InfoPanel : public BasePanel
{
public:
    static constexpr int height = 222;

    // The update page goes to `opener`, which must outlive the panel.
    explicit InfoPanel (DesktopOpener& opener);

    void deviceSelected (const Midi::DeviceView*, const Tracker*) override;
    void controlButtonClicked (bool isTextButton, int index, bool toggleState) override;

    const VersionInfo& getInfo() const noexcept     { return info; }
    const juce::Image& getLogo() const noexcept     { return logo; }

    void paint (juce::Graphics&) override;

private:
    DesktopOpener& opener;
    juce::Image logo;
    VersionInfo info;

    JUCE_DECLARE_NON_COPYABLE (InfoPanel)
};
}
