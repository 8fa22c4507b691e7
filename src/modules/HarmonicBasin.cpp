// harmonic-basin, per sample: the smoothed parameters, then per voice sync, pitch, the spectral
// envelope (cached by the module), the partial sums, the fold and the four outputs.

#include "modules/HarmonicBasin.h"

#include "engine/ModuleSnapshots.h"
#include "engine/SignalTables.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PhaseAccumulator.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Renders a bank of up to sixteen sine partials for each voice, one sample per call. The
// processing function turns smoothed parameters and input volts into one set of values per voice
// and passes them to that voice's partials, which take target amplitudes from the spectrum, fade
// towards them, advance the phases and return three sums. The spectrum belongs to the module and
// not to the voice, so the reference it returns holds a voice's target only until the next voice
// updates it. Phases and fades live in the module state from sample to sample, and a sync must
// clear the phases before the partials are updated.
constexpr float middleCHz = 261.62558f;
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr float outputLimit = 10.0f;

// The engine's sine table read with linear interpolation, or sinf without one.
float sineOf (double phase01, const float* table) noexcept
{
    if (table == nullptr)
        return std::sin (twoPi * (float) phase01);
    const double h = phase01 * signalTableSize;
    // The index clamp covers a phase of exactly 1: j becomes signalTableSize - 1, the fraction
    // becomes 1, and the read ends on the table's extra last entry instead of beyond it.
    const int j = std::min ((int) h, signalTableSize - 1);
    const float between = (float) (h - j);
    return table[j] + (table[j + 1] - table[j]) * between;
}
} // namespace

float harmonicPartialRatio (int n, float stretch) noexcept
{
    // Partial 1 keeps ratio 1 at any stretch. Partial 16 has ratio 19.2 at stretch 0.2 and 12.8 at
    // -0.2.
    return ((float) (n - 1) * stretch / 15.0f + 1.0f) * (float) n;
}

int countPartialsBelowLimit (const HarmonicVoiceInputs& inputs, int partialCount) noexcept
{
    const float limitHz = 0.45f * inputs.sampleRate;
    int below = 0;
    // A plain count can stand for a prefix because the ratios rise with n over the clamped stretch
    // range: the step from n to n + 1 is 1 + 2n x stretch / 15, which is still 0.6 at its smallest
    // (n = 15, stretch -0.2).
    for (int n = 1; n <= partialCount; ++n)
        if (harmonicPartialRatio (n, inputs.stretch) * inputs.f0 < limitHz)
            ++below;
    return below;
}

PartialGroups normalizePartialGroups (std::span<const float, harmonicPartialCount> raw, int limit) noexcept
{
    PartialGroups groups;
    float allSum = 0.0f, oddSum = 0.0f, evenSum = 0.0f;
    for (int i = 0; i < limit; ++i)
    {
        // An even index is an odd partial, because index 0 holds partial 1.
        allSum += raw[(size_t) i];
        (i % 2 == 0 ? oddSum : evenSum) += raw[(size_t) i];
    }
    for (int i = 0; i < limit; ++i)
    {
        // With raw values 1, 0.5, 0.25, 0.25 the sums are 2, 1.25 (odd) and 0.75 (even), so
        // partial 1 gets 0.5 in the whole and 0.8 in its group. Entries from limit upwards keep
        // their initial zero.
        const float groupSum = i % 2 == 0 ? oddSum : evenSum;
        groups.all[i] = allSum > 0.000001f ? raw[(size_t) i] / allSum : 0.0f;
        groups.oddEven[i] = groupSum > 0.000001f ? raw[(size_t) i] / groupSum : 0.0f;
    }
    return groups;
}

int countPositive (std::span<const float> values) noexcept
{
    return (int) std::count_if (values.begin(), values.end(), [] (float v) { return v > 0.0f; });
}

// Works in two stages: the costly raw envelope depends on count, tilt, focus and width, while the
// normalised groups also depend on how many partials fit below the limit. A pitch or stretch
// change therefore costs nothing here until a partial crosses that limit.
const PartialGroups& HarmonicSpectrum::update (const HarmonicVoiceInputs& inputs, int count) noexcept
{
    const int below = countPartialsBelowLimit (inputs, count);
    const bool sameEnvelope =
        valid && count == partialCount && inputs.tilt == tilt && inputs.focus == focus && inputs.width == width;
    if (sameEnvelope && below == belowLimit)
        return groups;

    if (! sameEnvelope)
    {
        // A Gaussian bump centred from partial 1 (focus 0) to partial N (focus 1), spread by the
        // width, over a power law from n^-0.25 (tilt 0) to n^-3 (tilt 1).
        const float centre = (float) (count - 1) * inputs.focus + 1.0f;
        // The added 0.5 keeps the divisor below well above zero: one partial at width 0.05 still
        // gives 0.5325.
        const float spread = (float) count * inputs.width * 0.65f + 0.5f;
        const float exponent = -(2.75f * inputs.tilt + 0.25f);
        for (int n = 1; n <= harmonicPartialCount; ++n)
        {
            const float m = ((float) n - centre) / spread;
            // The 0.2 floor keeps partials far from the bump present. At tilt 0, partial 16 has a
            // power-law factor of 0.5, so it keeps a raw amplitude of about 0.1 with the bump
            // elsewhere.
            raw[n - 1] = n <= count ? (0.8f * std::exp (-0.5f * m * m) + 0.2f) * std::pow ((float) n, exponent) : 0.0f;
        }
        partialCount = count;
        tilt = inputs.tilt;
        focus = inputs.focus;
        width = inputs.width;
    }

    // Normalising starts from raw every time, so partials dropped by a high pitch come back at
    // their full share when the pitch falls.
    groups = normalizePartialGroups (raw, below);
    belowLimit = below;
    valid = true;
    return groups;
}

HarmonicSums HarmonicBasinPartials::update (const HarmonicVoiceInputs& inputs, int count, float sampleTime,
                                            int crossfadeSamples, HarmonicSpectrum& spectrum,
                                            const float* sineTable) noexcept
{
    const PartialGroups& target = spectrum.update (inputs, count);

    if (! initialised)
    {
        // The first sample takes the target at once, so a new voice does not fade in from silence.
        current = target;
        lastCount = count;
        initialised = true;
    }
    else if (count != lastCount)
    {
        // The fade starts from the amplitudes last in use, even if they were halfway through an
        // earlier fade, so a second count change causes no jump.
        previous = current;
        fadeSamplesLeft = fadeLength = crossfadeSamples;
        lastCount = count;
    }

    if (fadeSamplesLeft < 1)
    {
        current = target;
    }
    else
    {
        // Counting down before the weight is computed makes the last step land on the target: with
        // a length of 240 the weights run from 1/240 to 1. The target is read afresh each sample,
        // so tilt or pitch changes during a fade are followed.
        --fadeSamplesLeft;
        const float w = (float) (fadeLength - fadeSamplesLeft) / (float) fadeLength;
        for (int i = 0; i < harmonicPartialCount; ++i)
        {
            current.all[i] = previous.all[i] + (target.all[i] - previous.all[i]) * w;
            current.oddEven[i] = previous.oddEven[i] + (target.oddEven[i] - previous.oddEven[i]) * w;
        }
    }

    // Phases advance even for muted partials, so one that returns keeps its relation to the rest.
    HarmonicSums sums;
    const float limitHz = 0.45f * inputs.sampleRate;
    const float baseIncrement = inputs.f0 * sampleTime;
    for (int i = 0; i < harmonicPartialCount; ++i)
    {
        const float ratio = harmonicPartialRatio (i + 1, inputs.stretch);
        advancePhase (phases[i], ratio * baseIncrement);
        // The target is already zero here, but a running fade can still carry weight from before
        // the pitch rose. Only current is cleared, so a partial that drops below the limit during
        // the fade rejoins it.
        if (inputs.f0 * ratio >= limitHz)
        {
            current.all[i] = current.oddEven[i] = 0.0f;
            continue;
        }
        if (current.all[i] == 0.0f && current.oddEven[i] == 0.0f)
            continue;

        const float s = sineOf (phases[i], sineTable);
        sums.main += current.all[i] * s;
        (i % 2 == 0 ? sums.odd : sums.even) += current.oddEven[i] * s;
    }
    return sums;
}

void processHarmonicBasin (ModuleContext& m) noexcept
{
    const auto& in = m.inputs;
    auto& state = m.slot.state<HarmonicBasinState>();
    const float rate = (float) m.engine.sampleRate;
    const float sampleTime = m.engine.sampleTime;
    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4, 5, 6 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    // Every parameter but the partial count ramps over 5 ms.
    advanceSmoothers (state.smoothers, m.slot.parameters, m.engine.rampSamples);
    float p[harmonicBasinParameterCount];
    for (int i = 0; i < harmonicBasinParameterCount; ++i)
        p[i] = state.smoothers[i].output;
    // The count is read unsmoothed because a ramp would pass through the values in between, and
    // each new count restarts the crossfade.
    const float partials = m.slot.parameters[2];
    const float* sineTable = m.engine.tables.sineTable.data();

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        auto& partialsOfVoice = state.voices[n];
        double& subPhase = state.subPhase[n];

        const float syncVolts = readInputChannel (in[6], n);
        if (risingEdge (syncVolts, voice.lastInputA))
        {
            // The sub is reset together with the partials, so both restart in a fixed relation.
            // This comes before the update, which advances the phases before reading them.
            voice.phase = subPhase = 0.0;
            std::fill (std::begin (partialsOfVoice.phases), std::end (partialsOfVoice.phases), 0.0);
        }

        HarmonicVoiceInputs inputs;
        // The FM input moves the pitch one octave per 10 V.
        const float exponent =
            (readInputChannel (in[1], n) * 0.1f + readInputChannel (in[0], n)) + (p[0] + p[1]) / 12.0f;
        // One volt at the pitch input with the rest at zero gives about 523.25 Hz. At the upper
        // bound partial 1 is no longer strictly below the limit, so the three sums are zero and
        // only the sub sounds.
        inputs.f0 = std::clamp (middleCHz * std::exp2 (exponent), 1.0f, 0.45f * rate);
        inputs.tilt = std::clamp (readInputChannel (in[3], n) * 0.1f + p[3], 0.0f, 1.0f);
        inputs.focus = std::clamp (readInputChannel (in[4], n) * 0.1f + p[4], 0.0f, 1.0f);
        inputs.width = std::clamp (p[5], 0.05f, 1.0f);
        // Ten volts move the stretch by 0.2, the whole distance from centre to either end.
        inputs.stretch = std::clamp (readInputChannel (in[5], n) * 0.02f + p[6], -0.2f, 0.2f);
        inputs.fold = std::clamp (p[7], 0.0f, 1.0f);
        inputs.level = p[8];
        inputs.sampleRate = rate;

        // 1.5 partials per volt, halves rounded away from zero.
        const int partialCount =
            std::clamp ((int) std::lround (readInputChannel (in[2], n) * 1.5f + partials), 1, harmonicPartialCount);

        const auto sums =
            partialsOfVoice.update (inputs, partialCount, sampleTime, m.engine.rampSamples, state.spectrum, sineTable);
        voice.phase = partialsOfVoice.phases[0];

        // The sub has its own accumulator at half the rate, since partial 1's phase does not tell
        // which of two cycles it is in.
        advancePhase (subPhase, inputs.f0 * 0.5f * sampleTime);

        // The fold crossfades main into sin ((6 fold + 1) x pi / 2 x main).
        const float folded =
            sums.main +
            (std::sin ((6.0f * inputs.fold + 1.0f) * std::clamp (sums.main, -1.0f, 1.0f) * pi * 0.5f) - sums.main) *
                inputs.fold;

        // Each group's amplitudes add up to at most about 1, so level 1 gives at most about 5 V in
        // either direction.
        const float gain = inputs.level * 5.0f;
        m.outputs[0].voltages[n] = flushSubnormal (clampFinite (folded * gain, -outputLimit, outputLimit));
        m.outputs[1].voltages[n] = flushSubnormal (clampFinite (sums.odd * gain, -outputLimit, outputLimit));
        m.outputs[2].voltages[n] = flushSubnormal (clampFinite (sums.even * gain, -outputLimit, outputLimit));
        m.outputs[3].voltages[n] =
            flushSubnormal (clampFinite (std::sin (twoPi * (float) subPhase) * gain, -outputLimit, outputLimit));

        if (n == 0)
        {
            storeReadout (m.readoutWord(), inputs.f0);
            auto& display = m.slot.display<HarmonicSnapshot>();
            display.f0 = inputs.f0;
            display.tilt = inputs.tilt;
            display.focus = inputs.focus;
            display.width = inputs.width;
            display.stretch = inputs.stretch;
            display.fold = inputs.fold;
            display.level = inputs.level;
            display.sampleRate = rate;
            // These are the amplitudes after fading and muting, so the active count below can be
            // smaller than the partial count.
            std::copy (std::begin (partialsOfVoice.current.all), std::end (partialsOfVoice.current.all),
                       display.amplitudes.begin());
            display.channels = (std::uint8_t) count;
            display.partialCount = (std::uint8_t) partialCount;
            display.activePartials = (std::uint8_t) countPositive (display.amplitudes);
            display.fading = partialsOfVoice.fadeSamplesLeft > 0 ? 1 : 0;
            display.syncHigh = isGateHigh (syncVolts) ? 1 : 0;
            display.valid = 1;
        }
    }
}

} // namespace vemla::orvek
