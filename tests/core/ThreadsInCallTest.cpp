// A thread inside a call sees itself inside it, for as long as its calls nest; other threads do not,
// whatever they enter and leave meanwhile. More calls at once than the table holds make every
// thread count as inside until they have ended, and none is lost.

#include "core/ThreadsInCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vemla::orvek;

TEST (ThreadsInCall, OnlyTheThreadInsideSeesItselfInsideThroughItsNestedCalls)
{
    ThreadsInCall calls;
    EXPECT_FALSE (calls.includesCallingThread());
    calls.enter();
    calls.enter();
    bool otherSeesItself = true;
    std::thread ([&] { otherSeesItself = calls.includesCallingThread(); }).join();
    EXPECT_FALSE (otherSeesItself) << "another thread's call counted as this one's";
    calls.leave();
    EXPECT_TRUE (calls.includesCallingThread()) << "the outer call ended with the inner one";
    calls.leave();
    EXPECT_FALSE (calls.includesCallingThread());
}

TEST (ThreadsInCallThreads, ThreadsEnteringAndLeavingAtOnceEachSeeOnlyTheirOwnCalls)
{
    ThreadsInCall calls;
    constexpr int threads = 8, rounds = 20000;
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back (
            [&, t]
            {
                for (int r = 0; r < rounds; ++r)
                {
                    // Odd threads stay outside every other round: they must never see themselves inside.
                    const bool enters = t % 2 == 0 || r % 2 == 0;
                    if (enters)
                        calls.enter();
                    if (calls.includesCallingThread() != enters)
                        ++wrong;
                    if (enters)
                        calls.leave();
                    if (calls.includesCallingThread())
                        ++wrong;
                }
            });
    for (auto& t : running)
        t.join();
    EXPECT_EQ (wrong.load(), 0);
}

TEST (ThreadsInCall, CallsBeyondTheTableCountEveryThreadInsideUntilTheyEnd)
{
    ThreadsInCall calls;
    constexpr int deeperThanTheTable = 40;
    for (int i = 0; i < deeperThanTheTable; ++i)
        calls.enter();
    bool otherSeesItself = false;
    std::thread ([&] { otherSeesItself = calls.includesCallingThread(); }).join();
    EXPECT_TRUE (otherSeesItself) << "an overflow must err towards waiting, not towards sending";
    for (int i = 0; i < deeperThanTheTable; ++i)
    {
        EXPECT_TRUE (calls.includesCallingThread()) << "after " << i << " of the calls ended";
        calls.leave();
    }
    EXPECT_FALSE (calls.includesCallingThread());
    std::thread ([&] { otherSeesItself = calls.includesCallingThread(); }).join();
    EXPECT_FALSE (otherSeesItself);
}
