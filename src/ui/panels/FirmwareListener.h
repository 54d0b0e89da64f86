#pragma once

// Firmware choices that more than one panel keeps: the app settings store whether updates are
// ignored, the upgrade panel acts on both, the troubleshooting panel offers a reinstall. Whoever
// changes one tells the main component, which passes it on to every panel that keeps it.
//
// Message thread.
enum class FirmwareOption
{
    IgnoreUpdates = 0,
    Reinstall = 1
};

struct FirmwareListener
{
    virtual ~FirmwareListener() = default;

    virtual void firmwareOptionChanged (FirmwareOption /*option*/, bool /*value*/) {}
};
