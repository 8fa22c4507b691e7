// resonant-body as a whole: the part's voices and pitch tracker, the processor's strum latch,
// controls and timing behind the 48 kHz adapter, each model through the rack, and a stress run
// at every clamp.

#include "hosted/common/HostedMath.h"
#include "support/SharedRandomScope.h"
#include "hosted/resonant/ResonantBodyProcessor.h"
#include "hosted/resonant/ResonatorTestSupport.h"
#include "support/ParameterLookup.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Level of one frequency in [begin, end) (a single DFT bin, Hann-windowed).
double toneLevel (const std::vector<float>& x, double hz, double rate, std::size_t begin, std::size_t end)
{
    double re = 0.0, im = 0.0;
    const double n = (double) (end - begin);
    for (std::size_t i = begin; i < end; ++i)
    {
        // The Hann window falls to zero at both ends, so a tone that does not fit the range in
        // whole periods leaks little into other frequencies.
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) (i - begin) / n);
        re += w * x[i] * std::cos (2.0 * M_PI * hz * (double) i / rate);
        im += w * x[i] * std::sin (2.0 * M_PI * hz * (double) i / rate);
    }
    // A steady sine of amplitude A comes out near A / 4, since the window and the squared sine
    // each average one half. Compare levels with each other rather than with voltages. The range
    // must not be empty.
    return std::sqrt (re * re + im * im) / n;
}

int parameter (const char* id)
{
    return parameterIndexOf (ModuleType::resonantBody, id);
}

// A resonant-body in a rig with STRUM, V/OCT, FM and IN driven by a scripted source.
struct BodyRig
{
    // The strings' noise comes from the hosted modules' shared generator: a word of its own
    // keeps these renders the same whatever ran before.
    std::uint32_t randomWord = 0x21u;
    // Declared before the rig, so the scope is in place before the module is created and stays
    // until the rig is gone.
    SharedRandomScope sharedRandom{ randomWord };
    Rig rig{ 48000.0 };
    TestSource source{ rig };
    std::uint32_t body = rig.add (ModuleType::resonantBody);
    // Indices into the recording's watched ports, as returned by watch, not the module's output
    // numbers.
    int odd = 0, even = 0;

    BodyRig()
    {
        rig.connect (source.id(), 0, body, 3); // STRUM
        rig.connect (source.id(), 1, body, 1); // V/OCT
        rig.connect (source.id(), 2, body, 2); // FM
        rig.connect (source.id(), 3, body, 0); // IN
        rig.apply();
        odd = rig.watch (body, 0);
        even = rig.watch (body, 1);
    }

    void set (const char* id, float value) { rig.setParameter (body, parameter (id), value); }

    // A strum of the given length in host samples at a V/OCT, then the rest of `seconds`.
    Recording strum (float volts, double seconds, int gateSamples = 1)
    {
        // The pitch is set before the gate rises, so the strum already sees its own note.
        source.set (1, volts);
        source.set (0, 10.0f);
        auto out = rig.renderSamples (gateSamples);
        // The gate drops after gateSamples, so the next call makes a new rising edge.
        source.set (0, 0.0f);
        auto rest = rig.render (seconds);
        // Joins the two renders so that sample 0 of each watched port is the start of the strum;
        // the tests' analysis ranges count from there.
        for (std::size_t w = 0; w < out.ports.size(); ++w)
            out.ports[w].insert (out.ports[w].end(), rest.ports[w].begin(), rest.ports[w].end());
        out.left.insert (out.left.end(), rest.left.begin(), rest.left.end());
        return out;
    }
};

// Adds two watched ports sample by sample. The second must be at least as long as the first, whose
// length sets the loop.
std::vector<float> sum (const Recording& r, int a, int b)
{
    auto x = r.voltages (a);
    const auto y = r.voltages (b);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += y[i];
    return x;
}
} // namespace

TEST (ResonatorPart, PitchTrackerSmoothsSmallMovesAndResetsOnJumps)
{
    PartBench bench (0, 1);
    bench.performance.note = 60.0f;
    bench.render (4);
    // A move of 0.3 semitone is not taken at once: the median rejects it for a block, then two
    // one-pole stages follow it.
    bench.performance.note = 60.3f;
    bench.render (1);
    EXPECT_FLOAT_EQ (bench->getTrackedNote(), 60.0f);
    // Two more blocks bring the new note past the median, but the smoothing has not arrived yet:
    // the tracked note must lie strictly between 60.05 and 60.29, with the slow one behind it.
    bench.render (2);
    EXPECT_GT (bench->getTrackedNote(), 60.05f);
    EXPECT_LT (bench->getTrackedNote(), 60.29f);
    EXPECT_LT (bench->getSlowTrackedNote(), bench->getTrackedNote());
    // A jump of 0.5 from the tracked note is taken at once.
    bench.performance.note = bench->getTrackedNote() + 0.5f;
    bench.render (1);
    EXPECT_FLOAT_EQ (bench->getTrackedNote(), bench.performance.note);
    // The jump resets the slow stage and the sounding voice along with the tracked note, so
    // nothing glides up behind it.
    EXPECT_FLOAT_EQ (bench->getSlowTrackedNote(), bench.performance.note);
    EXPECT_FLOAT_EQ (bench->getVoiceNote (0), bench.performance.note);
}

TEST (ResonatorPart, StrumsRotateThroughTheVoices)
{
    struct Case
    {
        int polyphony;
        std::vector<int> order;
    };
    // Voice 0 is active at the start, so with several voices the first strum goes to voice 1.
    // Three voices do not simply count round: 1 0 2 1 0 2 1 0 is followed by 1 0, not 2, so a
    // modulo would not reproduce the table.
    const Case cases[] = {
        { 1, { 0, 0, 0 } }, { 2, { 1, 0, 1, 0 } }, { 3, { 1, 0, 2, 1, 0, 2, 1, 0, 1, 0 } }, { 4, { 1, 2, 3, 0, 1 } }
    };
    for (const auto& c : cases)
    {
        PartBench bench (0, c.polyphony);
        bench.render (2);
        for (std::size_t k = 0; k < c.order.size(); ++k)
        {
            bench.render (1, true);
            EXPECT_EQ (bench->getActiveVoice(), c.order[k]) << "polyphony " << c.polyphony << ", strum " << k;
        }
    }
}

TEST (ResonatorPart, LeavingVoiceKeepsTheNoteOfEightBlocksBefore)
{
    PartBench bench (0, 2);
    bench.performance.note = 50.0f;
    // Twenty blocks at one note fill the pitch history with 50, so the value from eight blocks
    // back is known.
    bench.render (20);
    for (int b = 0; b < 5; ++b) // 0.1 semitone per block: tracked, not reset
    {
        bench.performance.note += 0.1f;
        bench.render (1);
    }
    // Taken before the strum block, which moves the tracker itself.
    const float before = bench->getSlowTrackedNote();
    bench.render (1, true);
    EXPECT_EQ (bench->getActiveVoice(), 1);
    // The voice that stops being active gets an older note than the tracker's latest, so a pitch
    // change arriving just ahead of its strum does not bend the note still ringing.
    EXPECT_LT (bench->getVoiceNote (0), before);
    EXPECT_GE (bench->getVoiceNote (0), 50.0f);
    // The new voice takes the played note at once, without the smoothing lag.
    EXPECT_FLOAT_EQ (bench->getVoiceNote (1), bench.performance.note);
}

TEST (ResonatorPart, TwoModalVoicesGoToSeparateOutputs)
{
    PartBench bench (0, 2);
    bench.performance.note = 48.0f;
    bench.render (2);
    // The strum moves to voice 1, which alone is excited: its difference is on the even side.
    const auto out = bench.render (100, true);
    EXPECT_GT (rms (out.even), 1e-3);
    // Voice 0 was never struck, so the odd side must lie at least 60 dB below the even one.
    EXPECT_LT (rms (out.odd), rms (out.even) * 1e-3);
}

TEST (ResonatorPart, StringReverbModelInvertsTheEvenOutput)
{
    PartBench bench (5, 1);
    bench.patch = { 0.25f, 0.7f, 0.0f, 0.5f }; // spread gives equal sides; the reverb is mostly dry
    const auto out = bench.render (400, true);
    double product = 0.0, oddEnergy = 0.0, evenEnergy = 0.0;
    for (std::size_t i = 0; i < out.odd.size(); ++i)
    {
        product += out.odd[i] * out.even[i];
        oddEnergy += out.odd[i] * out.odd[i];
        evenEnergy += out.even[i] * out.even[i];
    }
    // This is the normalised correlation of the two sides: 1 for equal signals, -1 for exact
    // inversion. The limit of -0.7 leaves room for the reverb, which differs between the sides.
    EXPECT_LT (product / std::sqrt (oddEnergy * evenEnergy), -0.7);
}

TEST (ResonatorPart, LimiterHoldsASteadyFullScaleOutputNearItsCeiling)
{
    PartBench bench (3, 1); // FM voice at damping 1: amplitude held at 1
    bench.patch = { 0.234f, 0.0f, 1.0f, 0.5f };
    bench.performance.note = 48.0f;
    const auto out = bench.render (4000);
    // An envelope above 1 shows that the limiter is really reducing the level; otherwise the peak
    // check could pass on a signal that was merely quiet.
    EXPECT_GT (bench->getLimiterEnvelope(), 1.0f);
    const float ceiling = softClip (0.8f);
    // The peak is taken from sample 72000 on, so the limiter's settling is left out.
    EXPECT_NEAR (peak (out.odd, 72000), ceiling, 0.03f);
}

TEST (ResonantBodyProcessor, FirstFrameArrivesAfterOneBlock)
{
    // A block is 24 frames at 48 kHz, so 23 samples are silent and the 24th carries sound. At 44.1
    // kHz the same time is 24 x 44100 / 48000 = 22.05 host samples, hence 22 silent ones.
    for (const auto& [rate, firstSample] : { std::pair{ 48000.0, 23 }, { 44100.0, 22 } })
    {
        auto processor = std::make_unique<ResonantBodyProcessor>();
        processor->prepare (rate);
        ResonantBodyInputs in;
        in.strum = 1.0f;
        for (int s = 0; s < firstSample; ++s)
        {
            const auto out = processor->process (in);
            ASSERT_EQ (out[0], 0.0f) << rate << " Hz, sample " << s;
        }
        EXPECT_NE (processor->process (in)[0], 0.0f) << rate << " Hz";
    }
}

TEST (ResonantBodyProcessor, EachRisingEdgeStrumsOnceInTheNextBlock)
{
    auto processor = std::make_unique<ResonantBodyProcessor>();
    ResonantBodyInputs in;
    // With two voices each strum flips the active voice, so the voice number tells one strum from
    // none or two.
    in.polyphony = 2;
    const auto run = [&] (std::vector<float> strum)
    {
        for (float s : strum)
        {
            in.strum = s;
            processor->process (in);
        }
    };
    run (std::vector<float> (48, 0.0f));
    EXPECT_EQ (processor->part().getActiveVoice(), 0);

    // One host sample at 1 V is caught.
    run ({ 0.1f });
    // The edge is latched until a block starts, so a gate far shorter than a block is not lost.
    // The 24 samples that follow reach that block.
    EXPECT_TRUE (processor->strumPending());
    run (std::vector<float> (24, 0.0f));
    EXPECT_EQ (processor->part().getActiveVoice(), 1);

    // Held high for many blocks: one strum.
    run (std::vector<float> (240, 1.0f));
    run (std::vector<float> (24, 0.0f));
    EXPECT_EQ (processor->part().getActiveVoice(), 0);

    // Two edges inside one block: still one strum.
    run ({ 1.0f, 0.0f, 1.0f, 0.0f });
    run (std::vector<float> (48, 0.0f));
    EXPECT_EQ (processor->part().getActiveVoice(), 1);

    // Below 1 V nothing happens.
    run ({ 0.09f, 0.0f });
    run (std::vector<float> (48, 0.0f));
    EXPECT_EQ (processor->part().getActiveVoice(), 1);
}

TEST (ResonantBodyProcessor, ControlsAreClampedAsTheRecordSays)
{
    auto processor = std::make_unique<ResonantBodyProcessor>();
    ResonantBodyInputs in;
    in.model = 2;
    in.structure = 0.35f;
    const auto run = [&] (int samples)
    {
        for (int s = 0; s < samples; ++s)
            processor->process (in);
    };

    in.structureCv = 5.0f; // 0.35 + 1: held at 1
    run (48);
    // Full structure gives 0.74 x 1.35135, about 1, and zero structure below gives -0.24 x 4.166,
    // about -1: the two ends of the dispersion. Starting from 0.35, either CV overshoots the
    // range.
    EXPECT_NEAR (processor->part().string (0).dispersion, 0.74f * 1.35135f, 1e-5f);
    in.structureCv = -5.0f; // held at 0
    run (48);
    EXPECT_NEAR (processor->part().string (0).dispersion, -0.24f * 4.166f, 1e-5f);

    // The sum is 60 + 72 + 48 = 180, well past the highest note of 120.
    in.note = 60.0f + 6.0f * 12.0f + 48.0f; // V/OCT +6 V, coarse +48
    run (48);
    EXPECT_FLOAT_EQ (processor->part().getTrackedNote(), 120.0f);

    // Both values lie outside their ranges: model 9 is held to 5, the last model, and polyphony 0
    // is raised to 1.
    in.model = 9;
    in.polyphony = 0;
    run (48);
    EXPECT_EQ (processor->part().getModel(), 5);
    EXPECT_EQ (processor->part().getPolyphony(), 1);

    // Raising the polyphony gives the new voices voice 0's note plus 0.05 semitone steps.
    in.note = 60.0f;
    in.model = 0;
    run (48);
    // No strum follows, so the voices' notes come from the polyphony change alone, taken up within
    // one block.
    in.polyphony = 3;
    run (24);
    EXPECT_NEAR (processor->part().getVoiceNote (1), processor->part().getVoiceNote (0) + 0.05f, 1e-4f);
    EXPECT_NEAR (processor->part().getVoiceNote (2), processor->part().getVoiceNote (0) + 0.10f, 1e-4f);
}

namespace
{
// One row for each model. A tolerance of 0 does not ask for a perfect pitch but selects the
// spectral check.
struct ModelCase
{
    int model;
    float structure;
    double octaveOffset; // where the heard fundamental lies against the played note
    double tolerance;    // cents; 0 for the many-string chords, checked by their spectrum
};

class ResonantBodyModels : public ::testing::TestWithParam<ModelCase>
{
};
} // namespace

TEST_P (ResonantBodyModels, SoundsFromAStrumAtTheVOctPitch)
{
    const auto& c = GetParam();
    for (float volts : { 0.0f, 1.0f })
    {
        BodyRig bench;
        bench.set ("model", (float) c.model);
        bench.set ("structure", c.structure);
        bench.set ("damping", 0.8f);
        bench.set ("brightness", 0.7f);
        bench.rig.render (0.01);
        const auto out = bench.strum (volts, 0.25);
        const auto odd = out.voltages (bench.odd);
        // 0 V is note 60 and one volt is twelve semitones, so the second pass expects note 72.
        const double hz = noteHz (60.0 + 12.0 * volts) * std::exp2 (c.octaveOffset);
        // Samples 2400 to 12000 run from 50 to 250 ms, which leaves out the attack.
        EXPECT_GT (rms (odd, 2400, 12000), 0.05) << volts << " V";
        if (c.tolerance == 0.0)
        {
            // Several strings sound together: the played note stands out from a tone beside it.
            EXPECT_GT (toneLevel (odd, hz, 48000.0, 2400, 12000),
                       4.0 * toneLevel (odd, hz * std::exp2 (2.0 / 12.0), 48000.0, 2400, 12000))
                << volts << " V";
            continue;
        }
        // The search reaches a factor of 1.4 to either side, less than an octave, so neither the
        // octave above nor the one below can be reported as the fundamental.
        const double measured = fundamentalFrequency (odd, 48000.0, hz / 1.4, hz * 1.4, 2400, 12000);
        EXPECT_NEAR (cents (measured, hz), 0.0, c.tolerance) << volts << " V";
    }
}

INSTANTIATE_TEST_SUITE_P (Models, ResonantBodyModels,
                          ::testing::Values (ModelCase{ 0, 0.25f, 0.0, 3.0 }, ModelCase{ 1, 1.0f, 0.0, 0.0 },
                                             ModelCase{ 2, 0.25f, 0.0, 5.0 }, ModelCase{ 3, 0.234f, 0.0, 5.0 },
                                             ModelCase{ 4, 0.35f, 0.0, 0.0 }, ModelCase{ 5, 0.25f, 0.0, 5.0 }),
                          [] (const auto& info) { return "model" + std::to_string (info.param.model); });

TEST (ResonantBodyRack, FourVoicesKeepEarlierNotesRingingAndOneVoiceDoesNot)
{
    const auto levels = [] (int voices)
    {
        BodyRig bench;
        bench.set ("polyphony", (float) voices);
        bench.set ("structure", 0.25f);
        bench.set ("damping", 0.85f);
        bench.rig.render (0.01);
        bench.strum (-1.0f, 0.2);                  // note 48
        const auto out = bench.strum (-0.5f, 0.3); // note 54
        // Different voices can go to different outputs, so both are summed to find each note
        // wherever it sounds.
        const auto mix = sum (out, bench.odd, bench.even);
        return std::pair{ toneLevel (mix, noteHz (48), 48000.0, 2400, 12000),
                          toneLevel (mix, noteHz (54), 48000.0, 2400, 12000) };
    };
    const auto [firstPoly, secondPoly] = levels (4);
    // Makes sure the second note sounds at all, so the ratio below does not compare two silences.
    EXPECT_GT (secondPoly, 1e-3);
    EXPECT_GT (firstPoly, secondPoly * 0.1) << "the first voice rings on";
    const auto [firstMono, secondMono] = levels (1);
    EXPECT_GT (secondMono, 1e-3);
    EXPECT_LT (firstMono, secondMono * 0.05) << "one voice moves to the new note";
}

TEST (ResonantBodyRack, FmInputTransposesByItsAmountAndLevelZeroIsSilent)
{
    struct Case
    {
        float fmVolts, amount;
        double semitones;
    };
    // The shift is volts x 12 x amount: 2 x 12 x -0.5 = -12 and 1 x 12 x 0.25 = 3. 10 V at full
    // amount would be 120 semitones and is held at 48.
    const Case cases[] = { { 2.0f, -0.5f, -12.0 }, { 10.0f, 1.0f, 48.0 }, { 1.0f, 0.25f, 3.0 } };
    for (const auto& c : cases)
    {
        BodyRig bench;
        bench.set ("structure", 0.25f);
        bench.set ("damping", 0.8f);
        bench.set ("fmAmount", c.amount);
        bench.source.set (2, c.fmVolts);
        bench.rig.render (0.01);
        const auto out = bench.strum (-2.0f, 0.3); // note 36
        const double hz = noteHz (36.0 + c.semitones);
        const double measured =
            fundamentalFrequency (out.voltages (bench.odd), 48000.0, hz / 1.4, hz * 1.4, 4800, 14400);
        EXPECT_NEAR (cents (measured, hz), 0.0, 5.0) << c.fmVolts << " V at amount " << c.amount;
    }

    BodyRig bench;
    // Strummed first, so the module is still ringing when the level drops and the exact zero comes
    // from the level, not from decay.
    bench.strum (0.0f, 0.1);
    bench.set ("level", 0.0f);
    const auto out = bench.rig.render (0.05);
    EXPECT_EQ (peak (out.voltages (bench.odd)), 0.0f);
    EXPECT_EQ (peak (out.voltages (bench.even)), 0.0f);
}

TEST (ResonantBodyStress, EveryModelStaysFiniteAndBoundedAtItsClamps)
{
    // Damping 1 (no loss), structure at both ends, FM and V/OCT at their clamps, a loud input
    // and frequent strums: nothing may run away, go non-finite or read outside its memory.
    std::uint32_t randomWord = 0x21u;
    SharedRandomScope sharedRandom (randomWord);
    std::uint32_t noise = 12345u;
    const auto nextNoise = [&noise]
    {
        // The unsigned product wraps modulo 2^32, which the generator relies on. The fixed seed
        // makes a failing run repeatable.
        noise = noise * 1664525u + 1013904223u;
        // Scales the 32-bit word to between 0 and 1, then to between -20 and 20.
        return (float) noise * 0x1.0p-32f * 40.0f - 20.0f;
    };
    // 6 models x 2 voice counts x 2 structures x 2 pitch extremes make 48 runs, each on a fresh
    // processor so that one run's state cannot hide or cause a failure in the next.
    for (int model = 0; model < 6; ++model)
        for (int voices : { 1, 4 })
            for (float structure : { 0.0f, 1.0f })
                for (const auto& [note, fm] : { std::pair{ 120.0f + 200.0f, 10.0f }, { -96.0f - 200.0f, -10.0f } })
                {
                    auto processor = std::make_unique<ResonantBodyProcessor>();
                    ResonantBodyInputs in;
                    in.model = model;
                    in.polyphony = voices;
                    in.structure = structure;
                    in.damping = 1.0f;
                    in.dampingCv = 20.0f;
                    in.brightness = structure;
                    in.position = 1.0f - structure;
                    in.note = note;
                    in.fm = fm;
                    in.fmAmount = 1.0f;
                    in.level = 1.0f;
                    float largest = 0.0f;
                    for (int s = 0; s < 12000; ++s)
                    {
                        in.audio = nextNoise();
                        // Ten samples high in every 300, so 40 strums in a run.
                        in.strum = s % 300 < 10 ? 1.0f : 0.0f;
                        // Turns the internal exciter off halfway, so both settings run under the
                        // same extremes and the second half starts from a loud state.
                        if (s == 6000)
                            in.internalExciter = false;
                        const auto out = processor->process (in);
                        for (float x : out)
                        {
                            // Checked before the maximum is taken: std::max would drop a NaN, as
                            // comparing with it is false, and the bound below would still pass.
                            ASSERT_FALSE (isBadSample (x))
                                << "model " << model << ", " << voices << " voices, sample " << s;
                            largest = std::max (largest, std::fabs (x));
                        }
                    }
                    EXPECT_LE (largest, 10.0f);
                }
}

TEST (ResonantBodyRack, PlaysInTuneAtOtherHostRatesAfterPrepare)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        BodyRig bench;
        bench.set ("structure", 0.25f);
        bench.set ("damping", 0.8f);
        // The rate changes after the module has been added and set up, so the module must retune
        // itself and keep its settings.
        bench.rig.prepare (rate);
        bench.rig.render (0.01);
        const auto out = bench.strum (0.0f, 0.2);
        const auto odd = out.voltages (bench.odd);
        // The range is given in seconds because the sample count depends on the rate: 2205 to 8820
        // at 44.1 kHz, 4800 to 19200 at 96 kHz.
        const auto begin = (std::size_t) (rate * 0.05), end = (std::size_t) (rate * 0.2);
        EXPECT_GT (rms (odd, begin, end), 0.05) << rate;
        // Note 60 is about 261.6 Hz. The search from 200 to 340 Hz spans less than an octave, so
        // an octave error cannot pass as the note.
        EXPECT_NEAR (cents (fundamentalFrequency (odd, rate, 200.0, 340.0, begin, end), noteHz (60.0)), 0.0, 3.0)
            << rate;
    }
}
