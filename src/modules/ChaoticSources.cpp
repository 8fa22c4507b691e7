// Chaotic and phase modulation sources. Parameters are read raw every sample; phase-atlas draws
// its random levels from the slot's generator lane by lane, channel by channel.

#include "modules/ChaoticSources.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PackedWordEdge.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float twoPi = 6.2831855f;

// Lane multipliers, indexed by the rounded ratio knob.
constexpr double laneRatios[] = { 1.0 / 8.0, 1.0 / 6.0, 1.0 / 4.0, 1.0 / 3.0, 1.0 / 2.0, 1.0, 2.0, 3.0, 4.0, 6.0, 8.0 };

// Selected by rounding parameter 1 of phase-atlas. It decides how far a lane's ratio knob may move
// the lane away from the master rate.
enum LinkMode
{
    freeLink = 0,
    phaseLink = 1,
    divideLink = 2,
    multiplyLink = 3,
};

// Values of a lane's rounded shape knob. laneWave computes the first four from the phase, while
// the random shape reads a level stored in the lane.
enum LaneShape
{
    sineShape = 0,
    triangleShape = 1,
    sawShape = 2,
    squareShape = 3,
    randomShape = 4,
};

// Rounds to the nearest index, halves away from zero, then limits it to 0..highest, so 2.5 gives 3
// and an out-of-range knob lands on an end entry instead of reading past the ratio table.
int roundedIndex (float value, int highest) noexcept
{
    return std::clamp ((int) std::lround (value), 0, highest);
}

// Divide mode caps the ratio at 1 and multiply mode raises it to at least 1, so knob 7 (ratio 3)
// runs at the master rate when dividing and knob 2 (ratio 1/4) does so when multiplying. Phase
// mode ignores the knob.
double laneMultiplier (float ratioKnob, int mode) noexcept
{
    const double ratio = laneRatios[roundedIndex (ratioKnob, 10)];
    switch (mode)
    {
    case phaseLink:
        return 1.0;
    case divideLink:
        return std::min (ratio, 1.0);
    case multiplyLink:
        return std::max (ratio, 1.0);
    default:
        return ratio;
    }
}

// Expects t in 0..1 and returns -1..1. The triangle starts at its lowest point: t = 0 gives -1,
// 0.25 gives 0 and 0.5 gives 1.
float laneWave (int shape, float t, float randomLevel) noexcept
{
    switch (shape)
    {
    case sineShape:
        return std::sin (twoPi * t);
    case triangleShape:
        return 1.0f - 4.0f * std::fabs (t - 0.5f);
    case sawShape:
        return 2.0f * t - 1.0f;
    case squareShape:
        return t < 0.5f ? 1.0f : -1.0f;
    default:
        return randomLevel;
    }
}

// Wraps into one cycle with floor, so negative values also come out positive: -0.25 becomes 0.75.
float fraction (float x) noexcept
{
    return x - std::floor (x);
}
} // namespace

// Per lane and channel, a reset is handled first, then the phase advances, then the three outputs
// are read from it. The first output after a reset is therefore already one increment past zero.
void processPhaseAtlas (ModuleContext& m) noexcept
{
    enum Inputs
    {
        masterResetIn = 0,
        rateCvIn = 1,
        firstCvIn = 2,
        firstResetIn = 6,
    };

    const auto* p = m.slot.parameters;
    auto& atlas = m.slot.state<PhaseAtlasState>();
    const float sampleTime = m.engine.sampleTime;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, count);

    const int mode = roundedIndex (p[1], 3);
    const float masterRateHz = p[0];
    const float highestHz = std::min (0.45f * (float) m.engine.sampleRate, 12000.0f);

    for (int k = 0; k < phaseAtlasLanes; ++k)
    {
        const float* lane = p + 2 + 5 * k; // ratio, phase, shape, depth, level
        auto& state = atlas.lanes[k];
        const auto multiplier = (float) laneMultiplier (lane[0], mode);
        const float offset = std::clamp (lane[1], 0.0f, 1.0f);
        const int shape = roundedIndex (lane[2], 4);
        const float depth = std::clamp (lane[3], -2.0f, 2.0f);
        const float levelVolts = std::clamp (lane[4], 0.0f, 10.0f);

        for (int n = 0; n < count; ++n)
        {
            // Both resets share one edge detector through their maximum, so a lane reset causes no
            // new edge while the master reset is held high.
            const float reset = std::max (readInputChannel (m.inputs[(size_t) (firstResetIn + k)], n),
                                          readInputChannel (m.inputs[masterResetIn], n));
            if (risingEdge (reset, state.previousReset[n]))
            {
                state.phase[n] = 0.0;
                state.randomLevel[n] = nextRandomBipolar (m.slot.random);
            }

            // Depth scales only the lane's own CV; the shared rate CV adds whole octaves per volt.
            // With 2 V at depth 0.5 and 1 V of rate CV the sum is 2, four times the rate. Limiting
            // the sum keeps exp2 within range.
            const float octaves = std::clamp (readInputChannel (m.inputs[(size_t) (firstCvIn + k)], n) * depth +
                                                  readInputChannel (m.inputs[rateCvIn], n),
                                              -20.0f, 20.0f);
            const float frequencyHz = std::clamp (masterRateHz * std::exp2 (octaves) * multiplier, 0.0001f, highestHz);
            if (k == 0 && n == 0)
                storeReadout (m.readoutWord(), frequencyHz);

            // The phase accumulates in double because at the lowest rates one increment is too
            // small to register in a float near 1.
            auto& phase = state.phase[n];
            phase += (double) (frequencyHz * sampleTime);
            if (phase >= 1.0)
            {
                phase -= std::floor (phase);
                // The level changes when the stored phase wraps, before the offset is added, so
                // the phase knob does not shift the random steps.
                state.randomLevel[n] = nextRandomBipolar (m.slot.random);
            }

            // The quadrature output runs a quarter cycle ahead of the wave.
            const float a = fraction ((float) phase + offset);
            const float b = fraction (a + 0.25f);
            m.outputs[(size_t) k].voltages[n] =
                clampFinite (levelVolts * laneWave (shape, a, state.randomLevel[n]), -10.0f, 10.0f);
            // For the random shape this equals the wave output, since both read the same stored
            // level.
            m.outputs[(size_t) (4 + k)].voltages[n] =
                clampFinite (levelVolts * laneWave (shape, b, state.randomLevel[n]), -10.0f, 10.0f);
            // The gate follows the offset phase whatever the shape, high for the first half of the
            // cycle.
            m.outputs[(size_t) (8 + k)].voltages[n] = a < 0.5f ? gateHighVolts : 0.0f;
        }
    }
}

void processChaosOrbit (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& orbit = m.slot.state<ChaosOrbitState>();
    const float sampleTime = m.engine.sampleTime;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    const float coupling = std::clamp (p[1], 0.1f, 3.0f);
    const float damping = std::clamp (p[2], 0.01f, 1.0f);
    const float scaleVolts = std::clamp (p[4], 0.5f, 5.0f);
    const float threshold = std::clamp (p[5], -1.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        float& x = orbit.x[n];
        float& y = orbit.y[n];
        float& z = orbit.z[n];

        // A reset, or a state that has died away, restarts at a point that differs per channel.
        const bool reset = risingEdgeKeptIn (readInputChannel (m.inputs[0], n), voice.auxE);
        // The origin is a rest point of the equations: every derivative is zero there, so without
        // this test a zeroed state would never move.
        if (reset || std::fabs (x) + std::fabs (y) + std::fabs (z) < 0.000001f)
        {
            x = 0.13f + 0.003f * (float) n;
            y = -0.07f;
            z = 0.11f;
        }

        // The rate CV moves 0.4 octave per volt, so 5 V multiplies the rate by 4.
        const float rateHz = std::clamp (std::exp2 (0.4f * readInputChannel (m.inputs[1], n)) * p[0], 0.005f, 100.0f);
        const float drive = std::clamp (0.2f * readInputChannel (m.inputs[2], n) + p[3], 0.05f, 4.0f);
        // The cap bounds the Euler step. At the 100 Hz limit it takes effect only when a sample
        // lasts longer than 0.1 ms.
        const float h = std::min (rateHz * sampleTime, 0.01f);
        if (n == 0)
            storeReadout (m.readoutWord(), rateHz);

        // One Euler step of x' = D sin(1.7 z) + y - d x, y' = z - k x - d y, z' = D sin(1.3 x) - y - d z.
        const float x0 = x, y0 = y, z0 = z;
        // All three updates read the copies taken before the step; using the new x in the later
        // lines would change the system. The clamps bound each variable to -2..2.
        x = std::clamp (x0 + h * (drive * std::sin (1.7f * z0) + y0 - damping * x0), -2.0f, 2.0f);
        y = std::clamp (y0 + h * (z0 - coupling * x0 - damping * y0), -2.0f, 2.0f);
        z = std::clamp (z0 + h * (drive * std::sin (1.3f * x0) - y0 - damping * z0), -2.0f, 2.0f);

        // Half the scale times a state of at most 2 gives at most the scale itself, so a setting
        // of 5 spans -5..5 V.
        m.outputs[0].voltages[n] = 0.5f * scaleVolts * x;
        m.outputs[1].voltages[n] = 0.5f * scaleVolts * y;
        m.outputs[2].voltages[n] = 0.5f * scaleVolts * z;
        // Compares the raw state, so the voltage scale does not move the gate's threshold.
        m.outputs[3].voltages[n] = x >= threshold ? gateHighVolts : 0.0f;
    }
}

void processSampleSlew (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float sampleTime = m.engine.sampleTime;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0, 1 }, count);

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        // Gain and offset are applied before both the hold and the slew, so turning them later
        // leaves a held value unchanged until the next trigger.
        const float volts = std::clamp (readInputChannel (m.inputs[0], n) * p[0] + p[1], -20.0f, 20.0f);
        if (risingEdge (readInputChannel (m.inputs[1], n), voice.lastInputA))
            voice.auxA = volts;

        // The slew follows the live signal, rising and falling at their own times.
        const float seconds = volts >= voice.auxB ? p[2] : p[3];
        // One-pole coefficient: after the chosen time about 63% of a step is covered. The 1 ms
        // floor also avoids dividing by zero.
        const float coefficient = 1.0f - std::exp (-sampleTime / std::max (seconds, 0.001f));
        voice.auxB = flushSubnormal (clampFinite (voice.auxB + coefficient * (volts - voice.auxB), -20.0f, 20.0f));

        m.outputs[0].voltages[n] = voice.auxA;
        m.outputs[1].voltages[n] = voice.auxB;
        if (n == 0)
            storeReadout (m.readoutWord(), voice.auxA);
    }
}

} // namespace vemla::orvek
