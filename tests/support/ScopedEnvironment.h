#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>

namespace test
{
    // Sets an environment variable for the life of the object (programs started meanwhile
    // inherit it), then puts back what was there, or nothing.
    struct ScopedEnvironment
    {
        ScopedEnvironment (const char* variableName, const juce::String& value) : name (variableName)
        {
            if (const char* old = std::getenv (name))
                previous = old;
            set (value);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                set (*previous);
            else
                ::unsetenv (name);
        }

        void set (const juce::String& value)    { ::setenv (name, value.toRawUTF8(), 1); }

        const char* const name;
        std::optional<juce::String> previous;
    };
}
