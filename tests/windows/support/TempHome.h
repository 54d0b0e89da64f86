#pragma once

// The Windows build's TempHome (found before tests/support/TempHome.h on its include path): a
// fresh temporary folder for the life of the object. Windows programs ask the shell for the
// user's folders rather than reading HOME, so nothing is redirected: the tests using it give
// their folders by path, and the Wine prefix of the build tree is the user's profile.
#include <juce_core/juce_core.h>

namespace test
{
    struct TempHome
    {
        TempHome()      { folder.getFile().createDirectory(); }
        ~TempHome()     { folder.getFile().deleteRecursively(); }

        juce::File getFile() const              { return folder.getFile(); }
        juce::File runtimeFolder() const        { return folder.getFile().getChildFile ("run"); }

        juce::TemporaryFile folder;
    };
}
