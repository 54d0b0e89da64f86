#include "VersionInfo.h"

#include <Version.h>
#include <platform/ThisSystem.h>

namespace ConfigPanel
{
const char* VersionInfo::platformName() noexcept
{
    // The page answers for the system it is told about, so each build names its own.
    return Platform::name();
}

void VersionInfo::select (const Midi::DeviceView* device)
{
    deviceKnown = false;

    if (device == nullptr || ! device->connected)
        return;

    // Versions are shown without their dates: "0.72 (2024-09-09)" reads "0.72".
    const auto& info = device->info;
    firmwareText = info.valueFor ('m').substring (0, 4);
    bootloaderText = info.valueFor ('b').substring (0, 4);
    hardwareText = info.valueFor ('/');
    serialText = info.valueFor ('#');
    deviceKnown = true;
}

juce::String VersionInfo::updateQuery() const
{
    auto query = juce::String (platformName()) + "_" + Vantorel::version;

    // The bootloader version is shown but not sent.
    if (deviceKnown)
        query << "_" << hardwareText << "_" << firmwareText << "_" << serialText;

    return query;
}

juce::URL VersionInfo::updatePage() const
{
    return juce::URL (updatePageAddress).withParameter (queryKey, updateQuery());
}

std::vector<VersionInfo::Row> VersionInfo::rows() const
{
    std::vector<Row> result { { "Vantorel", Vantorel::version } };

    if (deviceKnown)
    {
        result.push_back ({ "Serial number", serialText });
        result.push_back ({ "Firmware", firmwareText });
        result.push_back ({ "Bootloader", bootloaderText });
        result.push_back ({ "Hardware", hardwareText });
    }

    return result;
}
}
