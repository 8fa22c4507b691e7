#pragma once
// particle-loom's signal processing, once per 12-frame block at 48 kHz in the engine's unit
// (1.0 = 5 V): picks granular or delay mode from SIZE through a slow ramp, generates the
// mode's triggers or taps, runs the selected medium, crossfades dry and wet, and passes the
// result through wow and flutter (medium 0), limiter, reverb and limiter.

#include "hosted/particle/ParticleFrames.h"
#include "hosted/particle/ParticleMediumEngine.h"
#include "hosted/particle/ParticleOutputStages.h"
#include "hosted/particle/ParticleTriggers.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// The recording length of each medium in 48 kHz frames (medium 1 records at half rate).
inline constexpr std::array<int, particleMediumCount> particleDelayLengths{
    ParticleFormatMuLaw::length, 2 * ParticleFormat12::length, ParticleFormat12::length, ParticleFormat16::length
};

// DENSITY's CV split in two: near the centre of the knob it moves the density, towards both
// ends (|density - 0.5| >= 0.275) it scales the trigger rate instead.
struct DensityShares
{
    float density = 0.0f; // added to the density
    float rate = 0.0f;    // scales the rate by 2^(5 x share)
};
DensityShares splitDensityCv (const ParticleDensityControl& control) noexcept;

class ParticleLoomEngine
{
public:
    // Binds the memories (786,432 recording bytes, 32,768 reverb samples) and starts over on
    // medium 3: silent recordings, granular mode, gains at 0.
    void init (std::uint8_t* recordingMemory, std::int16_t* reverbMemory) noexcept;
    // Switches to medium m at a block boundary: its recording restarts from silence.
    void setMedium (int m) noexcept;
    void render (const StereoFrame* in, const std::uint8_t* freezeFlags, const ParticleDensityControl& density,
                 const ParticleModulationSet& set, const ParticleMixControls& mix, StereoFrame* out, int n) noexcept;

    int getMedium() const noexcept { return medium; }
    float getDelayRamp() const noexcept { return delayRamp; }
    bool inDelayMode() const noexcept { return delayRamp > 0.0f; }
    float getDryGain() const noexcept { return dryGain; }
    float getWetGain() const noexcept { return wetGain; }
    const ParticleReverb& reverb() const noexcept { return reverbStage; }
    const ParticleLimiter& limiter (int index) const noexcept { return limiters[(std::size_t) index]; }
    const ParticleOutputStage& wowAndFlutter() const noexcept { return outputStage; }
    const ParticleTriggerGenerator& tapGenerator() const noexcept { return generator; }
    const ParticleMediumEngine<ParticleFormat16>& digital() const noexcept { return medium3; }
    const ParticleMediumEngine<ParticleFormat12>& vintage() const noexcept { return medium2; }
    const ParticleHalfRateMediumEngine& clean() const noexcept { return medium1; }
    const ParticleMediumEngine<ParticleFormatMuLaw>& dirty() const noexcept { return medium0; }

private:
    void applyRateSettings (int m) noexcept;
    void runMedium (const GrainTrigger* triggers, const DelayTapFrame* taps, const std::uint8_t* freezeFlags,
                    const ParticleModulationSet& set, float feedback, const StereoFrame* in, StereoFrame* out,
                    int n) noexcept;

    ParticleMediumEngine<ParticleFormatMuLaw> medium0;
    ParticleHalfRateMediumEngine medium1;
    ParticleMediumEngine<ParticleFormat12> medium2;
    ParticleMediumEngine<ParticleFormat16> medium3;
    GrainTriggerScheduler scheduler;
    ParticleTriggerGenerator generator;
    int medium = particleDefaultMedium;
    float delayRamp = -1.5f;
    float dryGain = 0.0f, wetGain = 0.0f;
    ParticleOutputStage outputStage;
    ParticleReverb reverbStage;
    std::array<ParticleLimiter, 2> limiters{};
};

} // namespace vemla::orvek
