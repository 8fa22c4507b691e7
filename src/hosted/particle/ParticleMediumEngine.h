#pragma once
// One recording medium of particle-loom: per frame, the input plus the filtered feedback is
// limited, saturated (12-bit and mu-law media), recorded (or held while frozen), and the grains
// or delay taps of the block play from the recording into the output, whose 40 Hz high-passed
// copy is the next feedback. Medium 1 ("CLEAN") runs a 12-bit medium at half rate between a
// 2:1 decimator and a 1:2 interpolator.

#include "hosted/particle/ParticleFrames.h"
#include "hosted/particle/ParticleGrains.h"
#include "hosted/particle/ParticleOutputStages.h"
#include "hosted/particle/ParticleRecorder.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// How a medium mixes its feedback into the recording.
struct MediumCharacter
{
    float granularScale; // k in granular mode
    float delayScale;    // k in delay mode
    bool squaredAmount;  // the gain is f^2 k (else f k)
    float saturation;    // the scale before clampedSoftClip(), 0 = none
    float smoothing;     // of the feedback signal
};

template <typename Format> constexpr MediumCharacter mediumCharacter() noexcept;
template <> constexpr MediumCharacter mediumCharacter<ParticleFormat16>() noexcept
{
    return { 3.0f, 1.5f, true, 0.0f, 0.999f };
}
template <> constexpr MediumCharacter mediumCharacter<ParticleFormat12>() noexcept
{
    return { 3.0f / 1.3f, 1.5f / 1.3f, false, 1.3f, 0.9f };
}
template <> constexpr MediumCharacter mediumCharacter<ParticleFormatMuLaw>() noexcept
{
    return { 3.0f / 1.75f, 1.5f / 1.75f, false, 1.75f, 0.75f };
}

// The feedback gain for an amount f (granular or delay mode).
template <typename Format> float mediumFeedbackGain (float f, bool delayMode) noexcept
{
    constexpr auto c = mediumCharacter<Format>();
    const float k = delayMode ? c.delayScale : c.granularScale;
    return c.squaredAmount ? f * f * k : f * k;
}

template <typename Format> class ParticleMediumEngine
{
public:
    using Recorder = ParticleRecorder<Format>;

    // Everything cleared and set for the nominal rate; the recording filled with silence.
    void init (std::uint8_t* recordingMemory, float nominalRate) noexcept;
    // A medium change to this one: recording silent, grains idle, shifter phases 0; limiter,
    // feedback filter, ramps and random source carry on.
    void restart() noexcept;

    // One block. Exactly one of triggers (granular mode) and taps (delay mode) is given.
    void process (const GrainTrigger* triggers, const DelayTapFrame* taps, const std::uint8_t* freezeFlags,
                  const ParticleModulationSet& set, float feedback, const StereoFrame* in, StereoFrame* out,
                  int n) noexcept;

    Recorder& recorder() noexcept { return recording; }
    const Recorder& recorder() const noexcept { return recording; }
    const ParticleGrainEngine& grainEngine() const noexcept { return grains; }
    StereoFrame getFeedbackSignal() const noexcept { return feedbackSignal; }

private:
    Recorder recording;
    ParticleGrainEngine grains;
    ParticleFilterSet filters;
    SmoothRandomSource pitchDrift;
    ParticleLimiter inputLimiter;
    float feedbackAmount = 0.0f, pitchRatio = 0.0f, filterControl = 0.0f;
    StereoFrame feedbackSignal;
    float highPassG = 0.0f, highPassH = 1.0f;
    float highPassS1[2] = { 0.0f, 0.0f }, highPassS2[2] = { 0.0f, 0.0f };
};

// The 48-tap half-band pair of medium 1 (symmetric, DC gain 1).
extern const std::array<float, 48> particleHalfRateTaps;

// 2:1: two samples in, one filtered sample out.
struct ParticleDecimator
{
    std::array<float, 96> history{}; // 48 samples stored twice: always contiguous from cursor
    int cursor = 0;

    float process (float first, float second) noexcept;
};

// 1:2: one sample in, two filtered samples out.
struct ParticleInterpolator
{
    std::array<float, 48> history{}; // 24 samples stored twice
    int cursor = 0;

    void process (float x, float& first, float& second) noexcept;
};

class ParticleHalfRateMediumEngine
{
public:
    void init (std::uint8_t* recordingMemory, float nominalRate) noexcept;
    void restart() noexcept { inner.restart(); }
    // n even (12 in the engine); the same arguments as the full-rate engines at 48 kHz.
    void process (const GrainTrigger* triggers, const DelayTapFrame* taps, const std::uint8_t* freezeFlags,
                  const ParticleModulationSet& set, float feedback, const StereoFrame* in, StereoFrame* out,
                  int n) noexcept;

    ParticleMediumEngine<ParticleFormat12>& medium() noexcept { return inner; }
    const ParticleMediumEngine<ParticleFormat12>& medium() const noexcept { return inner; }

private:
    ParticleMediumEngine<ParticleFormat12> inner;
    std::array<ParticleDecimator, 2> decimators{};
    std::array<ParticleInterpolator, 2> interpolators{};
};

extern template class ParticleMediumEngine<ParticleFormat16>;
extern template class ParticleMediumEngine<ParticleFormat12>;
extern template class ParticleMediumEngine<ParticleFormatMuLaw>;

} // namespace vemla::orvek
