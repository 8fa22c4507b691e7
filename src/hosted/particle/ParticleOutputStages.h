#pragma once
// particle-loom's output chain, in place on stereo frames (1.0 = 5 V): a tape-like wow and
// flutter (medium 0 only), a limiter, a reverb on a 16-bit ring, and a second limiter. Time
// constants follow the running medium's nominal rate.

#include "hosted/common/EffectLfo.h"
#include "hosted/particle/ParticleFrames.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// A stereo-linked peak limiter with a fast and a slow envelope.
struct ParticleLimiter
{
    float fastEnvelope = 0.5f;
    float slowEnvelope = 0.5f;
    float release = 0.0f; // per frame
    float threshold = 0.9f;

    void reset (float releasePerFrame, float newThreshold) noexcept
    {
        *this = ParticleLimiter{ 0.5f, 0.5f, releasePerFrame, newThreshold };
    }
    // The gain for one frame's peak (1 while the slow envelope stays at the threshold or below).
    float gainFor (float left, float right) noexcept;
    void process (StereoFrame* frames, int n) noexcept;
};

// A phase 0..1 read through the 1,025-point sine table: 0.5 + 0.5 sin (2 pi phase).
struct SineLfo
{
    float phase = 0.0f;
    float increment = 0.0f;

    float next (float newIncrement) noexcept;
};

class ParticleReverb
{
public:
    static constexpr int ringSize = 32768;

    // Binds and clears the ring; LFOs at 0.5 and 0.3 Hz for rate, damping 0.7, gains 0.
    void init (std::int16_t* ring, float rate) noexcept;
    // A medium change: LFOs at the new rate, filter states and gains 0; the tail stays.
    void restart (float rate) noexcept;
    void setControls (float amount, float decay, float damping) noexcept;
    void process (StereoFrame* frames, int n) noexcept;

    float getInputGain() const noexcept { return inputGain; }
    float getWetGain() const noexcept { return wetGain; }
    float getDryGain() const noexcept { return dryGain; }

private:
    float read (int offset) const noexcept;
    float readInterpolated (float offset) const noexcept;
    void write (int offset, float value) noexcept;

    std::int16_t* ring = nullptr;
    int index = 0;
    std::array<EffectLfo, 2> lfo{};
    float amount = 0.0f, decay = 0.0f, damping = 0.7f;
    float inputGain = 0.0f, wetGain = 0.0f, dryGain = 0.0f;
    float dampLeft = 0.0f, dampRight = 0.0f;
};

// Medium 0's wow and flutter: a short modulated delay line per channel.
class ParticleOutputStage
{
public:
    static constexpr int ringSize = 128;

    void init() noexcept;
    void applyWowAndFlutter (StereoFrame* frames, int n) noexcept;

    float getWowPosition() const noexcept { return wowPosition; }

private:
    static constexpr float base = 1.0f / 24000.0f; // one cycle per nominal second of medium 0

    float wowPosition = 0.0f;
    float depth = 1.0f;
    float smoothing = 0.95f;
    float slowRate = 1.0f / 192000.0f;
    SineLfo slow, wow, flutter;
    std::array<std::array<float, ringSize>, 2> rings{};
    int writeIndex = 0;
    std::array<float, 2> smoothed{};
};

} // namespace vemla::orvek
