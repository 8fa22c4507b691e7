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
    // The share this open of the file holds so far: a file opened again has given back the last's.
    std::int64_t heldBytes = 0;
    SampleAssetStore::MemoryRefusal refusal;
    SampleDecodeProgress progress;
    progress.opened = [this, &heldBytes] (const SampleFileIdentity& identity)
    {
        heldBytes = 0;
        store.noteDecodeOpened (decodeId, identity);
    };
    progress.checking = work->watch;
    // A stream with no length, refused a block, reads on to tell whether the rest would fit once the
    // audio on its way out goes: past that room the refusal is final.
    progress.fitsOnceAudioLeaves = [&refusal, &heldBytes] (std::int64_t moreBytes)
    {
        if (! refusal.untilAudioLeaves || moreBytes > refusal.roomBytes)
        {
            refusal.untilAudioLeaves = false;
            return false;
        }
        refusal.neededBytes = heldBytes + moreBytes;
        return true;
    };
    const auto reserve = [&] (std::int64_t bytes)
    {
        refusal = {};
        auto share = store.reserveSampleMemory (bytes, exitAsked, &refusal, heldBytes);
        heldBytes += share.bytes();
        return share;
    };
    const auto result = decodeSampleFile (file, reserve, exitAsked, progress);
    if (stopped || shouldExit() || result.error == SampleDecodeError::cancelled)
        return jobHasFinished;
    store.passDecodeGate (decodeId, SampleAssetStore::DecodeMoment::ending, told);
    if (shouldExit())
        return jobHasFinished;

    if (result.error == SampleDecodeError::memory && refusal.untilAudioLeaves)
    {
        // The room is held by audio on its way out: the decode is read again once a hand-over pass
        // finds the room free, rather than holding this thread until the block ends.
        store.awaitAudioLeaving (decodeId, refusal.neededBytes);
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
