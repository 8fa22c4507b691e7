#pragma once
// Triad-furnace: a three-band stereo drive at four times the host rate. Each side is upsampled
// by two half-band stages, split into low, mid and high bands, each band shaped by SOFT, FOLD or
// CLIP with a common asymmetry, mixed back with per-band levels and a tilt CV, and decimated by
// two more stages. The dry signal is delayed by the chain's 24 host samples so both stay aligned;
// the three band envelopes come out as CVs.

#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectSlotHeader.h"
#include "hosted/delay/HalfBandFir.h"
#include "hosted/delay/StereoPair.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace vemla::orvek
{

// The half-band taps, each in both lanes of a pair.
using HalfBandPairTaps = std::array<StereoPair, halfBandTaps>;

// One half-band stage's history, both sides at once: the newest pair sits at index, tap 0
// applies to it. The ring is kept twice over (values[i + halfBandTaps] == values[i]), so the taps
// read one run of values without wrapping.
struct HalfBandHistory
{
    std::array<StereoPair, 2 * halfBandTaps> values{};
    int index = 0;

    // Stores x and returns the filter's output.
    StereoPair step (StereoPair x, const HalfBandPairTaps& h) noexcept;
    // Stores x only (a decimator's discarded phase).
    void push (StereoPair x) noexcept;

    // An interpolator's history is fed a value and a zero in turn, so on a value's step every odd
    // tap meets a zero, and on a zero's step the centre does: these return exactly what step
    // returns then, without those products.
    StereoPair stepValue (StereoPair x, const HalfBandPairTaps& h) noexcept;
    StereoPair stepZero (const HalfBandPairTaps& h) noexcept;

private:
    // The pair k steps back, k in 0..halfBandTaps - 1.
    StereoPair back (int k) const noexcept { return values[(size_t) (index + halfBandTaps - k)]; }
    void store (StereoPair x) noexcept
    {
        values[(size_t) index] = x;
        values[(size_t) (index + halfBandTaps)] = x;
    }
    // The filter's odd taps over the stored values, added in tap order after first.
    StereoPair addOddTaps (StereoPair first, const HalfBandPairTaps& h) const noexcept
    {
        auto sum = first;
        for (int k = 1; k < halfBandTaps; k += 2)
            sum = sum + h[(size_t) k] * back (k);
        return sum;
    }
    void advance() noexcept
    {
        if (++index == halfBandTaps)
            index = 0;
    }
};

struct TriadFurnaceProcessor
{
    static constexpr int numOutputs = 5;
    static constexpr int latencySamples = 24; // host samples through the oversampling chain
    static constexpr int numBands = 3;

    // The wet chain runs left and right as one pair through the same steps.
    struct Chain
    {
        HalfBandHistory upHistory2x, upHistory4x, downHistory4x, downHistory2x;
        StereoPair lowSplitA, lowSplitB, highSplitA, highSplitB;
        StereoPair dcInput, dcOutput; // the DC blocker's x' and y'
    };

    EffectSlotHeader header;
    Chain chain;
    // The pool's filter taps as pairs, taken when a filter is first seen.
    HalfBandPairTaps pairTaps{};
    const HalfBandFir* pairTapsSource = nullptr;
    std::array<std::array<double, latencySamples>, 2> dryDelay{}; // left, right
    int dryIndex = 0;
    std::array<double, numBands> bandEnvelope{};
    std::int32_t coefficientCounter = 0;

    // What the kept coefficients were computed for (NaN: nothing yet).
    struct KeptFor
    {
        double rate = std::numeric_limits<double>::quiet_NaN();
        float lowSplit = 0.0f, highSplit = 0.0f, bias = 0.0f;
    } keptFor;
    // Refreshed every 16 samples.
    double lowSplitCoefficient = 0.0, highSplitCoefficient = 0.0, dcCoefficient = 0.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0, outputGain = 1.0, foldOffset = 0.0;
    std::array<double, numBands> bandGain{}, effectiveDrive{}, driveGain{}, softNorm{}, softOffset{};

    std::uint32_t currentStyle = 0, previousStyle = 0;
    // The STYLE parameter and its rounding, kept while the parameter holds.
    struct RoundedStyle
    {
        float parameter = std::numeric_limits<float>::quiet_NaN();
        std::uint32_t style = 0;
    } roundedStyle;
    bool styleKnown = false;
    double styleFade = 1.0;

    void reset() noexcept;
    // LEFT, RIGHT in volts; LOW, MID, HIGH ENV in 0..10 V.
    std::array<float, numOutputs> process (std::span<const float> parameters, const EffectInputs& inputs,
                                           double sampleRate, const HalfBandFir& fir) noexcept;

private:
    void refreshCoefficients (const std::array<float, effectSmootherCount>& p, const EffectInputs& inputs,
                              double sampleRate) noexcept;
    // The band values of one host sample: three bands for each of the four 4x samples.
    static constexpr std::size_t oversampling = 4;
    using BandValues = std::array<std::array<StereoPair, numBands>, oversampling>;
    void shapeBands (std::uint32_t style, const BandValues& bands, double asymmetry, BandValues& shaped) const noexcept;
};

} // namespace vemla::orvek
