#pragma once

#include <platform/DesktopOpener.h>

#include <string>

// The desktop's opener on Linux: a program (xdg-open) started with the address as its one
// argument, and the file manager asked over the session bus to show a file.
class LinuxDesktopOpener final : public DesktopOpener
{
public:
    // The program that opens addresses on Linux desktops, looked up on PATH.
    static constexpr const char* defaultOpener = "xdg-open";

    // How long the file manager has to answer before its folder is opened instead.
    static constexpr int showItemsTimeoutSeconds = 10;

    // `opener` is looked up on PATH unless it holds a "/".
    explicit LinuxDesktopOpener (std::string opener = defaultOpener);

    // No shell is involved, so nothing in the address can run as a command; the opener gets no
    // descriptors of ours beyond /dev/null as its standard streams.
    bool open (const juce::URL& address) override;

    // The file manager is asked over the session bus (org.freedesktop.FileManager1.ShowItems);
    // where none answers, or the file does not exist, its folder is opened instead, by an address
    // made from the path's bytes as fileUri makes the file's. The asking happens on a thread of
    // its own.
    bool showFile (const juce::File& file) override;

    // A file:// address in which every byte of the path but letters, digits, "/", "-", ".", "_"
    // and "~" is percent-encoded, so that it can stand inside any quoting.
    static juce::String fileUri (const juce::File& file);

private:
    const std::string opener;
};
