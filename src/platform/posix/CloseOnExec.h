#pragma once

// Descriptors that the programs started from here do not inherit, marked so as they are made
// where the system can (each system's own in src/platform/<system>/CloseOnExec.cpp).
namespace CloseOnExec
{
    // As socket(); -1 with errno set when none could be made.
    int socket (int family, int type, int protocol) noexcept;

    // As pipe(); false with errno set when none could be made.
    bool pipe (int fds[2]) noexcept;
}
