/*
 * Turns density, rate, time and shape controls into per-frame events: grain triggers from a phase
 * accumulator, or gains and delays for the taps that read a recording. The tap generator smooths
 * its controls per block, ramps them per frame, and derives one tap period that serves as echo
 * spacing while running and as slice length while frozen. The freeze flag picks the renderer frame
 * by frame, and each change of it resets the state of the renderer being entered. Both classes
 * need init() first and carry their phases across blocks.
 */
#include "hosted/particle/ParticleTriggers.h"

#include "hosted/common/SemitoneRatio.h"
#include "hosted/common/SharedRandom.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void GrainTriggerScheduler::init (float nominalRate) noexcept
{
    phase = 0.0f;
    randomScale = 1.0f;
    // The phase step for 130.8 grains per second, the periodic rate at density 0 before the rate
    // control.
    baseIncrement = 130.81277f / nominalRate;
    gateHistory = 0;
}

void GrainTriggerScheduler::process (float d0, float m, float c, GrainTrigger* out, int n) noexcept
{
    // Density is two-sided. Below 0.48 grains are periodic, slowing from 130.8 per second at 0 to
    // about 0.64 at 0.48; above 0.52 they are random, speeding up from a mean step of about 0.32
    // per second to 65.4 at 1.
    const float d = std::clamp (d0 + m, 0.0f, 1.0f);
    const float rateMultiplier = semitoneRatio (60.0f * c);
    const bool periodic = d < 0.48f;
    const bool random = d > 0.52f;
    const float increment = periodic ? semitoneRatio (-192.0f * d) * baseIncrement * rateMultiplier
                                     : semitoneRatio (-192.0f * (1.0f - d)) * baseIncrement * 0.5f * rateMultiplier;

    for (int f = 0; f < n; ++f)
    {
        // The gate is always high: bit 0 the gate, bit 1 its rising edge (first frame only).
        const bool rising = (gateHistory & 1) == 0;
        // The history is 0 only after init(), so the first frame processed sees the rising edge
        // and later ones do not.
        gateHistory = (std::uint8_t) (1 | (rising ? 2 : 0));
        out[f] = GrainTrigger{};
        if (! periodic && ! random)
            continue; // the dead band: no grains, the phase stands still

        if (periodic)
            randomScale = 1.0f;
        // The upper limit keeps launches about four frames apart or more and lets one subtraction
        // wrap the phase; the lower one keeps the division for the offset valid.
        const float i = std::clamp (increment * randomScale, 0.000001f, 0.25f);
        phase += i;
        bool launch = false;
        float offset = 0.0f;
        if (rising)
        {
            phase = 0.0f;
            launch = true;
        }
        else if (phase >= 1.0f)
        {
            phase -= 1.0f;
            // How far back, in frames, the phase crossed 1: from 0.98 with a step of 0.05 it
            // reaches 1.03, and 0.03 / 0.05 gives 0.6 of a frame.
            offset = phase / i;
            launch = true;
        }
        if (launch && random)
        {
            // Intervals about exponentially distributed around the mean.
            const float u = 0.9f * nextRandomFloat() + 0.1f;
            // The divisor is the first four terms of -ln(1 - u), the interval relative to the
            // nominal one: u = 0.1 gives about 0.105, u = 1 about 2.08. The scale holds until the
            // next launch.
            randomScale = 1.0f / (u * (1.0f + u / 2.0f + 0.3333f * u * u + 0.25f * u * u * u));
        }
        out[f].trigger = launch ? 1 : 0;
        out[f].offset = offset;
        out[f].periodic = periodic ? 1.0f : 0.0f;
    }
}

float tapRamp (float p) noexcept
{
    // Rises from 0 to 1 in the first thousandth of the phase, then falls in a line to 0 at p = 1.
    return p < 0.001f ? p * 999.99994f : 1.0f - (p - 0.001f) * 1.001001f;
}

float tapEnvelope (float p, float s) noexcept
{
    // Blends from a constant 1 at s = 0 to the full ramp at s = 0.2, where the apex form below
    // takes over with the same shape.
    if (s < 0.2f)
        return 1.0f + (tapRamp (p) - 1.0f) * 5.0f * s;
    static constexpr float apexes[5] = { 0.001f, 0.01f, 0.5f, 0.75f, 0.999f };
    const float position = std::clamp (5.0f * s - 1.0f, 0.0f, 4.0f);
    // Capped at 3 so that s = 1 interpolates to the last apex and does not read past it. For
    // example, s = 0.7 gives position 2.5 and an apex of 0.625. No apex is 0 or 1, so both
    // divisions below are valid.
    const int i = std::min ((int) position, 3);
    const float apex = apexes[i] + (apexes[i + 1] - apexes[i]) * (position - (float) i);
    return p < apex ? p / apex : 1.0f - (p - apex) / (1.0f - apex);
}

void ParticleTriggerGenerator::init (float rate, int newLength) noexcept
{
    *this = ParticleTriggerGenerator{};
    nominalRate = rate;
    length = newLength;
    tapPeriod = rate / 4.0f;
    // The step count here is a placeholder: startSlice() rebuilds a quantizer whenever the number
    // of slices that fit differs.
    for (auto& q : quantizers)
        q = HysteresisQuantizer{ 2, 0.05f, 2.0f, -0.5f, 0 };
    timeSource.init (0.1f / rate);
    shapeSource.init (0.1f / rate);
    lfoIncrement = 0.17f / rate;
}

void ParticleTriggerGenerator::render (float d0, float m, float c, const std::uint8_t* freezeFlags,
                                       const ParticleModulation& time, const ParticleModulation& shape,
                                       DelayTapFrame* out, int n) noexcept
{
    constexpr float backlashWidth = 0.0025f;
    // Smoothed once per call, not per frame, so its speed depends on the block size.
    densityCvSmoothed += (m - densityCvSmoothed) * 0.05f;
    const float densityFrom = densityRamp;
    const float densityTo = densityBacklash.follow (std::clamp (d0 + densityCvSmoothed, 0.0f, 1.0f), backlashWidth);
    const float rateFrom = rateFactor;
    // A higher c shortens the period: c = 1 multiplies it by 1/32.
    const float rateTo = semitoneRatio (-60.0f * rateBacklash.follow (c, backlashWidth));

    const auto modulated = [n] (const ParticleModulation& mod, SmoothRandomSource& source)
    {
        // A patched CV replaces the internal random source, which is then not advanced.
        const float offset = mod.cvPatched != 0 ? mod.cv : source.next (mod.amount, n) * mod.amount;
        return std::clamp (mod.value + offset, 0.0f, 1.0f);
    };
    const float timeValue = modulated (time, timeSource);
    const float shapeFrom = shapeRamp;
    const float shapeTo = 0.995f * modulated (shape, shapeSource);

    for (int f = 0; f < n; ++f)
    {
        const float step = (float) (f + 1) / (float) n;
        const float a = densityFrom + (densityTo - densityFrom) * step;
        const float q = rateFrom + (rateTo - rateFrom) * step;
        const float s = shapeFrom + (shapeTo - shapeFrom) * step;

        // The period: the whole recording at the centre of DENSITY, 1/512 of it at either end.
        const float target = std::max (semitoneRatio (-216.0f * std::fabs (a - 0.5f)) * (float) length * q, 68.0f);
        // The floor of 68 frames also keeps the division valid. Short periods settle faster: the
        // coefficient is about 0.147 at 68 frames and stays at 0.005 from 2,000 up.
        tapPeriod += (target - tapPeriod) * std::clamp (10.0f / target, 0.005f, 0.7f);

        // Above the centre the 0.77 echoes join, wobbling at 0.17 Hz.
        const float e = std::clamp (25.0f * (a - 0.5f), 0.0f, 1.0f);
        // The LFO runs even while e is 0. With e at 1, from density 0.54 up, g1 moves between 0.95
        // and 0.8 while g2 moves between 0.2 and 0.8.
        const float v = lfo.next (lfoIncrement);
        const float w = (0.75f * v + 0.25f) * e;
        const float g1 = 1.0f - 0.2f * w;
        const float g2 = 0.8f * w;

        out[f] = DelayTapFrame{};
        const bool frozen = freezeFlags[f] != 0;
        if (frozen)
        {
            // Frozen time goes through backlash, so small movements do not select another slice.
            frozenTime = timeBacklash.follow (timeValue * 1.005f, backlashWidth);
            renderFrozen (g1, g2, s, ! wasFrozen, out[f]);
        }
        else
        {
            // The factor 1.005 takes the smoothed value past 1, so the clamp in renderRunning()
            // does reach 16 periods.
            smoothedTime += (timeValue * 1.005f - smoothedTime) * 0.01f;
            renderRunning (g1, g2, s, wasFrozen, out[f]);
        }
        wasFrozen = frozen;
    }

    densityRamp = densityTo;
    rateFactor = rateTo;
    shapeRamp = shapeTo;
}

// Echoes at j and j + 1 periods (and 0.77 of those), crossfaded as TIME moves between
// multiples; even and odd multiples keep their own tap slots so a change of j never jumps.
void ParticleTriggerGenerator::renderRunning (float g1, float g2, float s, bool justReleased,
                                              DelayTapFrame& out) noexcept
{
    if (justReleased)
        tapPhases.fill (0.0f);
    const float k = std::clamp (1.0f + 15.0f * smoothedTime, 1.0f, 16.0f);
    const int j = (int) k;
    // The crossfade takes only the middle eighth of each step, from 0.4375 to 0.5625 past j.
    // Around an integer one tap is therefore alone: just below k = 3 slot 5 plays 3 periods as the
    // j + 1 tap, and from 3 on it plays the same delay as the j tap.
    const float x = std::clamp ((k - (float) j - 0.5f) * 8.0f + 0.5f, 0.0f, 1.0f);
    const bool even = (j & 1) == 0;

    struct Tap
    {
        int slot;
        float delay;
        float gain;
    };
    const float p = tapPeriod;
    const Tap taps[4] = { { even ? 4 : 5, (float) j * p, g1 * (1.0f - x) },
                          { even ? 5 : 4, (float) (j + 1) * p, g1 * x },
                          { even ? 6 : 7, 0.77f * (float) j * p, g2 * (1.0f - x) },
                          { even ? 7 : 6, 0.77f * (float) (j + 1) * p, g2 * x } };
    for (const auto& t : taps)
    {
        const float d = std::clamp (t.delay, 68.0f, (float) length);
        auto& phase = tapPhases[(std::size_t) t.slot];
        auto& tap = out.taps[(std::size_t) t.slot];
        // Delays are in 1/1024 frame; the longest recording, 384,000 frames, still fits 32 bits.
        tap.delay = (std::int32_t) (d * 1024.0f);
        tap.gain = t.gain * tapEnvelope (phase, s);
        // Each slot's envelope runs once per its own delay time.
        phase += 1.0f / d;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
}

void ParticleTriggerGenerator::startSlice (int pair, DelaySlice& slice, int sliceLength, float gain) noexcept
{
    // The caller passes at least 1, so the division below is valid. The count is how many whole
    // slices fit in the recording.
    const int l = std::min (sliceLength, length);
    const int count = length / l;
    auto& quantizer = quantizers[(std::size_t) pair];
    if (count != quantizer.stepCount)
        quantizer = HysteresisQuantizer{ count, 0.01f * (float) count, (float) count, -0.5f, 0 };
    const int slot = quantizer.process (frozenTime);
    // Start, length and gain are fixed here for the whole slice, so control changes are heard from
    // the next slice on.
    slice.start = slot * l + 68;
    slice.remaining = l;
    slice.half = l / 2;
    slice.phase = 0.0f;
    slice.increment = 1.0f / (float) l;
    slice.gain = gain;
}

// Slices of the frozen recording placed by TIME; slice B of each pair starts half a slice after
// A, fading in and out between SHAPE 0.4 and 0.8 (at 0.6 the two loop the slice seamlessly).
void ParticleTriggerGenerator::renderFrozen (float g1, float g2, float s, bool justFrozen, DelayTapFrame& out) noexcept
{
    if (justFrozen)
        for (auto& pair : pairs)
            pair = {};

    const auto triangle = [] (float p) { return p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p; };
    for (int pair = 2; pair <= 3; ++pair)
    {
        auto& a = pairs[(std::size_t) pair][0];
        auto& b = pairs[(std::size_t) pair][1];
        const int sliceLength = pair == 2 ? (int) tapPeriod : (int) (0.77f * tapPeriod);
        const float gain = pair == 2 ? g1 : g2;
        if (a.remaining == 0)
            startSlice (pair, a, std::max (sliceLength, 1), gain);
        // Comes after the restart of A, whose half mark sets when B begins; B takes its own length
        // and position from the controls at that moment.
        if (a.remaining == a.half)
            startSlice (pair, b, std::max (sliceLength, 1), gain);

        const int tapA = pair == 2 ? 4 : 6;
        for (int which = 0; which < 2; ++which)
        {
            auto& slice = which == 0 ? a : b;
            if (slice.remaining <= 0)
                continue;
            float factor;
            if (which == 0)
            {
                if (s < 0.2f)
                {
                    // Fades over the first and last 0.5% of the slice (100 * 2 * 0.005 = 1). A
                    // constant 1, as tapEnvelope() gives at s = 0, would leave steps at the slice
                    // ends.
                    const float edge = std::min (100.0f * triangle (slice.phase), 1.0f);
                    factor = edge + (tapRamp (slice.phase) - edge) * 5.0f * s;
                }
                else
                    factor = tapEnvelope (slice.phase, s);
            }
            else if (s >= 0.4f && s < 0.6f)
                factor = triangle (slice.phase) * (5.0f * s - 2.0f);
            else if (s >= 0.6f && s < 0.8f)
                factor = triangle (slice.phase) * (4.0f - 5.0f * s);
            else
                factor = 0.0f;

            auto& tap = out.taps[(std::size_t) (tapA + which)];
            // The recording head stands still during a freeze, so a delay shrinking by one frame
            // per frame plays the slice forwards at normal speed.
            tap.delay = (slice.remaining + slice.start) * 1024;
            tap.gain = slice.gain * factor;
            // B counts down even at factor 0, so it is already in step with A when SHAPE brings it
            // in.
            --slice.remaining;
            slice.phase += slice.increment;
        }
    }
}

} // namespace vemla::orvek
