// The decode thread: jobs run one at a time in order; stopping asks the running job to exit and
// waits for it however long it takes, never killing the thread.

#include "core/SampleDecodePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace vemla::orvek;

namespace
{
struct Journal
{
    std::mutex mutex;
    std::vector<juce::String> events;
    std::atomic<int> deleted { 0 };

    void add (const juce::String& event)
    {
        const std::scoped_lock lock (mutex);
        events.push_back (event);
    }
    std::vector<juce::String> copy()
    {
        const std::scoped_lock lock (mutex);
        return events;
    }
};

// Records its start and end; holds the thread for busyMs, asking to exit every 5 ms unless it
// ignores the request (a job stuck in a call that cannot ask).
class RecordingJob final : public juce::ThreadPoolJob
{
public:
    RecordingJob (const juce::String& jobName, Journal& journalToUse, int busyMs, bool ignoresExit)
        : juce::ThreadPoolJob (jobName), journal (journalToUse), busyFor (busyMs), ignores (ignoresExit)
    {
    }
    ~RecordingJob() override { ++journal.deleted; }

    JobStatus runJob() override
    {
        journal.add (getJobName() + " started");
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (busyFor);
        while (std::chrono::steady_clock::now() < until)
        {
            if (! ignores && shouldExit())
            {
                journal.add (getJobName() + " asked to exit");
                return jobHasFinished;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        journal.add (getJobName() + " ended");
        return jobHasFinished;
    }

private:
    Journal& journal;
    int busyFor;
    bool ignores;
};

bool waitUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return condition();
}
} // namespace

TEST (SampleDecodePool, RunsJobsOneAtATimeInTheirOrderAndDeletesTheOnesItOwns)
{
    Journal journal;
    RecordingJob kept ("kept", journal, 10, false);
    {
        SampleDecodePool pool;
        pool.addJob (new RecordingJob ("first", journal, 60, false), true);
        pool.addJob (new RecordingJob ("second", journal, 10, false), true);
        pool.addJob (&kept, false);
        ASSERT_TRUE (waitUntil ([&] { return ! journal.copy().empty(); }));
        EXPECT_EQ (pool.getNamesOfAllJobs (true).joinIntoString (","), "first");
        EXPECT_EQ (pool.getNamesOfAllJobs (false).joinIntoString (","), "first,second,kept");
        EXPECT_EQ (pool.getNumJobs(), 3);
        ASSERT_TRUE (waitUntil ([&] { return pool.getNumJobs() == 0; }));
    }
    const std::vector<juce::String> expected = { "first started", "first ended",  "second started",
                                                 "second ended",  "kept started", "kept ended" };
    EXPECT_EQ (journal.copy(), expected);
    EXPECT_EQ (journal.deleted.load(), 2) << "the job the pool does not own is left to its owner";
}

TEST (SampleDecodePool, StoppingAsksTheRunningJobToExitAndDropsTheQueuedOnes)
{
    Journal journal;
    {
        SampleDecodePool pool;
        pool.addJob (new RecordingJob ("running", journal, 10000, false), true);
        pool.addJob (new RecordingJob ("queued", journal, 10, false), true);
        ASSERT_TRUE (waitUntil ([&] { return ! journal.copy().empty(); }));
    }
    const std::vector<juce::String> expected = { "running started", "running asked to exit" };
    EXPECT_EQ (journal.copy(), expected);
    EXPECT_EQ (journal.deleted.load(), 2);
}

TEST (SampleDecodePool, AJobThatDoesNotAskIsWaitedForNeverKilled)
{
    // Held past the half second after which a framework pool kills its threads: the job still
    // runs to its end and the pool is destroyed only after it.
    Journal journal;
    const auto start = std::chrono::steady_clock::now();
    {
        SampleDecodePool pool;
        pool.addJob (new RecordingJob ("deaf", journal, 900, true), true);
        ASSERT_TRUE (waitUntil ([&] { return ! journal.copy().empty(); }));
        EXPECT_FALSE (pool.removeAllJobs (true, 50)) << "the job still runs after the time given";
        EXPECT_EQ (pool.getNumJobs(), 1);
    }
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (900));
    const std::vector<juce::String> expected = { "deaf started", "deaf ended" };
    EXPECT_EQ (journal.copy(), expected);
    EXPECT_EQ (journal.deleted.load(), 1);
}
