/*
 * Queues assets under one mutex and destroys them on a dedicated thread while the mutex is free,
 * so callers never wait for the freeing itself. Counts of batches queued and released tell a
 * waiter when its batches are gone. Both sides share one condition variable, hence notify_all.
 */
#include "core/SampleAudioReleaser.h"

#include <juce_core/juce_core.h>

namespace vemla::orvek
{

SampleAudioReleaser::SampleAudioReleaser() : thread ([this] { run(); }) {}

SampleAudioReleaser::~SampleAudioReleaser()
{
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void SampleAudioReleaser::release (ReleasedSampleAssets&& assets)
{
    if (assets.empty())
        return;
    {
        const std::scoped_lock lock (mutex);
        if (queue.empty())
            queue = std::move (assets);
        else
            std::move (assets.begin(), assets.end(), std::back_inserter (queue));
        ++batchesQueued;
    }
    assets.clear();
    changed.notify_all();
}

void SampleAudioReleaser::waitUntilReleased()
{
    std::unique_lock lock (mutex);
    // Fixed here, so later releases do not prolong the wait.
    const auto target = batchesQueued;
    changed.wait (lock, [&] { return batchesReleased >= target; });
}

void SampleAudioReleaser::run()
{
    juce::Thread::setCurrentThreadName ("Sample release");
    std::unique_lock lock (mutex);
    for (;;)
    {
        changed.wait (lock, [this] { return stopping || ! queue.empty(); });
        if (queue.empty())
            return; // stopping, and nothing is left

        auto batch = std::move (queue);
        queue.clear();
        // Read under the same lock as the move: if batch 4 arrives while 1 to 3 are freed,
        // batchesReleased becomes 3, and a waiter for 4 keeps waiting.
        const auto upTo = batchesQueued;
        lock.unlock();
        batch.clear(); // the audio whose last holder this was is freed here
        lock.lock();
        batchesReleased = upTo;
        changed.notify_all();
    }
}

} // namespace vemla::orvek
