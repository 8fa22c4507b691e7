/*
 * A callback given to the store parks the decode thread at each moment, and the test thread steers
 * it through flags in a shared State. While held is set the decode thread is parked, go grants it
 * one release, and free opens the gate for good. The test waits in settle, releases one hold with
 * moveOn, and runOut repeats the two until no job is left.
 */
#include "support/DecodeTurns.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vemla::orvek::testing
{

struct DecodeTurns::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, go = false, free = false;
};

DecodeTurns::DecodeTurns (SampleAssetStore& owner) : store (owner), state (std::make_shared<State>())
{
    // The callback holds its own reference to State, so the mutex and flags outlive this object
    // for a decode still inside the gate.
    store.gateDecodes (
        [turns = state] (std::uint64_t, SampleAssetStore::DecodeMoment, const std::function<bool()>& shouldStop)
        {
            std::unique_lock lock (turns->mutex);
            if (turns->free)
                return;
            turns->held = true;
            turns->changed.notify_all();
            // A stop (the store shutting down) lets the thread go whatever the test does.
            while (! turns->go && ! turns->free && ! shouldStop())
                turns->changed.wait_for (lock, std::chrono::milliseconds (1));
            // Clearing go uses up the grant, so one moveOn passes one moment; moveOn waits for
            // this.
            turns->go = false;
            turns->held = false;
            turns->changed.notify_all();
        });
}

DecodeTurns::~DecodeTurns()
{
    {
        // The gate opens before the callback is withdrawn, so a parked decode is not left waiting
        // for a moveOn.
        const std::scoped_lock lock (state->mutex);
        state->free = true;
    }
    state->changed.notify_all();
    store.gateDecodes ({});
}

bool DecodeTurns::settle()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    std::unique_lock lock (state->mutex);
    for (;;)
    {
        // With go still set, held belongs to a hold already released.
        if (state->held && ! state->go)
            return true;
        auto* pool = store.getDecodePool();
        if (! state->go && (pool == nullptr || pool->getNumJobs() == 0))
            return false;
        if (std::chrono::steady_clock::now() > end)
            throw std::runtime_error ("the decode thread neither stopped at a moment nor ran out of jobs");
        // The last job's end does not signal changed, so the timed wait polls the job count.
        state->changed.wait_for (lock, std::chrono::milliseconds (1));
    }
}

bool DecodeTurns::moveOn()
{
    {
        const std::scoped_lock lock (state->mutex);
        if (! state->held || state->go)
            return false;
        state->go = true;
    }
    state->changed.notify_all();
    // The same hold ends before settle can see the next one.
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        std::unique_lock lock (state->mutex);
        while (state->go)
        {
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error ("the held decode did not move on");
            state->changed.wait_for (lock, std::chrono::milliseconds (1));
        }
    }
    settle();
    return true;
}

int DecodeTurns::runOut()
{
    int moves = 0;
    while (settle())
    {
        moveOn();
        if (++moves > 10000)
            throw std::runtime_error ("the decode thread never ran out of jobs");
    }
    return moves;
}

} // namespace vemla::orvek::testing
