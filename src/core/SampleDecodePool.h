#pragma once
// The decode thread: runs decode jobs one at a time, in the order they came. Stopping it asks the
// running job to exit and joins the thread, however long that takes; the thread is never killed
// (a thread killed by force mid-decode leaves its locks and its objects to whoever comes next).

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vemla::orvek
{

class SampleDecodePool
{
public:
    SampleDecodePool();
    // Drops the queued jobs, asks the running one to exit and joins the thread.
    ~SampleDecodePool();

    SampleDecodePool (const SampleDecodePool&) = delete;
    SampleDecodePool& operator= (const SampleDecodePool&) = delete;

    // The pool deletes the job once it has finished when deleteJobWhenFinished is set.
    void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished);

    // Queued and running jobs.
    int getNumJobs() const;
    // The names of the running job and, unless onlyActive, of the queued ones after it.
    juce::StringArray getNamesOfAllJobs (bool onlyActive) const;

    // Drops the queued jobs; with interruptRunningJobs, asks the running one to exit. Then waits
    // up to timeOutMs for it to finish (a negative time: as long as it takes): false when it still
    // runs.
    bool removeAllJobs (bool interruptRunningJobs, int timeOutMs);

private:
    struct Entry
    {
        juce::ThreadPoolJob* job = nullptr;
        bool owned = false;
    };

    void run();
    static void finish (Entry entry);

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> queue;
    Entry running;
    bool stopping = false;
    std::thread thread; // last: it starts once everything above is made
};

} // namespace vemla::orvek
