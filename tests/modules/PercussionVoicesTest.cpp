// The percussion voices rendered through the rig: pitch and decay of the struck voices, how a
// trigger strikes and a choke damps, the accent, the END pulse in samples and per-voice channels.

#include "modules/PercussionVoices.h"
#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The rate that samplesOf and most expected values assume. A test that builds its Voice at another
// rate has to convert seconds with that rate itself.
constexpr double rate = 48000.0;

// Inputs and outputs of the three types, in catalogue order.
namespace impact
{
// Trigger is input 0 and accent input 1 in all three namespaces. The Voice constructor relies on
// the accent index, and the test over all types drives input 0 whatever the type.
constexpr int trigger = 0, accent = 1, pitch = 2, toneCv = 3, decayCv = 4, choke = 5;
constexpr int main = 0, body = 1, noise = 2;
constexpr int model = 0, tune = 1, decay = 2, snap = 4, bodyAmount = 5, drive = 6, level = 7;
} // namespace impact

namespace skin
{
// Choke sits at input 8, so a test that uses it must build its Voice with nine inputs. The indices
// left out are not used by these tests.
constexpr int trigger = 0, accent = 1, pitch = 2, tensionCv = 3, strikeCv = 5, coupleCv = 6, choke = 8;
constexpr int main = 0, skinA = 1, skinB = 2, exciter = 3, end = 4;
constexpr int pitchHz = 0, tension = 1, material = 2, strike = 3, couple = 4, decay = 5, bend = 6;
} // namespace skin

namespace alloy
{
// Choke is input 5 here, so six inputs are enough to reach it.
constexpr int trigger = 0, accent = 1, pitch = 2, spreadCv = 3, decayCv = 4, choke = 5;
constexpr int main = 0, metal = 1, noise = 2, end = 3;
constexpr int pitchHz = 0, strike = 3, decay = 4, noiseAmount = 6;
} // namespace alloy

// One voice of a type with its inputs fed by a scripted source (output k into input k); a
// connected ACCENT input starts at 10 V, full accent.
struct Voice
{
    // `inputs` is the highest input index a test needs plus one, since the cables run from input 0
    // upwards without gaps. With 1, only the trigger is cabled and the accent counts as
    // unconnected; from 2 on, the accent is cabled.
    Voice (ModuleType type, int inputs, double sampleRate = rate) : rig (sampleRate), source (rig)
    {
        id = rig.add (type);
        // Pushing in input order makes cables[k] the cable into input k, which is the lookup
        // unplug depends on.
        for (int k = 0; k < inputs; ++k)
            cables.push_back (rig.connect (source.id(), k, id, k));
        // A cabled accent at 0 V would silence the strike, so full accent is the starting point.
        // Without a cable on input 1 this voltage reaches nothing.
        source.set (1, 10.0f);
        rig.apply();
    }

    // An input without a cable reads 0 V and counts as unconnected.
    void unplug (int input) { rig.disconnect (cables[(size_t) input]); }

    // The rig must stay declared before the source: members are initialised in declaration order,
    // and the source is constructed from the rig.
    Rig rig;
    TestSource source;
    std::uint32_t id = 0;
    std::vector<std::uint32_t> cables;
};

// Compares with exactly 0, so even a tiny remaining tail fails. An empty range passes, and `from`
// must not lie beyond the end of the vector because only `to` is limited.
bool allZero (const std::vector<float>& v, std::size_t from = 0, std::size_t to = static_cast<std::size_t> (-1))
{
    // The default of -1 converts to the largest size_t and is cut back here to the vector's size,
    // meaning "to the end".
    to = std::min (to, v.size());
    return std::all_of (v.begin() + (long) from, v.begin() + (long) to, [] (float x) { return x == 0.0f; });
}

// Rounds to the nearest sample, because a product such as 0.012 x 48000 may land just under 576 in
// floating point and truncation would then lose a sample.
std::size_t samplesOf (double seconds)
{
    return (std::size_t) std::llround (seconds * rate);
}
} // namespace

//==============================================================================
TEST (PercussionVoicesImpactVoice, BodyPlaysTheModelsBasePitchAtTuneAndVoltPerOctave)
{
    // The expected pitch is the model's base x 2^(tune / 12) x 2^volts. For the last tom case that
    // is 105 x 2 x 2^(-7/12), about 140.2 Hz.
    struct Case
    {
        const char* name;
        float model, tune, pitchVolts;
        double expectedHz;
    };
    const Case cases[] = {
        { "kick", 0.0f, 0.0f, 0.0f, 52.0 },
        { "0.4 rounds to the kick", 0.4f, 0.0f, 0.0f, 52.0 },
        { "kick an octave up by tune", 0.0f, 12.0f, 0.0f, 104.0 },
        { "kick two octaves up by V/OCT", 0.0f, 0.0f, 2.0f, 208.0 },
        { "tom", 5.0f, 0.0f, 0.0f, 105.0 },
        { "4.5 rounds away from zero to the tom", 4.5f, -7.0f, 1.0f, 105.0 * 2.0 * std::exp2 (-7.0 / 12.0) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Three inputs reach up to pitch, so the accent is cabled as well and stays at its full 10
        // V.
        Voice voice (ModuleType::impactVoice, 3);
        voice.rig.setParameter (voice.id, impact::model, c.model);
        voice.rig.setParameter (voice.id, impact::tune, c.tune);
        // A long decay keeps the body well above zero for the whole half second, giving the
        // frequency measurement many clean cycles.
        voice.rig.setParameter (voice.id, impact::decay, 2.5f);
        voice.rig.setParameter (voice.id, impact::snap, 0.0f); // no pitch sweep, no noise
        voice.source.set (impact::pitch, c.pitchVolts);
        voice.source.set (impact::trigger, 10.0f);
        const int body = voice.rig.watch (voice.id, impact::body);
        auto out = voice.rig.render (0.5);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (body), rate), c.expectedHz, c.expectedHz * 1e-3);
    }
}

// A square wave has a constant size within its cycle, so the absolute value of a single sample
// reads the envelope directly. That allows a check at chosen samples instead of over a window.
TEST (PercussionVoicesImpactVoice, BodyDecaysWithItsTimeAndDecayCvAtTheAccentsLevel)
{
    // The square-wave model's body is 0.7 x envelope 1 x body x accent x 5 x level in size.
    struct Case
    {
        const char* name;
        float decay, decayCv;
        bool accentCable;
        float accentVolts;
        double seconds, level;
    };
    // The `seconds` column is the time constant after the CV and the limits. 0.1 s at +5 V gives
    // 0.2 s, while 2.5 s at +10 V would go past the upper limit and must stay at 5 s.
    const Case cases[] = {
        { "default decay, no accent cable", 0.45f, 0.0f, false, 0.0f, 0.45, 1.0 },
        { "five volts double the time", 0.1f, 5.0f, false, 0.0f, 0.2, 1.0 },
        { "the time stops at five seconds", 2.5f, 10.0f, false, 0.0f, 5.0, 1.0 },
        { "the time stops at 5 ms", 0.02f, -20.0f, false, 0.0f, 0.005, 1.0 },
        { "five volts of accent are half", 0.45f, 0.0f, true, 5.0f, 0.45, 0.5 },
        { "accent stops at ten volts", 0.45f, 0.0f, true, 15.0f, 0.45, 1.0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice (ModuleType::impactVoice, 6);
        // All six inputs are cabled by the constructor. Setting the accent to 0 V is not the same
        // as having no cable: the first silences the voice, the second leaves it at full level.
        if (! c.accentCable)
            voice.unplug (impact::accent);
        voice.rig.setParameter (voice.id, impact::model, 3.0f);
        voice.rig.setParameter (voice.id, impact::decay, c.decay);
        voice.rig.setParameter (voice.id, impact::bodyAmount, 0.5f);
        voice.rig.setParameter (voice.id, impact::level, 0.8f);
        voice.source.set (impact::decayCv, c.decayCv);
        voice.source.set (impact::accent, c.accentVolts);
        voice.source.set (impact::trigger, 10.0f);
        const int body = voice.rig.watch (voice.id, impact::body);
        const auto v = voice.rig.render (0.1).voltages (body);

        // At full accent this is 0.7 x 0.5 x 0.8 x 5 = 1.4 V; five volts of accent give 0.7 V.
        const double start = 0.7 * 0.5 * 0.8 * 5.0 * c.level;
        // Sample 0 shows that the strike sounds in the very sample of the trigger's edge, without
        // an attack. The later samples pin the slope of the decay.
        for (std::size_t k : { (std::size_t) 0, (std::size_t) 1, (std::size_t) 100, (std::size_t) 2000 })
        {
            const double expected = start * std::exp (-(double) k / (c.seconds * rate));
            // The absolute floor matters for the shortest decay. With 5 ms, sample 2000 is 1.4 x
            // exp(-2000 / 240), about 0.00034 V, and a relative tolerance alone would ask for 3.4
            // x 10^-7.
            const double tolerance = std::max (expected * 1e-3, 1e-6);
            EXPECT_NEAR (std::fabs (v[k]), expected, tolerance) << "sample " << k;
        }
    }
}

TEST (PercussionVoicesImpactVoice, AnAccentCableAtZeroVoltsSilencesAndTheStrikeLatchesTheAccent)
{
    // The accent is cabled here, so 0 V on it is a real accent of zero rather than an unconnected
    // input.
    Voice voice (ModuleType::impactVoice, 6);
    voice.rig.setParameter (voice.id, impact::model, 3.0f);
    const int main = voice.rig.watch (voice.id, impact::main), body = voice.rig.watch (voice.id, impact::body);
    voice.source.set (impact::accent, 0.0f);
    voice.source.set (impact::trigger, 10.0f);
    auto silent = voice.rig.renderSamples (200);
    EXPECT_TRUE (allZero (silent.voltages (main)));

    // A strike at 10 V of accent keeps its level when the accent falls afterwards.
    voice.source.set (impact::trigger, 0.0f);
    voice.source.set (impact::accent, 10.0f);
    // One sample with the trigger low is needed before the next strike, since only a rising edge
    // strikes.
    voice.rig.renderSamples (1);
    voice.source.set (impact::trigger, 10.0f);
    auto struck = voice.rig.renderSamples (1);
    // The accent falls one sample after the strike. A voice that read the accent continuously
    // would drop to silence in the next recording.
    voice.source.set (impact::accent, 0.0f);
    auto after = voice.rig.renderSamples (1);
    // Body amount and level are not set, so their defaults of 0.75 and 0.8 enter the product: 2.1
    // V.
    EXPECT_NEAR (std::fabs (struck.voltages (body)[0]), 0.7 * 0.75 * 0.8 * 5.0, 1e-4);
    // At the default decay of 0.45 s one sample loses only about 1 part in 21600, so the 1 %
    // margin is ample while a lost accent would still show.
    EXPECT_GT (std::fabs (after.voltages (body)[0]), 0.99 * std::fabs (struck.voltages (body)[0]));
}

TEST (PercussionVoicesImpactVoice, ChokeZeroesTheVoiceAtOnceAndWinsOverAStrikeInTheSameSample)
{
    // All six inputs are cabled so that both the trigger and the choke can be driven.
    Voice voice (ModuleType::impactVoice, 6);
    const int main = voice.rig.watch (voice.id, impact::main), body = voice.rig.watch (voice.id, impact::body),
              noise = voice.rig.watch (voice.id, impact::noise);
    // Trigger and choke are set before the same render call, so both edges arrive in the same
    // sample and the outcome depends on which one the voice favours.
    voice.source.set (impact::trigger, 10.0f);
    voice.source.set (impact::choke, 10.0f);
    auto choked = voice.rig.renderSamples (100);
    for (int w : { main, body, noise })
        EXPECT_TRUE (allZero (choked.voltages (w))) << "output " << w;

    // The choke is released and the trigger lowered together, and one sample is rendered, so that
    // the rise that follows is a fresh edge on an undamped voice.
    voice.source.set (impact::choke, 0.0f);
    voice.source.set (impact::trigger, 0.0f);
    voice.rig.renderSamples (1);
    voice.source.set (impact::trigger, 10.0f);
    auto ringing = voice.rig.renderSamples (100);
    // Proves that the voice is really ringing; without this the silence checked after the choke
    // would mean nothing.
    EXPECT_GT (peak (ringing.voltages (body)), 1.0f);
    EXPECT_GT (peak (ringing.voltages (noise)), 0.01f);

    voice.source.set (impact::choke, 1.0f); // exactly 1 V is high
    // The zero check includes the first sample of this recording, so the choke has to cut in the
    // sample where it rises. The other two types fade with a time constant instead.
    auto damped = voice.rig.renderSamples (100);
    for (int w : { main, body, noise })
        EXPECT_TRUE (allZero (damped.voltages (w))) << "output " << w;
}

// The first burst begins with the strike itself and the loop covers the three later ones. The test
// then compares the strike's level with the floor as a ratio, so the output's absolute scale drops
// out.
TEST (PercussionVoicesImpactVoice, ClapNoiseFollowsFourBurstsOverAFloorAndHasNoBody)
{
    Voice voice (ModuleType::impactVoice, 1);
    voice.rig.setParameter (voice.id, impact::model, 2.0f);
    voice.rig.setParameter (voice.id, impact::decay, 2.5f); // the noise envelope stays near 1
    const int noise = voice.rig.watch (voice.id, impact::noise), body = voice.rig.watch (voice.id, impact::body);
    voice.source.set (impact::trigger, 10.0f);
    auto out = voice.rig.render (0.2);
    const auto v = out.voltages (noise);
    EXPECT_TRUE (allZero (out.voltages (body)));

    // Each burst start lifts the level several times above the millisecond before it.
    for (double start : { 0.012, 0.024, 0.038 })
    {
        // The two windows are 48 samples each and meet at the burst start. For 0.012 s they are
        // samples 528 to 575 and 576 to 623.
        const auto s = samplesOf (start), ms = samplesOf (0.001);
        EXPECT_GT (rms (v, s, s + ms), 2.0 * rms (v, s - ms, s)) << "burst at " << start;
    }
    // Long after the bursts only the floor of 0.22 remains (under a noise envelope of 1.8 s, about
    // 0.92 at 0.15 s); the first half millisecond averages exp(-t / 2.5 ms) + 0.22 over it.
    const double floorRms = rms (v, samplesOf (0.1), samplesOf (0.2));
    // Guards the division below: a silent floor must stop the test here.
    ASSERT_GT (floorRms, 0.0);
    // The mean of the exponential is taken from its two ends: exp(-0.5 / 2.5) = 0.819, so (1 +
    // 0.819) / 2 + 0.22 is about 1.13.
    const double firstBurst = (1.0 + std::exp (-0.2)) / 2.0 + 0.22;
    // The expected ratio is 1.13 / (0.22 x 0.92), about 5.6. The wide tolerance of 1 allows for
    // the scatter of noise measured over only 24 samples.
    EXPECT_NEAR (rms (v, 0, samplesOf (0.0005)) / floorRms, firstBurst / (0.22 * std::exp (-0.15 / 1.8)), 1.0);
}

TEST (PercussionVoicesImpactVoice, EachChannelIsAVoiceStruckByItsOwnTrigger)
{
    Voice voice (ModuleType::impactVoice, 1);
    voice.rig.setParameter (voice.id, impact::model, 3.0f);
    const int body = voice.rig.watch (voice.id, impact::body);
    // A three-channel trigger asks for three voices, and only the middle one gets an edge.
    voice.source.set (impact::trigger, { 0.0f, 10.0f, 0.0f });
    auto out = voice.rig.renderSamples (100);
    // Checks each recorded count, so the width must already be right at the start and not merely
    // at the end.
    for (int count : out.channelCounts (body))
        ASSERT_EQ (count, 3);
    EXPECT_TRUE (allZero (out.voltages (body, 0)));
    EXPECT_GT (peak (out.voltages (body, 1)), 1.0f);
    EXPECT_TRUE (allZero (out.voltages (body, 2)));
}

//==============================================================================
TEST (PercussionVoicesKineticSkin, SkinAPlaysTheTensionedPitchAndTheReadoutShowsIt)
{
    // The expected pitches fit pitch x 2^volts x (0.75 + 0.5 x tension). The defaults give 72 x
    // 0.975 = 70.2 Hz; 300 Hz at 8 V and full tension would be 96 kHz and is held at 0.35 x 48000
    // = 16800 Hz.
    struct Case
    {
        const char* name;
        float pitchHz, tension, pitchVolts;
        double expectedHz;
    };
    const Case cases[] = {
        { "default pitch and tension", 72.0f, 0.45f, 0.0f, 72.0 * 0.975 },
        { "full tension", 100.0f, 1.0f, 0.0f, 125.0 },
        { "no tension, one octave up", 100.0f, 0.0f, 1.0f, 150.0 },
        { "capped at 0.35 of the rate", 300.0f, 1.0f, 8.0f, 0.35 * rate },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice (ModuleType::kineticSkin, 3);
        voice.rig.setParameter (voice.id, skin::pitchHz, c.pitchHz);
        voice.rig.setParameter (voice.id, skin::tension, c.tension);
        // Without bend the pitch does not fall, strike 0 puts the energy into skin A, and without
        // coupling nothing flows between the skins. What remains on skin A is one steady pitch
        // that zero crossings can measure.
        voice.rig.setParameter (voice.id, skin::bend, 0.0f);
        voice.rig.setParameter (voice.id, skin::strike, 0.0f);
        voice.rig.setParameter (voice.id, skin::couple, 0.0f);
        voice.rig.setParameter (voice.id, skin::decay, 5.0f);
        voice.source.set (skin::pitch, c.pitchVolts);
        voice.source.set (skin::trigger, 10.0f);
        const int a = voice.rig.watch (voice.id, skin::skinA);
        auto out = voice.rig.render (0.5);
        EXPECT_NEAR (readoutOf (voice.rig, voice.id), c.expectedHz, c.expectedHz * 1e-5);
        // The capped case has fewer than three samples per cycle, so only the readout is compared
        // there.
        if (c.expectedHz < 1000.0)
        {
            EXPECT_NEAR (zeroCrossingFrequency (out.voltages (a), rate), c.expectedHz, c.expectedHz * 1e-3);
        }
    }
}

TEST (PercussionVoicesKineticSkin, BendStartsAboveThePitchAndFallsWithA25msTimeConstant)
{
    Voice voice (ModuleType::kineticSkin, 1);
    voice.rig.setParameter (voice.id, skin::pitchHz, 100.0f);
    voice.rig.setParameter (voice.id, skin::tension, 0.5f); // fA = f0
    voice.rig.setParameter (voice.id, skin::bend, 12.0f);
    voice.source.set (skin::trigger, 10.0f);
    // Renders just the sample of the strike, whose readout must show the whole bend: 12 semitones
    // above 100 Hz is 200 Hz.
    voice.rig.renderSamples (1);
    EXPECT_NEAR (readoutOf (voice.rig, voice.id), 200.0, 0.01);
    // The readout of the sample 1199 samples after the strike: 12 st x exp(-1199 / 1200).
    voice.rig.renderSamples (samplesOf (0.025) - 1);
    // Twelve semitones are one octave, so the exponent is the bend envelope itself. exp(-1199 /
    // 1200) is about 0.368 and 2^0.368 x 100 gives about 129.07 Hz.
    EXPECT_NEAR (readoutOf (voice.rig, voice.id), 100.0 * std::exp2 (std::exp (-1199.0 / 1200.0)), 0.01);
}

// Strike chooses which skin receives the energy, and coupling is either off or full. The four
// combinations separate a skin that was struck from one that sounds only because energy crossed
// over.
TEST (PercussionVoicesKineticSkin, StrikeSplitsTheEnergyAndCouplingMovesItAcross)
{
    struct Case
    {
        const char* name;
        float strike, couple;
        bool skinASounds, skinBSounds;
    };
    const Case cases[] = {
        { "strike 0 without coupling: skin A only", 0.0f, 0.0f, true, false },
        { "strike 1 without coupling: skin B only", 1.0f, 0.0f, false, true },
        { "strike 0 with coupling feeds skin B", 0.0f, 1.0f, true, true },
        { "strike 1 with coupling feeds skin A", 1.0f, 1.0f, true, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice (ModuleType::kineticSkin, 1);
        voice.rig.setParameter (voice.id, skin::strike, c.strike);
        voice.rig.setParameter (voice.id, skin::couple, c.couple);
        voice.source.set (skin::trigger, 10.0f);
        const int a = voice.rig.watch (voice.id, skin::skinA), b = voice.rig.watch (voice.id, skin::skinB);
        auto out = voice.rig.render (0.2);
        const auto late = samplesOf (0.05); // coupling has had time to act
        // Comparing the booleans checks both directions: a skin expected to sound must exceed 0.1
        // V, and one expected to be silent must not.
        EXPECT_EQ (peak (out.voltages (a), late) > 0.1f, c.skinASounds);
        EXPECT_EQ (peak (out.voltages (b), late) > 0.1f, c.skinBSounds);
        if (! c.skinASounds)
        {
            // A skin that is neither struck nor coupled must be exactly zero from the first
            // sample, which is stricter than the late threshold above.
            EXPECT_TRUE (allZero (out.voltages (a)));
        }
        if (! c.skinBSounds)
        {
            EXPECT_TRUE (allZero (out.voltages (b)));
        }
    }
}

TEST (PercussionVoicesKineticSkin, EndGivesOneMillisecondWhenTheEnergyRunsOutThenTheVoiceIsSilent)
{
    // The pulse is defined in time, so its length in samples has to follow the rate: 44 samples at
    // 44.1 kHz, 48 at 48 kHz and 96 at 96 kHz.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        Voice voice (ModuleType::kineticSkin, 1, sampleRate);
        // A short decay lets the voice end well inside the 1.5 s rendered below.
        voice.rig.setParameter (voice.id, skin::decay, 0.03f);
        voice.rig.setParameter (voice.id, skin::material, 0.0f);
        voice.source.set (skin::trigger, 10.0f);
        const int end = voice.rig.watch (voice.id, skin::end), main = voice.rig.watch (voice.id, skin::main),
                  exciter = voice.rig.watch (voice.id, skin::exciter);
        auto out = voice.rig.render (1.5);
        const auto gate = out.voltages (end);
        const auto edges = risingEdges (gate);
        // Has to be an ASSERT because the checks below index edges[0]. Exactly one edge also means
        // that the held trigger does not start a second ending.
        ASSERT_EQ (edges.size(), 1u);
        EXPECT_EQ (highRun (gate, edges[0]), (std::size_t) std::lround (0.001 * sampleRate));
        // END must mark the end of the decay and not the strike. An edge this late also leaves
        // room for the 200 samples looked back at below.
        EXPECT_GT (edges[0], (std::size_t) (0.1 * sampleRate));
        EXPECT_GT (peak (out.voltages (exciter), 0, 100), 0.01f);
        // The voice sounds up to the END sample, which is its last, and is silent from then on.
        EXPECT_GT (peak (out.voltages (main), edges[0] - 200, edges[0] + 1), 0.0f);
        EXPECT_TRUE (allZero (out.voltages (main), edges[0] + 1));
    }
}

TEST (PercussionVoicesKineticSkin, ChokeBlocksAStrikeAndDampsARingingVoiceWithin6msTimeConstant)
{
    // Nine inputs are needed to reach the choke at index 8.
    Voice voice (ModuleType::kineticSkin, 9);
    // The source could hold the accent at 10 V, but without the cable the test also covers a
    // strike with the accent unconnected.
    voice.unplug (skin::accent);
    const int end = voice.rig.watch (voice.id, skin::end), main = voice.rig.watch (voice.id, skin::main);
    voice.source.set (skin::choke, 10.0f);
    voice.source.set (skin::trigger, 10.0f);
    auto blocked = voice.rig.render (0.1);
    EXPECT_TRUE (allZero (blocked.voltages (main)));
    // A blocked strike never starts the voice, so there is no ending to report and END must stay
    // low.
    EXPECT_TRUE (allZero (blocked.voltages (end)));

    // Releasing the choke does not strike: the edge came while it was high.
    voice.source.set (skin::choke, 0.0f);
    auto stillSilent = voice.rig.renderSamples (100);
    EXPECT_TRUE (allZero (stillSilent.voltages (main)));

    // Lowers the trigger for one sample to make the next rise a new edge, this time with the choke
    // released.
    voice.source.set (skin::trigger, 0.0f);
    voice.rig.renderSamples (1);
    voice.source.set (skin::trigger, 10.0f);
    auto ringing = voice.rig.render (0.1);
    EXPECT_GT (peak (ringing.voltages (main)), 0.5f);
    // No END within the first 100 ms confirms that the voice is still running, so the pulse found
    // later is caused by the choke.
    EXPECT_TRUE (allZero (ringing.voltages (end)));

    // From under sqrt(0.6) + sqrt(0.4) of energy to below 0.0001 takes at most ln(1.42 x 10^4) x 6 ms,
    // about 57 ms; the decay alone would take seconds.
    voice.source.set (skin::choke, 10.0f);
    auto damped = voice.rig.render (0.1);
    // The recording starts in the sample where the choke rises, so edges[0] counts samples from
    // the choke.
    const auto edges = risingEdges (damped.voltages (end));
    ASSERT_EQ (edges.size(), 1u);
    EXPECT_LT (edges[0], samplesOf (0.058));
    // The lower bound rules out an immediate cut: the energy must fade over several time constants
    // before END.
    EXPECT_GT (edges[0], samplesOf (0.035));
}

// Two inputs make the accent cabled, so 0 V counts as zero accent. END has to stay low too,
// because a strike without energy must not start the voice and then end it at once.
TEST (PercussionVoicesKineticSkin, AnAccentOfZeroDoesNotStartTheVoice)
{
    Voice voice (ModuleType::kineticSkin, 2);
    const int end = voice.rig.watch (voice.id, skin::end), main = voice.rig.watch (voice.id, skin::main);
    voice.source.set (skin::accent, 0.0f);
    voice.source.set (skin::trigger, 10.0f);
    auto out = voice.rig.render (0.1);
    EXPECT_TRUE (allZero (out.voltages (main)));
    EXPECT_TRUE (allZero (out.voltages (end)));
}

//==============================================================================
TEST (PercussionVoicesAlloySwarm, ReadoutFollowsThePitchWhileSilent)
{
    // The pitch is pitchHz x 2^volts held within limits: 80 Hz at -5 V would be 2.5 Hz and stops
    // at 20 Hz, and 2400 Hz at 3 V would be 19200 Hz and stops at 0.28 x 48000 = 13440 Hz.
    struct Case
    {
        float pitchHz, pitchVolts;
        double expectedHz;
    };
    const Case cases[] = {
        { 420.0f, 0.0f, 420.0 },
        { 420.0f, 1.0f, 840.0 },
        { 80.0f, -5.0f, 20.0 },
        { 2400.0f, 3.0f, 0.28 * rate },
    };
    for (auto& c : cases)
    {
        Voice voice (ModuleType::alloySwarm, 3);
        voice.rig.setParameter (voice.id, alloy::pitchHz, c.pitchHz);
        voice.source.set (alloy::pitch, c.pitchVolts);
        const int main = voice.rig.watch (voice.id, alloy::main);
        // The trigger is never raised, so the readout has to be computed even while the voice is
        // idle.
        auto out = voice.rig.renderSamples (10);
        EXPECT_NEAR (readoutOf (voice.rig, voice.id), c.expectedHz, c.expectedHz * 1e-6) << c.pitchVolts << " V";
        EXPECT_TRUE (allZero (out.voltages (main)));
    }
}

TEST (PercussionVoicesAlloySwarm, EndFiresWhenBothEnvelopesHaveFallenBelowTheFloor)
{
    // Envelope 1 is the slower one: accent 1 reaches 0.00001 after D ln(10^5) seconds.
    for (float decay : { 0.05f, 0.2f })
    {
        SCOPED_TRACE (decay);
        Voice voice (ModuleType::alloySwarm, 1);
        voice.rig.setParameter (voice.id, alloy::decay, decay);
        voice.source.set (alloy::trigger, 10.0f);
        const int end = voice.rig.watch (voice.id, alloy::end), metal = voice.rig.watch (voice.id, alloy::metal);
        // The envelope needs ln(10^5), about 11.5 decay times, to reach the floor. Fourteen leave
        // room for the edge and its whole pulse.
        auto out = voice.rig.render (decay * 14.0);
        const auto edges = risingEdges (out.voltages (end));
        ASSERT_EQ (edges.size(), 1u);
        // Float products over 10^5 samples drift by a few parts in 10^4.
        const double expected = decay * std::log (1e5) * rate;
        // For a decay of 0.05 s END is expected near sample 27631, and the tolerance is about 14
        // samples.
        EXPECT_NEAR ((double) edges[0], expected, expected * 5e-4);
        EXPECT_EQ (highRun (out.voltages (end), edges[0]), 48u);
        EXPECT_GT (peak (out.voltages (metal), edges[0] - 100, edges[0]), 0.0f);
        // The END sample itself may still carry sound; from the one after it the output must be
        // exactly zero.
        EXPECT_TRUE (allZero (out.voltages (metal), edges[0] + 1));
    }
}

TEST (PercussionVoicesAlloySwarm, NoiseParameterAndChokeShapeTheOutputs)
{
    struct Case
    {
        const char* name;
        float noiseAmount;
        bool chokeHigh;
        bool metalSounds, noiseSounds;
    };
    const Case cases[] = {
        { "defaults", 0.24f, false, true, true },
        { "no noise", 0.0f, false, true, false },
        { "choke blocks the strike", 1.0f, true, false, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice (ModuleType::alloySwarm, 6);
        // Without its cable the accent counts as unconnected, and the strike still has to sound in
        // the first two cases.
        voice.unplug (alloy::accent);
        voice.rig.setParameter (voice.id, alloy::noiseAmount, c.noiseAmount);
        voice.source.set (alloy::choke, c.chokeHigh ? 10.0f : 0.0f);
        voice.source.set (alloy::trigger, 10.0f);
        const int metal = voice.rig.watch (voice.id, alloy::metal), noise = voice.rig.watch (voice.id, alloy::noise),
                  end = voice.rig.watch (voice.id, alloy::end);
        auto out = voice.rig.render (0.05);
        EXPECT_EQ (peak (out.voltages (metal)) > 0.1f, c.metalSounds);
        EXPECT_EQ (peak (out.voltages (noise)) > 0.01f, c.noiseSounds);
        // With the noise amount at 0, or the strike blocked, the noise output must be exactly zero
        // and not just below the threshold.
        if (! c.noiseSounds)
        {
            EXPECT_TRUE (allZero (out.voltages (noise)));
        }
        // Holds for two different reasons: the struck voices are still ringing after 50 ms, and
        // the choked one never started.
        EXPECT_TRUE (allZero (out.voltages (end)));
    }
}

TEST (PercussionVoicesAlloySwarm, ChokeDampsARingingVoiceWithA3msTimeConstant)
{
    Voice voice (ModuleType::alloySwarm, 6);
    voice.unplug (alloy::accent);
    // With a decay of 6 s the 50 ms before the choke cost less than 1 % of the envelope, so the
    // damping starts from almost 1 and its duration can be predicted.
    voice.rig.setParameter (voice.id, alloy::decay, 6.0f);
    const int end = voice.rig.watch (voice.id, alloy::end);
    voice.source.set (alloy::trigger, 10.0f);
    voice.rig.render (0.05);
    voice.source.set (alloy::choke, 10.0f);
    // A new recording begins as the choke rises, which makes edges[0] the time from the choke to
    // END.
    auto out = voice.rig.render (0.1);
    const auto edges = risingEdges (out.voltages (end));
    ASSERT_EQ (edges.size(), 1u);
    // Just under 1 falls below 0.00001 within 3 ms x ln(10^5), about 34.5 ms.
    EXPECT_NEAR ((double) edges[0], 0.003 * std::log (1e5) * rate, 0.002 * rate);
}

TEST (PercussionVoicesAlloySwarm, RunsTheWidestInputsVoices)
{
    // Four inputs are cabled so that spreadCv at index 3 can set the width.
    Voice voice (ModuleType::alloySwarm, 4);
    voice.source.set (alloy::trigger, { 10.0f, 0.0f });
    // Four channels of 0 V change no sound but make this the widest input, so four voices must run
    // although the trigger has only two channels.
    voice.source.set (alloy::spreadCv, 0.0f, 4);
    const int metal = voice.rig.watch (voice.id, alloy::metal), end = voice.rig.watch (voice.id, alloy::end);
    auto out = voice.rig.renderSamples (200);
    for (int w : { metal, end })
        for (int count : out.channelCounts (w))
            ASSERT_EQ (count, 4);
    // Channel 1 gets a trigger of 0 V, and channels 2 and 3 lie beyond the trigger's width. All
    // three must stay silent, so the struck first channel is not repeated into them.
    EXPECT_GT (peak (out.voltages (metal, 0)), 0.1f);
    for (int n = 1; n < 4; ++n)
        EXPECT_TRUE (allZero (out.voltages (metal, n))) << "channel " << n;
}

//==============================================================================
TEST (PercussionVoicesAllTypes, ATriggerBelowOneVoltNeverStrikesAndAHeldOneStrikesOnce)
{
    // Holds what differs between the types, so that one loop can put all three through the same
    // trigger sequence.
    struct Case
    {
        const char* name;
        ModuleType type;
        int decayParameter;
        float shortDecay;
        int mainOutput;
    };
    const Case cases[] = {
        { "impact-voice", ModuleType::impactVoice, impact::decay, 0.02f, impact::main },
        { "kinetic-skin", ModuleType::kineticSkin, skin::decay, 0.03f, skin::main },
        { "alloy-swarm", ModuleType::alloySwarm, alloy::decay, 0.015f, alloy::main },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice (c.type, 1);
        voice.rig.setParameter (voice.id, c.decayParameter, c.shortDecay);
        const int main = voice.rig.watch (voice.id, c.mainOutput);

        // Just under the 1 V threshold: the voice must not strike, and the later step to 10 V must
        // still count as a rising edge.
        voice.source.set (0, 0.99f);
        EXPECT_TRUE (allZero (voice.rig.render (0.05).voltages (main)));

        voice.source.set (0, 10.0f);
        auto held = voice.rig.render (2.0);
        const auto v = held.voltages (main);
        EXPECT_GT (peak (v, 0, 200), 0.1f);
        // The trigger is still high here, so any restrike would show. The voice also has to stop
        // rather than fade forever: with a 20 ms decay a bare exponential is still about 2 x
        // 10^-22 after 1 s, which is not zero.
        EXPECT_TRUE (allZero (v, samplesOf (1.0)));
    }
}
