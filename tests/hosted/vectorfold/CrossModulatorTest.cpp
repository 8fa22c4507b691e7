// The cross-modulator's parts: its tables, the six combinations and their pairs, the six-times
// resampling, the input conditioner's gains, and whole blocks at the algorithm positions whose
// results are known exactly.

#include "hosted/vectorfold/CrossModulator.h"
#include "hosted/vectorfold/CrossModulatorTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr double twoPi = 6.283185307179586;

// The magnitude of one frequency in a signal, normalised so a sine of amplitude A gives A.
double toneAmplitude (const std::vector<float>& x, double cyclesPerSample, std::size_t begin = 0)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = begin; i < x.size(); ++i)
    {
        re += x[i] * std::cos (twoPi * cyclesPerSample * (double) i);
        im += x[i] * std::sin (twoPi * cyclesPerSample * (double) i);
    }
    return 2.0 * std::hypot (re, im) / (double) (x.size() - begin);
}

// A block of (carrier, modulator) frames from two functions of the frame index.
template <typename Carrier, typename Modulator>
CrossModulatorBlock makeBlock (int blockIndex, Carrier carrier, Modulator modulator)
{
    CrossModulatorBlock block{};
    for (int i = 0; i < crossModulatorBlock; ++i)
    {
        const int n = blockIndex * crossModulatorBlock + i;
        block[(std::size_t) i] = { (std::int16_t) std::lround (carrier (n)),
                                   (std::int16_t) std::lround (modulator (n)) };
    }
    return block;
}
} // namespace

TEST (CrossModulatorTables, CrossfadeGainsKeepEqualPower)
{
    const auto& g = crossfadeGainTables;
    for (int i = 0; i <= 256; ++i)
        EXPECT_NEAR (g.rising[(std::size_t) i] * g.rising[(std::size_t) i] +
                         g.falling[(std::size_t) i] * g.falling[(std::size_t) i],
                     0.5, 1e-6)
            << i;
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ (g.rising[(std::size_t) i], 0.0f) << i;
    for (int i = 252; i <= 256; ++i)
        EXPECT_NEAR (g.rising[(std::size_t) i], 0.70710677f, 1e-7) << i;
    for (int i = 257; i < crossfadeTableLength; ++i)
        EXPECT_EQ (g.rising[(std::size_t) i] + g.falling[(std::size_t) i], 0.0f);
}

TEST (CrossModulatorTables, FoldCurveHasItsTurningPointsAndShoulders)
{
    const auto& f = foldTable;
    constexpr int c = foldTableCentre;
    EXPECT_NEAR (f[0], -0.8678009f, 1e-6);
    EXPECT_NEAR (f[c], 0.0047668f, 1e-6);
    EXPECT_NEAR (f[foldTableLast], 0.8676666f, 1e-6);

    struct Turn
    {
        int offset;
        float value;
    };
    const Turn turns[] = { { -257, 0.5046f }, { -157, -0.6280f }, { -99, 0.5606f }, { -53, -0.6150f },
                           { -16, 0.5948f },  { 16, -0.5949f },   { 55, 0.6142f },  { 108, -0.5600f },
                           { 176, 0.6284f },  { 312, -0.5060f } };
    for (const auto& t : turns)
    {
        const auto at = (std::size_t) (c + t.offset);
        EXPECT_NEAR (f[at], t.value, 1e-4) << t.offset;
        const bool maximum = t.value > 0.0f;
        for (int d : { -3, -1, 1, 3 })
            EXPECT_TRUE (maximum ? f[at + (std::size_t) d] <= f[at] : f[at + (std::size_t) d] >= f[at])
                << t.offset << " " << d;
    }

    // Outside the turning points the curve only rises towards each shoulder.
    for (int i = 1; i <= c - 257; ++i)
        ASSERT_GE (f[(std::size_t) i], f[(std::size_t) i - 1]) << i;
    for (int i = c + 313; i <= foldTableLast; ++i)
        ASSERT_GE (f[(std::size_t) i], f[(std::size_t) i - 1]) << i;
    const Turn shoulders[] = { { 384, 0.6531f },   { 640, 0.7785f },   { 1024, 0.8312f },
                               { -384, -0.6340f }, { -640, -0.7956f }, { -1024, -0.8400f } };
    for (const auto& s : shoulders)
        EXPECT_NEAR (f[(std::size_t) (c + s.offset)], s.value, 1e-4) << s.offset;

    // Smooth: no step between neighbours much beyond what the turning points 16 entries either
    // side of the centre (+-0.59) force.
    for (int i = 1; i <= foldTableLast; ++i)
        ASSERT_LT (std::abs (f[(std::size_t) i] - f[(std::size_t) i - 1]), 0.06f) << i;
}

TEST (CrossModulatorTables, FoldReadsHoldTheShouldersBeyondTheTable)
{
    const auto& f = foldTable;
    EXPECT_EQ (readFoldTable (0.0f), f[foldTableCentre]);
    EXPECT_EQ (readFoldTable (2048.0f), f[foldTableLast]); // m = c = 1 at timbre 1
    EXPECT_NEAR (readFoldTable (2047.5f), 0.5f * (f[4095] + f[4096]), 1e-7);
    EXPECT_NEAR (readFoldTable (-10.25f), f[2038] - 0.25f * (f[2039] - f[2038]), 1e-7); // negative fraction
    for (float u : { 2048.01f, 2049.0f, 2100.7f, 4e4f, 3e38f, INFINITY })
        EXPECT_EQ (readFoldTable (u), f[foldTableLast]) << u;
    for (float u : { -2048.5f, -2049.0f, -2100.7f, -4e4f, -3e38f, -INFINITY })
        EXPECT_EQ (readFoldTable (u), f[0]) << u;
    const float nan = readFoldTable (NAN);
    EXPECT_EQ (nan, foldTable[0]);
}

TEST (CrossModulatorCombinations, GiveTheirDefiningValues)
{
    struct Case
    {
        const char* what;
        float (*combine) (float, float, float);
        float m, c, t, expected;
    };
    const float f0 = foldTable[foldTableCentre], fTop = foldTable[foldTableLast];
    const Case cases[] = {
        { "crossfade: carrier at timbre 0", combineCrossfade, 0.3f, 0.5f, 0.0f, 0.35355339f },
        { "crossfade: modulator at timbre 1", combineCrossfade, 0.3f, 0.5f, 1.0f, 0.21213203f },
        { "crossfade: both at 0.7071 at half", combineCrossfade, 0.4f, 0.4f, 0.5f,
          0.4f * (crossfadeGainTables.rising[128] + crossfadeGainTables.falling[128]) },
        { "fold: silence reads the centre", combineFold, 0.0f, 0.0f, 0.3f, f0 },
        { "fold: full scale at timbre 1 reads the last entry", combineFold, 1.0f, 1.0f, 1.0f, fTop },
        { "fold: far beyond the table holds the shoulder", combineFold, 20.0f, 20.0f, 1.0f, fTop },
        { "fold: far below holds the other shoulder", combineFold, -20.0f, 3.0f, 1.0f, foldTable[0] },
        { "diode ring: below the knee", combineDiodeRing, 0.2f, 0.1f, 1.0f, 0.0f },
        { "diode ring: one diode conducting", combineDiodeRing, 1.0f, 0.5f, 0.0f, 0.86333151f },
        { "diode ring: both, timbre 1", combineDiodeRing, 0.5f, -0.3f, 1.0f, 0.73408086f },
        { "digital ring: timbre 0", combineDigitalRing, 0.5f, 0.5f, 0.0f, 0.5f },
        { "digital ring: timbre 1", combineDigitalRing, 0.5f, 0.5f, 1.0f, 0.9f },
        { "digital ring: sign of the product", combineDigitalRing, -0.5f, 0.5f, 0.0f, -0.5f },
        { "xor: plain sum at timbre 0", combineXor, 0.5f, -0.25f, 0.0f, 0.175f },
        { "xor: 0x4000 ^ 0xE000 = 0xA000", combineXor, 0.5f, -0.25f, 1.0f, -0.75f },
        { "xor: half way", combineXor, 0.5f, -0.25f, 0.5f, 0.5f * (0.175f - 0.75f) },
        { "comparator: minimum at timbre 0", combineComparator, 0.5f, -0.9f, 0.0f, -0.9f },
        { "comparator: between k1 and k2", combineComparator, 0.5f, -0.9f, 0.5f, 0.5f - 1.4f * 0.4975f },
        { "comparator: k3 at timbre 1", combineComparator, 0.5f, -0.9f, 1.0f, -0.9f },
        { "comparator: k3 is the louder magnitude", combineComparator, -0.8f, 0.02f, 1.0f, -0.8f + 1.6f * 0.995f },
    };
    for (const auto& k : cases)
        EXPECT_NEAR (k.combine (k.m, k.c, k.t), k.expected, 2e-5) << k.what;
}

TEST (CrossModulatorCombinations, PairsBlendNeighboursWithRampedAmountAndTimbre)
{
    using Combine = float (*) (float, float, float);
    const Combine combinations[] = { combineCrossfade,
                                     combineFold,
                                     combineDiodeRing,
                                     combineDigitalRing,
                                     combineXor,
                                     combineComparator,
                                     [] (float m, float, float) { return m; } };
    const float modulator[3] = { 0.6f, -0.3f, 0.9f }, carrier[3] = { -0.2f, 0.7f, 0.4f };
    for (int pair = 0; pair < 6; ++pair)
    {
        float out[3];
        // Amount 0 -> 0.75 and timbre 0.2 -> 0.8 over three samples: 0, 0.25, 0.5 and 0.2, 0.4, 0.6.
        algorithmPairTable[(std::size_t) pair](0.0f, 0.75f, 0.2f, 0.8f, modulator, carrier, out, 3);
        for (int i = 0; i < 3; ++i)
        {
            const float t = 0.2f + 0.2f * (float) i, amount = 0.25f * (float) i;
            const float a = combinations[pair](modulator[i], carrier[i], t);
            const float b = combinations[pair + 1](modulator[i], carrier[i], t);
            EXPECT_NEAR (out[i], a + (b - a) * amount, 1e-6) << "pair " << pair << " sample " << i;
        }
    }
}

TEST (CrossModulatorResampling, SixTimesUpAndDownKeepTheBandAndRejectImages)
{
    std::array<float, 8> history{};
    std::vector<float> oversampledHistory (downsampleHistory + oversampledBlock, 0.0f);
    std::vector<float> in (crossModulatorBlock), oversampled, roundTrip;

    struct Tone
    {
        double hz, minGain, maxGain;
    };
    // DC and the audio band come back at unity; the images of a 10 kHz tone around the 96 kHz
    // multiples stay far down in the oversampled signal.
    for (const Tone tone : { Tone{ 0.0, 0.999, 1.001 }, Tone{ 1000.0, 0.98, 1.02 }, Tone{ 10000.0, 0.95, 1.05 } })
    {
        history.fill (0.0f);
        std::fill (oversampledHistory.begin(), oversampledHistory.end(), 0.0f);
        oversampled.clear();
        roundTrip.clear();
        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < crossModulatorBlock; ++i)
                in[(std::size_t) i] =
                    (float) (tone.hz == 0.0 ? 0.5 : 0.5 * std::sin (twoPi * tone.hz * (block * 96 + i) / 96000.0));
            upsampleBySix (history, in.data(), crossModulatorBlock, oversampledHistory.data() + downsampleHistory);
            oversampled.insert (oversampled.end(), oversampledHistory.begin() + downsampleHistory,
                                oversampledHistory.end());
            std::vector<float> out (crossModulatorBlock);
            downsampleBySix (oversampledHistory.data(), crossModulatorBlock, out.data());
            roundTrip.insert (roundTrip.end(), out.begin(), out.end());
        }
        const std::size_t settled = 4 * crossModulatorBlock;
        if (tone.hz == 0.0)
        {
            for (std::size_t i = settled; i < roundTrip.size(); ++i)
                ASSERT_NEAR (roundTrip[i], 0.5f, 0.5f * 0.001f) << i;
            continue;
        }
        const double gain = toneAmplitude (roundTrip, tone.hz / 96000.0, settled) / 0.5;
        EXPECT_GT (gain, tone.minGain) << tone.hz;
        EXPECT_LT (gain, tone.maxGain) << tone.hz;
        const double wanted = toneAmplitude (oversampled, tone.hz / 576000.0, 6 * settled);
        for (double image : { 96000.0 - tone.hz, 96000.0 + tone.hz, 192000.0 - tone.hz })
            EXPECT_LT (toneAmplitude (oversampled, image / 576000.0, 6 * settled), wanted * 0.03) << image;
    }
}

namespace
{
// A cross-modulator fed steady tones: a 1 kHz carrier and a 250 Hz modulator (whole periods in
// every four blocks) of the given
// amplitudes (full scale 1), block after block.
struct ModulatorBench
{
    std::unique_ptr<CrossModulator> x = std::make_unique<CrossModulator>();
    CrossModulatorParameters p;
    int blockIndex = 0;
    double carrierAmplitude = 0.5, modulatorAmplitude = 0.5;

    ModulatorBench() { x->init (96000.0); }

    CrossModulatorBlock input (int index) const
    {
        const double ca = carrierAmplitude * 32767.0, ma = modulatorAmplitude * 32767.0;
        return makeBlock (
            index, [ca] (int n) { return ca * std::sin (twoPi * 1000.0 * n / 96000.0); },
            [ma] (int n) { return ma * std::sin (twoPi * 250.0 * n / 96000.0); });
    }

    CrossModulatorBlock run()
    {
        CrossModulatorBlock out{};
        x->setParameters (p);
        x->process (input (blockIndex++), out);
        return out;
    }

    // Runs settle blocks, then returns main and aux of `blocks` more as floats (full scale 1).
    std::pair<std::vector<float>, std::vector<float>> render (int settle, int blocks)
    {
        for (int b = 0; b < settle; ++b)
            run();
        std::vector<float> main, aux;
        for (int b = 0; b < blocks; ++b)
            for (const auto& frame : run())
            {
                main.push_back ((float) frame[0] / 32768.0f);
                aux.push_back ((float) frame[1] / 32768.0f);
            }
        return { main, aux };
    }
};
} // namespace

TEST (CrossModulatorConditioning, DriveGainsAndTheInputGate)
{
    // In the vocoder range the saturation amount is 0, so the conditioned modulator is the gated
    // input times the drive gain G = 24 d^7 - 0.5 d^3 + 0.5 d.
    struct Case
    {
        float drive;
        double amplitude, gain;
    };
    const Case cases[] = { { 0.0f, 0.5, 0.0 }, { 0.65f, 0.3, 1.3640 }, { 1.0f, 0.02, 24.0 }, { 0.5f, 0.3, 0.375 } };
    for (const auto& k : cases)
    {
        ModulatorBench bench;
        bench.modulatorAmplitude = k.amplitude;
        bench.p.algorithm = 1.0f;
        bench.p.modulatorDrive = k.drive;
        bench.render (4, 0);
        std::vector<float> conditioned;
        for (int b = 0; b < 12; ++b)
        {
            bench.run();
            const auto& m = bench.x->conditionedModulator();
            conditioned.insert (conditioned.end(), m.begin(), m.end());
        }
        EXPECT_NEAR (toneAmplitude (conditioned, 250.0 / 96000.0), k.amplitude * k.gain,
                     0.01 * k.amplitude * k.gain + 1e-6)
            << "drive " << k.drive;
    }

    // Below -40 dB of power the gate closes in proportion: a tone of amplitude 0.001 (power 5e-7)
    // passes at about 0.005 of its level.
    ModulatorBench quiet;
    quiet.modulatorAmplitude = 0.001;
    quiet.p.algorithm = 1.0f;
    quiet.p.modulatorDrive = 0.65f;
    quiet.render (30, 0);
    quiet.run();
    const auto& m = quiet.x->conditionedModulator();
    const std::vector<float> conditioned (m.begin(), m.end());
    EXPECT_LT (*std::max_element (conditioned.begin(), conditioned.end()), 0.001 * 1.364 * 0.02);
}

TEST (CrossModulatorConditioning, FullDriveSaturatesToUnitLevelInTheAlgorithms)
{
    // Algorithm 0, timbre 1: main is 0.7071 x the conditioned modulator, which at drive 1
    // saturates any input above 1/24 to +-1 (normalisation 1).
    ModulatorBench bench;
    bench.p.modulatorDrive = 1.0f;
    bench.p.carrierDrive = 1.0f;
    bench.p.timbre = 1.0f;
    const auto [main, aux] = bench.render (8, 12);
    const float top = *std::max_element (main.begin(), main.end());
    EXPECT_NEAR (top, 0.7071f, 0.02f);
    EXPECT_NEAR (toneAmplitude (main, 250.0 / 96000.0), 0.7071 * 4.0 / 3.14159 * 0.97, 0.07); // a squared-off tone
    // Aux: half the sum of the two driven, gated inputs (drive 1 times the raw tones).
    EXPECT_NEAR (toneAmplitude (aux, 1000.0 / 96000.0), 0.25, 0.01);
    EXPECT_NEAR (toneAmplitude (aux, 250.0 / 96000.0), 0.25, 0.01);
}

TEST (CrossModulatorBlocks, KnownAlgorithmPositions)
{
    // Timbre 0 at algorithm 0: 0.7071 x the conditioned carrier; timbre 1: the modulator. With both
    // inputs the same tone and drive, the conditioned carrier is the conditioned modulator.
    for (float timbre : { 0.0f, 1.0f })
    {
        ModulatorBench bench;
        bench.p.timbre = timbre;
        bench.p.carrierDrive = bench.p.modulatorDrive = 0.65f;
        const auto [main, aux] = bench.render (6, 8);
        const double carrierPart = toneAmplitude (main, 1000.0 / 96000.0),
                     modulatorPart = toneAmplitude (main, 250.0 / 96000.0);
        if (timbre == 0.0f)
        {
            EXPECT_LT (modulatorPart, 0.002);
            EXPECT_GT (carrierPart, 0.3);
        }
        else
        {
            EXPECT_LT (carrierPart, 0.002);
            EXPECT_GT (modulatorPart, 0.3);
        }
    }

    // Algorithm 0.7 exactly (panel 5.6): main is the conditioned modulator, sample for sample.
    ModulatorBench middle;
    middle.p.algorithm = 0.7f;
    middle.p.modulatorDrive = 0.65f;
    middle.render (3, 0);
    for (int b = 0; b < 3; ++b)
    {
        const auto out = middle.run();
        const auto& m = middle.x->conditionedModulator();
        for (int i = 0; i < crossModulatorBlock; ++i)
            ASSERT_EQ (out[(std::size_t) i][0],
                       (std::int16_t) std::fmin (std::fmax (m[(std::size_t) i] * 32768.0f, -32768.0f), 32767.0f))
                << i;
    }
}

TEST (CrossModulatorBlocks, PanelOneIsThePureWavefolderAndPairsChangeAtOnce)
{
    // Panel 1 (x = 1): pair 1 at amount 0, the fold alone.
    ModulatorBench fold;
    fold.modulatorAmplitude = 0.0;
    fold.p.algorithm = 0.125f;
    fold.p.timbre = 0.5f;
    fold.p.carrierDrive = 0.65f;
    const auto [main, aux] = fold.render (6, 8);
    // The fold of the carrier tone: strong upper harmonics, nothing of the silent modulator.
    const double fundamental = toneAmplitude (main, 1000.0 / 96000.0);
    double upper = 0.0;
    for (int h = 2; h <= 9; ++h)
        upper += toneAmplitude (main, h * 1000.0 / 96000.0);
    EXPECT_GT (upper, 0.5 * fundamental);
    EXPECT_LT (toneAmplitude (main, 250.0 / 96000.0), 0.002);

    // Crossing from pair 1 (amount 0.9) to pair 2 (amount 0.1) between blocks: the new block starts
    // at amount 0.1, the same as a modulator that was already there.
    ModulatorBench crossing, steady;
    crossing.p.algorithm = 1.9f / 8.0f;
    steady.p.algorithm = 2.1f / 8.0f;
    crossing.render (6, 0);
    steady.render (6, 0);
    crossing.p.algorithm = 2.1f / 8.0f;
    const auto a = crossing.run();
    const auto b = steady.run();
    int differing = 0;
    for (int i = 12; i < crossModulatorBlock; ++i) // past the decimator's memory of the last block
        differing += std::abs (a[(std::size_t) i][0] - b[(std::size_t) i][0]) > 2 ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (CrossModulatorBlocks, CrossfadeTowardsTheVocoderAtPanelFivePointFive)
{
    // Algorithm 0.6875 (v = 0.25): half the output of pair 5 at amount 0.5 and half the
    // conditioned modulator. Pair 5 at amount 0.5 is half comparator, half modulator, so main
    // holds 0.25 of the comparator and 0.75 of the modulator: its 250 Hz part is at least 0.75 of
    // the modulator's.
    ModulatorBench bench;
    bench.p.algorithm = 0.6875f;
    bench.p.timbre = 0.0f; // comparator k0 = min (m, c)
    bench.p.modulatorDrive = bench.p.carrierDrive = 0.65f;
    bench.render (6, 0);
    std::vector<float> main, modulator;
    for (int b = 0; b < 8; ++b)
    {
        const auto out = bench.run();
        const auto& m = bench.x->conditionedModulator();
        for (int i = 0; i < crossModulatorBlock; ++i)
        {
            main.push_back ((float) out[(std::size_t) i][0] / 32768.0f);
            modulator.push_back (m[(std::size_t) i]);
        }
    }
    const double ratio = toneAmplitude (main, 250.0 / 96000.0) / toneAmplitude (modulator, 250.0 / 96000.0);
    EXPECT_GT (ratio, 0.75);
    EXPECT_LT (ratio, 1.0);
    EXPECT_GT (toneAmplitude (main, 1000.0 / 96000.0), 0.01); // the comparator's share of the carrier
}

TEST (CrossModulatorBlocks, ZeroDriveSilencesThatInputAfterTheFirstBlock)
{
    ModulatorBench bench;
    bench.p.algorithm = 0.7f; // main = conditioned modulator
    bench.p.modulatorDrive = 0.0f;
    bench.run();
    for (int b = 0; b < 4; ++b)
        for (const auto& frame : bench.run())
            ASSERT_EQ (frame[0], 0);
}
