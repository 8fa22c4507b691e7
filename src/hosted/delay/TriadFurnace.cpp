#include "hosted/delay/TriadFurnace.h"

#include "hosted/common/HostedMath.h"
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
    lowDrive,
    midDrive,
    highDrive,
    lowLevel,
    midLevel,
    highLevel,
    lowSplit,
    highSplit,
    bias,
    width,
    mix,
    output,
    style,
};
constexpr int smoothedParameters = 12; // every one but style

enum Input
{
    leftIn,
    rightIn,
    driveCv,
    tiltCv,
    mixCv,
    levelCv,
};

enum Style : std::uint32_t
{
    soft,
    fold,
    clip,
};

constexpr double pi = std::numbers::pi;
constexpr double inputScale = 0.4; // with the two zero-stuffing stages, 5 V becomes 1 inside
constexpr float outputLimit = 12.0f;
} // namespace

double HalfBandHistory::step (double x, const HalfBandFir& h) noexcept
{
    values[(size_t) index] = x;
    // Tap k applies to the value k steps back; only the centre and the odd offsets from it
    // carry taps.
    auto back = [this] (int k) { return values[(size_t) nonNegativeModulo (index - k, halfBandTaps)]; };
    constexpr int centre = halfBandTaps / 2;
    double sum = h[centre] * back (centre);
    for (int k = 1; k < halfBandTaps; k += 2)
        sum += h[(size_t) k] * back (k);
    if (++index == halfBandTaps)
        index = 0;
    return sum;
}

void HalfBandHistory::push (double x) noexcept
{
    values[(size_t) index] = x;
    if (++index == halfBandTaps)
        index = 0;
}

void TriadFurnaceProcessor::reset() noexcept
{
    header.resetHeader();
    sides = {};
    dryIndex = 0;
    bandEnvelope = {};
    coefficientCounter = 0;
    lowSplitCoefficient = highSplitCoefficient = dcCoefficient = 0.0;
    attackCoefficient = releaseCoefficient = foldOffset = 0.0;
    outputGain = 1.0;
    bandGain = effectiveDrive = driveGain = softNorm = softOffset = {};
    currentStyle = previousStyle = soft;
    styleKnown = false;
    styleFade = 1.0;
}

void TriadFurnaceProcessor::refreshCoefficients (const std::array<float, effectSmootherCount>& p,
                                                 const EffectInputs& inputs, double r) noexcept
{
    const double R = 4.0 * r;
    const auto& in = inputs.inputs;
    lowSplitCoefficient = 1.0 - std::exp (-2.0 * pi * p[lowSplit] / R);
    highSplitCoefficient = 1.0 - std::exp (-2.0 * pi * std::min (0.42 * r, (double) p[highSplit]) / R);
    dcCoefficient = std::exp (-2.0 * pi * 18.0 / R);

    const double levelDb = std::clamp ((double) p[output] + in[levelCv] * 1.2, -36.0, 12.0);
    outputGain = std::pow (10.0, levelDb / 20.0);
    attackCoefficient = 1.0 - std::exp (-1.0 / (0.01 * r));
    releaseCoefficient = 1.0 - std::exp (-1.0 / (0.1 * r));
    foldOffset = std::sin (pi * p[bias]);

    constexpr double tiltSign[numBands] = { -1.0, 0.0, 1.0 };
    for (int b = 0; b < numBands; ++b)
    {
        const double d = std::clamp ((double) p[lowDrive + b] + in[driveCv] * 0.1, 0.0, 1.0);
        const double G = 31.0 * d * d + 1.0;
        effectiveDrive[(size_t) b] = d;
        driveGain[(size_t) b] = G;
        softNorm[(size_t) b] = 1.0 / std::max (std::tanh (G), 0.5);
        softOffset[(size_t) b] = std::tanh (p[bias] * G);
        bandGain[(size_t) b] = std::pow (10.0, ((double) p[lowLevel + b] + tiltSign[b] * 1.5 * in[tiltCv]) / 20.0);
    }
}

// The band through the current style's shaper, crossfaded from the previous one, blended with
// the clean band by the drive and scaled by the band's level.
double TriadFurnaceProcessor::shapeBand (int b, double v, double a, std::array<double, numBands>& peaks) const noexcept
{
    const double G = driveGain[(size_t) b];
    auto shape = [&] (std::uint32_t which)
    {
        switch (which)
        {
        case fold:
            return std::sin (pi * a + G * v) - foldOffset;
        case clip:
            return std::clamp (a + G * v, -1.0, 1.0) - std::clamp (a, -1.0, 1.0);
        default:
            return (std::tanh (G * (v + a)) - softOffset[(size_t) b]) * softNorm[(size_t) b];
        }
    };
    const double d = effectiveDrive[(size_t) b];
    const double current = d * shape (currentStyle) + (1.0 - d) * v;
    const double previous = styleFade < 1.0 ? d * shape (previousStyle) + (1.0 - d) * v : current;
    const double result = (previous + (current - previous) * styleFade) * bandGain[(size_t) b];
    peaks[(size_t) b] = std::max (peaks[(size_t) b], std::fabs (result));
    return result;
}

std::array<float, TriadFurnaceProcessor::numOutputs> TriadFurnaceProcessor::process (std::span<const float> parameters,
                                                                                     const EffectInputs& inputs,
                                                                                     double r,
                                                                                     const HalfBandFir& fir) noexcept
{
    const auto& in = inputs.inputs;
    const double input[2] = { in[leftIn], inputs.rightPatched ? in[rightIn] : in[leftIn] };

    // 1-2. Smoothing; the style switches unsmoothed, crossfading its shapers over 10 ms.
    header.smoothing.advance (parameters, smoothedParameters, effectRampSamples (r, 0.008));
    const auto& p = header.smoothing.values;
    const auto newStyle = (std::uint32_t) std::clamp ((int) std::lround (parameters[style]), 0, 2);
    if (! styleKnown)
    {
        previousStyle = currentStyle = newStyle;
        styleKnown = true;
    }
    else if (newStyle != currentStyle)
    {
        previousStyle = currentStyle;
        currentStyle = newStyle;
        styleFade = 0.0;
    }
    styleFade = std::min (styleFade + 1.0 / (0.01 * r), 1.0);

    // 3-4.
    const double mixAmount = std::clamp ((double) p[mix] + in[mixCv] * 0.1, 0.0, 1.0);
    const double levelDb = std::clamp ((double) p[output] + in[levelCv] * 1.2, -36.0, 12.0);
    if (coefficientCounter % 16 == 0)
        refreshCoefficients (p, inputs, r);
    coefficientCounter = (coefficientCounter + 1) & 0xffff;

    // 5. Per side: dry delay, 4x upsampling, band split and shaping, DC blocking, decimation.
    const double a = p[bias];
    std::array<double, numBands> peaks{};
    double dry[2], wet[2];
    for (int k = 0; k < 2; ++k)
    {
        auto& side = sides[(size_t) k];
        dry[k] = side.dryDelay[(size_t) dryIndex];
        side.dryDelay[(size_t) dryIndex] = input[k];

        double decimated2x = 0.0;
        for (int phase2 = 0; phase2 < 2; ++phase2)
        {
            const double e = 2.0 * side.upHistory2x.step (phase2 == 0 ? input[k] * inputScale : 0.0, fir);
            double decimated4x = 0.0;
            for (int phase4 = 0; phase4 < 2; ++phase4)
            {
                const double u = side.upHistory4x.step (phase4 == 0 ? e : 0.0, fir);

                side.lowSplitA = flushTinyState (side.lowSplitA + (u - side.lowSplitA) * lowSplitCoefficient);
                side.lowSplitB =
                    flushTinyState (side.lowSplitB + (side.lowSplitA - side.lowSplitB) * lowSplitCoefficient);
                side.highSplitA = flushTinyState (side.highSplitA + (u - side.highSplitA) * highSplitCoefficient);
                side.highSplitB =
                    flushTinyState (side.highSplitB + (side.highSplitA - side.highSplitB) * highSplitCoefficient);
                const double bands[numBands] = { side.lowSplitB, side.highSplitB - side.lowSplitB,
                                                 u - side.highSplitB };

                double sum = 0.0;
                for (int b = 0; b < numBands; ++b)
                    sum += shapeBand (b, bands[b], a, peaks);
                const double y = side.dcBlocker.step (sum, dcCoefficient);

                if (phase4 == 0)
                    decimated4x = side.downHistory4x.step (y, fir);
                else
                    side.downHistory4x.push (y);
            }
            if (phase2 == 0)
                decimated2x = side.downHistory2x.step (decimated4x, fir);
            else
                side.downHistory2x.push (decimated4x);
        }
        wet[k] = decimated2x * 5.0;
    }

    // 6. Band envelopes: 10 ms attack, 100 ms release, 5 V per unit of band signal.
    std::array<float, numOutputs> out{};
    for (int b = 0; b < numBands; ++b)
    {
        auto& envelope = bandEnvelope[(size_t) b];
        const double coefficient = envelope < peaks[(size_t) b] ? attackCoefficient : releaseCoefficient;
        envelope = flushTinyState (envelope + (peaks[(size_t) b] - envelope) * coefficient);
        out[(size_t) (2 + b)] = (float) std::clamp (5.0 * envelope, 0.0, 10.0);
    }

    // 7. Mid/side width on the wet signal; the output level applies to dry and wet alike.
    const double mid = (wet[0] + wet[1]) / 2.0, sideSignal = (wet[0] - wet[1]) / 2.0 * p[width];
    const double mixed[2] = { dry[0] * (1.0 - mixAmount) + (mid + sideSignal) * mixAmount,
                              dry[1] * (1.0 - mixAmount) + (mid - sideSignal) * mixAmount };
    std::uint32_t flags = header.statusFlags & effectOverloadFlag;
    for (int k = 0; k < 2; ++k)
    {
        out[(size_t) k] = limitEffectValue (mixed[k] * outputGain, outputLimit, flags);
    }

    // 8-9.
    if (++dryIndex == latencySamples)
        dryIndex = 0;
    header.statusFlags = flags;

    // 10. Display.
    auto& d = header.displayValues;
    d[0] = p[lowSplit];
    d[1] = (float) std::min (0.42 * r, (double) p[highSplit]);
    for (int b = 0; b < numBands; ++b)
    {
        d[(size_t) (2 + b)] = (float) effectiveDrive[(size_t) b];
        d[(size_t) (5 + b)] = out[(size_t) (2 + b)];
    }
    d[8] = (float) mixAmount;
    d[9] = (float) levelDb;
    d[10] = p[width];
    d[11] = std::max (d[11], std::fabs (out[0]));
    d[12] = std::max (d[12], std::fabs (out[1]));
    d[13] = p[bias];
    return out;
}

} // namespace vemla::orvek
