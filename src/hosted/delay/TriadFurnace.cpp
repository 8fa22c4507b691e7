#include "hosted/delay/TriadFurnace.h"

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

StereoPair HalfBandHistory::step (StereoPair x, const HalfBandPairTaps& h) noexcept
{
    store (x);
    // Tap k applies to the value k steps back; only the centre and the odd offsets from it
    // carry taps.
    constexpr int centre = halfBandTaps / 2;
    const auto sum = addOddTaps (h[centre] * back (centre), h);
    advance();
    return sum;
}

void HalfBandHistory::push (StereoPair x) noexcept
{
    store (x);
    advance();
}

StereoPair HalfBandHistory::stepValue (StereoPair x, const HalfBandPairTaps& h) noexcept
{
    store (x);
    // The odd taps' products are signed zeros; adding them leaves the centre's product as it is,
    // except that a -0 becomes +0 (some odd taps are positive), as adding +0 does.
    constexpr int centre = halfBandTaps / 2;
    const auto sum = h[centre] * back (centre) + StereoPair::both (0.0);
    advance();
    return sum;
}

StereoPair HalfBandHistory::stepZero (const HalfBandPairTaps& h) noexcept
{
    store (StereoPair::both (0.0));
    // The centre's product is +0 (its tap is positive), which the odd taps are added to.
    const auto sum = addOddTaps (StereoPair::both (0.0), h);
    advance();
    return sum;
}

void TriadFurnaceProcessor::reset() noexcept
{
    header.resetHeader();
    chain = {};
    dryDelay = {};
    dryIndex = 0;
    bandEnvelope = {};
    coefficientCounter = 0;
    lowSplitCoefficient = highSplitCoefficient = dcCoefficient = 0.0;
    attackCoefficient = releaseCoefficient = foldOffset = 0.0;
    outputGain = 1.0;
    bandGain = effectiveDrive = driveGain = softNorm = softOffset = {};
    currentStyle = previousStyle = soft;
    styleKnown = false;
    roundedStyle = {};
    keptFor = {};
    styleFade = 1.0;
}

void TriadFurnaceProcessor::refreshCoefficients (const std::array<float, effectSmootherCount>& p,
                                                 const EffectInputs& inputs, double r) noexcept
{
    const double R = 4.0 * r;
    const auto& in = inputs.inputs;
    // What depends on the rate and the split and bias parameters alone is kept while they hold.
    if (! (r == keptFor.rate && p[lowSplit] == keptFor.lowSplit && p[highSplit] == keptFor.highSplit &&
           p[bias] == keptFor.bias))
    {
        lowSplitCoefficient = 1.0 - std::exp (-2.0 * pi * p[lowSplit] / R);
        highSplitCoefficient = 1.0 - std::exp (-2.0 * pi * std::min (0.42 * r, (double) p[highSplit]) / R);
        dcCoefficient = std::exp (-2.0 * pi * 18.0 / R);
        attackCoefficient = 1.0 - std::exp (-1.0 / (0.01 * r));
        releaseCoefficient = 1.0 - std::exp (-1.0 / (0.1 * r));
        foldOffset = std::sin (pi * p[bias]);
        keptFor = { r, p[lowSplit], p[highSplit], p[bias] };
    }

    const double levelDb = std::clamp ((double) p[output] + in[levelCv] * 1.2, -36.0, 12.0);
    outputGain = std::pow (10.0, levelDb / 20.0);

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

// One style's shaper over the twelve band values of a host sample, both sides. The library
// calls (tanh, sin) run in one loop over all 24 arguments.
void TriadFurnaceProcessor::shapeBands (std::uint32_t which, const BandValues& v, double a,
                                        BandValues& shaped) const noexcept
{
    using P = StereoPair;
    if (which == clip)
    {
        const auto clampedA = P::both (std::clamp (a, -1.0, 1.0));
        for (std::size_t n = 0; n < v.size(); ++n)
            for (std::size_t b = 0; b < (std::size_t) numBands; ++b)
                shaped[n][b] = clampEach (P::both (a) + P::both (driveGain[b]) * v[n][b], -1.0, 1.0) - clampedA;
        return;
    }

    // Per 4x sample and band: the left and the right argument.
    std::array<std::array<double, 2 * numBands>, oversampling> arguments;
    for (std::size_t n = 0; n < v.size(); ++n)
        for (std::size_t b = 0; b < (std::size_t) numBands; ++b)
        {
            const auto G = P::both (driveGain[b]);
            const auto x = which == fold ? P::both (pi * a) + G * v[n][b] : G * (v[n][b] + P::both (a));
            arguments[n][2 * b] = x.left();
            arguments[n][2 * b + 1] = x.right();
        }
    for (auto& row : arguments)
        for (auto& x : row)
            x = which == fold ? std::sin (x) : std::tanh (x);
    for (std::size_t n = 0; n < v.size(); ++n)
        for (std::size_t b = 0; b < (std::size_t) numBands; ++b)
        {
            const auto y = P::of (arguments[n][2 * b], arguments[n][2 * b + 1]);
            shaped[n][b] =
                which == fold ? y - P::both (foldOffset) : (y - P::both (softOffset[b])) * P::both (softNorm[b]);
        }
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
    if (! (parameters[style] == roundedStyle.parameter)) // a NaN rounds again
        roundedStyle = { parameters[style], (std::uint32_t) std::clamp ((int) std::lround (parameters[style]), 0, 2) };
    const auto newStyle = roundedStyle.style;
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

    // 5. Dry delay; both sides through 4x upsampling, band split and shaping, DC blocking,
    // decimation.
    using P = StereoPair;
    const double a = p[bias];
    std::array<P, numBands> peakPairs{};
    double dry[2];
    for (int k = 0; k < 2; ++k)
    {
        dry[k] = dryDelay[(size_t) k][(size_t) dryIndex];
        dryDelay[(size_t) k][(size_t) dryIndex] = input[k];
    }

    // 5a. Upsampling and the band split: three bands for each of the four 4x samples.
    if (pairTapsSource != &fir)
    {
        for (int k = 0; k < halfBandTaps; ++k)
            pairTaps[(size_t) k] = P::both (fir[(size_t) k]);
        pairTapsSource = &fir;
    }
    const auto& h = pairTaps;
    auto& c = chain;
    BandValues bands;
    int n = 0;
    for (int phase2 = 0; phase2 < 2; ++phase2)
    {
        const auto e = P::both (2.0) *
                       (phase2 == 0 ? c.upHistory2x.stepValue (P::of (input[0] * inputScale, input[1] * inputScale), h)
                                    : c.upHistory2x.stepZero (h));
        for (int phase4 = 0; phase4 < 2; ++phase4, ++n)
        {
            const auto u = phase4 == 0 ? c.upHistory4x.stepValue (e, h) : c.upHistory4x.stepZero (h);
            const auto low = P::both (lowSplitCoefficient), high = P::both (highSplitCoefficient);
            c.lowSplitA = flushTinyState (c.lowSplitA + (u - c.lowSplitA) * low);
            c.lowSplitB = flushTinyState (c.lowSplitB + (c.lowSplitA - c.lowSplitB) * low);
            c.highSplitA = flushTinyState (c.highSplitA + (u - c.highSplitA) * high);
            c.highSplitB = flushTinyState (c.highSplitB + (c.highSplitA - c.highSplitB) * high);
            bands[(size_t) n] = { c.lowSplitB, c.highSplitB - c.lowSplitB, u - c.highSplitB };
        }
    }

    // 5b. Each band through the current style's shaper, crossfaded from the previous one, blended
    // with the clean band by the drive and scaled by the band's level.
    BandValues current, previous;
    shapeBands (currentStyle, bands, a, current);
    const bool fading = styleFade < 1.0;
    if (fading)
        shapeBands (previousStyle, bands, a, previous);
    for (std::size_t n = 0; n < oversampling; ++n)
        for (std::size_t b = 0; b < (std::size_t) numBands; ++b)
        {
            const auto d = P::both (effectiveDrive[b]), clean = P::both (1.0 - effectiveDrive[b]);
            const auto v = bands[n][b];
            const auto now = d * current[n][b] + clean * v;
            const auto before = fading ? d * previous[n][b] + clean * v : now;
            const auto result = (before + (now - before) * P::both (styleFade)) * P::both (bandGain[b]);
            peakPairs[b] = maxEach (peakPairs[b], magnitudeEach (result));
            bands[n][b] = result;
        }

    // 5c. The bands' sum, DC blocking (y = c y' + x - x') and decimation.
    P decimated2x, decimated4x;
    for (n = 0; n < 4; ++n)
    {
        auto sum = P::both (0.0);
        for (const auto& band : bands[(size_t) n])
            sum = sum + band;
        const auto y = flushTinyState (P::both (dcCoefficient) * c.dcOutput + sum - c.dcInput);
        c.dcInput = sum;
        c.dcOutput = y;

        if (n % 2 == 0)
            decimated4x = c.downHistory4x.step (y, h);
        else
        {
            c.downHistory4x.push (y);
            if (n == 1)
                decimated2x = c.downHistory2x.step (decimated4x, h);
            else
                c.downHistory2x.push (decimated4x);
        }
    }
    const double wet[2] = { decimated2x.left() * 5.0, decimated2x.right() * 5.0 };

    // The largest band magnitude of either side (all magnitudes, never NaN: the order is free).
    std::array<double, numBands> peaks;
    for (int b = 0; b < numBands; ++b)
        peaks[(size_t) b] = std::max (peakPairs[(size_t) b].left(), peakPairs[(size_t) b].right());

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
