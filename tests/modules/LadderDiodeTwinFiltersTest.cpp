// ladder-orvek, diode-ridge and twin-morph through the rig: drive levels, cutoffs and their
// limits, morph and spread, channel counts, readouts and the display records the panels read.

#include "modules/LadderDiodeTwinFilters.h"
#include "modules/dsp/FilterShaping.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Writes the values to consecutive parameter indices starting at 0, so a list has to follow the
// module's own parameter order. A list shorter than the module's parameters leaves the later ones
// untouched.
void setParameters (Rig& rig, std::uint32_t module, const std::vector<float>& values)
{
    for (std::size_t p = 0; p < values.size(); ++p)
        rig.setParameter (module, (int) p, values[p]);
}

// Cutoff is parameter 0 and its CV is input 1 on all three types. Only the index of the CV depth
// differs, so that is what this table has to carry.
struct FilterUnderTest
{
    ModuleType type;
    int cvDepthParameter;
};
// The depth index grows with the number of type-specific parameters placed before it. The lists
// passed to setParameters below have to agree with it: ladder depth is the fourth value, diode
// depth the fifth and twin depth the sixth.
const FilterUnderTest filterTypes[] = { { ModuleType::ladderOrvek, 3 },
                                        { ModuleType::diodeRidge, 4 },
                                        { ModuleType::twinMorph, 5 } };
} // namespace

//==============================================================================
TEST (LadderDiodeTwinFilters, CutoffFollowsItsCvWithinTenHertzAndFortyTwoPercentOfTheRate)
{
    // The expected cutoff is cutoffHz x 2^(cv x depth), then limited to the range from 10 Hz to
    // 0.42 x rate.
    struct Case
    {
        double rate;
        float cutoffHz, cv, depth, expected;
    };
    // The second case gives 1000 x 2^-3 = 125 Hz. The fourth asks for 20 octaves up and stops at
    // 0.42 x 48000 = 20160 Hz. The fifth exceeds the limit without any CV, since 0.42 x 44100 =
    // 18522 Hz. The last falls far below 10 Hz and stops there.
    const Case cases[] = {
        { 48000.0, 1000.0f, 1.0f, 1.0f, 2000.0f },   { 48000.0, 1000.0f, -1.5f, 2.0f, 125.0f },
        { 48000.0, 1000.0f, 2.0f, -0.5f, 500.0f },   { 48000.0, 1000.0f, 10.0f, 2.0f, 20160.0f },
        { 44100.0, 20000.0f, 0.0f, 1.0f, 18522.0f }, { 48000.0, 20.0f, -10.0f, 2.0f, 10.0f },
    };
    for (const auto& type : filterTypes)
        for (const auto& c : cases)
        {
            // Each pair of type and case gets its own rig, so no filter state or earlier parameter
            // value can reach the next check.
            Rig rig (c.rate);
            TestSource source (rig);
            auto filter = rig.add (type.type);
            rig.connect (source.id(), 1, filter, 1);
            source.set (1, c.cv);
            rig.setParameter (filter, 0, c.cutoffHz);
            rig.setParameter (filter, type.cvDepthParameter, c.depth);
            rig.renderSamples (2);
            // The tolerance scales with the result: 0.02 Hz at 2000 Hz but 0.0001 Hz at the 10 Hz
            // limit. A fixed one would be too strict at the top or too loose at the bottom.
            EXPECT_NEAR (readoutOf (rig, filter), c.expected, c.expected * 1e-5f)
                << getModuleDescriptor (type.type).id << ": " << c.cutoffHz << " Hz, " << c.cv << " V at depth "
                << c.depth;
        }
}

TEST (LadderDiodeTwinFilters, MonoAudioWithAFourChannelCutoffGivesFourIndependentChannels)
{
    for (const auto& type : filterTypes)
    {
        Rig rig;
        TestSource source (rig);
        auto filter = rig.add (type.type);
        rig.connect (source.id(), 0, filter, 0);
        rig.connect (source.id(), 1, filter, 1);
        source.set (0, 2.0f);
        // Depth stays at its default here. The 100 Hz readout expected for channel 0 at -2 V means
        // that default is 1, which puts the four cutoffs at 100, 200, 400 and 800 Hz.
        source.set (1, { -2.0f, -1.0f, 0.0f, 1.0f });
        rig.setParameter (filter, 0, 400.0f);
        std::vector<int> outputs{ rig.watch (filter, 0), rig.watch (filter, 1), rig.watch (filter, 2) };
        // Twenty samples are about 0.4 ms, short enough that the outputs are still moving after
        // the 2 V step. With a long render, channels that settle on the same DC value could no
        // longer be told apart.
        const auto out = rig.renderSamples (20);

        SCOPED_TRACE (getModuleDescriptor (type.type).id);
        for (int w : outputs)
            EXPECT_EQ (out.channelCounts (w).back(), 4);
        // Each channel's own cutoff: a higher one follows the step faster on the first output.
        const auto& low = outputs[0];
        // Neighbouring channels are only required to differ. Equal values would mean that two
        // channels shared one cutoff or one state.
        for (int n = 1; n < 4; ++n)
            EXPECT_NE (out.voltages (low, n).back(), out.voltages (low, n - 1).back()) << n;
        EXPECT_EQ (rig.engine().readouts.readouts[rig.slotIndex (filter)].load(), 100.0f); // channel 0's cutoff
    }
}

//==============================================================================
TEST (LadderDiodeTwinFiltersLadder, SaturatedOutputIsTheDrivenInputWithoutResonance)
{
    // The drive CV adds 0.1 per volt to the drive parameter and the sum is held within 0 to 1. In
    // the fourth case 0.5 + 1.0 = 1.5 becomes 1, giving 0.2 x 8 x 1 V = 1.6 inside the tanh. In
    // the last, 0.3 - 1.0 becomes 0, giving 0.2 x 1 x -2 V = -0.4.
    struct Case
    {
        float audio, drive, driveCv, level, expected;
    };
    // level x 5 tanh (0.2 (7 drive + 1) audio): 5 V at drive 0 gives 3.81 V times the level.
    const Case cases[] = {
        { 5.0f, 0.0f, 0.0f, 1.0f, 5.0f * std::tanh (1.0f) },
        { 5.0f, 0.0f, 0.0f, 0.5f, 2.5f * std::tanh (1.0f) },
        { 1.0f, 0.5f, 0.0f, 1.0f, 5.0f * std::tanh (0.9f) },
        { 1.0f, 0.5f, 10.0f, 1.0f, 5.0f * std::tanh (1.6f) },             // the CV stops the drive at 1
        { -2.0f, 0.3f, -10.0f, 0.85f, 0.85f * 5.0f * std::tanh (-0.4f) }, // and at 0
    };
    for (const auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto ladder = rig.add (ModuleType::ladderOrvek);
        rig.connect (source.id(), 0, ladder, 0);
        rig.connect (source.id(), 3, ladder, 3);
        source.set (0, c.audio);
        source.set (3, c.driveCv);
        // The order is cutoff, resonance, drive, cutoff CV depth, level. Resonance 0 keeps
        // feedback out of the saturated signal, so the expected value depends on input, drive and
        // level alone and not on the 1000 Hz cutoff.
        setParameters (rig, ladder, { 1000.0f, 0.0f, c.drive, 1.0f, c.level });
        const int saturated = rig.watch (ladder, 2);
        const auto out = rig.renderSamples (100);
        // The last and the first sample have to match the same value, which shows that this output
        // carries no filter lag. A tap taken after a filter stage would pass the check at the end
        // but fail it at the first sample.
        EXPECT_NEAR (out.voltages (saturated).back(), c.expected, 1e-5f) << c.audio << " V, drive " << c.drive;
        EXPECT_NEAR (out.voltages (saturated).front(), c.expected, 1e-5f) << "from the first sample";
    }
}

TEST (LadderDiodeTwinFiltersLadder, RecordShowsChannelZerosClampedSettings)
{
    Rig rig (44100.0);
    TestSource source (rig);
    auto ladder = rig.add (ModuleType::ladderOrvek);
    for (int i = 0; i < 4; ++i)
        rig.connect (source.id(), i, ladder, i);
    // Silence on two channels: the audio level does not matter here, but the width agrees with the
    // channel count of 2 expected in the record.
    source.set (0, 0.0f, 2);
    // 1 V at depth 0.5 is half an octave, so the record should show 500 x sqrt(2), about 707.1 Hz.
    source.set (1, 1.0f);
    // Channel 0 gets 0.4 + 0.1 x 3 = 0.7, while channel 1 would end below 0. The two differ on
    // purpose, so a record filled from the wrong channel fails.
    source.set (2, { 3.0f, -20.0f });
    // Channel 0's drive is 0.6 + 2.0, limited to 1. Channel 1 stays at 0.6 and would be noticed if
    // it were recorded instead.
    source.set (3, { 20.0f, 0.0f });
    setParameters (rig, ladder, { 500.0f, 0.4f, 0.6f, 0.5f, 0.7f });
    rig.renderSamples (8);

    const auto reading = rig.engine().readLadderFilterSnapshot (ladder);
    // An assertion rather than an expectation, because the fields checked below mean nothing if no
    // record was ready.
    ASSERT_TRUE (reading.ready);
    const auto& r = reading.snapshot;
    EXPECT_NEAR (r.cutoffHz, 500.0f * std::sqrt (2.0f), 1e-2f);
    EXPECT_NEAR (r.resonance, 0.7f, 1e-6f);
    EXPECT_EQ (r.drive, 1.0f);
    EXPECT_NEAR (r.fourth, 0.7f, 1e-6f); // level
    // The coefficient is computed from the record's own cutoff instead of the ideal 707.1 Hz, so
    // this checks that the two fields agree without the cutoff's tolerance entering into it.
    EXPECT_FLOAT_EQ (r.fifth, onePoleCoefficient (r.cutoffHz, 1.0f / 44100.0f));
    EXPECT_EQ (r.sampleRate, 44100.0f);
    EXPECT_EQ (r.channels, 2);
    EXPECT_EQ (r.valid, 1);
}

TEST (LadderDiodeTwinFiltersLadder, FullResonanceAtAnyInputStaysWithinItsLimits)
{
    Rig rig;
    TestSource source (rig);
    auto ladder = rig.add (ModuleType::ladderOrvek);
    rig.connect (source.id(), 0, ladder, 0);
    // 20 V at full drive puts 0.2 x 8 x 20 = 32 into the tanh, so the input is fully saturated
    // while resonance is at its maximum.
    source.set (0, 20.0f);
    setParameters (rig, ladder, { 300.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    const int lp4 = rig.watch (ladder, 1), sat = rig.watch (ladder, 2);
    const auto out = rig.render (0.5);
    for (int w : { lp4, sat })
        for (float v : out.voltages (w))
        {
            // Assertions stop at the first failing sample. Expectations could print a message for
            // each of the 24000 samples of both outputs.
            ASSERT_FALSE (isBadSample (v));
            ASSERT_LE (std::fabs (v), 10.0f);
        }
    EXPECT_GT (rms (out.voltages (lp4), 12000), 0.5); // it self-oscillates
}

//==============================================================================
TEST (LadderDiodeTwinFiltersDiode, HalfWavesAreDrivenByTheirOwnFactors)
{
    // The expected factors fit k = 1 + 5 drive (1 + 0.5 character) for the positive half and the
    // same with a minus sign for the negative half. At drive 1 and character 1 that is 8.5 and
    // 3.5. At drive 0 both are 1, so character has no effect. The character CV adds 0.1 per volt.
    struct Case
    {
        float audio, drive, character, characterCv, expected;
    };
    // The low-pass settles on the driven DC input: 5 tanh (0.2 k audio) / tanh (k).
    const Case cases[] = {
        { 1.0f, 1.0f, 0.0f, 0.0f, 5.0f * std::tanh (1.2f) / std::tanh (6.0f) },
        { -1.0f, 1.0f, 0.0f, 0.0f, -5.0f * std::tanh (1.2f) / std::tanh (6.0f) },
        { 1.0f, 1.0f, 1.0f, 0.0f, 5.0f * std::tanh (1.7f) / std::tanh (8.5f) },
        { -1.0f, 1.0f, 1.0f, 0.0f, -5.0f * std::tanh (0.7f) / std::tanh (3.5f) },
        { -1.0f, 1.0f, 0.0f, 10.0f, -5.0f * std::tanh (0.7f) / std::tanh (3.5f) }, // CV reaches 1
        { 3.0f, 0.0f, -1.0f, 0.0f, 5.0f * std::tanh (0.6f) / std::tanh (1.0f) },   // no drive: alike
    };
    for (const auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto diode = rig.add (ModuleType::diodeRidge);
        rig.connect (source.id(), 0, diode, 0);
        rig.connect (source.id(), 3, diode, 3);
        source.set (0, c.audio);
        source.set (3, c.characterCv);
        // The order is cutoff, resonance, drive, character, cutoff CV depth, level. The high
        // cutoff lets the filter settle well within the 0.1 s render, and level 0.5 is why the
        // expected value is halved below.
        setParameters (rig, diode, { 5000.0f, 0.0f, c.drive, c.character, 1.0f, 0.5f });
        const int low = rig.watch (diode, 0), high = rig.watch (diode, 2);
        const auto out = rig.render (0.1);
        EXPECT_NEAR (out.voltages (low).back(), 0.5f * c.expected, 1e-4f) << c.audio << " V, character " << c.character;
        // The input is DC, so a settled high-pass has nothing left to pass, whatever the drive did
        // to the level.
        EXPECT_NEAR (out.voltages (high).back(), 0.0f, 1e-4f);

        const auto record = rig.engine().readDiodeFilterSnapshot (diode).snapshot;
        // For this type the fourth field holds the character after its CV and clamp, and the fifth
        // holds the level. The ladder's record uses the same two fields for level and coefficient.
        EXPECT_EQ (record.fourth, std::clamp (c.character + 0.1f * c.characterCv, -1.0f, 1.0f));
        EXPECT_EQ (record.fifth, 0.5f);
        EXPECT_EQ (record.drive, c.drive);
        EXPECT_EQ (record.valid, 1);
    }
}

TEST (LadderDiodeTwinFiltersDiode, ResonanceCvMovesTheDampingAndIntegratorsStayClamped)
{
    Rig rig;
    TestSource source (rig);
    auto diode = rig.add (ModuleType::diodeRidge);
    rig.connect (source.id(), 0, diode, 0);
    rig.connect (source.id(), 2, diode, 2);
    source.set (0, 20.0f);
    // The resonance parameter is 0 and 20 V adds 2.0, so the recorded value of exactly 1 comes
    // from the CV and its upper limit.
    source.set (2, 20.0f);
    setParameters (rig, diode, { 200.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    const int band = rig.watch (diode, 1);
    const auto out = rig.render (0.2);

    EXPECT_EQ (rig.engine().readDiodeFilterSnapshot (diode).snapshot.resonance, 1.0f);
    for (float v : out.voltages (band))
        ASSERT_LE (std::fabs (v), 10.0f);
    // The integrator states are read straight from the voice because the output limit of 10 V
    // would hide them. Their own limit is 20 V, and they are checked once, as the render left
    // them.
    const auto& voice = rig.slot (diode).channels[0];
    EXPECT_LE (std::fabs (voice.stateA), 20.0f);
    EXPECT_LE (std::fabs (voice.stateB), 20.0f);
}

//==============================================================================
TEST (LadderDiodeTwinFiltersTwin, WithoutSpreadAtMidMorphBothAreTheBandPass)
{
    Rig rig;
    TestSource source (rig);
    auto twin = rig.add (ModuleType::twinMorph);
    rig.connect (source.id(), 0, twin, 0);
    source.setRandom (0, 1);
    // The order is cutoff, resonance, morph, spread, drive, cutoff CV depth, level. Spread 0 gives
    // both filters the same cutoff, and morph 0.5 is the point where their opposite paths meet.
    setParameters (rig, twin, { 900.0f, 0.6f, 0.5f, 0.0f, 0.3f, 1.0f, 0.8f });
    const int a = rig.watch (twin, 0), b = rig.watch (twin, 1), mix = rig.watch (twin, 2);
    const auto out = rig.render (0.2);
    const auto va = out.voltages (a), vb = out.voltages (b), vm = out.voltages (mix);
    for (std::size_t s = 0; s < va.size(); ++s)
    {
        // Exact equality is intended: both filters must do the same arithmetic on the same input.
        // The mix is their mean, and the mean of two equal values is that value.
        ASSERT_EQ (va[s], vb[s]) << s;
        ASSERT_EQ (vm[s], va[s]) << s;
    }
    // Guards against a silent render, in which the equalities above would hold for no good reason.
    EXPECT_GT (rms (va), 0.1);
}

TEST (LadderDiodeTwinFiltersTwin, MorphMovesTheFiltersInOppositeDirections)
{
    // A DC input: a low-pass passes it, band-pass and high-pass settle to 0.
    struct Case
    {
        // As morph goes from 0 to 1, A moves from low-pass through band-pass to high-pass and B
        // the other way. At 0.25, A is half low-pass and half band-pass, so half the DC remains. B
        // is then half high-pass and half band-pass, so none does. The CV adds 0.1 per volt, so 10
        // V covers the whole range.
        float morph, morphCv, expectedA, expectedB; // in units of the driven input
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.0f },  { 1.0f, 0.0f, 0.0f, 1.0f },  { 0.25f, 0.0f, 0.5f, 0.0f },
        { 0.75f, 0.0f, 0.0f, 0.5f }, { 0.0f, 10.0f, 0.0f, 1.0f }, { 1.0f, -10.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto twin = rig.add (ModuleType::twinMorph);
        rig.connect (source.id(), 0, twin, 0);
        rig.connect (source.id(), 2, twin, 2);
        source.set (0, 1.0f);
        source.set (2, c.morphCv);
        // Spread 1 separates the cutoffs, which must not change the settled DC values. Drive 0
        // leaves only the basic shaping of 5 tanh (0.2 x 1 V), about 0.99 V.
        setParameters (rig, twin, { 2000.0f, 0.2f, c.morph, 1.0f, 0.0f, 1.0f, 1.0f });
        const int a = rig.watch (twin, 0), b = rig.watch (twin, 1), mix = rig.watch (twin, 2);
        const auto out = rig.render (0.1);
        const float driven = 5.0f * std::tanh (0.2f);
        SCOPED_TRACE (::testing::Message() << "morph " << c.morph << ", CV " << c.morphCv);
        EXPECT_NEAR (out.voltages (a).back(), c.expectedA * driven, 1e-4f);
        EXPECT_NEAR (out.voltages (b).back(), c.expectedB * driven, 1e-4f);
        EXPECT_NEAR (out.voltages (mix).back(), 0.5f * (c.expectedA + c.expectedB) * driven, 1e-4f);
    }
}

TEST (LadderDiodeTwinFiltersTwin, SpreadReachesFourOctavesThroughItsCv)
{
    // The CV adds 0.1 octave per volt and the sum is held within 0 to 4: 3 + 2 = 5 becomes 4, 1 +
    // 0.5 gives 1.5, and 0.5 - 2 becomes 0.
    struct Case
    {
        float spread, spreadCv, expectedSpread;
    };
    const Case cases[] = { { 3.0f, 20.0f, 4.0f }, { 1.0f, 5.0f, 1.5f }, { 0.5f, -20.0f, 0.0f } };
    for (const auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto twin = rig.add (ModuleType::twinMorph);
        rig.connect (source.id(), 3, twin, 3);
        source.set (3, c.spreadCv);
        setParameters (rig, twin, { 1600.0f, 0.3f, 0.25f, c.spread, 0.4f, 1.0f, 0.6f });
        rig.renderSamples (4);
        const auto reading = rig.engine().readTwinFilterSnapshot (twin);
        ASSERT_TRUE (reading.ready);
        const auto& r = reading.snapshot;
        EXPECT_FLOAT_EQ (r.spread, c.expectedSpread);
        EXPECT_FLOAT_EQ (r.cutoffHz, 1600.0f);
        // The spread is split evenly around the set cutoff, half down for A and half up for B.
        // Four octaves around 1600 Hz give 400 and 6400 Hz, and the recorded centre stays at 1600
        // Hz.
        EXPECT_NEAR (r.cutoffAHz, 1600.0f * std::exp2 (-0.5f * c.expectedSpread), 1e-2f);
        EXPECT_NEAR (r.cutoffBHz, 1600.0f * std::exp2 (0.5f * c.expectedSpread), 1e-2f);
        EXPECT_NEAR (r.resonance, 0.3f, 1e-6f);
        EXPECT_NEAR (r.morph, 0.25f, 1e-6f);
        EXPECT_NEAR (r.drive, 0.4f, 1e-6f);
        EXPECT_NEAR (r.level, 0.6f, 1e-6f);
        EXPECT_EQ (r.sampleRate, 48000.0f);
        EXPECT_EQ (r.channels, 1);
        EXPECT_EQ (r.valid, 1);
    }
}
