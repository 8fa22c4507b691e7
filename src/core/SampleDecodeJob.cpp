#include "core/SampleDecodeJob.h"

#include "core/SampleAssetStore.h"
#include "core/SampleDecoding.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

SampleDecodeJob::SampleDecodeJob (SampleAssetStore& owner, std::uint64_t decode)
    : juce::ThreadPoolJob ("Vemla sample decode"), store (owner), decodeId (decode)
{
}

SampleDecodeJob::~SampleDecodeJob() = default;

juce::ThreadPoolJob::JobStatus SampleDecodeJob::runJob()
{
    const auto told = [this] { return shouldExit(); };
    store.passDecodeGate (decodeId, SampleAssetStore::DecodeMoment::beginning, told);
    if (shouldExit())
        return jobHasFinished;
    const auto work = store.startDecode (decodeId);
    if (! work.has_value())
        return jobHasFinished;

    // Once told to stop, the decode stays stopped: the store may since have queued it again.
    bool stopped = false;
    const auto exitAsked = [this, &stopped]
    {
        stopped = stopped || shouldExit() || ! store.keepDecoding (decodeId);
        return stopped;
    };
    const auto& file = work->file;
    SampleDecodeProgress progress;
    progress.opened = [this] (const SampleFileIdentity& identity) { store.noteDecodeOpened (decodeId, identity); };
    progress.checking = work->watch;
    SampleAssetStore::MemoryRefusal refusal;
    const auto reserve = [&] (std::int64_t bytes) { return store.reserveSampleMemory (bytes, exitAsked, &refusal); };
    const auto result = decodeSampleFile (file, reserve, exitAsked, progress);
    if (stopped || shouldExit() || result.error == SampleDecodeError::cancelled)
        return jobHasFinished;
    store.passDecodeGate (decodeId, SampleAssetStore::DecodeMoment::ending, told);
    if (shouldExit())
        return jobHasFinished;

    if (result.error == SampleDecodeError::memory && refusal.untilAudioLeaves)
    {
        // The room is held by audio a block may still read: the decode starts again once it goes,
        // rather than holding this thread until the block ends.
        store.awaitAudioLeaving (decodeId, refusal.letGoSeen);
        return jobHasFinished;
    }

    if (! result.succeeded())
    {
        // A path that names no file the decoder can read shows as missing, so the user locates it.
        const auto status = result.error == SampleDecodeError::missing || result.error == SampleDecodeError::notAFile
                                ? SampleLoadStatus::missing
                                : SampleLoadStatus::failed;
        store.reportSampleFailure (decodeId, status, result.message);
        return jobHasFinished;
    }

    const auto& asset = *result.asset;
    if (work->expectedHash.isNotEmpty() && work->expectedHash != asset.sha256)
    {
        // A relink must not change the sound: the slot keeps what it plays.
        store.reportSampleFailure (decodeId, SampleLoadStatus::differentFile, sampleMessages::contentDiffers);
        return jobHasFinished;
    }

    SampleAssetReference reference;
    reference.storage = 0;
    reference.location = file.getFullPathName();
    reference.hash = asset.sha256;
    reference.name = asset.fileName;
    reference.frames = (std::uint64_t) asset.buffer.getNumSamples();
    reference.sampleRate = (std::int32_t) std::lround (asset.sampleRate);
    reference.channels = (std::uint8_t) std::min (asset.buffer.getNumChannels(), 2);
    store.publishDecodedSample (decodeId, reference, result.asset);
    return jobHasFinished;
}

} // namespace vemla::orvek
