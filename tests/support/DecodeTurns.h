#pragma once
// Holds the store's decode thread at every moment the store lets a test see (a job beginning, a
// decode that has read its file and waits to tell its outcome), so that the test moves it on one
// moment at a time between its own steps: orders of decodes and edits that no timing reaches are
// then tried, and a sequence gives the same result on every run.

#include "core/SampleAssetStore.h"

#include <cstdint>
#include <memory>

namespace vemla::orvek::testing
{

class DecodeTurns
{
public:
    explicit DecodeTurns (SampleAssetStore& store);
    // The decode thread runs freely again.
    ~DecodeTurns();

    DecodeTurns (const DecodeTurns&) = delete;
    DecodeTurns& operator= (const DecodeTurns&) = delete;

    // Waits until the decode thread is held or has no job left (after a step that may have queued
    // one); true when it is held. Throws after ten seconds.
    bool settle();
    // Lets the held decode go on to its next moment (or the thread to its next job, or to rest),
    // then settles; false when nothing was held.
    bool moveOn();
    // Moves on until the thread has no job left; the number of moves. Throws after many.
    int runOut();

    struct State;

private:
    SampleAssetStore& store;
    std::shared_ptr<State> state;
};

} // namespace vemla::orvek::testing
