#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace test
{
    // Points HOME at a fresh temporary folder for the life of the object, so that the program's
    // files land there and nowhere else.
    struct TempHome
    {
        TempHome()
        {
            if (const char* old = std::getenv ("HOME"))
                previous = old;

            ::setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
            ::unsetenv ("XDG_CONFIG_HOME");
            folder.getFile().createDirectory();
        }

        ~TempHome()
        {
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        }

        juce::TemporaryFile folder;
        juce::String previous;
    };
}
