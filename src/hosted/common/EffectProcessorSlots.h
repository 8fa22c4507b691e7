#pragma once
// What the two effect pools share about their fixed processors: a processor belongs to the module
// id in its header (0: free), and no input voltage reaches one unclamped.

#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectSlotHeader.h"
#include "modules/dsp/SignalGuards.h"

#include <array>
#include <cstdint>
#include <emmintrin.h>
#include <limits>

namespace vemla::orvek
{

// Every input held to +-20 V; a non-finite one becomes 0. The same value as clampFinite for every
// float (signed zeros, NaNs and infinities included): a magnitude test zeroes the non-finite
// lanes, then max/min clamp, four inputs per instruction.
inline EffectInputs clampEffectInputs (const EffectInputs& inputs) noexcept
{
    EffectInputs clamped = inputs;
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const __m128 low = _mm_set1_ps (-20.0f), high = _mm_set1_ps (20.0f), sign = _mm_set1_ps (-0.0f);
    for (std::size_t i = 0; i < clamped.inputs.size(); i += 4)
    {
        const __m128 volts = _mm_loadu_ps (clamped.inputs.data() + i);
        const __m128 finite = _mm_and_ps (volts, _mm_cmple_ps (_mm_andnot_ps (sign, volts), largest));
        _mm_storeu_ps (clamped.inputs.data() + i, _mm_min_ps (_mm_max_ps (finite, low), high));
    }
    return clamped;
}

template <typename Processors> int heldCount (const Processors& processors) noexcept
{
    int count = 0;
    for (auto& processor : processors)
        count += processor.header.moduleId != 0 ? 1 : 0;
    return count;
}

// The processor that holds the id, or null.
template <typename Processors> auto* findHolder (Processors& processors, std::uint32_t moduleId) noexcept
{
    for (auto& processor : processors)
        if (processor.header.moduleId == moduleId)
            return &processor;
    return decltype (&processors[0]){};
}

// Audio thread: where each module id was last found among one array of processors, so the
// per-sample lookup is one check instead of a walk. A hint counts only once the processor's own
// header confirms the id, so adding, freeing or preparing processors needs no bookkeeping here.
// An id is held by one processor of an array at most, so the answer is findHolder's.
struct HolderHints
{
    std::array<std::uint8_t, 16> slots{};

    template <typename Processors> auto* find (Processors& processors, std::uint32_t moduleId) noexcept
    {
        static_assert (std::tuple_size_v<Processors> <= 256);
        auto& hint = slots[moduleId % slots.size()];
        if (processors[hint].header.moduleId == moduleId)
            return &processors[hint];
        auto* holder = findHolder (processors, moduleId);
        if (holder != nullptr)
            hint = (std::uint8_t) (holder - processors.data());
        return holder;
    }
};

// Message thread, lock-free: the first valid snapshot of the module among the processors.
template <typename Processors>
DelayEffectSnapshot readSnapshotAmong (const Processors& processors, std::uint32_t moduleId) noexcept
{
    for (auto& processor : processors)
        if (const auto found = readEffectSnapshot (processor.header.snapshot, moduleId); found.valid)
            return found;
    return {};
}

} // namespace vemla::orvek
