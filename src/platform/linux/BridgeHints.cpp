#include <platform/BridgeHints.h>

// The service's command, which is how it runs for most; one started by hand ends with Ctrl+C.
const char* Platform::howToStopTheBridge() noexcept
{
    return "systemctl --user stop vantorel-bridge";
}

const char* Platform::howToReloadTheBridge() noexcept
{
    return "reload (SIGUSR1, or systemctl --user reload vantorel-bridge)";
}
