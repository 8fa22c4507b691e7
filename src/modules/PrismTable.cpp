// prism-table: per voice, the frequency and the terrain from the smoothed parameters and the CV,
// then two reads of the bank a quarter cycle apart and a plain sine sub-octave.

#include "modules/PrismTable.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PrismWavetableBank.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The pitch at 0 V with coarse, fine and FM at zero.
constexpr float middleCHz = 261.62558f;
constexpr float twoPi = 6.2831855f;
constexpr float outputLimit = 10.0f;

// Wraps a phase into one cycle; floor also handles steps longer than a cycle.
double frac (double x) noexcept
{
    return x - std::floor (x);
}
} // namespace

void processPrismTable (ModuleContext& m) noexcept
{
    const auto& in = m.inputs;
    auto& state = m.slot.state<PrismTableState>();
    const double rate = m.engine.sampleRate;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    // Smoothing comes before the bank check, so the parameters keep following the controls while
    // no bank is there.
    advanceSmoothers (state.smoothers, m.slot.parameters, m.engine.rampSamples);
    float p[prismTableParameterCount];
    for (int i = 0; i < prismTableParameterCount; ++i)
        p[i] = state.smoothers[i].output;
    const float coarse = p[0], fine = p[1], fmDepth = p[6], level = p[7], subLevel = p[8];

    const auto& wavetables = m.engine.wavetables;
    // Without a bank the voices stand still: phases and the stored sync voltage keep their values,
    // and this call writes no output voltages.
    if (wavetables == nullptr)
        return;
    const auto& bank = *wavetables;
    const float highestHz = (float) (0.45 * rate);
    const float edge = std::clamp (p[5], 0.0f, 1.0f); // no CV

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        double& subPhase = state.subPhase[n];

        const float syncVolts = readInputChannel (in[5], n);
        // Both phases restart together, which keeps the sub-octave aligned with the main wave. The
        // increment below still applies on this sample.
        if (risingEdge (syncVolts, voice.lastInputA))
            voice.phase = subPhase = 0.0;

        // 5 V of FM at full depth is one octave.
        const float exponent =
            readInputChannel (in[1], n) * fmDepth * 0.2f + (readInputChannel (in[0], n) + (coarse + fine) / 12.0f);
        // A coarse setting of 12 with nothing else is an exponent of 1, so about 523.25 Hz. The
        // ceiling of 0.45 x rate is 21,600 Hz at 48 kHz.
        const float f = std::clamp (middleCHz * std::exp2 (exponent), 1.0f, highestHz);

        const double increment = (double) (f * m.engine.sampleTime);
        voice.phase = frac (voice.phase + increment);
        // The sub needs a phase of its own: half of the wrapped main phase would run over 0..0.5
        // and trace just half a sine.
        subPhase = frac (subPhase + 0.5 * increment);

        PrismVoiceInputs voiceInputs;
        voiceInputs.frequencyHz = f;
        // 5 V of CV moves the terrain by half its range, in X as in Y.
        voiceInputs.x = std::clamp (readInputChannel (in[2], n) * 0.1f + p[2], 0.0f, 1.0f);
        voiceInputs.y = std::clamp (readInputChannel (in[3], n) * 0.1f + p[3], 0.0f, 1.0f);
        // The CV scale matches the limit: 10 V shifts the warp by 0.9, from the middle to its end.
        voiceInputs.warp = std::clamp (readInputChannel (in[4], n) * 0.09f + p[4], -0.9f, 0.9f);
        voiceInputs.edge = edge;
        voiceInputs.fmDepth = fmDepth;
        voiceInputs.level = level;
        voiceInputs.subLevel = subLevel;
        voiceInputs.sampleRate = (float) rate;

        // The mip level follows the finished voice settings, not the pitch alone, so fill in
        // voiceInputs before this. Both reads below share the resulting pair.
        const double mipLevel = prismMipLevel (voiceInputs, rate);
        const auto settings = prismMipPair (voiceInputs, mipLevel);

        const float main = flushSubnormal (
            clampFinite (readPrismWavetable (bank, settings, voice.phase) * 5.0f * level, -outputLimit, outputLimit));
        // The phase is passed on unwrapped: at 0.9 the reader gets 1.15, so it has to accept
        // values up to 1.25.
        const float quadrature = flushSubnormal (clampFinite (
            readPrismWavetable (bank, settings, voice.phase + 0.25) * 5.0f * level, -outputLimit, outputLimit));
        // The sub has its own level and ignores the terrain, warp and main level. It peaks at 5 V
        // with subLevel at 1.
        const float sub = flushSubnormal (std::sin (twoPi * (float) subPhase) * 5.0f * subLevel);
        m.outputs[0].voltages[n] = main;
        m.outputs[1].voltages[n] = quadrature;
        m.outputs[2].voltages[n] = sub;

        // The readout and the display follow the first voice alone.
        if (n == 0)
        {
            storeReadout (m.readoutWord(), f);
            auto& display = m.slot.display<PrismSnapshot>();
            display.frequency = f;
            display.x = voiceInputs.x;
            display.y = voiceInputs.y;
            display.warp = voiceInputs.warp;
            display.edge = edge;
            display.fmDepth = fmDepth;
            display.level = level;
            display.subLevel = subLevel;
            display.sampleRate = (float) rate;
            display.main = main;
            display.quadrature = quadrature;
            display.sub = sub;
            display.mainPhase = voice.phase;
            display.subPhase = subPhase;
            display.mipLevel = mipLevel;
            display.channels = (std::uint8_t) count;
            display.syncHigh = isGateHigh (syncVolts) ? 1 : 0;
            display.valid = 1;
        }
    }
}

} // namespace vemla::orvek
