// The internal carrier: note frequencies, each shape's pitch and level, the pulse gain, the
// modulation input (phase modulation of the sine, stalling FM, the noise replaced by a loud
// input) and the glide from 100 Hz after init.

#include "hosted/vectorfold/CarrierOscillator.h"
#include "support/SharedRandomScope.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int block = 96;
constexpr double rate = 96000.0;

// Blocks of one shape at a note, the modulation input given per sample.
template <typename Modulation>
std::vector<float> renderShape (CarrierOscillator& osc, CarrierShape shape, float note, int blocks,
                                Modulation modulation, float* lastGain = nullptr)
{
    std::vector<float> out ((std::size_t) (blocks * block)), fm ((std::size_t) block);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
            fm[(std::size_t) i] = modulation (b * block + i);
        const float gain = osc.render (shape, note, fm.data(), out.data() + b * block, block);
        if (lastGain != nullptr)
            *lastGain = gain;
    }
    return out;
}

double mean (const std::vector<float>& x, std::size_t begin)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < x.size(); ++i)
        sum += x[i];
    return sum / (double) (x.size() - begin);
}

std::vector<float> renderShape (CarrierOscillator& osc, CarrierShape shape, float note, int blocks)
{
    return renderShape (osc, shape, note, blocks, [] (int) { return 0.0f; });
}
} // namespace

TEST (CarrierOscillator, NoteFrequencies)
{
    struct Case
    {
        float note;
        double cyclesPerSample;
    };
    const Case cases[] = {
        { 60.0f, 261.6256 / rate },                           // 0.0027253
        { 80.0f, 0.00865218 },                                //
        { 69.5f, 440.0 * std::exp2 (0.5 / 12.0) / rate },     // the fine table
        { -48.0f, 440.0 * std::exp2 (-117.0 / 12.0) / rate }, // the lowest whole note
        { -96.0f, 440.0 * std::exp2 (-117.0 / 12.0) / rate }, // notes below -48 play -48
        { 127.0f, 0.125 },                                    // the cap
        { 120.0f, std::min (440.0 * std::exp2 (51.0 / 12.0) / rate, 0.125) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (CarrierOscillator::noteFrequency (c.note), c.cyclesPerSample, c.cyclesPerSample * 2e-4) << c.note;
    EXPECT_TRUE (std::isfinite (CarrierOscillator::noteFrequency (std::numeric_limits<float>::quiet_NaN())));
    // The fine step applies after the cap: at most 0.125 x 2^(255/3072).
    EXPECT_NEAR (CarrierOscillator::noteFrequency (1e30f), 0.125 * std::exp2 (255.0 / 3072.0), 1e-6);
}

TEST (CarrierOscillator, EveryShapePlaysItsNoteAtItsLevel)
{
    struct Case
    {
        CarrierShape shape;
        float minPeak, maxPeak;
    };
    // About +-1 (the pulse before its gain: one narrow pulse per cycle).
    const Case cases[] = { { CarrierShape::sine, 0.999f, 1.0f },
                           { CarrierShape::triangle, 0.9f, 1.1f },
                           { CarrierShape::saw, 0.9f, 1.1f },
                           { CarrierShape::pulse, 0.7f, 1.0f } };
    for (const auto& c : cases)
    {
        CarrierOscillator osc;
        osc.init (rate);
        float gain = 0.0f;
        const auto out = renderShape (
            osc, c.shape, 69.0f, 200, [] (int) { return 0.0f; }, &gain);
        const std::size_t settled = 100 * block;
        EXPECT_NEAR (fundamentalFrequency (out, rate, 100.0, 2000.0, settled), 440.0, 0.5) << (int) c.shape;
        const float top = peak (out, settled);
        EXPECT_GE (top, c.minPeak) << (int) c.shape;
        EXPECT_LE (top, c.maxPeak) << (int) c.shape;
        if (c.shape == CarrierShape::pulse)
        {
            EXPECT_NEAR (gain, 0.025f / (440.0f / 96000.0f + 0.0002f), 0.01f);
            EXPECT_NEAR (mean (out, settled), 0.0, 0.02); // the pulse over its small negative offset
        }
        else
            EXPECT_EQ (gain, 1.0f);
    }
}

TEST (CarrierOscillator, PulseGainUsesTheFrequencyAtTheBlockStart)
{
    CarrierOscillator osc;
    osc.init (rate);
    float gain = 0.0f;
    renderShape (
        osc, CarrierShape::pulse, 60.0f, 1, [] (int) { return 0.0f; }, &gain);
    EXPECT_NEAR (gain, 0.025f / (100.0f / 96000.0f + 0.0002f), 1e-3); // the first block starts at 100 Hz
    renderShape (
        osc, CarrierShape::pulse, 60.0f, 1, [] (int) { return 0.0f; }, &gain);
    EXPECT_NEAR (gain, 8.546f, 2e-3);
}

TEST (CarrierOscillator, GlidesFromOneHundredHertzInTheFirstBlock)
{
    CarrierOscillator osc;
    osc.init (rate);
    EXPECT_NEAR (osc.frequency(), 100.0 / rate, 1e-9);
    renderShape (osc, CarrierShape::sine, 60.0f, 1);
    EXPECT_NEAR (osc.frequency(), 0.0027253, 1e-6);
    // Noise leaves the stored frequency alone.
    renderShape (osc, CarrierShape::noise, 100.0f, 1);
    EXPECT_NEAR (osc.frequency(), 0.0027253, 1e-6);
}

TEST (CarrierOscillator, NegativeFullScaleModulationStallsTheRampingShapes)
{
    for (auto shape : { CarrierShape::triangle, CarrierShape::saw, CarrierShape::pulse })
    {
        CarrierOscillator osc;
        osc.init (rate);
        renderShape (osc, shape, 60.0f, 20);
        const auto stalled = renderShape (osc, shape, 60.0f, 50, [] (int) { return -1.0f; });
        // Increment 1e-7: the phase moves 0.0005 of a cycle in 5,000 samples.
        const std::size_t settled = 20 * block;
        const float low = *std::min_element (stalled.begin() + (long) settled, stalled.end());
        const float high = *std::max_element (stalled.begin() + (long) settled, stalled.end());
        EXPECT_LT (high - low, 0.01f) << (int) shape;
    }
}

TEST (CarrierOscillator, SinePhaseModulationWrapsAtFullScaleToHalfACycle)
{
    EXPECT_EQ (phaseOffsetWord (0.5f), 1 << 30);
    EXPECT_EQ (phaseOffsetWord (-0.25f), -(1 << 29));
    for (float x : { 1.0f, 1.5f, -1.0f, -7.0f, 1e30f, std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (phaseOffsetWord (x), std::numeric_limits<std::int32_t>::min()) << x;

    CarrierOscillator plain, shifted, quarter;
    for (auto* o : { &plain, &shifted, &quarter })
        o->init (rate);
    const auto a = renderShape (plain, CarrierShape::sine, 60.0f, 10);
    const auto b = renderShape (shifted, CarrierShape::sine, 60.0f, 10, [] (int) { return 1.0f; });
    const auto c = renderShape (quarter, CarrierShape::sine, 60.0f, 10, [] (int) { return 0.5f; });
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (b[i], -a[i], 1e-4) << i; // half a cycle, not a whole one
    // +0.5 is a quarter cycle: c leads a by 90 degrees, so a^2 + c^2 = 1.
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i] * a[i] + c[i] * c[i], 1.0f, 1e-3) << i;
}

TEST (CarrierOscillator, NoiseIsReplacedByALoudModulationInput)
{
    std::uint32_t word = 77;
    SharedRandomScope scope (word);

    CarrierOscillator quiet;
    quiet.init (rate);
    const auto noise = renderShape (quiet, CarrierShape::noise, 100.0f, 50);
    EXPECT_GT (rms (noise, 10 * block), 0.1);

    // A 200 Hz input of power 0.125 (above 1/32): after the power follower settles the output
    // is the low-passed input itself.
    CarrierOscillator loud;
    loud.init (rate);
    const auto input = [] (int n) { return 0.5f * (float) std::sin (6.283185307179586 * 200.0 * n / rate); };
    const auto out = renderShape (loud, CarrierShape::noise, 100.0f, 100, input);
    double error = 0.0;
    for (std::size_t i = 50 * block; i < out.size(); ++i)
        error = std::max (error, (double) std::abs (out[i] - input ((int) i)));
    EXPECT_LT (error, 0.02);
}
