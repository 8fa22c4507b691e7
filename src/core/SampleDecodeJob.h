#pragma once
// One file load on the decode thread: decodes and identifies the file and hands the result to the
// store, which drops it unless its load is still wanted.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vemla::orvek
{

class SampleAssetStore;

class SampleDecodeJob : public juce::ThreadPoolJob
{
public:
    // An empty expectedHash checks no identity.
    SampleDecodeJob (SampleAssetStore& store, std::uint32_t moduleId, std::uint8_t slot, juce::File file,
                     std::uint64_t requestId, juce::String expectedHash);
    ~SampleDecodeJob() override;

    JobStatus runJob() override;

private:
    SampleAssetStore& store;
    std::uint32_t moduleId;
    std::uint8_t slot;
    juce::File file;
    std::uint64_t requestId;
    juce::String expectedHash;
};

} // namespace vemla::orvek
