// sideband-weave: the shifter of one voice measured on sines (each sideband's frequency and the
// other's suppression, zero shift, dry and wet alignment, reset, regeneration), then the module
// through the rig: side frequencies and their limits, the normalled right input, channel counts
// and the display record with its block peaks.

#include "modules/SidebandWeave.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr double rate = 48000.0;

// The order is what matters: the values are passed as parameter indices to setParameter, so they
// have to match the module's own order.
enum SidebandParam
{
    pShift,
    pFine,
    pSpread,
    pShiftCvDepth,
    pRegeneration,
    pDamping,
    pMix,
    pLevel
};

struct Shifted
{
    std::vector<float> plusLeft, plusRight, minusLeft, minusRight;
};

// One voice of the shifter on a sine on the left (and a scaled copy on the right).
struct Shifter
{
    // The voice keeps its filters, phases and reset state between calls of run, so a second run
    // continues where the first one stopped.
    std::unique_ptr<SidebandVoice> voice = std::make_unique<SidebandVoice>();
    RateConstants constants = makeRateConstants (rate);
    SignalTables tables;
    SidebandSettings settings;

    Shifter (double leftHz, double rightHz, double mix = 1.0, double regeneration = 0.0)
    {
        // The shifter reads these tables for every sample, so they have to be filled before the
        // first run.
        tables.compute();
        settings.leftHz = leftHz;
        settings.rightHz = rightHz;
        settings.mix = mix;
        settings.level = 1.0;
        settings.regeneration = regeneration;
        // The coefficient of a one-pole low-pass at 8 kHz. The factor 0.5 is there because the
        // voice takes two steps per sample, so the filter runs at 96 kHz; the result is about
        // 0.41.
        settings.dampingCoefficient = 1.0 - std::exp (-2.0 * M_PI * 8000.0 * 0.5 / rate);
    }

    // The sine starts again at phase 0 on each call, although the voice does not. The reset
    // voltage is held for the whole run, so a pulse of one sample needs a run of length 1.
    Shifted run (double inputHz, double volts, int samples, float resetVolts = 0.0f)
    {
        Shifted out;
        for (int i = 0; i < samples; ++i)
        {
            const double x = volts * std::sin (2.0 * M_PI * inputHz * i / rate);
            // The right side gets half the left input, which is why the expected voltages on the
            // right are half as large.
            const auto y = SidebandWeave::processShifter (*voice, x, 0.5 * x, settings, constants, tables, resetVolts);
            out.plusLeft.push_back ((float) y.plusLeft);
            out.plusRight.push_back ((float) y.plusRight);
            out.minusLeft.push_back ((float) y.minusLeft);
            out.minusRight.push_back ((float) y.minusRight);
        }
        return out;
    }
};

// Amplitude of one frequency in samples [begin, end) (a Hann-windowed single DFT bin).
double amplitudeAt (const std::vector<float>& v, double hz, std::size_t begin)
{
    std::complex<double> sum;
    double window = 0.0;
    // The starting index has to be smaller than the signal's length, because this difference is
    // unsigned.
    const std::size_t n = v.size() - begin;
    for (std::size_t i = 0; i < n; ++i)
    {
        // The Hann window keeps a strong neighbouring frequency from leaking into this one.
        // Without it, a sideband suppressed below 1 % could not be measured beside the full one.
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) n);
        sum += (double) v[begin + i] * w * std::polar (1.0, -2.0 * M_PI * hz * (double) i / rate);
        window += w;
    }
    // A sine of amplitude A contributes A/2 times the sum of the window weights, so doubling and
    // dividing by that sum gives back A in volts.
    return 2.0 * std::abs (sum) / window;
}

} // namespace

//==============================================================================
TEST (SidebandWeaveShifter, EachSidebandMovesBySignedFrequency)
{
    struct Case
    {
        const char* name;
        double leftHz, rightHz;
    };
    const Case cases[] = {
        { "up 100 Hz", 100.0, 100.0 },
        { "down 250 Hz", -250.0, -250.0 },
        { "spread: left 30, right 170", 30.0, 170.0 },
        { "far: 3 kHz", 3000.0, 3000.0 },
    };
    constexpr double inputHz = 1000.0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Shifter shifter (c.leftHz, c.rightHz);
        const auto out = shifter.run (inputHz, 2.0, 24000);
        // The first 0.1 s is left out because the filters are still settling. The remaining 19,200
        // samples separate 1,000 Hz clearly from 1,030 Hz, the closest pair in the cases.
        const std::size_t settled = 4800;
        struct Side
        {
            const std::vector<float>& signal;
            double wantedHz, otherHz, volts;
        };
        // The plus outputs move up by the signed shift and the minus outputs down by it, so a
        // negative shift swaps the two.
        const Side sides[] = {
            { out.plusLeft, inputHz + c.leftHz, inputHz - c.leftHz, 2.0 },
            { out.minusLeft, inputHz - c.leftHz, inputHz + c.leftHz, 2.0 },
            { out.plusRight, inputHz + c.rightHz, inputHz - c.rightHz, 1.0 },
            { out.minusRight, inputHz - c.rightHz, inputHz + c.rightHz, 1.0 },
        };
        for (auto& side : sides)
        {
            // A shift larger than the input gives a negative frequency: 1,000 - 3,000 is -2,000
            // Hz. A real signal shows it at 2,000 Hz, hence the absolute value.
            const double wanted = amplitudeAt (side.signal, std::fabs (side.wantedHz), settled);
            EXPECT_NEAR (wanted, side.volts, 0.02 * side.volts) << side.wantedHz;
            EXPECT_LT (amplitudeAt (side.signal, std::fabs (side.otherHz), settled), 0.01 * side.volts) << side.otherHz;
            EXPECT_LT (amplitudeAt (side.signal, inputHz, settled), 0.01 * side.volts);
        }
    }
}

TEST (SidebandWeaveShifter, ZeroShiftGivesTheAllPassedInputOnBothSidebands)
{
    Shifter shifter (0.0, 0.0);
    const auto out = shifter.run (440.0, 3.0, 9600);
    // Exact equality is intended: with the oscillator at rest, the part that differs in sign
    // between the sidebands is zero.
    EXPECT_EQ (out.plusLeft, out.minusLeft);
    EXPECT_EQ (out.plusRight, out.minusRight);
    // All-passes change the phase of a sine but not its amplitude, so the 3 V have to come back
    // within 1 %.
    EXPECT_NEAR (amplitudeAt (out.plusLeft, 440.0, 4800), 3.0, 0.03);
    EXPECT_EQ (shifter.voice->left.phase, 0.0);
}

TEST (SidebandWeaveShifter, DryAndWetStayPhaseAligned)
{
    // Mix 0 is the dry cascade on all four outputs; at zero shift any mix keeps the level.
    for (double mix : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (mix);
        Shifter shifter (0.0, 0.0, mix);
        const auto out = shifter.run (1500.0, 4.0, 9600);
        // The mix of 0.5 is the sensitive one: two equal halves that were 90 degrees apart would
        // add up to only about 2.83 V instead of 4.
        EXPECT_NEAR (amplitudeAt (out.plusLeft, 1500.0, 4800), 4.0, 0.08);
        if (mix == 0.0)
        {
            EXPECT_EQ (out.plusLeft, out.minusLeft);
            EXPECT_EQ (out.plusRight, out.minusRight);
        }
    }

    // Mix 0 with a shift set still plays only the dry signal.
    Shifter shifted (300.0, 300.0, 0.0);
    Shifter still (0.0, 0.0, 0.0);
    // Both voices are new and get the same input, so the outputs may not differ in a single bit.
    // Any trace of the shifted signal would show.
    EXPECT_EQ (shifted.run (700.0, 1.0, 2000).plusLeft, still.run (700.0, 1.0, 2000).plusLeft);
}

TEST (SidebandWeaveShifter, ResetZeroesBothOscillatorPhases)
{
    Shifter shifter (123.0, -77.0);
    shifter.run (500.0, 1.0, 1000);
    // If the phase were 0 already, the reset below would prove nothing. After 1,000 samples at 123
    // Hz it is near 0.5625 of a turn.
    ASSERT_NE (shifter.voice->left.phase, 0.0);
    shifter.run (500.0, 1.0, 1, 5.0f);
    // Reset first, then the two half-rate steps of this sample.
    EXPECT_NEAR (shifter.voice->left.phase, 123.0 / rate, 1e-12);
    // Phases are kept as a fraction of a turn from 0 to 1, so one step backwards from 0 by
    // 77/48,000 ends up just below 1.
    EXPECT_NEAR (shifter.voice->right.phase, 1.0 - 77.0 / rate, 1e-12);
    shifter.run (500.0, 1.0, 1, 5.0f); // still high: no new edge
    // Only a rising edge resets. The input was already high in the run before, so the phase simply
    // advances by a second sample.
    EXPECT_NEAR (shifter.voice->left.phase, 2.0 * 123.0 / rate, 1e-12);
}

TEST (SidebandWeaveShifter, RegenerationFeedsBackBoundedAndZeroRemovesIt)
{
    Shifter none (200.0, 200.0, 1.0, 0.0), some (200.0, 200.0, 1.0, 0.85), negative (200.0, 200.0, 1.0, -0.85);
    const auto plain = none.run (1000.0, 5.0, 24000);
    const auto fed = some.run (1000.0, 5.0, 24000);
    const auto inverted = negative.run (1000.0, 5.0, 24000);
    EXPECT_NE (plain.plusLeft, fed.plusLeft);
    EXPECT_NE (fed.plusLeft, inverted.plusLeft);
    // Without regeneration no energy appears at the second-order shift.
    EXPECT_LT (amplitudeAt (plain.plusRight, 1400.0, 4800), 0.01);
    for (const auto* out : { &fed, &inverted })
        for (const auto* signal : { &out->plusLeft, &out->plusRight, &out->minusLeft, &out->minusRight })
        {
            for (float x : *signal)
                ASSERT_TRUE (std::isfinite (x));
            // The input (5 V) plus at most 10 V of limited feedback, through all-passes.
            EXPECT_LT (peak (*signal), 20.0f);
        }
}

//==============================================================================
TEST (SidebandWeaveModule, SideFrequenciesFromShiftFineSpreadAndCv)
{

    struct Case
    {
        const char* name;
        double sampleRate;
        float shift, fine, spread, depth, shiftCv, spreadCv;
        float readout, leftHz, rightHz, spreadShown;
        bool limited;
    };
    // The centre is shift plus fine plus CV times depth, and the spread is taken off the left and
    // added to the right: 32 - 5 = 27 and 32 + 5 = 37. In the last case 2,000 + 10 x 400 = 6,000
    // Hz is shown in the readout, while both sides are held at 0.45 x 8,000 = 3,600 Hz.
    const Case cases[] = {
        { "shift, fine and spread", rate, 30.0f, 2.0f, 5.0f, 100.0f, 0.0f, 0.0f, 32.0f, 27.0f, 37.0f, 5.0f, false },
        { "shift CV at 100 Hz/V", rate, 0.0f, 0.0f, 0.0f, 100.0f, 1.5f, 0.0f, 150.0f, 150.0f, 150.0f, 0.0f, false },
        { "spread CV 25 Hz/V past the knob", rate, 0.0f, 0.0f, 250.0f, 100.0f, 0.0f, 20.0f, 0.0f, -750.0f, 750.0f,
          750.0f, false },
        { "+10 V at 400 Hz/V on 2 kHz, held per side", 8000.0, 2000.0f, 0.0f, 0.0f, 400.0f, 10.0f, 0.0f, 6000.0f,
          3600.0f, 3600.0f, 0.0f, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (c.sampleRate);
        TestSource source (rig);
        auto weave = rig.add (ModuleType::sidebandWeave);
        rig.connect (source.id(), 2, weave, 2);
        rig.connect (source.id(), 3, weave, 3);
        source.set (2, c.shiftCv);
        source.set (3, c.spreadCv);
        // These four are set in each case, so the expected numbers do not depend on the module's
        // initial settings.
        for (auto [index, value] :
             { std::pair{ pShift, c.shift }, { pFine, c.fine }, { pSpread, c.spread }, { pShiftCvDepth, c.depth } })
            rig.setParameter (weave, index, value);
        rig.renderSamples (10);

        EXPECT_NEAR (readoutOf (rig, weave), c.readout, 1e-3f);
        const auto reading = rig.engine().readSidebandSnapshot (weave);
        ASSERT_TRUE (reading.ready);
        const auto& d = reading.snapshot;
        EXPECT_NEAR (d.leftHz, c.leftHz, 1e-3f);
        EXPECT_NEAR (d.rightHz, c.rightHz, 1e-3f);
        EXPECT_NEAR (d.spread, c.spreadShown, 1e-3f);
        EXPECT_EQ (d.limited, c.limited ? 1 : 0);
        EXPECT_EQ (d.sampleRate, (float) c.sampleRate);
        EXPECT_EQ (d.valid, 1);
    }
}

TEST (SidebandWeaveModule, ShiftsARenderedSineAndDampingLimitIsFlagged)
{

    Rig rig;
    auto weave = rig.add (ModuleType::sidebandWeave);
    auto vco = rig.add (ModuleType::vco); // a later slot: the weave hears it one sample late
    rig.connect (vco, 0, weave, 0);
    rig.setParameter (weave, pShift, 100.0f);
    // Without spread the left side moves by exactly 100 Hz, the offset at which it is measured
    // below.
    rig.setParameter (weave, pSpread, 0.0f);
    rig.setParameter (weave, pLevel, 1.0f);
    const int plus = rig.watch (weave, 0), minus = rig.watch (weave, 2), vcoOut = rig.watch (vco, 0);
    auto out = rig.render (0.5);
    // The oscillator's frequency is measured and not assumed, since the sideband is looked up
    // relative to it.
    const double vcoHz = zeroCrossingFrequency (out.voltages (vcoOut), rate);
    // Above 100 Hz the lower sideband stays at a positive frequency.
    ASSERT_GT (vcoHz, 100.0);
    EXPECT_NEAR (amplitudeAt (out.voltages (plus), vcoHz + 100.0, 4800),
                 amplitudeAt (out.voltages (vcoOut), vcoHz, 4800), 0.05);
    // The minus output holds the other sideband, so next to nothing may remain at the upper one.
    EXPECT_LT (amplitudeAt (out.voltages (minus), vcoHz + 100.0, 4800), 0.05);
    EXPECT_EQ (rig.engine().readSidebandSnapshot (weave).snapshot.limited, 0);

    Rig low (8000.0); // 0.9 x 8 kHz holds the 8 kHz damping at 7.2 kHz
    auto slow = low.add (ModuleType::sidebandWeave);
    low.renderSamples (4);
    const auto d = low.engine().readSidebandSnapshot (slow).snapshot;
    EXPECT_EQ (d.limited, 1);
    EXPECT_NEAR (d.damping, 7200.0f, 1e-2f);
}

TEST (SidebandWeaveModule, UnconnectedRightTakesTheLeftInput)
{

    for (bool rightConnected : { false, true })
    {
        SCOPED_TRACE (rightConnected);
        Rig rig;
        TestSource silence (rig); // 0 V into RIGHT when connected
        auto weave = rig.add (ModuleType::sidebandWeave);
        auto vco = rig.add (ModuleType::vco);
        rig.connect (vco, 0, weave, 0);
        if (rightConnected)
            rig.connect (silence.id(), 0, weave, 1);
        // A spread would shift the two sides by different amounts, and the exact comparison of
        // left and right below would fail.
        rig.setParameter (weave, pSpread, 0.0f);
        const int plusL = rig.watch (weave, 0), plusR = rig.watch (weave, 1);
        auto out = rig.render (0.05);
        EXPECT_GT (rms (out.voltages (plusL)), 0.5);
        // The cable decides, not the voltage: a connected input at 0 V stays silent and does not
        // fall back to the left signal.
        if (rightConnected)
            EXPECT_EQ (peak (out.voltages (plusR)), 0.0f);
        else
            EXPECT_EQ (out.voltages (plusL), out.voltages (plusR));
        EXPECT_EQ (rig.engine().readSidebandSnapshot (weave).snapshot.normalled, rightConnected ? 0 : 1);
    }
}

TEST (SidebandWeaveModule, ChannelsAndBlockPeaks)
{

    Rig rig;
    TestSource source (rig);
    auto weave = rig.add (ModuleType::sidebandWeave);
    rig.connect (source.id(), 0, weave, 0);
    rig.connect (source.id(), 5, weave, 5);
    // Five different levels give five voices. Voice 0 is negative, so the sign of the displayed
    // input and the absolute value in the peaks can be told apart.
    source.set (0, { -7.0f, 3.0f, 1.0f, 2.0f, 0.5f });
    source.set (5, 5.0f);
    const int plusL = rig.watch (weave, 0), minusR = rig.watch (weave, 3);
    rig.setBlockSize (64);
    // Ten blocks of 64 samples. The input is constant, so the peak of 7 V is the same in whichever
    // block was recorded.
    auto out = rig.renderSamples (640);
    EXPECT_EQ (out.channelCounts (plusL).back(), 5);
    EXPECT_EQ (out.channelCounts (minusR).back(), 5);

    const auto d = rig.engine().readSidebandSnapshot (weave).snapshot;
    EXPECT_EQ (d.channels, 5);
    EXPECT_EQ (d.resetHigh, 1);
    EXPECT_EQ (d.leftInput, -7.0f);
    EXPECT_EQ (d.blockPeaks[0], 7.0f); // voice 0's |L| over the block
    EXPECT_EQ (d.blockPeaks[1], 7.0f); // normalled right
    // The peak covers the last sample of the block too, so it cannot be smaller than the output
    // value in the same record.
    EXPECT_GE (d.blockPeaks[2], std::fabs (d.plusLeft));
    EXPECT_EQ (d.spare, 0.0f);

    Rig bare;
    auto lone = bare.add (ModuleType::sidebandWeave);
    const int w = bare.watch (lone, 0);
    // With nothing connected the module still runs one voice, so the outputs have one channel and
    // not zero.
    EXPECT_EQ (bare.renderSamples (4).channelCounts (w).back(), 1);
}
