/*
 * Counts the heap allocations, frees and blocking calls that a thread makes while it holds an
 * AllocationGuard. The global new and delete operators and several blocking C functions are
 * replaced for the whole program; each notes the call in a per-thread counter and then passes it
 * on to malloc, free or the C library. Counters move only while the thread's guard depth is above
 * zero, and a guard reports how far they have moved since it was built. Memory taken by calling
 * malloc directly is not counted.
 */
#include "support/AllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{
// A depth rather than a flag, so guards can be nested. All four variables are per thread: work on
// other threads is not counted, and no locking is needed to update them.
thread_local int guardDepth = 0;
thread_local int allocationCount = 0;
thread_local int deallocationCount = 0;
thread_local int blockingCount = 0;

void noteAllocation() noexcept
{
    if (guardDepth > 0)
        ++allocationCount;
}

void noteDeallocation (void* pointer) noexcept
{
    // Deleting a null pointer frees nothing, so it is not counted.
    if (guardDepth > 0 && pointer != nullptr)
        ++deallocationCount;
}

void noteBlockingCall() noexcept
{
    if (guardDepth > 0)
        ++blockingCount;
}

void* allocate (std::size_t size)
{
    // Noted before the attempt, so a failed allocation counts as well.
    noteAllocation();
    // operator new must return a non-null pointer even for size 0, while malloc (0) may return
    // null, which would be taken for a failure here. Hence at least 1 byte.
    if (auto* pointer = std::malloc (size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const auto align = (std::size_t) alignment;
    // aligned_alloc expects a size that is a multiple of the alignment, so it is rounded up: 20
    // bytes at alignment 16 become (20 + 15) / 16 x 16 = 32.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (auto* pointer = std::aligned_alloc (align, rounded))
        return pointer;
    throw std::bad_alloc();
}

void release (void* pointer) noexcept
{
    noteDeallocation (pointer);
    // free accepts memory from both malloc and aligned_alloc, so every form of delete can end
    // here.
    std::free (pointer);
}

// Resolved on first use without a guarded static, which could itself take a lock.
template <typename Function> Function next (std::atomic<Function>& resolved, const char* name)
{
    // Two threads may both find null and look the name up; they store the same address, so the
    // order does not matter.
    auto function = resolved.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT finds the next definition after this one, normally the C library's. Calling
        // the function by its own name would come back to the replacement and recurse without end.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        resolved.store (function, std::memory_order_release);
    }
    return function;
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // allocate reports failure by throwing, but this form must return null, and an exception
    // leaving a noexcept function would end the program.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Used for types aligned more strictly than the default, which plain malloc does not guarantee.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAligned (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void operator delete (void* pointer) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer) noexcept
{
    release (pointer);
}
// The size is ignored, as free needs only the pointer. The aligned forms below ignore the
// alignment for the same reason.
void operator delete (void* pointer, std::size_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::size_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, const std::nothrow_t&) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    release (pointer);
}
void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (pointer);
}
void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    release (pointer);
}

// The blocking calls, counted and passed on to the C library.
extern "C"
{
    // C linkage gives this the library's own symbol name, so calls bound to that name arrive here.
    // Each call counts, even when the mutex is free and nothing waits.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteBlockingCall();
        // Initialised with a constant, so it is ready before any code runs and needs no lock on
        // first use. The other replacements follow the same pattern, each with its own pointer.
        static std::atomic<int (*) (pthread_mutex_t*)> real{nullptr};
        return next (real, "pthread_mutex_lock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteBlockingCall();
        static std::atomic<int (*) (pthread_rwlock_t*)> real{nullptr};
        return next (real, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteBlockingCall();
        static std::atomic<int (*) (pthread_rwlock_t*)> real{nullptr};
        return next (real, "pthread_rwlock_wrlock") (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        noteBlockingCall();
        static std::atomic<int (*) (pthread_cond_t*, pthread_mutex_t*)> real{nullptr};
        return next (real, "pthread_cond_wait") (condition, mutex);
    }

    int sem_wait (sem_t* semaphore)
    {
        noteBlockingCall();
        static std::atomic<int (*) (sem_t*)> real{nullptr};
        return next (real, "sem_wait") (semaphore);
    }

    int nanosleep (const struct timespec* duration, struct timespec* remaining)
    {
        noteBlockingCall();
        static std::atomic<int (*) (const struct timespec*, struct timespec*)> real{nullptr};
        return next (real, "nanosleep") (duration, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        noteBlockingCall();
        static std::atomic<int (*) (useconds_t)> real{nullptr};
        return next (real, "usleep") (microseconds);
    }
}

namespace vemla::orvek::testing
{

// The starting values are taken because the counters are never reset. With nested guards, an inner
// guard that starts at 3 and sees 2 more allocations reports 2, while an outer one that started at
// 0 reports 5.
AllocationGuard::AllocationGuard()
    : startAllocations (allocationCount), startDeallocations (deallocationCount), startBlockingCalls (blockingCount)
{
    ++guardDepth;
}

AllocationGuard::~AllocationGuard()
{
    // The depth belongs to the current thread, so a guard must be destroyed on the thread that
    // built it.
    --guardDepth;
}

int AllocationGuard::allocations() const noexcept
{
    // Reads the calling thread's counter, so the result has meaning only on the guard's own
    // thread. The same holds for the two counts below.
    return allocationCount - startAllocations;
}
int AllocationGuard::deallocations() const noexcept
{
    return deallocationCount - startDeallocations;
}
int AllocationGuard::blockingCalls() const noexcept
{
    return blockingCount - startBlockingCalls;
}

} // namespace vemla::orvek::testing
