#pragma once
// Published sample audio as the engine sees it for one block, and as bound into a module slot.

#include <cstdint>

namespace vemla::orvek
{

// A sampler slot's binding; all zero when unbound or unplayable.
struct BoundSample
{
    const float* left = nullptr;
    const float* right = nullptr; // the same as left for one channel
    std::uint64_t frames = 0;
    double sampleRate = 0.0;
    std::uint64_t generation = 0;
    std::uint8_t channels = 0;
};

struct SampleSlotView
{
    std::uint32_t moduleId = 0;
    std::uint8_t slot = 0;
    const float* left = nullptr;
    const float* right = nullptr;
    std::uint64_t frames = 0;
    double sampleRate = 0.0;
    std::uint64_t generation = 0;
    std::uint8_t channels = 0;

    BoundSample binding() const noexcept { return {left, right, frames, sampleRate, generation, channels}; }

    // The test every sample-playing type makes before it reads a binding.
    static bool isValid (const BoundSample& sample) noexcept
    {
        return sample.left != nullptr && sample.frames > 1 && sample.sampleRate > 0.0 &&
               (sample.channels == 1 || sample.channels == 2);
    }
};

} // namespace vemla::orvek
