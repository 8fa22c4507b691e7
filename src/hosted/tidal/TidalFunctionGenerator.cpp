/*
 * Turns one host sample of controls into four output voltages. process finds the gate edges, takes
 * the rate from the clock follower or from RATE and V/OCT, and hands render one frame. render
 * bends the controls to suit the frequency, calls the variant from the table and low-passes what
 * it wrote, and process applies the level last. Filter stages, edge flags and phases persist
 * between samples, so prepare must run first and process once per sample.
 */
#include "hosted/tidal/TidalFunctionGenerator.h"

#include "hosted/common/PoolSampleRate.h"
#include "hosted/tidal/TidalRenderFamily.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
float unitClamp (float x) noexcept
{
    return std::clamp (x, 0.0f, 1.0f);
}

float cube (float x) noexcept
{
    return x * x * x;
}
} // namespace

void TidalFunctionGenerator::prepare (double rate) noexcept
{
    *this = TidalFunctionGenerator{};
    sampleRate = (float) clampPoolSampleRate (rate);
    for (auto& entry : workingRatios)
        entry = { 1.0f, 1 };
    // This points into the object itself, so it is set after the assignment above has replaced
    // every field.
    selectedRatios = &workingRatios;
    clockFollower.init (sampleRate);
}

TidalFrame TidalFunctionGenerator::process (const TidalFunctionInputs& in) noexcept
{
    triggerFlags = nextGateEdgeFlags (triggerFlags, in.trigger);
    clockFlags = nextGateEdgeFlags (clockFlags, in.clock);

    const auto mode = (TidalMode) std::clamp (in.mode, 0, 2);
    const auto outputMode = (TidalOutputMode) std::clamp (in.outputMode, 0, 3);
    const auto range = in.range != 0 ? TidalRange::audio : TidalRange::control;
    const auto& clockRatio = clockRatioTable[(size_t) std::clamp (in.clockRatio, 0, 16)];

    float cyclesPerSample;
    float ramp = 0.0f;
    if (in.clockPatched)
    {
        // The first patched sample starts the follower afresh, so periods measured before an
        // unpatched spell do not count.
        if (freeRunning)
            clockFollower.reset();
        cyclesPerSample =
            clockFollower.process (range == TidalRange::audio, range == TidalRange::audio && mode == TidalMode::ar,
                                   clockRatio.entry, &clockFlags, &ramp, 1);
        freeRunning = false;
    }
    else
    {
        const float octaves = std::clamp (in.pitchAmount * in.pitch, -10.0f, 10.0f);
        // With RATE 2 and 1 V at full amount this gives 4 Hz; the top limit is 11,520 Hz at 48
        // kHz.
        const float hz = std::clamp (in.rate * std::exp2 (octaves), 0.001f, 0.24f * sampleRate);
        cyclesPerSample = hz / sampleRate;
        freeRunning = true;
    }

    if ((std::int32_t) outputMode != lastOutputMode)
    {
        // The stages held another kind of signal under the old mode, which would bleed into the
        // new one.
        firstStage.fill (0.0f);
        secondStage.fill (0.0f);
        lastOutputMode = (std::int32_t) outputMode;
    }

    // With both patched, the clock sets the rate and the trigger drives the phase.
    const bool useRamp = in.clockPatched && ! in.triggerPatched;
    const TidalEdgeFlags gate = in.triggerPatched ? triggerFlags : (TidalEdgeFlags) 0;

    TidalFrame frame{};
    render (mode, outputMode, range, cyclesPerSample, unitClamp (in.slope + 0.1f * in.slopeCv),
            unitClamp (in.shape + 0.1f * in.shapeCv), unitClamp (in.smoothness + 0.1f * in.smoothCv),
            unitClamp (in.shift + 0.1f * in.shiftCv), &gate, useRamp ? &ramp : nullptr, &frame, 1);

    const float gain = unitClamp (in.level) * (in.levelCvPatched ? unitClamp (in.levelCv) : 1.0f);
    // A tiny level or a value near a crossing can multiply into the subnormal range.
    for (auto& value : frame)
        value = flushSubnormal (value * gain);
    return frame;
}

void TidalFunctionGenerator::render (TidalMode mode, TidalOutputMode outputMode, TidalRange range, float f, float slope,
                                     float shape, float smoothness, float shift, const TidalEdgeFlags* gateFlags,
                                     const float* ramp, TidalFrame* frames, int frameCount) noexcept
{
    // A zero, negative or NaN frequency stops the phase.
    f = f > 0.0f ? std::min (f, 0.25f) : 0.0f;
    // In CONTROL the lower half of SLOPE is bent downwards: 0.4 becomes 0.2, while 0 and 0.5 stay
    // put.
    if (range == TidalRange::control && slope < 0.5f)
        slope = 0.5f + 0.6f * (slope - 0.5f) / (std::fabs (slope - 0.5f) + 0.1f);
    const float d = std::fabs (slope - 0.5f);
    // The longer of attack and release fits into half a clock period.
    if (ramp != nullptr && mode == TidalMode::ar)
        f *= 1.0f + 2.0f * d;

    // At high frequencies the curvature and the fold are pulled back towards a plain line.
    const float spread = 5.0f * d + 3.0f;
    // At slope 0.5 spread is 3, so the full curve holds up to f = 0.0104 and is gone from f =
    // 0.167.
    const float u3 = cube (unitClamp (1.0f - (spread * f - 0.03125f) / 0.46875f));
    const float enteredShape = shape;
    shape = 0.5f + (shape - 0.5f) * u3;
    if (smoothness > 0.5f)
    {
        // A steeper curve makes the fold retreat earlier, towards 0.5, which is no fold.
        const float curvature = 10.0f * std::fabs (enteredShape - 0.5f) * u3 + 3.0f;
        const float v = unitClamp (1.0f - (curvature * spread * f - 0.041666668f) / 0.45833334f);
        smoothness = 0.5f + (smoothness - 0.5f) * cube (v);
    }

    tidalRenderTable[(size_t) tidalRenderIndex (mode, outputMode, range)](*this, f, slope, shape, smoothness, shift,
                                                                          gateFlags, ramp, frames, frameCount);

    if (smoothness >= 0.5f)
        return;
    const float twice = 2.0f * smoothness;
    // SMOOTHNESS 0 gives w = 0 and k = c, half the increment; at 0.5 both w and k are 1 and the
    // stages pass the signal straight through.
    const float w = (twice * twice) * (twice * twice);
    const int smoothed = outputMode == TidalOutputMode::gates ? 1 : 4;
    for (int n = 0; n < frameCount; ++n)
    {
        for (int i = 0; i < smoothed; ++i)
        {
            // Outside the FREQ modes the variants write only increments[0].
            const float c = 0.5f * increments[outputMode == TidalOutputMode::freq ? (size_t) i : 0];
            const float k = c + (1.0f - c) * w;
            auto& s1 = firstStage[(size_t) i];
            auto& s2 = secondStage[(size_t) i];
            s1 = flushSubnormal (s1 + k * (frames[n][(size_t) i] - s1));
            s2 = flushSubnormal (s2 + k * (s1 - s2));
            frames[n][(size_t) i] = s2;
        }
    }
}

} // namespace vemla::orvek
