#pragma once
// What a particle-loom medium engine plays from its recording: in granular mode up to 32
// overlapping grains, each with its own position, speed, length, envelope and stereo place; in
// delay mode eight delay taps through per-tap pitch shifters and a sweepable filter. Times are
// frames of the medium's nominal rate r.

#include "hosted/common/HostedMath.h"
#include "hosted/particle/ParticleFrames.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// TIME, SIZE and SHAPE of one grain, 0..1: with a cable value + amount x cv; without, pulled
// towards a random value by the amount (a negative amount: by a random fraction of up to
// 3 |amount|). Draws two random numbers whenever no cable is patched.
float modulatedGrainValue (const ParticleModulation& m) noexcept;

// The pitch ratio of one grain: value + cv semitones with a cable, else a random offset of up
// to +-24 semitones times the spread.
float modulatedGrainPitch (const ParticleModulation& m) noexcept;

// A value gliding between random targets in -1..1, asked once per block.
struct SmoothRandomSource
{
    float phase = 0.0f;
    float rate = 0.0f; // per frame
    float previous = 0.0f;
    float target = 1.0f;

    void init (float ratePerFrame) noexcept { *this = SmoothRandomSource{ 0.0f, ratePerFrame, 0.0f, 1.0f }; }
    // Moves 16 times faster for a positive amount than for zero or less.
    float next (float amount, int frames) noexcept;
};

// Attack, sustain, release; the curve bends the attack and release towards a smoothstep.
struct GrainEnvelope
{
    int stage = 3; // 0 attack, 1 sustain, 2 release, 3 done
    float phase = 0.0f;
    std::array<float, 4> increments{ 0.5f, 0.5f, 0.5f, 0.5f }; // per stage; [3] after release
    float curve = 0.0f;
    float minAttack = 0.0f;
    float minRelease = 0.0f;

    // A grain of length frames, starting offset frames into the first frame.
    void start (float length, float shape, float offset) noexcept;
    float next() noexcept;
};

struct ParticleGrain
{
    int remaining = 0;
    GrainEnvelope envelope;
    float gain = 1.0f;
    float gainStep = 0.0f;
    float leftFromLeft = 0.5f, leftFromRight = 0.5f, rightFromLeft = 0.5f, rightFromRight = 0.5f;
    std::int32_t position = 0; // frames x 1024 back from the head
    std::int32_t increment = 1024;
    std::int32_t start = 0;

    bool active() const noexcept { return envelope.stage < 3 && gain > 0.0f; }
    // A linear fade to silence over at most frames (only when that ends it sooner).
    void shortenTo (int frames) noexcept;
};

// Grain length in frames for SIZE (shortest at 1/3, 4 r at 0 and 1).
float grainLength (float size, float nominalRate) noexcept;

class ParticleGrainEngine
{
public:
    static constexpr int grainCount = 32;

    void init (float nominalRate) noexcept;
    // All grains idle, reuse order 0..31.
    void reset() noexcept;

    // One frame: a launch when the trigger says so, then every grain added into out.
    template <typename Recorder>
    void processFrame (const Recorder& recorder, const GrainTrigger& trigger, const ParticleModulationSet& set,
                       StereoFrame& out) noexcept
    {
        if (trigger.trigger != 0)
            launch (Recorder::length, recorder.isFrozen(), trigger, set);

        const std::int64_t end = (std::int64_t) Recorder::length * 1024;
        const bool recording = ! recorder.isFrozen();
        for (auto& g : grains)
        {
            if (g.envelope.stage == 3 || g.gain <= 0.0f)
                continue;
            g.position -= g.increment;
            if (recording)
                g.position += 1024;
            if ((std::int64_t) (std::uint32_t) g.position > end - 1)
            {
                g.envelope.stage = 3;
                g.position = 0;
                g.remaining = 0;
                continue;
            }
            // Within 256 frames of the head or of the oldest frame the grain fades out.
            const std::int64_t d = g.position < end / 2 ? g.position : end - g.position;
            const float a = d >= 262144 ? 1.0f : (float) d * (1.0f / 262144.0f);
            const float fade = smoothstep (a);
            const StereoFrame f = recorder.readFrame (g.position >> 10, (float) (g.position & 1023) * (1.0f / 1024.0f));
            g.gain -= g.gainStep;
            const float level = g.envelope.next() * (g.gain > 0.0f ? g.gain : 0.0f) * fade;
            const float l = f.left * level, r = f.right * level;
            out.left += l * g.leftFromLeft + r * g.leftFromRight;
            out.right += l * g.rightFromLeft + r * g.rightFromRight;
            --g.remaining;
            if (g.envelope.stage == 3 || g.gain <= 0.0f)
                g.remaining = 0;
        }
        ++framesSinceLaunch;
    }

    int countActiveGrains() const noexcept;
    const ParticleGrain& grain (int index) const noexcept { return grains[(std::size_t) index]; }
    const std::array<std::uint8_t, grainCount>& order() const noexcept { return grainOrder; }
    int getFramesSinceLaunch() const noexcept { return framesSinceLaunch; }

private:
    void launch (int length, bool frozen, const GrainTrigger& trigger, const ParticleModulationSet& set) noexcept;
    void recycleGrains() noexcept;

    std::array<ParticleGrain, grainCount> grains{};
    std::array<std::uint8_t, grainCount> grainOrder{};
    float nominalRate = 48000.0f;
    int frames100ms = 4800, frames5ms = 240, frames25ms = 1200;
    int framesSinceLaunch = 1;
};

// Delay mode's per-tap pitch shifters (2,048-frame windows) and the stereo filter after them.
struct ParticleFilterSet
{
    static constexpr std::int32_t window = 2097152; // 2,048 frames x 1024
    std::array<std::int32_t, delayTapCount> phases{};
    float s1[2] = { 0.0f, 0.0f };
    float s2[2] = { 0.0f, 0.0f };

    void clearPhases() noexcept { phases.fill (0); }
    void clear() noexcept { *this = ParticleFilterSet{}; }
};

// The cross-blend of the plain tap with the shifted heads: none within 1 % of unshifted pitch,
// full from 2 %.
inline float delayShiftBlend (float pitchRatio) noexcept
{
    const float c = ((pitchRatio > 1.0f ? pitchRatio - 1.0f : 1.0f - pitchRatio) - 0.01f) * 100.0f;
    return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

// The filter after the taps for a control of 0..1 (0.5: none), applied to sum in place.
void filterDelayTaps (ParticleFilterSet& set, float control, StereoFrame& sum) noexcept;

// One frame of delay mode added into out.
template <typename Recorder>
void renderDelayTaps (ParticleFilterSet& set, const Recorder& recorder, const DelayTapFrame& taps, float pitchRatio,
                      float filterControl, StereoFrame& out) noexcept
{
    constexpr std::int32_t window = ParticleFilterSet::window;
    constexpr std::int32_t halfWindow = window / 2;
    const float c = delayShiftBlend (pitchRatio);
    const auto shift = (std::int32_t) ((pitchRatio - 1.0f) * 1024.0f);
    const auto read = [&recorder] (std::int32_t at)
    { return recorder.readFrame (at >> 10, (float) (at & 1023) * (1.0f / 1024.0f)); };

    StereoFrame sum;
    for (int t = 0; t < delayTapCount; ++t)
    {
        const auto& tap = taps.taps[(std::size_t) t];
        if (tap.delay == 0)
            continue;
        auto& phase = set.phases[(std::size_t) t];
        phase = nonNegativeModulo (phase + shift, window);
        float l = 0.0f, r = 0.0f;
        if (c < 1.0f)
        {
            const auto plain = read (tap.delay);
            l += (1.0f - c) * plain.left;
            r += (1.0f - c) * plain.right;
        }
        if (c > 0.0f)
        {
            const float w = phase < halfWindow ? 2.0f * (float) phase / (float) window
                                               : 2.0f - 2.0f * (float) phase / (float) window;
            const std::int32_t m = tap.delay + halfWindow > window + 1 ? tap.delay + halfWindow : window + 1;
            const auto a = read (m - phase);
            const auto b = read (m - nonNegativeModulo (phase + halfWindow, window));
            l += c * (b.left + (a.left - b.left) * w);
            r += c * (b.right + (a.right - b.right) * w);
        }
        sum.left += tap.gain * l;
        sum.right += tap.gain * r;
    }

    filterDelayTaps (set, filterControl, sum);
    out.left += sum.left;
    out.right += sum.right;
}

} // namespace vemla::orvek
