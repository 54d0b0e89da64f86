#include <platform/BrokenPipes.h>

#include <csignal>

namespace
{
    void noAction (int) {}
}

void Platform::letWritesFail()
{
    // SIGPIPE is caught rather than ignored: an ignored signal stays ignored in the programs
    // started from here (the desktop's opener, say), while a caught one is theirs again.
    struct sigaction action {};
    action.sa_handler = noAction;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGPIPE, &action, nullptr);
}
