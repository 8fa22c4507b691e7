// formant-ridge rendered through the rig: pitch and sub by zero crossings and the readout, the
// source wave sample by sample, sync, the body mix and drive relations between the outputs, the
// vowel cursor and shift, the resonator's peak and its limits, and channel counts.

#include "modules/FormantRidge.h"
#include "support/ImpulseResponse.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Plays the oscillator module through a rig and compares its outputs with formulas written out
// here. A typical test adds the module with addRidge, connects a TestSource where control voltages
// are needed, sets parameters, watches outputs and then renders. Raw and sub outputs are predicted
// from the phase, and the main output is rebuilt from the raw and body signals of the same render.
// The vowel table and the resonator are also called directly, without a rig. Expected values use
// the 48 kHz constant, so rigs built without an argument must run at that rate.
constexpr double middleC = 261.625565;
constexpr double rate = 48000.0;

// Used as input numbers when cables are connected, so the order must match the module's inputs.
enum In
{
    inPitch,
    inFm,
    inTerrainCv,
    inShiftCv,
    inSync
};
// Used as output numbers for watch. The voice-count test also indexes its own array of watched
// outputs with outRaw, which works because it watches outputs 0 to 3 in this order.
enum Out
{
    outMain,
    outRaw,
    outBody,
    outSub
};
// Used as parameter indices, so an entry inserted or moved here without the same change in the
// module would silently turn another knob.
enum Param
{
    pCoarse,
    pFine,
    pSource,
    pTerrain,
    pShift,
    pFocus,
    pBody,
    pDrive,
    pLevel
};

// Writes the listed parameters from left to right and leaves the rest as they are, so a later call
// can override what addRidge has set.
void setParameters (Rig& rig, std::uint32_t id, std::initializer_list<std::pair<int, float>> values)
{
    for (auto [index, value] : values)
        rig.setParameter (id, index, value);
}

// A formant-ridge at full level (5 V peaks) with the given source.
std::uint32_t addRidge (Rig& rig, float source)
{
    auto id = rig.add (ModuleType::formantRidge);
    setParameters (rig, id, { { pSource, source }, { pLevel, 1.0f } });
    return id;
}

// Flooring wraps negative values upwards too: -0.25 becomes 0.75.
double fracOf (double x)
{
    return x - std::floor (x);
}

// Starts at -1 for phase 0, crosses zero at 0.25, peaks at +1 at 0.5 and falls back. A restarted
// voice therefore begins near its negative peak.
double triangleAt (double p)
{
    return 1.0 - 4.0 * std::fabs (p - 0.5);
}
} // namespace

//==============================================================================
TEST (FormantRidgeOscillator, PitchFollowsOneVoltPerOctaveAndTenVoltsOfFmPerOctave)
{
    struct Case
    {
        const char* name;
        float pitchVolts, coarse, fine, fmVolts;
        double expectedHz;
    };
    // Coarse and fine both count in semitones, so 7 + 1 gives 8/12 of an octave, about 415.3 Hz.
    // Minus five volts of FM is half an octave down, about 185 Hz.
    const Case cases[] = {
        { "middle C", 0.0f, 0.0f, 0.0f, 0.0f, middleC },
        { "one volt down", -1.0f, 0.0f, 0.0f, 0.0f, middleC / 2.0 },
        { "coarse 7 and fine 1", 0.0f, 7.0f, 1.0f, 0.0f, middleC * std::pow (2.0, 8.0 / 12.0) },
        { "ten volts of fm", 0.0f, 0.0f, 0.0f, 10.0f, 2.0 * middleC },
        { "minus five volts of fm", 0.0f, 0.0f, 0.0f, -5.0f, middleC / std::sqrt (2.0) },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        // Source 0 is the pure triangle, which crosses zero cleanly twice a cycle and so suits a
        // frequency count.
        auto osc = addRidge (rig, 0.0f);
        rig.connect (source.id(), 0, osc, inPitch);
        rig.connect (source.id(), 1, osc, inFm);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        setParameters (rig, osc, { { pCoarse, c.coarse }, { pFine, c.fine } });
        const int raw = rig.watch (osc, outRaw), sub = rig.watch (osc, outSub);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (raw), rate), c.expectedHz, c.expectedHz * 1e-4);
        // The sub runs an octave below the main oscillator. Its tolerance is taken from the full
        // frequency, so it is twice as wide in relative terms.
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sub), rate), c.expectedHz / 2.0, c.expectedHz * 1e-4);
        EXPECT_NEAR (readoutOf (rig, osc), c.expectedHz, c.expectedHz * 1e-5);
        EXPECT_NEAR (peak (out.voltages (sub)), 5.0f, 0.01f);
    }
}

TEST (FormantRidgeOscillator, FrequencyIsHeldBetweenOneHertzAndFortyFivePercentOfTheRate)
{
    struct Case
    {
        float pitchVolts, coarse;
        float expectedHz;
    };
    // The first row asks for 10 + 3 = 13 octaves above middle C, over 2 MHz, and is held at 21600
    // Hz. The second asks for 23 octaves below and is held at 1 Hz.
    const Case cases[] = { { 10.0f, 36.0f, (float) (0.45 * rate) }, { -20.0f, -36.0f, 1.0f } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addRidge (rig, 1.0f);
        rig.connect (source.id(), 0, osc, inPitch);
        source.set (0, c.pitchVolts);
        rig.setParameter (osc, pCoarse, c.coarse);
        const int main = rig.watch (osc, outMain);
        auto out = rig.render (0.1);

        EXPECT_FLOAT_EQ (readoutOf (rig, osc), c.expectedHz);
        // At the upper limit the phase moves 0.45 of a cycle per sample, too coarse to predict a
        // wave shape, so the output is merely required to stay within twice its nominal peak.
        EXPECT_LE (peak (out.voltages (main)), 10.0f);
    }
}

TEST (FormantRidgeOscillator, SourceBlendsANaiveTriangleIntoAPolyBlepSaw)
{
    // The phase advances before the wave is read: sample k sits at phase (k + 1) x increment.
    const double dt = middleC / rate;
    for (float blend : { 0.0f, 0.3f, 1.0f })
    {
        Rig rig;
        auto osc = addRidge (rig, blend);
        const int raw = rig.watch (osc, outRaw);
        auto out = rig.renderSamples (600);

        SCOPED_TRACE (blend);
        int compared = 0;
        for (int k = 0; k < 600; ++k)
        {
            const double p = fracOf ((k + 1) * dt);
            // The saw's correction reaches one increment to either side of the wrap, where the
            // naive formula does not apply. A pure triangle has no step, so all of its samples are
            // compared.
            if (blend > 0.0f && (p < dt || p > 1.0 - dt))
            {
                // Next to the wrap the saw is band-limited: its step is less than the naive 2.
                EXPECT_LT (std::fabs (out.voltages (raw)[k]), 5.0f) << k;
                continue;
            }
            // At phase 0.25 and blend 0.3 the triangle is 0 and the saw -0.5, so the mix is -0.15
            // and the output -0.75 V.
            const double expected = 5.0 * std::lerp (triangleAt (p), 2.0 * p - 1.0, (double) blend);
            ASSERT_NEAR (out.voltages (raw)[k], expected, 5e-4) << k;
            ++compared;
        }
        // 600 samples span about 3.27 cycles, so three wraps skip two samples each and leave 594.
        // The bound keeps the test from passing by skipping too much.
        EXPECT_GT (compared, 590);
    }
}

TEST (FormantRidgeOscillator, SyncEdgeRestartsTheMainAndSubPhasesOfThatVoiceOnly)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addRidge (rig, 0.0f);
    rig.connect (source.id(), 0, osc, inSync);
    // Two channels give two voices, and both sync inputs start low so that the later step counts
    // as an edge.
    source.set (0, { 0.0f, 0.0f });
    const int raw = rig.watch (osc, outRaw), sub = rig.watch (osc, outSub);
    // Moves the phases well away from zero, so a restarted voice and a running one give clearly
    // different voltages: about -4.9 V against -1.4 V.
    rig.renderSamples (333);

    source.set (0, { 1.0f, 0.0f }); // exactly 1 V is high
    auto out = rig.renderSamples (2);
    const double dt = middleC / rate;
    // The phase is reset first and then advanced, so the first sample after the edge sits at one
    // increment, not at zero.
    EXPECT_NEAR (out.voltages (raw, 0)[0], 5.0 * triangleAt (dt), 1e-4);
    // The sub phase moves at half speed, so 2 pi x dt / 2 leaves pi x dt.
    EXPECT_NEAR (out.voltages (sub, 0)[0], 5.0 * std::sin (M_PI * dt), 1e-4);
    EXPECT_NEAR (out.voltages (raw, 0)[1], 5.0 * triangleAt (2.0 * dt), 1e-4);
    // Voice 1 saw no edge and carries on from phase 334 dt.
    EXPECT_NEAR (out.voltages (raw, 1)[0], 5.0 * triangleAt (fracOf (334 * dt)), 1e-3);

    // A held gate gives no second edge.
    out = rig.renderSamples (1);
    // Third sample since the edge. If the gate's level retriggered the voice instead of its rise,
    // this would read the value for one increment again.
    EXPECT_NEAR (out.voltages (raw, 0)[0], 5.0 * triangleAt (3.0 * dt), 1e-4);
}

TEST (FormantRidgeOscillator, RunsTheWidestInputsVoices)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addRidge (rig, 0.0f);
    rig.connect (source.id(), 0, osc, inPitch);
    rig.connect (source.id(), 1, osc, inShiftCv);
    source.set (0, { 0.0f, 1.0f });
    // All at zero volts, so this input affects the number of voices and not the sound.
    source.set (1, { 0.0f, 0.0f, 0.0f }); // three voices from the shift CV
    const int outputs[] = { rig.watch (osc, 0), rig.watch (osc, 1), rig.watch (osc, 2), rig.watch (osc, 3) };
    auto out = rig.render (0.5);

    for (int w : outputs)
        EXPECT_EQ (out.channelCounts (w).back(), 3);
    // The two-channel pitch input repeats its last channel into voice 2.
    const double expected[] = { middleC, 2.0 * middleC, 2.0 * middleC };
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (outputs[outRaw], n), rate), expected[n], expected[n] * 1e-4)
            << n;
}

//==============================================================================
TEST (FormantRidgeMix, MainBlendsRawIntoBodyThenDrives)
{
    struct Case
    {
        float body, drive;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.6f, 0.0f }, { 0.0f, 1.0f }, { 0.7f, 0.4f } };
    for (auto& c : cases)
    {
        Rig rig;
        auto osc = addRidge (rig, 0.45f);
        setParameters (rig, osc, { { pBody, c.body }, { pDrive, c.drive }, { pFocus, 0.6f } });
        const int main = rig.watch (osc, outMain), raw = rig.watch (osc, outRaw), body = rig.watch (osc, outBody);
        auto out = rig.renderSamples (2000);

        SCOPED_TRACE (::testing::Message() << "body " << c.body << " drive " << c.drive);
        // Runs from 1 at no drive to 5 at full drive.
        const float q = 4.0f * c.drive + 1.0f;
        for (int k = 0; k < 2000; ++k)
        {
            // At full level 5 V stands for 1, so dividing by 5 recovers the signals as they were
            // before the output scaling.
            const float m = std::lerp (out.voltages (raw)[k] / 5.0f, out.voltages (body)[k] / 5.0f, c.body);
            // Dividing by tanh (q) keeps an input of 1 at 1. For drive 0.4 and m = 0.5, q is 2.6,
            // the shaped value is 0.871 and the blend gives 0.649, or about 3.24 V.
            const float expected = std::lerp (m, std::tanh (q * m) / std::tanh (q), c.drive);
            ASSERT_NEAR (out.voltages (main)[k], 5.0f * expected, 1e-4f) << k;
        }
        if (c.body == 0.0f && c.drive == 0.0f)
        {
            // With both controls at zero the main output must equal the raw one exactly, without
            // even rounding differences.
            EXPECT_EQ (out.voltages (main), out.voltages (raw));
        }
        // A silent body would make the blend check above say little, so it must carry a signal.
        EXPECT_GT (rms (out.voltages (body)), 0.1);
    }
}

TEST (FormantRidgeMix, LevelScalesEveryOutputUpToFiveVolts)
{
    for (float level : { 0.0f, 0.5f, 1.0f })
    {
        Rig rig;
        auto osc = addRidge (rig, 0.0f);
        // Body and drive are zero so that main follows raw, whose peak is known. The level here
        // replaces the full level set by addRidge.
        setParameters (rig, osc, { { pLevel, level }, { pBody, 0.0f }, { pDrive, 0.0f } });
        const int main = rig.watch (osc, outMain), raw = rig.watch (osc, outRaw), sub = rig.watch (osc, outSub);
        // One triangle peak can fall between two samples and read up to 0.055 V low. Some 26
        // cycles bring a sample close enough for the 0.01 V tolerance.
        auto out = rig.render (0.1);

        EXPECT_NEAR (peak (out.voltages (raw)), 5.0f * level, 0.01f) << level;
        EXPECT_NEAR (peak (out.voltages (main)), 5.0f * level, 0.01f) << level;
        EXPECT_NEAR (peak (out.voltages (sub)), 5.0f * level, 0.01f) << level;
    }
}

//==============================================================================
TEST (FormantRidgeVowels, TerrainCrossesTheFourVowelsInThirds)
{
    struct Case
    {
        float terrain, shift;
        float formants[3];
    };
    // Terrain 0.5 lies midway between the second and third vowels, so the first formant is (760 +
    // 330) / 2 = 545. Shift counts in octaves: -2 divides the last vowel by 4, turning 590 into
    // 147.5.
    const Case cases[] = {
        { 0.0f, 0.0f, { 420.0f, 1260.0f, 2740.0f } },        { 1.0f / 3.0f, 0.0f, { 760.0f, 1080.0f, 2420.0f } },
        { 2.0f / 3.0f, 0.0f, { 330.0f, 1840.0f, 2680.0f } }, { 1.0f, 0.0f, { 590.0f, 910.0f, 2260.0f } },
        { 0.5f, 0.0f, { 545.0f, 1460.0f, 2550.0f } },        { 1.0f / 6.0f, 0.0f, { 590.0f, 1170.0f, 2580.0f } },
        { 0.0f, 1.0f, { 840.0f, 2520.0f, 5480.0f } },        { 1.0f, -2.0f, { 147.5f, 227.5f, 565.0f } },
    };
    for (auto& c : cases)
    {
        const auto cursor = makeFormantVowelCursor (c.terrain, c.shift);
        SCOPED_TRACE (::testing::Message() << "terrain " << c.terrain << " shift " << c.shift);
        EXPECT_EQ (cursor.upper, cursor.lower + 1);
        // At terrain 1 the cursor must still use vowels 2 and 3, fully at the upper one, because a
        // lower index of 3 would point past the last vowel.
        EXPECT_LE (cursor.lower, 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (vowelFormantValue (cursor, i), c.formants[i], c.formants[i] * 1e-5f) << i;
    }
}

TEST (FormantRidgeVowels, TerrainCvAddsATenthPerVoltAndShiftCvWidensTheShiftToTwoOctaves)
{
    // Each pair of settings must give the same body sample for sample; the third must not.
    struct Setting
    {
        float terrain, terrainCv, shift, shiftCv;
    };
    struct Case
    {
        const char* name;
        Setting same1, same2, different;
    };
    // In row order the equal pairs work out as 0 + 10 x 0.1 = 1, then 0.5 + 2 held to 1, then 0.5
    // + 5 / 10 = 1 octave, then 1 + 1 = 2 against 1 + 2 held to 2.
    const Case cases[] = {
        { "terrain CV reaches vowel 3", { 1.0f, 0.0f, 0, 0 }, { 0.0f, 10.0f, 0, 0 }, { 0.0f, 0.0f, 0, 0 } },
        { "terrain is held to 1", { 0.5f, 20.0f, 0, 0 }, { 1.0f, 0.0f, 0, 0 }, { 0.5f, 2.0f, 0, 0 } },
        { "shift CV is an octave per 10 V", { 0, 0, 0.5f, 5.0f }, { 0, 0, 1.0f, 0.0f }, { 0, 0, 0.5f, 0.0f } },
        { "shift is held to two octaves", { 0, 0, 1.0f, 10.0f }, { 0, 0, 1.0f, 20.0f }, { 0, 0, 1.0f, 0.0f } },
    };
    for (auto& c : cases)
    {
        std::vector<float> bodies[3];
        const Setting settings[] = { c.same1, c.same2, c.different };
        for (int s = 0; s < 3; ++s)
        {
            // Each setting gets its own rig, so phase and resonator states start alike. Without
            // that the exact comparison of the bodies could not hold.
            Rig rig;
            TestSource source (rig);
            auto osc = addRidge (rig, 1.0f);
            rig.connect (source.id(), 0, osc, inTerrainCv);
            rig.connect (source.id(), 1, osc, inShiftCv);
            source.set (0, settings[s].terrainCv);
            source.set (1, settings[s].shiftCv);
            setParameters (rig, osc, { { pTerrain, settings[s].terrain }, { pShift, settings[s].shift } });
            const int body = rig.watch (osc, outBody);
            bodies[s] = rig.renderSamples (4000).voltages (body);
        }
        SCOPED_TRACE (c.name);
        EXPECT_EQ (bodies[0], bodies[1]);
        // Guards against a CV that is simply ignored, which could otherwise let equal bodies pass
        // unnoticed.
        EXPECT_NE (bodies[0], bodies[2]);
    }
}

TEST (FormantRidgeVowels, BodyResonatesAtTheVowelsFormants)
{
    // A triangle (odd harmonics only) at 1840 / 27 Hz under narrow resonators: harmonic 27 sits
    // on vowel 2's second formant, harmonic 13 near vowel 3's (910 Hz). Each vowel's body is much
    // louder at its own formant than the other vowel's body is.
    const double f = 1840.0 / 27.0;
    // Left unscaled, because the checks compare ratios between signals of equal length.
    auto levelAt = [f] (const std::vector<float>& signal, int harmonic)
    { return std::abs (responseAt (signal, harmonic * f, rate)); };
    auto bodyOf = [f] (float terrain)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addRidge (rig, 0.0f);
        rig.connect (source.id(), 0, osc, inPitch);
        // Converts the wanted frequency into a pitch voltage at one volt per octave from middle C,
        // about -1.94 V here.
        source.set (0, (float) std::log2 (f / middleC));
        setParameters (rig, osc, { { pTerrain, terrain }, { pFocus, 1.0f } });
        const int body = rig.watch (osc, outBody);
        auto signal = rig.render (1.0).voltages (body);
        signal.erase (signal.begin(), signal.begin() + 4800); // past the resonators' settling
        return signal;
    };
    const auto vowel2 = bodyOf (2.0f / 3.0f), vowel3 = bodyOf (1.0f);
    EXPECT_GT (levelAt (vowel2, 27), 4.0 * levelAt (vowel3, 27));
    // Checking both directions shows that the peak moves with the vowel. A body that was just
    // louder overall would fail one of the two.
    EXPECT_GT (levelAt (vowel3, 13), 4.0 * levelAt (vowel2, 13));
}

//==============================================================================
TEST (FormantRidgeResonator, PeaksAtItsCutoffWithGainOneOverK)
{
    struct Case
    {
        float k, cutoffHz, toneHz;
        double expectedGain; // 0 means: well below the peak
    };
    const float fast = (float) rate;
    const Case cases[] = {
        { 1.5f, 1000.0f, 1000.0f, 1.0 / 1.5 },
        { 0.1f, 1000.0f, 1000.0f, 10.0 },
        { 0.5f, 2000.0f, 2000.0f, 2.0 },
        { 0.1f, 1000.0f, 4000.0f, 0.0 },
        { 0.1f, 1000.0f, 250.0f, 0.0 },
        // Above 0.42 x rate the cutoff is pinned there, below 20 Hz at 20 Hz.
        { 0.5f, 30000.0f, 0.42f * fast, 2.0 },
        { 0.5f, 5.0f, 20.0f, 2.0 },
    };
    for (auto& c : cases)
    {
        // The caller owns the two state variables and passes them to each tick, so every case
        // starts from rest.
        float s1 = 0.0f, s2 = 0.0f;
        const int length = (int) rate * 2;
        std::vector<float> out ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            // The tone is small enough that even a gain of 10 stays around 0.1, far from the limit
            // on the states.
            const float x = 0.01f * (float) std::sin (2.0 * M_PI * c.toneHz * i / rate);
            out[(size_t) i] = formantResonatorTick (fast, 1.0f / fast, c.k, x, c.cutoffHz, s1, s2);
        }
        // Reads the peak from the second of the two seconds, after the start-up transient has
        // decayed.
        const double gain = peak (out, (size_t) length / 2) / 0.01;
        SCOPED_TRACE (::testing::Message() << "k " << c.k << " cutoff " << c.cutoffHz << " tone " << c.toneHz);
        if (c.expectedGain > 0.0)
            EXPECT_NEAR (gain, c.expectedGain, c.expectedGain * 0.01);
        else
            EXPECT_LT (gain, 0.3);
    }
}

TEST (FormantRidgeResonator, ANonFiniteStateIsReplacedOnTheNextWrite)
{
    const float fast = (float) rate;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        float s1 = bad, s2 = 1.0f;
        formantResonatorTick (fast, 1.0f / fast, 0.5f, 0.2f, 800.0f, s1, s2);
        // The bad value sits in one state, but both feed the same computation, so both must come
        // out as zero.
        EXPECT_EQ (s1, 0.0f);
        EXPECT_EQ (s2, 0.0f);
        // Starts from the cleared states, so an ordinary input must produce a finite, audible
        // output again.
        const float next = formantResonatorTick (fast, 1.0f / fast, 0.5f, 0.2f, 800.0f, s1, s2);
        EXPECT_TRUE (std::isfinite (next));
        EXPECT_NE (next, 0.0f);
    }
    // States are held within +-20.
    float s1 = 19.0f, s2 = -19.0f;
    for (int i = 0; i < 100; ++i)
    {
        // Alternating full-size samples form a tone at Nyquist. With a cutoff of 20 kHz, light
        // damping and states that start near the limit, this pushes hard against the clamp.
        formantResonatorTick (fast, 1.0f / fast, 0.1f, 20.0f * (float) (i % 2 == 0 ? 1 : -1), 20000.0f, s1, s2);
        ASSERT_LE (std::fabs (s1), 20.0f);
        ASSERT_LE (std::fabs (s2), 20.0f);
    }
}
