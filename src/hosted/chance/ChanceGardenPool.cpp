#include "hosted/chance/ChanceGardenPool.h"

#include "hosted/chance/RandomDistributions.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

ChanceGardenPool::ChanceGardenPool()
{
    randomDistributionTables();
}

void ChanceGardenPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void ChanceGardenPool::clearAll()
{
    slots.releaseAll();
}

bool ChanceGardenPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void ChanceGardenPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 7> ChanceGardenPool::process (std::uint32_t moduleId, const ChanceGardenInputs& inputs)
{
    Slot* slot = slots.find (moduleId);
    return slot != nullptr ? processSlot (*slot, inputs) : std::array<float, 7> {};
}

void ChanceGardenPool::initialiseSlot (Slot& slot)
{
    slot.sampleRate = (float) clampPoolSampleRate (sampleRate, 48000.0);
    slot.randomState = (slot.moduleId * 0x9E3779B9u) ^ 0x6D2B79F5u;
    slot.gates.init (RandomStream { &slot.randomState }, slot.sampleRate);
    slot.voltages.init (RandomStream { &slot.randomState }, slot.sampleRate);
    buildDefaultScales (slot.voltages);
    slot.edges = {};
}

namespace
{
float clampUnit (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;
}
} // namespace

std::array<float, 7> ChanceGardenPool::processSlot (Slot& slot, const ChanceGardenInputs& in) noexcept
{
    slot.edges[0] = nextGateEdgeFlags (slot.edges[0], in.tClock);
    slot.edges[1] = nextGateEdgeFlags (slot.edges[1], in.xClock);
    slot.edges[2] = nextGateEdgeFlags (slot.edges[2], in.reset);
    const bool resetTrigger = in.resetPatched && (slot.edges[2] & edgeRising) != 0;

    GateGenerator& g = slot.gates;
    g.model = std::clamp (in.model, 0, 6);
    g.range = std::clamp (in.range, 0, 2);
    const float rate = in.rate + 12.0f * in.rateCv;
    g.rate = std::isfinite (rate) ? std::clamp (rate, -96.0f, 96.0f) : 0.0f;
    g.bias = clampUnit (in.bias + 0.1f * in.biasCv);
    g.jitter = clampUnit (in.jitter + 0.1f * in.jitterCv);
    g.loop.dejaVu = clampUnit (in.dejaVu);
    g.loop.setLength (in.length);
    g.pulseWidth = clampUnit (in.pulseWidth);

    bool gateReset = resetTrigger;
    std::array<float, 4> ramps {};
    std::array<bool, 2> gateBytes {};
    g.process (in.tClockPatched, gateReset, slot.edges[0], ramps, gateBytes);

    const float level = 10.0f * clampUnit (in.level);
    std::array<float, 7> out {};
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
    std::array<float, 4> volts {};
    slot.voltages.process (in.xClockPatched, x, y, resetTrigger, slot.edges[1], ramps, volts);
    for (size_t i = 0; i < 4; ++i)
        out[3 + i] = 0.1f * level * std::clamp (volts[i], -10.0f, 10.0f);
    return out;
}

} // namespace vemla::orvek
