#pragma once
// Counts heap allocations, frees and blocking calls (mutex and rwlock locks, condition waits,
// semaphore waits, sleeps) made by the current thread while a guard is alive. The test program
// replaces the global operator new / delete and wraps the blocking calls to count them.

namespace vemla::orvek::testing
{

class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    int allocations() const noexcept;
    int deallocations() const noexcept;
    int blockingCalls() const noexcept;

private:
    int startAllocations, startDeallocations, startBlockingCalls;
};

} // namespace vemla::orvek::testing
