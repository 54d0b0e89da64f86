#include <platform/BrokenPipes.h>

void Platform::letWritesFail()
{
    // A write to a pipe whose reader has gone already fails with an error here; no signal.
}
