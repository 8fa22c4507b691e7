// Counts the allocation, lock and wait calls one thread makes while it is marked: the host-call
// program links a library that defines malloc, pthread_mutex_lock and the rest ahead of the C
// library, so that the plug-in it loads calls them too. Only the marked thread's calls count.
#pragma once

#include <array>
#include <string>

namespace vemla::orvek::hostcalls::audiothread
{
enum Call
{
    malloc_,
    calloc_,
    realloc_,
    free_,
    aligned_alloc_,
    posix_memalign_,
    memalign_,
    pthread_mutex_lock_,
    pthread_mutex_trylock_,
    pthread_mutex_timedlock_,
    pthread_rwlock_rdlock_,
    pthread_rwlock_wrlock_,
    pthread_rwlock_tryrdlock_,
    pthread_rwlock_trywrlock_,
    pthread_rwlock_timedrdlock_,
    pthread_rwlock_timedwrlock_,
    pthread_cond_wait_,
    pthread_cond_timedwait_,
    sem_wait_,
    sem_timedwait_,
    nanosleep_,
    clock_nanosleep_,
    usleep_,
    sched_yield_,
    numCalls
};

struct Counts
{
    std::array<unsigned long, numCalls> calls{};

    unsigned long total() const;
    // "realloc 2, pthread_mutex_lock 1", or "none".
    std::string describe() const;
    Counts& operator+= (const Counts& other);
};

// From now on the calling thread's calls count, until stop(), which answers them.
void start();
Counts stop();

// Whether the program's allocation calls reach the counter: not when a sanitizer's runtime
// defines them first.
enum class Reach
{
    counted,
    behindSanitizer,
    blind
};
Reach reach();
} // namespace vemla::orvek::hostcalls::audiothread
