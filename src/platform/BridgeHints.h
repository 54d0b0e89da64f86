#pragma once

// How a user stops vantorel-bridge or has it read its files again, in the words its messages
// use (each system's own in src/platform/<system>/BridgeHints.cpp).
namespace Platform
{
    // How the user stops a running vantorel-bridge, as the words after "stop it first" say it
    // ("systemctl --user stop vantorel-bridge").
    const char* howToStopTheBridge() noexcept;

    // How the user has vantorel-bridge read its profile file again, as the words after "then" in
    // its own output say it ("reload (SIGUSR1, ...)").
    const char* howToReloadTheBridge() noexcept;
}
