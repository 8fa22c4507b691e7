#pragma once
// What the two effect pools share about their fixed processors: a processor belongs to the module
// id in its header (0: free), and no input voltage reaches one unclamped.

#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectSlotHeader.h"
#include "modules/dsp/SignalGuards.h"

#include <cstdint>

namespace vemla::orvek
{

// Every input held to +-20 V; a non-finite one becomes 0.
inline EffectInputs clampEffectInputs (const EffectInputs& inputs) noexcept
{
    EffectInputs clamped = inputs;
    for (auto& volts : clamped.inputs)
        volts = clampFinite (volts, -20.0f, 20.0f);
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
