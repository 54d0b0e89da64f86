/*
 * Close-on-exec is set by the creating call itself, leaving no gap for another thread's fork and
 * exec.
 */
#include "../posix/CloseOnExec.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

int CloseOnExec::socket (int family, int type, int protocol) noexcept
{
    return ::socket (family, type | SOCK_CLOEXEC, protocol);
}

bool CloseOnExec::pipe (int fds[2]) noexcept
{
    return ::pipe2 (fds, O_CLOEXEC) == 0;
}
