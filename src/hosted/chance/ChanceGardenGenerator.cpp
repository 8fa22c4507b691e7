/*
 * Produces one host sample of gates and voltages per call from a shared set of controls. process
 * turns the clocks and the reset into edge flags, runs the gates first and hands their ramps to
 * the voltages, then scales both by the level. prepare must come first: it seeds randomState, the
 * one word both sections draw from, so the order of their draws shapes the sequence.
 */
#include "hosted/chance/ChanceGardenGenerator.h"

#include "hosted/common/PoolSampleRate.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void ChanceGardenGenerator::prepare (double hostRate, std::uint32_t moduleId) noexcept
{
    sampleRate = (float) clampPoolSampleRate (hostRate, 48000.0);
    randomState = (moduleId * 0x9E3779B9u) ^ 0x6D2B79F5u;
    gates.init (RandomStream{ &randomState }, sampleRate);
    voltages.init (RandomStream{ &randomState }, sampleRate);
    buildDefaultScales (voltages);
    edges = {};
}

namespace
{
float clampUnit (float x) noexcept
{
    // NaN and infinities become 0; clamping alone would let a NaN through.
    return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;
}
} // namespace

std::array<float, 7> ChanceGardenGenerator::process (const ChanceGardenInputs& in) noexcept
{
    edges[0] = nextGateEdgeFlags (edges[0], in.tClock);
    edges[1] = nextGateEdgeFlags (edges[1], in.xClock);
    edges[2] = nextGateEdgeFlags (edges[2], in.reset);
    const bool resetTrigger = in.resetPatched && (edges[2] & edgeRising) != 0;

    GateGenerator& g = gates;
    g.model = std::clamp (in.model, 0, 6);
    g.range = std::clamp (in.range, 0, 2);
    const float rate = in.rate + 12.0f * in.rateCv;
    g.rate = std::isfinite (rate) ? std::clamp (rate, -96.0f, 96.0f) : 0.0f;
    g.bias = clampUnit (in.bias + 0.1f * in.biasCv);
    g.jitter = clampUnit (in.jitter + 0.1f * in.jitterCv);
    g.loop.dejaVu = clampUnit (in.dejaVu);
    g.loop.setLength (in.length);
    g.pulseWidth = clampUnit (in.pulseWidth);

    // A separate copy, so that whatever the gates do to it, the voltages still get the original
    // trigger.
    bool gateReset = resetTrigger;
    std::array<float, 4> ramps{};
    std::array<bool, 2> gateBytes{};
    g.process (in.tClockPatched, gateReset, edges[0], ramps, gateBytes);

    const float level = 10.0f * clampUnit (in.level);
    std::array<float, 7> out{};
    out[0] = gateBytes[0] ? level : 0.0f;
    out[1] = ramps[1] < 0.5f ? level : 0.0f;
    out[2] = gateBytes[1] ? level : 0.0f;

    VoltageChannelSettings x;
    x.spread = clampUnit (in.spread + 0.1f * in.spreadCv);
    x.bias = g.bias;
    x.steps = clampUnit (in.steps + 0.1f * in.stepsCv);
    x.dejaVu = g.loop.dejaVu;
    x.scale = std::clamp (in.scale, 0, 5);
    x.length = std::clamp (in.length, 1, 16);
    VoltageChannelSettings y = x;
    y.dejaVu = 0.0f;
    y.length = 1;
    y.dividerDenominator = 2;
    std::array<float, 4> volts{};
    voltages.process (in.xClockPatched, x, y, resetTrigger, edges[1], ramps, volts);
    // With in.level at 0.8, level is 8, so a voltage of 5 leaves as 0.1 x 8 x 5 = 4.
    for (size_t i = 0; i < 4; ++i)
        out[3 + i] = 0.1f * level * std::clamp (volts[i], -10.0f, 10.0f);
    return out;
}

} // namespace vemla::orvek
