#pragma once
// Triad-furnace: a three-band stereo drive at four times the host rate. Each side is upsampled
// by two half-band stages, split into low, mid and high bands, each band shaped by SOFT, FOLD or
// CLIP with a common asymmetry, mixed back with per-band levels and a tilt CV, and decimated by
// two more stages. The dry signal is delayed by the chain's 24 host samples so both stay aligned;
// the three band envelopes come out as CVs.

#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectSlotHeader.h"
#include "hosted/delay/DcBlocker.h"
#include "hosted/delay/HalfBandFir.h"

#include <array>
#include <cstdint>
#include <span>

namespace vemla::orvek
{

// One half-band stage's history: the newest value sits at index, tap 0 applies to it.
struct HalfBandHistory
{
    std::array<double, halfBandTaps> values{};
    int index = 0;

    // Stores x and returns the filter's output.
    double step (double x, const HalfBandFir& h) noexcept;
    // Stores x only (a decimator's discarded phase).
    void push (double x) noexcept;
};

struct TriadFurnaceProcessor
{
    static constexpr int numOutputs = 5;
    static constexpr int latencySamples = 24; // host samples through the oversampling chain
    static constexpr int numBands = 3;

    struct Side
    {
        HalfBandHistory upHistory2x, upHistory4x, downHistory4x, downHistory2x;
        double lowSplitA = 0.0, lowSplitB = 0.0, highSplitA = 0.0, highSplitB = 0.0;
        DcBlocker dcBlocker;
        std::array<double, latencySamples> dryDelay{};
    };

    EffectSlotHeader header;
    std::array<Side, 2> sides; // left, right
    int dryIndex = 0;
    std::array<double, numBands> bandEnvelope{};
    std::int32_t coefficientCounter = 0;

    // Refreshed every 16 samples.
    double lowSplitCoefficient = 0.0, highSplitCoefficient = 0.0, dcCoefficient = 0.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0, outputGain = 1.0, foldOffset = 0.0;
    std::array<double, numBands> bandGain{}, effectiveDrive{}, driveGain{}, softNorm{}, softOffset{};

    std::uint32_t currentStyle = 0, previousStyle = 0;
    bool styleKnown = false;
    double styleFade = 1.0;

    void reset() noexcept;
    // LEFT, RIGHT in volts; LOW, MID, HIGH ENV in 0..10 V.
    std::array<float, numOutputs> process (std::span<const float> parameters, const EffectInputs& inputs,
                                           double sampleRate, const HalfBandFir& fir) noexcept;

private:
    void refreshCoefficients (const std::array<float, effectSmootherCount>& p, const EffectInputs& inputs,
                              double sampleRate) noexcept;
    double shapeBand (int band, double v, double asymmetry, std::array<double, numBands>& peaks) const noexcept;
};

} // namespace vemla::orvek
