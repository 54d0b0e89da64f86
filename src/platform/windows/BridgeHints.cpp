#include <platform/BridgeHints.h>

// There are no signals and no user services: the bridge runs in a console window, whose Ctrl+C
// and R keys it takes (see QuitSignals).
const char* Platform::howToStopTheBridge() noexcept
{
    return "Ctrl+C in its console window, or close that window";
}

const char* Platform::howToReloadTheBridge() noexcept
{
    return "press R in this console";
}
