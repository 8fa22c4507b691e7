// The counting definitions of the allocation, lock and wait calls. Linked into the host-call
// program as a shared library, it comes before the C library in the global scope, so that the
// program and the plug-in it loads both call these. Each forwards to the C library (its
// __libc_ allocation entry points, or the next definition found at load time) and counts the
// call when the calling thread is the marked one. The mark is an atomic thread id, not a
// thread_local: touching thread-local storage may itself allocate.

#include "../AudioThreadCalls.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// Measures which allocating, locking and waiting calls one thread makes between start() and
// stop(). start() zeroes the shared counters and marks its caller; the wrappers at the end pass
// through note(), which counts on the marked thread alone, and then forward; stop() removes the
// mark and copies the counters into a Counts. Mark and counters are shared by the whole process,
// so measurements must not overlap. reach() measures a known pair of calls to tell whether the
// wrappers are reached at all.
extern "C"
{
    // Called directly because looking malloc up with dlsym could itself allocate, and so re-enter
    // the malloc below before it had an address to forward to.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}

namespace vemla::orvek::hostcalls::audiothread
{
namespace
{
// 0 means that no thread is marked, which works because glibc's pthread_t is an integer and a
// running thread's is not 0. Constant initialisation matters: malloc can be called before the
// constructors have run.
std::atomic<pthread_t> marked{ 0 };
std::array<std::atomic<unsigned long>, numCalls> counts{};

// Must not allocate, lock or wait, or it would re-enter the wrappers. Relaxed order is enough: the
// marked thread stored the mark itself and so sees it.
inline void note (Call call)
{
    if (const auto thread = marked.load (std::memory_order_relaxed);
        thread != 0 && pthread_equal (thread, pthread_self()))
        counts[(size_t) call].fetch_add (1, std::memory_order_relaxed);
}

// Must follow the order of Call, since describe() prints names[i] beside calls[i]. A missing last
// entry would be a null pointer, from which no std::string can be made.
const char* const names[numCalls] = {
    "malloc",
    "calloc",
    "realloc",
    "free",
    "aligned_alloc",
    "posix_memalign",
    "memalign",
    "pthread_mutex_lock",
    "pthread_mutex_trylock",
    "pthread_mutex_timedlock",
    "pthread_rwlock_rdlock",
    "pthread_rwlock_wrlock",
    "pthread_rwlock_tryrdlock",
    "pthread_rwlock_trywrlock",
    "pthread_rwlock_timedrdlock",
    "pthread_rwlock_timedwrlock",
    "pthread_cond_wait",
    "pthread_cond_timedwait",
    "sem_wait",
    "sem_timedwait",
    "nanosleep",
    "clock_nanosleep",
    "usleep",
    "sched_yield",
};

// The C library's definition of a call that has no __libc_ entry point. The condition variable
// calls exist in two versions; the current one is asked for by name.
template <typename Function> Function next (Function& cached, const char* name, const char* version = nullptr)
{
    // Usually filled already by resolveAll(); the lookup here serves earlier calls, such as a lock
    // taken in another library's constructor. RTLD_NEXT searches behind the object that holds this
    // code, so it finds the C library's function and not the wrapper, which would call itself
    // forever.
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (version != nullptr ? dlvsym (RTLD_NEXT, name, version)
                                                                : dlsym (RTLD_NEXT, name));
    return cached;
}

// The null initialisers are constants, in place before code runs. An initialiser run at load time
// could wipe an address that an early call had already cached.
struct Next
{
    int (*mutexLock) (pthread_mutex_t*) = nullptr;
    int (*mutexTrylock) (pthread_mutex_t*) = nullptr;
    int (*mutexTimedlock) (pthread_mutex_t*, const timespec*) = nullptr;
    int (*rdlock) (pthread_rwlock_t*) = nullptr;
    int (*wrlock) (pthread_rwlock_t*) = nullptr;
    int (*tryrdlock) (pthread_rwlock_t*) = nullptr;
    int (*trywrlock) (pthread_rwlock_t*) = nullptr;
    int (*timedrdlock) (pthread_rwlock_t*, const timespec*) = nullptr;
    int (*timedwrlock) (pthread_rwlock_t*, const timespec*) = nullptr;
    int (*condWait) (pthread_cond_t*, pthread_mutex_t*) = nullptr;
    int (*condTimedwait) (pthread_cond_t*, pthread_mutex_t*, const timespec*) = nullptr;
    int (*semWait) (sem_t*) = nullptr;
    int (*semTimedwait) (sem_t*, const timespec*) = nullptr;
    int (*sleep) (const timespec*, timespec*) = nullptr;
    int (*clockSleep) (clockid_t, int, const timespec*, timespec*) = nullptr;
    int (*microsleep) (useconds_t) = nullptr;
    int (*yield)() = nullptr;
} nextOf;

// Resolved before main, so that the marked thread never enters the dynamic linker here.
__attribute__ ((constructor)) void resolveAll()
{
    // Names and versions must match those the wrappers pass: whichever lookup comes first fills
    // the pointer for good.
    next (nextOf.mutexLock, "pthread_mutex_lock");
    next (nextOf.mutexTrylock, "pthread_mutex_trylock");
    next (nextOf.mutexTimedlock, "pthread_mutex_timedlock");
    next (nextOf.rdlock, "pthread_rwlock_rdlock");
    next (nextOf.wrlock, "pthread_rwlock_wrlock");
    next (nextOf.tryrdlock, "pthread_rwlock_tryrdlock");
    next (nextOf.trywrlock, "pthread_rwlock_trywrlock");
    next (nextOf.timedrdlock, "pthread_rwlock_timedrdlock");
    next (nextOf.timedwrlock, "pthread_rwlock_timedwrlock");
    // Signal and broadcast are not wrapped, so the waits have to use the same current version to
    // agree with them on the contents of pthread_cond_t.
    next (nextOf.condWait, "pthread_cond_wait", "GLIBC_2.3.2");
    next (nextOf.condTimedwait, "pthread_cond_timedwait", "GLIBC_2.3.2");
    next (nextOf.semWait, "sem_wait");
    next (nextOf.semTimedwait, "sem_timedwait");
    next (nextOf.sleep, "nanosleep");
    next (nextOf.clockSleep, "clock_nanosleep");
    next (nextOf.microsleep, "usleep");
    next (nextOf.yield, "sched_yield");
}
} // namespace

unsigned long Counts::total() const
{
    unsigned long sum = 0;
    for (auto n : calls)
        sum += n;
    return sum;
}

// Lists the nonzero counters in Call order: two malloc calls and one free give "malloc 2, free 1".
// It builds strings, so calling it on the marked thread before stop() would add to the counters.
std::string Counts::describe() const
{
    std::string text;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] != 0)
            text += (text.empty() ? "" : ", ") + std::string (names[i]) + " " + std::to_string (calls[i]);
    return text.empty() ? "none" : text;
}

Counts& Counts::operator+= (const Counts& other)
{
    for (size_t i = 0; i < calls.size(); ++i)
        calls[i] += other.calls[i];
    return *this;
}

void start()
{
    for (auto& n : counts)
        n.store (0, std::memory_order_relaxed);
    // The mark comes after the clearing, so no call of the new measurement is wiped. A second
    // start() discards the counts so far and moves the mark to its caller.
    marked.store (pthread_self(), std::memory_order_seq_cst);
}

Counts stop()
{
    // Unmarked before copying, so that the marked thread, when it calls this itself, adds nothing
    // while the counters are read. They keep their values until the next start().
    marked.store (0, std::memory_order_seq_cst);
    Counts result;
    for (size_t i = 0; i < counts.size(); ++i)
        result.calls[i] = counts[i].load (std::memory_order_relaxed);
    return result;
}

// Runs a measurement of its own, so it clears the counters and must not be called between another
// start() and stop().
Reach reach()
{
    // Through volatile pointers, so that the compiler can neither drop the pair nor call the
    // C library directly: the call goes where the plug-in's calls go.
    void* (*volatile allocate) (size_t) = &malloc;
    void (*volatile release) (void*) = &free;
    start();
    release (allocate (24));
    const auto counted = stop();
    // Both counters must be exactly 1; if either call went past the wrappers, a zero count
    // elsewhere would prove nothing.
    if (counted.calls[malloc_] == 1 && counted.calls[free_] == 1)
        return Reach::counted;
    // A sanitizer runtime brings its own malloc and free, which can come ahead of these; its init
    // symbol gives it away.
    const bool sanitizer = dlsym (RTLD_DEFAULT, "__asan_init") != nullptr ||
                           dlsym (RTLD_DEFAULT, "__tsan_init") != nullptr ||
                           dlsym (RTLD_DEFAULT, "__msan_init") != nullptr;
    return sanitizer ? Reach::behindSanitizer : Reach::blind;
}
} // namespace vemla::orvek::hostcalls::audiothread

using vemla::orvek::hostcalls::audiothread::Call;
using vemla::orvek::hostcalls::audiothread::next;
using vemla::orvek::hostcalls::audiothread::nextOf;
using vemla::orvek::hostcalls::audiothread::note;

// C linkage and the exact C names let the dynamic linker bind callers here. Each call is noted
// before it is forwarded, so one that blocks or fails counts too.
extern "C"
{
    void* malloc (size_t size)
    {
        note (Call::malloc_);
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note (Call::calloc_);
        return __libc_calloc (count, size);
    }

    // Counts as one realloc, even for a null pointer or when the block moves: the C library's
    // inner allocation and release do not come back through the wrappers.
    void* realloc (void* pointer, size_t size)
    {
        note (Call::realloc_);
        return __libc_realloc (pointer, size);
    }

    // free (nullptr) does nothing, as C++ destructors of empty containers rely on: not a call to count.
    void free (void* pointer)
    {
        if (pointer != nullptr)
            note (Call::free_);
        __libc_free (pointer);
    }

    // Shares its forwarding target with memalign but keeps a counter of its own.
    void* aligned_alloc (size_t alignment, size_t size)
    {
        note (Call::aligned_alloc_);
        return __libc_memalign (alignment, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note (Call::memalign_);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        note (Call::posix_memalign_);
        // Accepts powers of two no smaller than a pointer. With 8-byte pointers 16 passes, 4 is
        // too small, and 24 fails because 24 & 23 is 16.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* pointer = __libc_memalign (alignment, size);
        // Errors go back as the return value and leave *out untouched. A null result for size 0 is
        // a success and is stored.
        if (pointer == nullptr && size != 0)
            return ENOMEM;
        *out = pointer;
        return 0;
    }

    // Counts the call whether or not the mutex was contended, so a count does not mean that the
    // thread waited.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        note (Call::pthread_mutex_lock_);
        return next (nextOf.mutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        note (Call::pthread_mutex_trylock_);
        return next (nextOf.mutexTrylock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_mutex_timedlock (pthread_mutex_t* mutex, const timespec* until)
    {
        note (Call::pthread_mutex_timedlock_);
        return next (nextOf.mutexTimedlock, "pthread_mutex_timedlock") (mutex, until);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        note (Call::pthread_rwlock_rdlock_);
        return next (nextOf.rdlock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        note (Call::pthread_rwlock_wrlock_);
        return next (nextOf.wrlock, "pthread_rwlock_wrlock") (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
    {
        note (Call::pthread_rwlock_tryrdlock_);
        return next (nextOf.tryrdlock, "pthread_rwlock_tryrdlock") (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
    {
        note (Call::pthread_rwlock_trywrlock_);
        return next (nextOf.trywrlock, "pthread_rwlock_trywrlock") (lock);
    }

    int pthread_rwlock_timedrdlock (pthread_rwlock_t* lock, const timespec* until)
    {
        note (Call::pthread_rwlock_timedrdlock_);
        return next (nextOf.timedrdlock, "pthread_rwlock_timedrdlock") (lock, until);
    }

    int pthread_rwlock_timedwrlock (pthread_rwlock_t* lock, const timespec* until)
    {
        note (Call::pthread_rwlock_timedwrlock_);
        return next (nextOf.timedwrlock, "pthread_rwlock_timedwrlock") (lock, until);
    }

    // The C library releases and retakes the mutex inside the wait, which adds nothing to the
    // pthread_mutex_lock counter.
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        note (Call::pthread_cond_wait_);
        return next (nextOf.condWait, "pthread_cond_wait", "GLIBC_2.3.2") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        note (Call::pthread_cond_timedwait_);
        return next (nextOf.condTimedwait, "pthread_cond_timedwait", "GLIBC_2.3.2") (condition, mutex, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        note (Call::sem_wait_);
        return next (nextOf.semWait, "sem_wait") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        note (Call::sem_timedwait_);
        return next (nextOf.semTimedwait, "sem_timedwait") (semaphore, until);
    }

    int nanosleep (const timespec* duration, timespec* left)
    {
        note (Call::nanosleep_);
        return next (nextOf.sleep, "nanosleep") (duration, left);
    }

    int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* left)
    {
        note (Call::clock_nanosleep_);
        return next (nextOf.clockSleep, "clock_nanosleep") (clock, flags, duration, left);
    }

    int usleep (useconds_t microseconds)
    {
        note (Call::usleep_);
        return next (nextOf.microsleep, "usleep") (microseconds);
    }

    int sched_yield()
    {
        note (Call::sched_yield_);
        return next (nextOf.yield, "sched_yield")();
    }
}
