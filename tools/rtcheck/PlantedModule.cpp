// A stand-in for a plug-in that breaks two rules of the audio thread, built as the plug-in is
// (g++, a shared library loaded at run time). scripts/rtcheck renders it with `orvek-rtcheck
// --planted` before the plug-in and fails unless both faults are reported, so a check that has
// gone blind to them cannot pass:
// - a thread_local: the first touch on each new thread makes the loader allocate that thread's
//   block of the library's thread-local storage;
// - a function-local static with dynamic initialisation: its first run goes through the guard,
//   which can lock.

namespace
{
thread_local int touches = 0;

__attribute__ ((noinline)) int seedFrom (int x)
{
    return 7 * x + 1;
}
} // namespace

extern "C" int orvekPlantedThreadLocal (int x)
{
    touches += x;
    return touches;
}

extern "C" int orvekPlantedGuardedStatic (int x)
{
    static const int seed = seedFrom (x);
    return seed + x;
}
