#pragma once
// The records that travel through particle-loom's engine once per 12-frame block: stereo frames
// in the engine's unit (1.0 = 5 V), the grain controls, and the per-frame grain triggers and
// delay taps that the two trigger generators hand to the medium engines.

#include <array>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr double particleEngineRate = 48000.0;
inline constexpr int particleBlockFrames = 12;
inline constexpr int particleMaxBlockFrames = 64;
inline constexpr int particleMediumCount = 4;
inline constexpr int particleDefaultMedium = 3;

// The rate every engine-level time constant of a medium is computed for (the medium engines
// themselves: see ParticleLoomEngine). Media 0 and 2 run at 48 kHz against 24 and 32 kHz.
inline constexpr std::array<float, particleMediumCount> particleNominalRates{ 24000.0f, 48000.0f, 32000.0f,
                                                                              48000.0f };

struct StereoFrame
{
    float left = 0.0f;
    float right = 0.0f;
};

// One grain parameter for one block: the knob, how far the CV (or the random spread) acts, the
// scaled CV, and whether a cable is patched.
struct ParticleModulation
{
    float value = 0.0f;
    float amount = 0.0f;
    float cv = 0.0f;
    std::uint8_t cvPatched = 0;
};

struct ParticleModulationSet
{
    ParticleModulation time, size, shape, pitch;
};

struct ParticleDensityControl
{
    float density = 0.5f;
    float cv = 0.0f; // -1..1
};

struct ParticleMixControls
{
    float feedback = 0.0f;
    float dryWet = 0.0f;
    float space = 0.0f;
};

// Granular mode: whether a grain launches in this frame and how far into it.
struct GrainTrigger
{
    std::uint8_t trigger = 0;
    float offset = 0.0f;   // frames, 0..1
    float periodic = 0.0f; // 1 for periodic triggers, 0 for random ones
};

struct DelayTap
{
    std::int32_t delay = 0; // frames x 1024; 0 = off
    float gain = 0.0f;
};

// Delay mode: eight taps, of which 0..3 stay off.
struct DelayTapFrame
{
    std::array<DelayTap, 8> taps{};
};

inline constexpr int delayTapCount = 8;

// (3 - 2x) x^2.
inline float smoothstep (float x) noexcept
{
    return (3.0f - 2.0f * x) * x * x;
}

} // namespace vemla::orvek
