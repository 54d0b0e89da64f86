#pragma once

#include <ctime>

namespace bench
{
    // CPU time of the calling thread, so that other programs' load does not count.
    inline double threadSeconds()
    {
        timespec t {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }
}
