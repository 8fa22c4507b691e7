#pragma once
// One decode on the decode thread: reads, checks and identifies a file for every load that asks
// for it, and hands the result to the store, which gives it to the loads still wanted. It stops
// as soon as nobody waits for it, or only copies of the rack do while the live rack waits behind;
// refused room that audio on its way out holds, it is set aside until a hand-over pass finds the
// room free.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vemla::orvek
{

class SampleAssetStore;

class SampleDecodeJob : public juce::ThreadPoolJob
{
public:
    SampleDecodeJob (SampleAssetStore& store, std::uint64_t decodeId);
    ~SampleDecodeJob() override;

    JobStatus runJob() override;

private:
    SampleAssetStore& store;
    std::uint64_t decodeId;
};

} // namespace vemla::orvek
