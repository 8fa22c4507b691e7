#include "core/SampleDecodeJob.h"

#include "core/SampleAssetStore.h"
#include "core/SampleDecoding.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

SampleDecodeJob::SampleDecodeJob (SampleAssetStore& owner, std::uint32_t module, std::uint8_t sampleSlot,
                                  juce::File source, std::uint64_t id, juce::String hash)
    : juce::ThreadPoolJob ("Vemla sample decode"), store (owner), moduleId (module), slot (sampleSlot),
      file (std::move (source)), requestId (id), expectedHash (std::move (hash))
{
}

SampleDecodeJob::~SampleDecodeJob() = default;

juce::ThreadPoolJob::JobStatus SampleDecodeJob::runJob()
{
    if (shouldExit() || ! store.isRequestCurrent (moduleId, slot, requestId))
        return jobHasFinished;

    const auto exitAsked = [this] { return shouldExit(); };
    const auto result = decodeSampleFile (
        file, [&] (std::int64_t bytes) { return store.reserveSampleMemory (bytes, exitAsked); }, exitAsked);
    if (shouldExit() || result.error == SampleDecodeError::cancelled)
        return jobHasFinished;

    if (! result.succeeded())
    {
        const auto status =
            result.error == SampleDecodeError::missing ? SampleLoadStatus::missing : SampleLoadStatus::failed;
        store.reportSampleFailure (moduleId, slot, requestId, status, result.message);
        return jobHasFinished;
    }

    const auto& asset = *result.asset;
    if (expectedHash.isNotEmpty() && expectedHash != asset.sha256)
    {
        // A relink must not change the sound: the slot keeps what it plays.
        store.reportSampleFailure (moduleId, slot, requestId, SampleLoadStatus::differentFile,
                                   sampleMessages::contentDiffers);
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
    store.publishDecodedSample (moduleId, slot, requestId, reference, result.asset);
    return jobHasFinished;
}

} // namespace vemla::orvek
