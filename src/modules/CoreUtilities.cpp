// The core utilities. Only the host inlet clamps its outputs; the mixer and the attenuverter may
// exceed 20 V, which the next module's inputs clamp.

#include "modules/CoreUtilities.h"

#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/VoiceLanes.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void processMixer (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0 }, count);

    const auto a = inputChannels (m.inputs[0]), b = inputChannels (m.inputs[1]);
    const auto c = inputChannels (m.inputs[2]), d = inputChannels (m.inputs[3]);
    const float levelA = p[0], levelB = p[1], levelC = p[2], levelD = p[3], master = p[4];
    float* const out = m.outputs[0].voltages;
    int n = 0;
#if ORVEK_VOICE_LANES_SSE2
    for (; n + 4 <= count; n += 4)
    {
        const __m128 sum = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (inputLanes (a, n), _mm_set1_ps (levelA)),
                                                               _mm_mul_ps (inputLanes (b, n), _mm_set1_ps (levelB))),
                                                   _mm_mul_ps (inputLanes (c, n), _mm_set1_ps (levelC))),
                                       _mm_mul_ps (inputLanes (d, n), _mm_set1_ps (levelD)));
        _mm_storeu_ps (out + n, _mm_mul_ps (sum, _mm_set1_ps (master)));
    }
#endif
    for (; n < count; ++n)
    {
        const float sum = a[n] * levelA + b[n] * levelB + c[n] * levelC + d[n] * levelD;
        out[n] = sum * master;
    }
}

void processNoise (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& noise = m.slot.state<NoiseState>();

    // All 32 bits of the slot's generator: the unsigned state as a float, scaled to -1..1.
    m.slot.random = xorshiftStep (m.slot.random);
    const float white = (float) m.slot.random * 0x1.0p-32f * 2.0f - 1.0f;

    noise.pink = noise.pink * 0.985f + white * 0.015f;

    noise.slowPhase += (double) (m.engine.sampleTime * p[1]);
    if (noise.slowPhase >= 1.0)
    {
        noise.slowPhase -= std::floor (noise.slowPhase);
        noise.heldVolts = white;
    }

    m.outputs[0].voltages[0] = white * 5.0f * p[0];
    m.outputs[1].voltages[0] = noise.pink * 12.0f * p[0];
    m.outputs[2].voltages[0] = noise.heldVolts * 5.0f; // the slow output ignores the level
}

void processAttenuverter (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int count = polyphonicChannelCount (m.inputs, { 0, 1 });
    setOutputChannels (m.outputs, { 0 }, count);

    for (int n = 0; n < count; ++n)
        m.outputs[0].voltages[n] =
            readInputChannel (m.inputs[1], n) + (readInputChannel (m.inputs[0], n) * p[0] + p[1]);
}

void processMultiple (ModuleContext& m) noexcept
{
    // Whole records, channel count and flag included.
    for (int output = 0; output < 4; ++output)
        m.outputs[(size_t) output] = m.inputs[0];
}

void processHostInlet (ModuleContext& m) noexcept
{
    // The host words arrive finite and within +-8; a host sample of 1.0 is 5 V at level 1.
    const float gain = std::clamp (m.slot.parameters[0], 0.0f, 2.0f) * 5.0f;
    const float left = gain * m.engine.hostInputLeft;
    const float right = gain * m.engine.hostInputRight;

    m.outputs[0].voltages[0] = clampFinite (left, -20.0f, 20.0f);
    m.outputs[1].voltages[0] = clampFinite (right, -20.0f, 20.0f);
    m.outputs[2].voltages[0] = clampFinite ((right + left) * 0.5f, -20.0f, 20.0f);
    m.outputs[3].voltages[0] = clampFinite ((left - right) * 0.5f, -20.0f, 20.0f);

    storeReadout (m.readoutWord(), std::max (std::fabs (left), std::fabs (right)));
}

} // namespace vemla::orvek
