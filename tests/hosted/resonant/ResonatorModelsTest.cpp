// The resonator's building blocks on their own: tables, the modal bank, the strings and their
// tuning, the FM voice and the reverb, measured from what they render.

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"
#include "hosted/resonant/ResonatorTestSupport.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Checks the resonator's parts from the lookup tables up to whole voices, by comparing computed
// values with fixed numbers and by measuring rendered sound. The table, tuning and mode bank tests
// call the code directly, while the string tests run a whole part through PartBench, which strums
// it and collects 24-frame blocks. The FM voice and the reverb are driven block by block without a
// part. Block counts stand for time at 48 kHz, so 2000 blocks of 24 frames make one second. Each
// test builds its own objects, so the tests can run in any order.
TEST (ResonatorTables, DocumentedValuesHoldAndTheFarEdgesReadTheLastEntry)
{
    struct Case
    {
        const char* what;
        float value, expected, tolerance;
    };
    // Quality grows as 10^(4 x damping), hence 1, 100 and 10000, and its tolerance widens with the
    // value. An input of 1.5 must read the same entry as 1, and NaN must read the same as 0.
    const Case cases[] = {
        { "quality at damping 0", modeQualityAt (0.0f), 1.0f, 1e-6f },
        { "quality at damping 0.5", modeQualityAt (0.5f), 100.0f, 1e-3f },
        { "quality at damping 1", modeQualityAt (1.0f), 10000.0f, 0.1f },
        { "stiffness at structure 0", stiffnessAt (0.0f), -0.0625f, 1e-6f },
        { "stiffness at structure 0.25", stiffnessAt (0.25f), 0.0f, 1e-6f },
        { "stiffness at entry 128", stiffnessAt (0.5f), 0.0365943f, 1e-6f },
        { "stiffness at entry 208", stiffnessAt (208.0f / 256.0f), 0.5059459f, 1e-6f },
        { "stiffness at entry 240", stiffnessAt (240.0f / 256.0f), 1.0480053f, 1e-6f },
        { "stiffness at structure 1", stiffnessAt (1.0f), 2.0f, 1e-6f },
        { "FM ratio at structure 0", fmRatioSemitones (0.0f), -12.0f, 1e-6f },
        { "FM ratio at structure 0.25", fmRatioSemitones (0.25f), 0.16f, 1e-6f },
        { "FM ratio at structure 0.5", fmRatioSemitones (0.5f), 12.16f, 1e-5f },
        { "FM ratio at structure 1", fmRatioSemitones (1.0f), 36.0f, 1e-6f },
        { "FM ratio between plateaus (entry 9)", fmRatioSemitones (9.0f / 128.0f), -8.92f, 1e-4f },
        { "loop correction at 0", loopDelayCorrectionAt (0.0f), 0.25f, 1e-6f },
        { "loop correction at 12", loopDelayCorrectionAt (12.0f), 0.1476f, 1e-4f },
        { "loop correction at 24", loopDelayCorrectionAt (24.0f), 0.0780f, 1e-4f },
        { "quality beyond the edge", modeQualityAt (1.5f), 10000.0f, 0.1f },
        { "stiffness of NaN", stiffnessAt (std::nanf ("")), -0.0625f, 1e-6f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.value, c.expected, c.tolerance) << c.what;

    // The stiffness curve rises smoothly through the rows every 8 entries and never falls.
    const float rows[] = { 0,        0,        0.00101f, 0.004f,   0.00781f, 0.01265f, 0.01881f,
                           0.02664f, 0.03659f, 0.04926f, 0.06537f, 0.08585f, 0.11191f, 0.14505f,
                           0.18719f, 0.2408f,  0.30897f, 0.39567f, 0.50595f, 0.64619f };
    // Row r is table entry 64 + 8r, so row 8 is entry 128 and row 18 is entry 208, the same points
    // as in the cases above but with fewer digits.
    for (int r = 0; r < 20; ++r)
        EXPECT_NEAR (resonatorTables().stiffness[(size_t) (64 + 8 * r)], rows[r], 1e-5f) << "entry " << 64 + 8 * r;
    // Equal neighbours are allowed because the curve has flat stretches: entries 64 and 72 are
    // both 0.
    for (int i = 1; i < 257; ++i)
        EXPECT_GE (resonatorTables().stiffness[(size_t) i], resonatorTables().stiffness[(size_t) i - 1]) << i;
}

TEST (ModalResonatorBank, TunesHarmonicModesAndCountsThoseBelowTheLimit)
{
    ModalResonatorBank bank;
    bank.setStructure (0.25f); // stiffness 0: f0, 2 f0, 3 f0...
    bank.setDamping (0.0f);
    bank.setFrequency (0.0101f);
    bank.setModeCount (60);
    // The last mode counted is the 48th, at 48 x 0.0101 = 0.4848.
    EXPECT_EQ (bank.computeFilters(), 48); // 49 x 0.0101 lies above 0.49
    for (int i : { 0, 4, 20 })
        EXPECT_NEAR (bank.mode (i).g, tanPiApprox (0.0101f * (float) (i + 1)), 1e-5f) << "mode " << i;
    // Damping 0: quality 500 for the first mode.
    EXPECT_NEAR (bank.mode (0).k, 1.0f / (1.0f + 0.0101f * 500.0f), 1e-6f);

    bank.setFrequency (0.05f);
    bank.setModeCount (12);
    // Nine modes fit, as 9 x 0.05 = 0.45 lies below 0.49 and 10 x 0.05 = 0.5 above it. Mode 11 is
    // past this count but still has to hold a bounded coefficient.
    EXPECT_EQ (bank.computeFilters(), 9);
    EXPECT_FLOAT_EQ (bank.mode (11).g, tanPiApprox (0.49f)); // the tenth mode up is held at 0.49

    // Damping 1: quality 5,000,000, close to no damping at all.
    bank.setDamping (1.0f);
    bank.computeFilters();
    EXPECT_NEAR (bank.mode (0).k, 1.0f / (1.0f + 0.05f * 5.0e6f), 1e-9f);
}

TEST (ModalResonatorBank, PickupPositionWeightsTheModes)
{
    // An impulse: at position 0 both pickups hear every mode at full weight; at 0.5 the odd
    // modes (the even output) vanish.
    const auto render = [] (float position)
    {
        ModalResonatorBank bank;
        bank.setFrequency (0.01f);
        bank.setStructure (0.25f);
        bank.setDamping (0.5f);
        bank.setBrightness (0.5f);
        bank.setModeCount (12);
        bank.setPosition (position);
        std::vector<float> odd, even;
        // The output buffers start uninitialised, so this relies on the bank overwriting them
        // instead of adding to them.
        float in[24] = { 1.0f }, o[24], e[24];
        for (int b = 0; b < 40; ++b)
        {
            bank.process (in, o, e, 24);
            // The input buffer is reused, so without this the impulse would repeat every 24
            // samples.
            in[0] = 0.0f;
            if (b > 0) // after the position ramp of the first block
            {
                odd.insert (odd.end(), o, o + 24);
                even.insert (even.end(), e, e + 24);
            }
        }
        return std::pair{ odd, even };
    };
    const auto [oddCentre, evenCentre] = render (0.5f);
    // Guards the next check: a silent bank must not pass as a vanished even output. The even
    // output then has to lie at least 60 dB below the odd one.
    EXPECT_GT (rms (oddCentre), 1e-3);
    EXPECT_LT (rms (evenCentre), rms (oddCentre) * 1e-3);

    const auto [oddEdge, evenEdge] = render (0.0f);
    EXPECT_GT (rms (evenEdge), rms (oddEdge) * 0.3);
}

TEST (StringNotes, SympatheticAndChordTuningsFollowTheirTables)
{
    struct Case
    {
        const char* what;
        float selector;
        int n;
        std::vector<float> expected; // semitones from root 60, or absolute for the low entry
    };
    // Strings 5 to 7 repeat strings 0 to 2, sharper by 0.013, 0.011 and 0.007 semitones: at
    // structure 0.5, 3.51 becomes 3.521. An offset of -60 from root 60 means absolute note 0. In
    // the chord rows, voices times strings is 8, and the order counts because strings are compared
    // by index.
    const Case cases[] = {
        { "structure 0.5", 0.5f, 8, { 0, 3.51f, 7.02f, 12, 12, 0.013f, 3.521f, 7.027f } },
        { "structure 1", 1.0f, 8, { 0, 24, 24, 24, 24, 0.013f, 24.011f, 24.007f } },
        { "structure 0", 0.0f, 8, { 0, -60, -11.93f, -1.826f, 0.185f, 0.013f, -59.989f, -11.923f } },
        { "chord, one voice", 2.0f, 8, { -12, -0.01f, 0, 0.01f, 0.02f, 11.98f, 11.99f, 12 } },
        { "chord, two voices", 2.0f, 4, { -12, 0, 0.01f, 12 } },
        { "chord, four voices", 2.0f, 2, { 0, -12 } },
    };
    for (const auto& c : cases)
    {
        float notes[8];
        computeStringNotes (0.0f, 60.0f, c.selector, notes, c.n);
        for (int k = 0; k < c.n; ++k)
            EXPECT_NEAR (notes[k] - 60.0f, c.expected[(size_t) k], 0.01f) << c.what << ", string " << k;
    }
}

TEST (StringVoices, SingleStringIsInTuneAcrossThePlayableRange)
{
    // Model 2 at structure 0.25 (no dispersion), plucked by the internal exciter.
    for (float brightness : { 0.55f, 1.0f })
        for (float damping : { 0.65f, 0.9f })
            for (float note : { 24.0f, 36.0f, 48.0f, 60.0f, 72.0f, 84.0f, 96.0f })
            {
                PartBench bench (2, 1);
                bench.performance.note = note;
                bench.patch = { 0.25f, brightness, damping, 0.5f };
                // One block without a strum lets the part take up the new note and patch before it
                // is plucked.
                bench.render (1);
                const auto out = bench.render (600, true);
                const double hz = noteHz (note);
                // The 600 blocks give 14400 samples, and the measurement skips the first 4800 (0.1
                // s) to leave out the attack. Searching within a factor of 1.5 of the target keeps
                // the octaves above and below from being taken for the fundamental.
                const double measured = fundamentalFrequency (out.odd, 48000.0, hz / 1.5, hz * 1.5, 4800, 14400);
                EXPECT_NEAR (cents (measured, hz), 0.0, 5.0)
                    << "note " << note << ", brightness " << brightness << ", damping " << damping;
            }
}

TEST (StringVoices, DampingSetsTheDecayAndSustainsAtOne)
{
    const auto levels = [] (float damping)
    {
        PartBench bench (2, 1);
        bench.performance.note = 48.0f;
        bench.patch = { 0.25f, 0.7f, damping, 0.5f };
        bench.render (1);
        const auto out = bench.render (4000, true); // 2 s
        // The windows cover 0.1 to 0.2 s and 1.8 to 1.9 s after the strum. At damping 1 the later
        // one may lose about 3 dB at most; at 0.4 it must have dropped by 40 dB or more.
        return std::pair{ rms (out.odd, 4800, 9600), rms (out.odd, 86400, 91200) };
    };
    const auto [earlyHeld, lateHeld] = levels (1.0f);
    EXPECT_GT (lateHeld, earlyHeld * 0.7) << "infinite sustain at damping 1";
    const auto [earlyShort, lateShort] = levels (0.4f);
    EXPECT_LT (lateShort, earlyShort * 0.01);
}

TEST (StringVoices, DispersionFollowsStructureOutsideTheDeadBand)
{
    for (float structure : { 0.24f, 0.25f, 0.26f })
    {
        PartBench bench (2, 1);
        bench.patch.structure = structure;
        bench.render (2, true);
        // The string stays of the dispersive kind even while its amount is zero, so the two are
        // checked separately. The amount is compared exactly because the dead band has to give a
        // true 0, at its edges too.
        EXPECT_TRUE (bench->string (0).isDispersive());
        EXPECT_EQ (bench->string (0).dispersion, 0.0f) << structure;
    }
    PartBench bench (5, 1);
    bench.patch.structure = 1.0f;
    bench.render (2, true);
    // 0.74 is the distance from 0.26, the highest dead band value tested above, to structure 1,
    // and the factor scales it to almost exactly 1.
    EXPECT_NEAR (bench->string (0).dispersion, 0.74f * 1.35135f, 1e-5f);
}

TEST (StringVoices, LowNoteRunsTheLongestPeriodSlowerThanTheSampleRate)
{
    PartBench bench (2, 1);
    bench.performance.note = 69.0f - 12.0f * (float) std::log2 (440.0 / 15.0); // 15 Hz
    bench.patch.structure = 0.25f;
    const auto out = bench.render (400, true);
    // A 15 Hz period takes 3200 samples at 48 kHz, more than the 2044 the delay reaches. The
    // string has to make up the rest by running at about 0.64 of the sample rate.
    EXPECT_NEAR (bench->string (0).getDelayLength(), 2044.0f, 0.01f);
    // The assertion ends the test at the first bad sample, so a broken string does not report
    // thousands of failures.
    for (float x : out.odd)
        ASSERT_FALSE (isBadSample (x));
    EXPECT_GT (rms (out.odd), 1e-4);
}

TEST (FmBodyVoice, StrikeOpensTheEnvelopesWhichThenDecay)
{
    FmBodyVoice voice;
    voice.setFrequency (0.005f);
    voice.setStructure (0.5f);
    voice.setBrightness (0.8f);
    voice.setDamping (0.5f);
    voice.setPosition (0.5f);
    voice.strike();
    float silence[24] = {}, odd[24], even[24];
    voice.render (silence, odd, even, 24);
    EXPECT_NEAR (voice.getAmplitudeEnvelope(), 1.0f, 0.01f);
    // Taken after the first block, so the slew check starts from the index the strike has already
    // begun to move.
    float previousIndex = voice.getIndex();
    for (int b = 0; b < 4000; ++b) // 2 s
    {
        voice.render (silence, odd, even, 24);
        // The index follows within its slew limit: 0.015 x 1 + 0.005 per sample.
        EXPECT_LE (std::fabs (voice.getIndex() - previousIndex), 24 * 0.02f + 1e-5f);
        previousIndex = voice.getIndex();
    }
    EXPECT_LT (voice.getAmplitudeEnvelope(), 0.01f); // 60 dB in 0.1 x 2^4 s
    EXPECT_GT (voice.getAmplitudeEnvelope(), 0.0f);
}

TEST (FmBodyVoice, StructureSetsTheOperatorRatio)
{
    // Just the first element names the pair type; the braced ones after it take the same type. The
    // semitones are those of the FM ratio table, so 36 at structure 1 gives 0.004 x 8 = 0.032.
    for (const auto& [structure, semitones] : { std::pair{ 0.25f, 0.16f }, { 0.5f, 12.16f }, { 1.0f, 36.0f } })
    {
        // A new voice per row keeps the previous ratio from carrying over, and the frequency must
        // be right after a single block.
        FmBodyVoice voice;
        voice.setFrequency (0.004f);
        voice.setStructure (structure);
        float silence[24] = {}, odd[24], even[24];
        voice.render (silence, odd, even, 24);
        EXPECT_NEAR (voice.getModulatorFrequency(), 0.004f * semitoneRatio (semitones), 1e-6f) << structure;
    }
}

TEST (FmBodyVoice, DampingOneHoldsTheAmplitudeAtOne)
{
    FmBodyVoice voice;
    voice.setFrequency (0.005f);
    voice.setDamping (1.0f);
    voice.setBrightness (0.9f);
    float silence[24] = {}, odd[24], even[24];
    // There is no strike here: damping 1 alone has to bring the amplitude to 1 within 400 blocks,
    // or 0.2 s.
    for (int b = 0; b < 400; ++b)
        voice.render (silence, odd, even, 24);
    EXPECT_NEAR (voice.getOutputAmplitude(), 1.0f, 1e-3f);
}

TEST (BodyReverb, FeedbackSetsTheTailAndCellsSaturate)
{
    const auto tail = [] (float feedback)
    {
        // The cells start at 1234 instead of zero, so the test does not depend on init being
        // handed cleared memory. The reverb works in this ring, which must therefore outlive it
        // and keep its size.
        std::vector<std::int16_t> ring (BodyReverb::cellCount, 1234);
        BodyReverb reverb;
        reverb.init (ring.data());
        reverb.setAmount (1.0f);
        reverb.setInputGain (0.2f);
        reverb.setFeedback (feedback);
        reverb.setLowPass (0.9f);
        std::vector<float> out;
        for (int b = 0; b < 2000; ++b) // 1 s
        {
            // The reverb replaces these buffers in place. Fresh zeros in each block keep its
            // output from returning as input, and the impulse enters in the first block alone.
            float odd[24] = {}, even[24] = {};
            if (b == 0)
                odd[0] = even[0] = 1.0f;
            reverb.process (odd, even, 24);
            out.insert (out.end(), odd, odd + 24);
        }
        // Compares the first quarter of the second with the last. Low feedback must lose at least
        // 20 dB between them, high feedback less than about 14 dB.
        return std::pair{ rms (out, 0, 12000), rms (out, 36000, 48000) };
    };
    const auto [shortEarly, shortLate] = tail (0.35f);
    const auto [longEarly, longLate] = tail (0.98f);
    EXPECT_GT (shortEarly, 1e-4);
    EXPECT_LT (shortLate, shortEarly * 0.1);
    EXPECT_GT (longLate, longEarly * 0.2);

    // A cell is the sample times 32768, so 0.5 gives 16384, while 1.5 would give 49152 and has to
    // stop at 32767. The limit must come before the conversion, since turning an out-of-range
    // float or NaN into an integer is undefined in C++.
    EXPECT_EQ (BodyReverb::toCell (1.5f), 32767);
    EXPECT_EQ (BodyReverb::toCell (-3.0f), -32768);
    EXPECT_EQ (BodyReverb::toCell (0.5f), 16384);
    EXPECT_EQ (BodyReverb::toCell (std::nanf ("")), 0);
}
