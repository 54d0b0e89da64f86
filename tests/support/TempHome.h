#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace test
{
    // Points HOME at a fresh temporary folder for the life of the object, so that the program's
    // files land there and nowhere else, and XDG_RUNTIME_DIR at a private folder inside it, so
    // that the program's single-instance lock is the test's own.
    struct TempHome
    {
        TempHome()
        {
            remember ("HOME", previousHome);
            remember ("XDG_RUNTIME_DIR", previousRuntime);

            folder.getFile().createDirectory();
            ::mkdir (runtimeFolder().getFullPathName().toRawUTF8(), 0700);

            ::setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
            ::setenv ("XDG_RUNTIME_DIR", runtimeFolder().getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("XDG_CONFIG_HOME");
        }

        ~TempHome()
        {
            restore ("HOME", previousHome);
            restore ("XDG_RUNTIME_DIR", previousRuntime);
            folder.getFile().deleteRecursively();
        }

        juce::File getFile() const              { return folder.getFile(); }
        juce::File runtimeFolder() const        { return folder.getFile().getChildFile ("run"); }
        juce::File settingsFolder() const       { return folder.getFile().getChildFile (".config/Vantorel"); }

        juce::TemporaryFile folder;

    private:
        static void remember (const char* name, std::optional<juce::String>& value)
        {
            if (const char* old = std::getenv (name))
                value = old;
        }

        static void restore (const char* name, const std::optional<juce::String>& value)
        {
            if (value)
                ::setenv (name, value->toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

        std::optional<juce::String> previousHome, previousRuntime;
    };
}
