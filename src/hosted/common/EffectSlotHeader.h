#pragma once
// What every hosted effect processor starts with: its owner, a bank of 16 linearly ramped
// parameter smoothers, its status flags and display values, and the sequence-locked snapshot the
// panels read without locks (word 0: module id | type << 32 | flags << 40; words 1..7: the
// display values in pairs, the lower index in the lower 32 bits).

#include "core/ModuleCatalogue.h"
#include "engine/SequenceLockedRecord.h"
#include "modules/dsp/ParameterSmoother.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace vemla::orvek
{

inline constexpr int effectSmootherCount = 16;
inline constexpr int effectDisplayValueCount = 14;
inline constexpr int effectSnapshotWords = 8;
inline constexpr int effectSnapshotReadAttempts = 3;

// Status flag shared by every effect: an output or a delay-line input went past its limit since
// the block started.
inline constexpr std::uint32_t effectOverloadFlag = 4;

// What an effect writes into a delay line or an output: non-finite becomes 0, then +-limit;
// either raises the overload flag. Subnormals become 0.
inline float limitEffectValue (double x, float limit, std::uint32_t& statusFlags) noexcept
{
    const auto y = (float) x;
    if (! std::isfinite (y))
    {
        statusFlags |= effectOverloadFlag;
        return 0.0f;
    }
    if (std::fabs (y) > limit)
        statusFlags |= effectOverloadFlag;
    return flushSubnormal (std::clamp (y, -limit, limit));
}

// Ramp lengths: max(1, truncate(rate x seconds)) samples.
inline std::int32_t effectRampSamples (double sampleRate, double seconds) noexcept
{
    return std::max<std::int32_t> (1, (std::int32_t) (sampleRate * seconds));
}

struct EffectSmootherBank
{
    std::array<ParameterSmoother, effectSmootherCount> smoothers{};
    std::array<float, effectSmootherCount> values{}; // values[i]: parameter i, smoothed

    // One sample of the first count smoothers: the first sample after a reset takes the
    // parameters at once; a later change restarts a full linear ramp from where it stands.
    void advance (std::span<const float> parameters, int count, std::int32_t rampSamples) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            auto& smoother = smoothers[(size_t) i];
            // Settled on a held target: values[i] already holds its output.
            if (smoother.started && smoother.samplesLeft <= 0 && parameters[(size_t) i] == smoother.target)
                continue;
            values[(size_t) i] = smoother.advance (parameters[(size_t) i], rampSamples, false);
        }
    }
    bool started() const noexcept { return smoothers[0].started; }
    void reset() noexcept { *this = EffectSmootherBank{}; }
};

// What a panel receives: valid only for a consistent copy of the requested module's record.
struct DelayEffectSnapshot
{
    std::uint32_t moduleId = 0;
    ModuleType type = ModuleType::midiCv;
    std::uint32_t flags = 0;
    std::array<float, effectDisplayValueCount> values{};
    bool valid = false;
};
using ModulationEffectSnapshot = DelayEffectSnapshot;

using EffectSnapshotRecord = SequenceLockedRecord<effectSnapshotWords>;

std::array<std::uint64_t, effectSnapshotWords>
encodeEffectSnapshot (std::uint32_t moduleId, ModuleType type, std::uint32_t flags,
                      const std::array<float, effectDisplayValueCount>& values) noexcept;

// Message thread: at most three attempts at one processor's record; valid when a consistent copy
// names moduleId (never 0).
DelayEffectSnapshot readEffectSnapshot (const EffectSnapshotRecord& record, std::uint32_t moduleId) noexcept;

struct EffectSlotHeader
{
    std::uint32_t moduleId = 0; // 0: the processor is free
    EffectSmootherBank smoothing;
    std::uint32_t snapshotModuleId = 0;
    ModuleType snapshotType = ModuleType::midiCv;
    std::uint32_t statusFlags = 0;
    std::array<float, effectDisplayValueCount> displayValues{};
    EffectSnapshotRecord snapshot;

    // The parts a processor reset clears: smoothers, flags and display values.
    void resetHeader() noexcept;
    void claim (std::uint32_t id, ModuleType type) noexcept;
    // Frees the processor and publishes an all-zero snapshot.
    void release() noexcept;
    // Audio thread, after a block: the current flags and display values under the counter.
    void publish() noexcept;
};

} // namespace vemla::orvek
