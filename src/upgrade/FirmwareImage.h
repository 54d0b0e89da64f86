#pragma once

#include <cstdint>

// One firmware image carried inside the program: what it installs, the header text sent to the
// bootloader ahead of it, and the payload, which the program never looks into. Constant data,
// alive for the whole run, so the upgrade manager can keep pointers into it.
struct FirmwareImage
{
    const char* versionLabel;           // compared with the version a tracker reports
    std::uint8_t isImage;               // announce the payload as "IMAGE" (set) or "PLAIN"
    std::uint8_t headerLength;          // without the terminating zero
    const char* headerText;             // device info format, ended by an empty line
    std::int32_t payloadLength;
    const std::uint8_t* payload;
};

extern const FirmwareImage bootloaderImage;
extern const FirmwareImage firmwareImage;
