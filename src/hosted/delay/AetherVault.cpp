/*
 * Renders a stereo reverb, one host sample per call. The input runs through a pre-delay and two
 * allpasses per side into eight delay lines, which feed each other through a reflection, damping,
 * low cut and decay gain; two signed sums of the line reads form the wet pair. The lines must be
 * sized for the rate before the first sample. One freeze fade, from 0 to 1, steers input, line
 * lengths and feedback together.
 */
#include "hosted/delay/AetherVault.h"

#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
enum Parameter
{
    predelay,
    size,
    decay,
    damping,
    lowCutHz,
    modDepth,
    modRate,
    diffusion,
    mix,
    width,
    level,
    // Must stay last: the smoothing is given the first 11 values, and freeze is read raw as a
    // switch.
    freeze,
};
constexpr int smoothedParameters = 11; // every one but freeze

enum Input
{
    leftIn,
    rightIn,
    sizeCv,
    decayCv,
    mixCv,
    freezeIn,
    clearIn,
};

constexpr float lineLimit = 16.0f, outputLimit = 20.0f;
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double inverseTwoRootTwo = 0.3535533905932738; // 1 / (2 sqrt 2)
// Allpass delays in seconds, [side][first, second].
constexpr double diffusionDelays[2][2] = { { 0.013, 0.023 }, { 0.017, 0.031 } };
} // namespace

void AetherVaultProcessor::setSampleRate (double r)
{
    // The longest read is 0.0659 s x size 2.4 = 0.158 s, which leaves about 42 ms for the
    // modulation; a higher size limit needs longer lines.
    for (auto& line : networkLines)
        line.lengthenTo ((std::size_t) (0.2 * r) + 16);
    for (auto& line : preDelayLines)
        line.lengthenTo ((std::size_t) (0.205 * r) + 16);
    for (auto& side : diffusionLines)
        for (auto& line : side)
            line.lengthenTo ((std::size_t) (0.04 * r) + 16);
}

std::size_t AetherVaultProcessor::memoryBytes() const noexcept
{
    std::size_t bytes = sizeof (*this);
    forEachLine (*this, [&bytes] (const DelayLine& line) { bytes += line.bytes(); });
    return bytes;
}

// Silences the sound only. Coefficients, modulation phase, freeze and clear state carry on, since
// process calls this in mid-clear, at the sample where the wet gain has reached 0.
void AetherVaultProcessor::emptyNetwork() noexcept
{
    forEachLine (*this, [] (DelayLine& line) { line.empty(); });
    dampState = {};
    lowCut = {};
}

void AetherVaultProcessor::reset() noexcept
{
    header.resetHeader();
    emptyNetwork();
    lineGain = {};
    frozenLength = {};
    modPhase = 0.0;
    freezeFade = 0.0;
    frozenSize = 0.0;
    dampCoefficient = 0.0;
    lowCutCoefficient = 0.0;
    // 0 makes the next process call compute the coefficients before its feedback step uses them.
    coefficientCounter = 0;
    freezeEngaged = false;
    clear.reset();
}

std::array<float, AetherVaultProcessor::numOutputs>
AetherVaultProcessor::process (std::span<const float> parameters, const EffectInputs& inputs, double r) noexcept
{
    const auto& in = inputs.inputs;
    const double input[2] = { in[leftIn], inputs.rightPatched ? in[rightIn] : in[leftIn] };

    // 1-2.
    header.smoothing.advance (parameters, smoothedParameters, effectRampSamples (r, 0.01));
    const auto& p = header.smoothing.values;
    // At +5 V the CVs add 0.4 to the size, double the decay time and add 0.5 to the mix.
    const double roomSize = std::clamp ((double) p[size] + in[sizeCv] * 0.08, 0.4, 2.4);
    const double decayTime = std::clamp ((double) p[decay] * std::exp2 (in[decayCv] * 0.2), 0.2, 30.0);
    const double mixAmount = std::clamp ((double) p[mix] + in[mixCv] * 0.1, 0.0, 1.0);

    // 3. Freeze fixes the line lengths at the moment it engages and fades in over 15 ms.
    const bool frozen = parameters[freeze] >= 0.5f || in[freezeIn] >= 1.0f;
    if (frozen && ! freezeEngaged)
    {
        frozenSize = roomSize;
        // Whole-sample lengths let the frozen loop read exact samples; a fractional length would
        // interpolate on every pass and dull the sound a little more each time.
        for (int j = 0; j < numLines; ++j)
            frozenLength[(size_t) j] = std::round (r * baseLengths[j] * roomSize);
        freezeEngaged = true;
    }
    // Re-arms the capture. The old lengths stay, as the fade out still reads with them.
    if (! frozen)
        freezeEngaged = false;
    const double fadeStep = 1.0 / (0.015 * r);
    freezeFade = frozen ? std::min (freezeFade + fadeStep, 1.0) : std::max (freezeFade - fadeStep, 0.0);
    const double f = freezeFade;

    // 4. CLEAR.
    if (clear.step (in[clearIn], r))
        emptyNetwork();

    // 5.
    modPhase += std::clamp ((double) p[modRate], 0.02, 3.0) / r;
    if (modPhase >= 1.0)
        modPhase -= 1.0;

    // 6. Pre-delay and two allpass diffusers per side.
    const double preDelaySamples = r * std::clamp ((double) p[predelay], 0.0, 0.2);
    const double g1 = p[diffusion] * 0.72, g2 = p[diffusion] * 0.65;
    double diffused[2];
    for (int k = 0; k < 2; ++k)
    {
        auto& preDelay = preDelayLines[(size_t) k];
        // Below one sample the current input is needed, which is not in the line yet: at 0.25
        // samples this gives 0.75 of it plus 0.25 of the previous one.
        const double delayed = preDelaySamples < 1.0 ? (1.0 - preDelaySamples) * input[k] +
                                                           preDelaySamples * (double) preDelay.sampleBack (1)
                                                     : (double) readDelayLinear (preDelay, preDelaySamples);
        preDelay.write ((float) input[k]);

        auto& first = diffusionLines[(size_t) k][0];
        // Allpass: with g1 = 0.36 an impulse of 1 comes out at once as -0.36, and 1 - 0.36 x 0.36
        // = 0.87 is stored to follow after the delay.
        const double a1 = readDelayLinear (first, diffusionDelays[k][0] * r) - g1 * delayed;
        first.write (flushSubnormal ((float) (delayed + g1 * a1)));

        auto& second = diffusionLines[(size_t) k][1];
        const double a2 = readDelayLinear (second, diffusionDelays[k][1] * r) - g2 * a1;
        second.write (flushSubnormal ((float) (a1 + g2 * a2)));

        // Freeze cuts the input here, after the diffusers, so they go on running and hold recent
        // input when the freeze ends.
        diffused[k] = (1.0 - f) * a2 * inverseTwoRootTwo;
    }

    // 7. Network read: modulated live lengths, crossfaded to the frozen ones.
    const double modSamples = p[modDepth] * 0.001 * r;
    double y[numLines];
    double sum = 0.0;
    for (int j = 0; j < numLines; ++j)
    {
        const double live =
            (1.0 - f) * std::sin (twoPi * (0.137 * j + modPhase)) * modSamples + r * baseLengths[j] * roomSize;
        y[j] = readDelayLinear (networkLines[(size_t) j], (1.0 - f) * live + f * frozenLength[(size_t) j]);
        sum += y[j];
    }
    // Twice the mean of the eight reads, which makes y - s keep the total energy: a lone 1 gives s
    // = 0.25, so 0.75 in its line and -0.25 in the other seven, and the squares still add up to 1.
    const double s = sum / 4.0;

    // 8. Coefficients every 16 samples; a line loses 60 dB per decay time of recirculation.
    if (coefficientCounter % 16 == 0)
    {
        dampCoefficient = 1.0 - std::exp (-twoPi * std::clamp ((double) p[damping], 100.0, 0.42 * r) / r);
        lowCutCoefficient = std::exp (-twoPi * std::clamp ((double) p[lowCutHz], 20.0, 1500.0) / r);
        // A longer line loses more per pass, so that all lines decay at the same pace: at size 1
        // and 2 s the first gets 0.903, the last 0.796.
        for (int j = 0; j < numLines; ++j)
            lineGain[(size_t) j] = std::pow (0.001, roomSize * baseLengths[j] / decayTime);
    }
    coefficientCounter = (coefficientCounter + 1) & 0xffff;

    // 9. Feedback through the Householder reflection x = y - s, damping and low cut; fully
    // frozen, x recirculates unfiltered at gain 1.
    const double injection[numLines] = { diffused[0], diffused[1], -diffused[0], -diffused[1],
                                         diffused[0], diffused[1], -diffused[0], -diffused[1] };
    std::uint32_t overload = header.statusFlags & effectOverloadFlag;
    for (int j = 0; j < numLines; ++j)
    {
        const double x = y[j] - s;
        auto& damp = dampState[(size_t) j];
        // Both filters keep following x during a freeze, so their states are current when the fade
        // hands the feedback back to them.
        damp = flushTinyState (damp + (x - damp) * dampCoefficient);
        const double h = lowCut[(size_t) j].step (damp, lowCutCoefficient);
        const double v = h * lineGain[(size_t) j] * (1.0 - f) + x * f + injection[j];
        networkLines[(size_t) j].write (limitEffectValue (v, lineLimit, overload));
    }

    // 10. Stereo taps.
    const double A = (-y[0] + y[1] + y[2] - y[3] + y[4] + y[5] - y[6] + y[7]) / 4.0;
    const double B = (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]) / 4.0;
    // Width 1 gives B on the left and A on the right; width 0 gives their mean on both.
    const double mid = (A + B) / 2.0, side = (B - A) / 2.0 * p[width];
    const double wet[2] = { mid + side, mid - side };

    // 11. Outputs.
    const double gl = clear.gain * p[level];
    std::array<float, numOutputs> out{};
    for (int k = 0; k < 2; ++k)
    {
        // The dry part bypasses both the clear gain and the level, so a clear leaves it playing.
        out[(size_t) k] =
            limitEffectValue (mixAmount * wet[k] * gl + (1.0 - mixAmount) * input[k], outputLimit, overload);
        out[(size_t) (2 + k)] = limitEffectValue (wet[k] * gl, outputLimit, overload);
    }

    // 12. Status.
    std::uint32_t flags = overload;
    if (clear.running())
        flags |= aetherVaultStatus::clearing;
    if (frozen)
        flags |= aetherVaultStatus::frozen;
    header.statusFlags = flags;

    // 13. Display.
    auto& d = header.displayValues;
    d[0] = p[predelay] * 1000.0f;
    d[1] = (float) (frozen ? frozenSize : roomSize);
    d[2] = (float) decayTime;
    d[3] = (float) std::clamp ((double) p[damping], 100.0, 0.42 * r);
    d[4] = (float) std::clamp ((double) p[lowCutHz], 20.0, 1500.0);
    d[5] = p[modDepth];
    d[6] = p[modRate];
    d[7] = p[diffusion];
    d[8] = (float) mixAmount;
    d[9] = p[width];
    d[10] = out[2];
    d[11] = out[3];
    d[12] = p[level];
    d[13] = (float) freezeFade;
    return out;
}

} // namespace vemla::orvek
