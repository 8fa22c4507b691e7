#pragma once
// Frees the decoded sample audio that the hand-over lets go of, on a thread of its own. Unmapping
// hundreds of megabytes takes from a fraction of a second to more than one; a host calls setState,
// and runs the hand-over's timer, on its own UI thread, which must not wait for that. The decode
// thread cannot do it: one decode may run for seconds.

#include "core/SampleAssets.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vemla::orvek
{

// Assets the message side has let go of; whichever of them has no other holder is freed with them.
using ReleasedSampleAssets = std::vector<SharedSampleAsset>;

// Moves the asset, when there is one, into released; the holder ends empty.
inline void letGo (SharedSampleAsset& asset, ReleasedSampleAssets& released)
{
    if (asset != nullptr)
        released.push_back (std::move (asset));
    asset = nullptr;
}

class SampleAudioReleaser
{
public:
    SampleAudioReleaser();
    // Frees what is still queued, on its thread, and waits for that thread to end.
    ~SampleAudioReleaser();

    SampleAudioReleaser (const SampleAudioReleaser&) = delete;
    SampleAudioReleaser& operator= (const SampleAudioReleaser&) = delete;

    // Any thread but the audio thread; does not block for longer than a queue push. assets ends empty.
    void release (ReleasedSampleAssets&& assets);

    // Waits until everything released before this call has been let go of on the release thread.
    void waitUntilReleased();

private:
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    ReleasedSampleAssets queue;
    std::uint64_t batchesQueued = 0;
    std::uint64_t batchesReleased = 0;
    bool stopping = false;
    std::thread thread; // last: starts once everything above is ready
};

} // namespace vemla::orvek
