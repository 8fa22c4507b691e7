/*
 * Keeps a fixed table of thread ids: each enter claims one free entry, each leave clears one, and
 * an overflow count takes the rest. Every enter needs one leave on the same thread.
 */
#include "core/ThreadsInCall.h"

namespace vemla::orvek
{

void ThreadsInCall::enter() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (auto& entry : entries)
    {
        // Set afresh for each entry, since a failed exchange overwrites it with the id found
        // there.
        juce::Thread::ThreadID expected = nullptr;
        if (entry.compare_exchange_strong (expected, self))
            return;
    }
    ++beyondEntries;
}

void ThreadsInCall::leave() noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (auto& entry : entries)
    {
        // Only this thread writes or clears an entry holding its own id.
        if (entry.load() == self)
        {
            entry.store (nullptr);
            return;
        }
    }
    // A thread holding both entries and overflow calls clears its entries first.
    --beyondEntries;
}

bool ThreadsInCall::includesCallingThread() const noexcept
{
    if (beyondEntries.load() > 0)
        return true;
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& entry : entries)
        if (entry.load() == self)
            return true;
    return false;
}

} // namespace vemla::orvek
