#include <platform/DesktopOpener.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <thread>

namespace
{
    // The shell's own open: the address is one argument of ShellExecuteW, which hands it to the
    // user's browser or Explorer as it is. No command interpreter sees it.
    bool shellOpen (const juce::String& target)
    {
        const auto result = ::ShellExecuteW (nullptr, L"open", target.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
        return (INT_PTR) result > 32;
    }

    // Explorer's window of the file's folder with the file selected. False where the shell
    // cannot (no such file, no Explorer).
    bool selectInFolder (const juce::File& file)
    {
        const auto path = file.getFullPathName().replaceCharacter ('/', '\\');
        PIDLIST_ABSOLUTE item = nullptr;
        if (FAILED (::SHParseDisplayName (path.toWideCharPointer(), nullptr, &item, 0, nullptr)) || item == nullptr)
            return false;

        const bool shown = SUCCEEDED (::SHOpenFolderAndSelectItems (item, 0, nullptr, 0));
        ::CoTaskMemFree (item);
        return shown;
    }

    class WindowsDesktopOpener final : public DesktopOpener
    {
    public:
        bool open (const juce::URL& address) override
        {
            return shellOpen (address.toString (true));
        }

        bool showFile (const juce::File& file) override
        {
            // The shell may take its time: a thread of its own, with COM as the shell wants it.
            std::thread ([file]
            {
                const bool com = SUCCEEDED (::CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));

                if (! (file.existsAsFile() && selectInFolder (file)))
                    shellOpen (file.getParentDirectory().getFullPathName());

                if (com)
                    ::CoUninitialize();
            }).detach();

            // Explorer is always there to open the folder with.
            return true;
        }
    };
}

DesktopOpener& DesktopOpener::forThisSystem()
{
    static WindowsDesktopOpener opener;
    return opener;
}
