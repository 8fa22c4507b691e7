/*
 * Generates four random voltages, each renewed when its channel's ramp wraps. Every frame first
 * settles the ramps, from the gate generator or from an external clock, and divides the second one
 * to obtain the fourth. Settings are then copied into each channel and its loop before rendering,
 * which samples a new target on a wrap and either holds it quantized or glides towards it. Under
 * an external clock the second and third channels scramble the first one's latest value, so the
 * first must be rendered before them.
 */
#include "hosted/chance/VoltageGenerator.h"

#include "hosted/chance/RandomDistributions.h"
#include "hosted/common/SemitoneRatio.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
// Maps 0..1 to -5..5 V.
constexpr float span = 10.0f, offset = -5.0f;
// Both must be nonzero, since a hash of 0 replays values unscrambled, and different, so that the
// two channels diverge.
constexpr std::uint32_t x2Hash = 0xBECA55E5u, x3Hash = 0xF0CACC1Au;

// (1 - cos(pi c)) / 2 on 0..1.
struct RaisedCosine
{
    std::array<float, 257> table {};
    RaisedCosine()
    {
        for (int i = 0; i < 257; ++i)
            table[(size_t) i] = (float) ((1.0 - std::cos (std::numbers::pi * i / 256.0)) / 2.0);
    }
    float operator() (float c) const noexcept
    {
        const float x = std::clamp (c, 0.0f, 1.0f) * 256.0f;
        const int i = std::min ((int) x, 255);
        return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (x - (float) i);
    }
};
const RaisedCosine raisedCosine;

// A single weight applies to all notes; otherwise there must be one weight per note. At most 16
// notes fit.
ScaleDefinition scaleOf (std::initializer_list<int> semitones, std::initializer_list<int> weights)
{
    ScaleDefinition d;
    d.count = (std::int32_t) semitones.size();
    auto w = weights.begin();
    int i = 0;
    for (int s : semitones)
    {
        d.notes[(size_t) i++] = ScaleNote { (float) s / 12.0f, (std::uint8_t) (weights.size() == 1 ? *weights.begin() : *w++) };
    }
    return d;
}
} // namespace

void buildDefaultScales (VoltageGenerator& generator) noexcept
{
    // Weights of 255 pass every mask, so those scales keep all their notes at any level. The first
    // scale's only note has weight 0 and is found through the fallback to mask 0, which leaves
    // whole octaves.
    const ScaleDefinition scales[6] = {
        scaleOf ({ 0 }, { 0 }),
        scaleOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 255, 16, 128, 16, 192, 64, 8, 224, 16, 96, 32, 160 }),
        scaleOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 255 }),
        scaleOf ({ 0, 2, 3, 5, 7, 8, 10 }, { 255 }),
        scaleOf ({ 0, 2, 4, 7, 9 }, { 255 }),
        scaleOf ({ 0, 2, 4, 6, 8, 10 }, { 255 }),
    };
    for (auto& channel : generator.channels)
        for (size_t s = 0; s < 6; ++s)
            channel.quantizers[s].build (scales[s]);
}

void RandomVoltageChannel::init() noexcept
{
    *this = RandomVoltageChannel {};
    ScaleDefinition single;
    single.notes[0] = ScaleNote { 0.0f, 0 };
    for (auto& q : quantizers)
        q.build (single);
}

float RandomVoltageChannel::sampleDistribution (RandomLoop& loop) noexcept
{
    const float a = loop.next();
    float value = sampleRandomDistribution (a, bias, spread);
    // Fades to a constant equal to bias: no effect from spread 0.05 upwards, complete at 0.01 and
    // below.
    const float e = std::clamp (1.25f - 25.0f * spread, 0.0f, 1.0f);
    value += (bias - value) * e;
    // Fades to two extremes between spread 0.95 and 0.99; the high one is chosen for the top share
    // of draws, as wide as bias.
    const float f = std::clamp (25.0f * spread - 23.75f, 0.0f, 1.0f);
    value += ((a >= 1.0f - bias ? 0.999999f : 0.0f) - value) * f;
    return value * span + offset;
}

float RandomVoltageChannel::shapeSteps (float t, float b, float c) noexcept
{
    float inc = c - previousPhase;
    if (inc < 0.0f)
        inc += 1.0f;
    previousPhase = c;
    // The coefficient follows the ramp's speed, so the smoothing lasts a similar share of a cycle
    // at any tempo.
    const float k = std::min (1.0f, semitoneRatio (84.0f * (1.0f - b)) * inc / 4.0f);
    // Below 0.05 the filter opens up until, at b = 0, the output jumps straight to the target.
    const float k2 = b <= 0.05f ? (0.05f - b) * 20.0f * (1.0f - k) + k : k;
    lowPass += (t - lowPass) * k2;
    const float h = raisedCosine (c);
    const float m = std::clamp (5.0f * (1.0f - b), 0.0f, 1.0f);
    // From the last glide value to the target over one ramp: linear for b up to 0.8, turning into
    // a raised cosine at 1.
    glide = glideStart + (t - glideStart) * (h + (c - h) * m);
    // Low-pass alone up to b = 0.6, glide alone from 0.8.
    return lowPass + (glide - lowPass) * std::clamp (5.0f * (b - 0.6f), 0.0f, 1.0f);
}

float RandomVoltageChannel::render (RandomLoop& loop, float ramp) noexcept
{
    if (previousRamp > ramp)
    {
        target = sampleDistribution (loop);
        // Taken before the new glide is computed, so the curve continues from where it stood.
        glideStart = glide;
        // Happens only on a wrap, so a new scale is heard from the next value. At steps 0.5 the
        // amount is 0 and the target passes unquantized.
        held = quantizers[(size_t) std::clamp (scale, 0, 5)].quantize (target, 2.0f * steps - 1.0f);
    }
    const float out = steps >= 0.5f ? held : shapeSteps (target, 1.0f - 2.0f * steps, ramp);
    previousRamp = ramp;
    return out;
}

void VoltageGenerator::init (RandomStream stream, float sampleRate) noexcept
{
    for (size_t i = 0; i < 4; ++i)
    {
        loops[i].init (stream, 8);
        channels[i].init();
    }
    tracker.init (8000.0f / sampleRate);
    yPreviousRamp = 0.0f;
    yPhase = 0.0f;
    yTrainLength = 1.0f;
    yRatio = 0.99999f;
    yCountdown = 1;
    yResetPending = false;
    warmUp = 16;
}

void VoltageGenerator::process (bool externalClock, const VoltageChannelSettings& x, const VoltageChannelSettings& y,
                                bool resetTrigger, std::uint8_t edges, const std::array<float, 4>& ramps,
                                std::array<float, 4>& out) noexcept
{
    std::array<float, 4> channelRamps {};
    if (externalClock)
    {
        // After a switch to the external clock the ramp stays at 0 for 15 frames, and the tracker
        // starts afresh on the sixteenth.
        if (warmUp > 0 && --warmUp == 0)
            tracker.reset();
        // resetTrigger is a local copy that the tracker may set; the code below then treats it
        // like a reset passed in by the caller.
        float ramp = tracker.process (1, 1, false, resetTrigger, edges);
        if (warmUp > 0)
            ramp = 0.0f;
        channelRamps = { ramp, ramp, ramp, 0.0f };
    }
    else
    {
        warmUp = 16;
        channelRamps = { ramps[2], ramps[1], ramps[3], 0.0f };
    }

    if (resetTrigger)
        yResetPending = true;

    // Y ticks once per two cycles of X 2's clock.
    const float c = channelRamps[1];
    float increment = c - yPreviousRamp;
    if (c < yPreviousRamp)
    {
        if (yResetPending)
        {
            // A reset waits for the next wrap and then forces a new train there, so Y restarts in
            // step with X 2.
            yResetPending = false;
            yCountdown = 1;
        }
        --yCountdown;
        increment += 1.0f;
        if (yCountdown <= 0)
        {
            yCountdown = y.dividerDenominator;
            yPhase = c;
            yTrainLength = (float) y.dividerDenominator;
            // Numerator 3 over denominator 4 makes three Y cycles in four of X 2. The factor
            // 0.9999 keeps the last ramp from wrapping before the train restarts.
            yRatio = (float) y.dividerNumerator / (float) y.dividerDenominator * 0.9999f;
            increment = 0.0f;
        }
    }
    yPhase = std::min (yPhase + increment, yTrainLength);
    const float yRamp = yPhase * yRatio;
    channelRamps[3] = yRamp - std::floor (yRamp);
    yPreviousRamp = c;

    // Read before X 1 renders: this is the slot its new value goes into if it draws in this frame.
    const std::int32_t x1HistoryHead = loops[0].historyHead;
    for (size_t i = 0; i < 4; ++i)
    {
        const VoltageChannelSettings& s = i < 3 ? x : y;
        RandomVoltageChannel& channel = channels[i];
        channel.spread = s.spread;
        channel.bias = s.bias;
        channel.steps = s.steps;
        channel.scale = s.scale;

        RandomLoop& own = loops[i];
        own.replayPosition = -1;
        own.setLength (s.length);
        own.dejaVu = s.dejaVu;
        // The next sequential draw then starts the loop again at step 0.
        if (resetTrigger)
            own.step = own.length - 1;

        if (externalClock && (i == 1 || i == 2))
        {
            // X 2 and X 3 take X 1's new value, scrambled: a replay of X 1's loop.
            RandomLoop replay = loops[0];
            replay.replayPosition = x1HistoryHead;
            replay.replayOffset = 0;
            replay.replayHash = i == 1 ? x2Hash : x3Hash;
            // The replay is a throwaway copy, so the loops of X 2 and X 3 stand still while they
            // follow X 1.
            out[i] = channel.render (replay, channelRamps[i]);
        }
        else
        {
            out[i] = channel.render (own, channelRamps[i]);
        }
    }
}

} // namespace vemla::orvek
