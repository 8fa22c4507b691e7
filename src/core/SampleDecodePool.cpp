/*
 * Runs queued jobs on one thread that lives as long as the pool. A single mutex guards the queue,
 * the running entry and the stop flag. One condition variable serves both directions: it wakes the
 * loop for new work or a stop, and wakes removal when a job ends. Jobs run with the mutex
 * released, so others can add and count meanwhile.
 */
#include "core/SampleDecodePool.h"

#include <chrono>

namespace vemla::orvek
{

SampleDecodePool::SampleDecodePool() : thread ([this] { run(); }) {}

SampleDecodePool::~SampleDecodePool()
{
    removeAllJobs (true, -1);
    {
        const std::scoped_lock lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void SampleDecodePool::addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished)
{
    if (job == nullptr)
        return;
    {
        const std::scoped_lock lock (mutex);
        queue.push_back ({ job, deleteJobWhenFinished });
    }
    // Removal may wait on the same variable; waking just one thread could pick that waiter and
    // leave the loop asleep.
    changed.notify_all();
}

int SampleDecodePool::getNumJobs() const
{
    const std::scoped_lock lock (mutex);
    return (int) queue.size() + (running.job != nullptr ? 1 : 0);
}

juce::StringArray SampleDecodePool::getNamesOfAllJobs (bool onlyActive) const
{
    const std::scoped_lock lock (mutex);
    juce::StringArray names;
    if (running.job != nullptr)
        names.add (running.job->getJobName());
    if (! onlyActive)
        for (const auto& entry : queue)
            names.add (entry.job->getJobName());
    return names;
}

bool SampleDecodePool::removeAllJobs (bool interruptRunningJobs, int timeOutMs)
{
    std::deque<Entry> dropped;
    std::unique_lock lock (mutex);
    // Taken under the lock but deleted after it is released, even when the wait below times out.
    dropped.swap (queue);
    if (interruptRunningJobs && running.job != nullptr)
        running.job->signalJobShouldExit();

    const auto idle = [this] { return running.job == nullptr; };
    bool finished = true;
    if (timeOutMs < 0)
        changed.wait (lock, idle);
    else
        finished = changed.wait_for (lock, std::chrono::milliseconds (timeOutMs), idle);
    lock.unlock();

    for (auto& entry : dropped)
        finish (entry);
    return finished;
}

void SampleDecodePool::finish (Entry entry)
{
    if (entry.owned)
        delete entry.job;
}

void SampleDecodePool::run()
{
    juce::Thread::setCurrentThreadName ("Sample decode");
    std::unique_lock lock (mutex);
    for (;;)
    {
        changed.wait (lock, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            return;

        // Moved from queue to running under one lock, so a count of three stays three (2 + 1).
        running = queue.front();
        queue.pop_front();
        lock.unlock();

        const auto status = running.job->runJob();

        lock.lock();
        const auto done = running;
        running = {};
        // A repeating job rejoins behind those waiting, unless it was told to exit.
        if (status == juce::ThreadPoolJob::jobNeedsRunningAgain && ! done.job->shouldExit())
        {
            queue.push_back (done);
        }
        else if (done.owned)
        {
            lock.unlock();
            delete done.job;
            lock.lock();
        }
        changed.notify_all();
    }
}

} // namespace vemla::orvek
