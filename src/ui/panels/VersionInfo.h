#pragma once

#include <midi/DeviceView.h>

#include <vector>

namespace ConfigPanel
{
// What the version info panel shows and what it tells the update page: the program's name and
// version and, for the selected device, its serial number, firmware, bootloader and hardware.
// Plain values, so the decisions are testable without a component.
struct VersionInfo
{
    // The update page. The query value names the platform, the program's version and, with a
    // device selected, its hardware, firmware and serial number, so the page can say what is
    // newer than what the user has.
    static constexpr const char* updatePageAddress = "https://vantorel.example.org/headtracker/";
    static constexpr const char* queryKey = "v";

    // The first word of the query: the system this build runs on.
    static const char* platformName() noexcept;

    bool deviceKnown = false;
    juce::String serialText, firmwareText, bootloaderText, hardwareText;

    // Takes a newly selected device: its texts when it is there with its ports open; otherwise
    // the device is no longer known (the old texts stay, unshown and unsent).
    void select (const Midi::DeviceView*);

    juce::String updateQuery() const;

    // The update page's address with the query value as a URL parameter, so that whatever the
    // device's texts hold stays inside the value.
    juce::URL updatePage() const;

    // The lines the panel shows: the program's name and version, then the device's fields.
    struct Row
    {
        juce::String caption, value;
    };

    std::vector<Row> rows() const;
};
}
