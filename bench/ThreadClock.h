#pragma once
// This thread's CPU time: a piece of work's own cost, without the time the scheduler gave to
// other threads of the shared machine.

#include <time.h>

namespace vemla::orvek::bench
{
inline double threadNanoseconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e9 + (double) t.tv_nsec;
}
} // namespace vemla::orvek::bench
