// The core voice modules rendered through the rig: pitch by zero crossings, gains by RMS,
// envelope timing in samples, channel counts, readouts and the vcf's display record.

#include "modules/CoreVoices.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The frequency at 0 V on the pitch input. Expected pitches below are multiples of it, doubling
// with each volt.
constexpr double middleC = 261.62558;

// Frequency ratio for an interval in semitones: 12 gives 2, 7 gives about 1.498 and -1 about
// 0.944.
double semitones (double st) { return std::pow (2.0, st / 12.0); }
} // namespace

//==============================================================================
TEST (CoreVoicesMidiCv, ChannelKShowsVoiceKUpToTheVoiceCount)
{
    struct Case
    {
        float voicesParameter;
        int expectedChannels;
    };
    // The 2.5 row checks that a fractional voice count rounds up to 3 channels. The rows with 8
    // and 16 voices go past the seven voices filled below.
    const Case cases[] = { { 1.0f, 1 }, { 4.0f, 4 }, { 2.5f, 3 }, { 8.0f, 8 }, { 16.0f, 16 } };

    for (auto& c : cases)
    {
        Rig rig;
        auto midiCv = rig.add (ModuleType::midiCv);
        rig.setParameter (midiCv, 0, c.voicesParameter);
        // Six held notes; voice 6 released but keeps its note.
        for (int k = 0; k < 7; ++k)
            rig.engine().midiVoices[(size_t) k] =
                { k < 6, (std::uint8_t) (48 + 3 * k), 0.1f * (float) (k + 1), (std::uint64_t) k + 1 };
        const int pitch = rig.watch (midiCv, 0), gate = rig.watch (midiCv, 1), velocity = rig.watch (midiCv, 2);
        auto out = rig.renderSamples (4);

        SCOPED_TRACE ("voices " + std::to_string (c.voicesParameter));
        for (int w : { pitch, gate, velocity })
            EXPECT_EQ (out.channelCounts (w).back(), c.expectedChannels);
        // Expected values come from the engine's own voices, so channels past the seven filled
        // ones are checked against whatever those voices hold. Voice 0 has note 48, which is -1 V.
        // Voice 6 has note 66: 0.5 V of pitch with its gate at 0 V.
        for (int k = 0; k < c.expectedChannels; ++k)
        {
            const auto& voice = rig.engine().midiVoices[(size_t) k];
            EXPECT_FLOAT_EQ (out.voltages (pitch, k).back(), ((float) voice.note - 60.0f) / 12.0f) << k;
            EXPECT_EQ (out.voltages (gate, k).back(), voice.gate ? 10.0f : 0.0f) << k;
            EXPECT_FLOAT_EQ (out.voltages (velocity, k).back(), voice.velocity * 10.0f) << k;
        }
    }
}

//==============================================================================
TEST (CoreVoicesVco, PitchFollowsOneVoltPerOctaveCoarseFineAndFm)
{
    struct Case
    {
        const char* name;
        float pitchVolts, coarse, fine, fmVolts, fmDepth;
        double expectedHz;
    };
    // FM at full depth moves the pitch one octave per 5 V, unlike the pitch input's one octave per
    // volt. In the last row -5 V at half depth is half an octave down, which cancels the 0.5 V on
    // the pitch input and leaves middle C.
    const Case cases[] = {
        { "middle C", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, middleC },
        { "one volt up", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0 * middleC },
        { "two volts down", -2.0f, 0.0f, 0.0f, 0.0f, 0.0f, middleC / 4.0 },
        { "a fifth up", 0.0f, 7.0f, 0.0f, 0.0f, 0.0f, middleC * semitones (7.0) },
        { "fine a semitone down", 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, middleC * semitones (-1.0) },
        { "fm five volts full depth", 0.0f, 0.0f, 0.0f, 5.0f, 1.0f, 2.0 * middleC },
        { "fm minus five at half depth", 0.5f, 0.0f, 0.0f, -5.0f, 0.5f, middleC },
    };

    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto vco = rig.add (ModuleType::vco);
        rig.connect (source.id(), 0, vco, 0);
        rig.connect (source.id(), 1, vco, 1);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        rig.setParameter (vco, 0, c.coarse);
        rig.setParameter (vco, 1, c.fine);
        // Index 2 is the pulse width and stays at its default, since only the sine is measured
        // here.
        rig.setParameter (vco, 3, c.fmDepth);
        const int sine = rig.watch (vco, 0);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.name);
        // The pitch is checked twice: once measured from the rendered sine, and once from the
        // module's own readout. The readout needs no measurement, so its tolerance is ten times
        // tighter.
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sine), rig.sampleRate()), c.expectedHz, c.expectedHz * 1e-4);
        EXPECT_NEAR (readoutOf (rig, vco), c.expectedHz, c.expectedHz * 1e-5);
    }
}

TEST (CoreVoicesVco, UnpatchedPlaysMiddleCAtFourVoltsOnOneChannel)
{
    Rig rig;
    auto vco = rig.add (ModuleType::vco);
    const int sine = rig.watch (vco, 0), saw = rig.watch (vco, 1), pulse = rig.watch (vco, 2),
              triangle = rig.watch (vco, 3);
    auto out = rig.render (1.0);

    // Looks at the count of every sample, not just the last, so a brief change of width at the
    // start would fail too.
    for (int w : { sine, saw, pulse, triangle })
        for (int count : out.channelCounts (w))
            ASSERT_EQ (count, 1);
    EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sine), 48000.0), middleC, middleC * 1e-4);
    EXPECT_NEAR (peak (out.voltages (sine)), 4.0f, 0.001f);
    EXPECT_NEAR (peak (out.voltages (triangle)), 4.0f, 0.01f);
    // A saw between +-4 V has an RMS of 4 / sqrt 3, about 2.309 V. A pulse that switches between
    // +-4 V has an RMS of 4 V at whatever duty cycle, so the next check does not depend on the
    // pulse width.
    EXPECT_NEAR (rms (out.voltages (saw)), 4.0 / std::sqrt (3.0), 0.05);
    EXPECT_NEAR (rms (out.voltages (pulse)), 4.0, 0.1);
    EXPECT_LE (peak (out.voltages (saw)), 4.0f);
}

TEST (CoreVoicesVco, RunsTheWidestInputsVoicesWithOneChannelFmOnAll)
{
    Rig rig;
    TestSource source (rig);
    auto vco = rig.add (ModuleType::vco);
    rig.connect (source.id(), 0, vco, 0);
    rig.connect (source.id(), 1, vco, 1);
    // Four pitch channels meet a single FM channel, whose 5 V must reach all four voices and not
    // just the first.
    source.set (0, { 0.0f, 1.0f, -1.0f, 0.5f });
    source.set (1, 5.0f);
    rig.setParameter (vco, 3, 1.0f); // one octave up on every voice
    const int sine = rig.watch (vco, 0), pulse = rig.watch (vco, 2);
    auto out = rig.render (0.5);

    EXPECT_EQ (out.channelCounts (sine).back(), 4);
    EXPECT_EQ (out.channelCounts (pulse).back(), 4);
    const double volts[] = { 0.0, 1.0, -1.0, 0.5 };
    for (int n = 0; n < 4; ++n)
    {
        // The + 1.0 is the octave added by the FM input. The four voices are expected near 523,
        // 1047, 262 and 740 Hz.
        const double expected = middleC * std::pow (2.0, volts[n] + 1.0);
        // Half a second holds half as many cycles as the one-second pitch tests, so the tolerance
        // is twice theirs.
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sine, n), 48000.0), expected, expected * 2e-4) << n;
    }
}

TEST (CoreVoicesVco, FrequencyIsClampedToOneHertzAndFortyFivePercentOfTheRate)
{
    struct Case
    {
        double rate;
        float pitchVolts;
        float expectedHz;
    };
    // 45 % of 44100 is 19845 and of 48000 is 21600. Unclamped, 10 V would ask for about 268 kHz
    // and -20 V for about 0.00025 Hz, so each row lands on a limit.
    const Case cases[] = {
        { 44100.0, 10.0f, 19845.0f },
        { 48000.0, 10.0f, 21600.0f },
        { 48000.0, -20.0f, 1.0f },
    };
    for (auto& c : cases)
    {
        Rig rig (c.rate);
        TestSource source (rig);
        auto vco = rig.add (ModuleType::vco);
        rig.connect (source.id(), 0, vco, 0);
        source.set (0, c.pitchVolts);
        // Two samples are enough because the check reads the readout and does not measure the
        // waveform.
        rig.renderSamples (2);
        EXPECT_FLOAT_EQ (readoutOf (rig, vco), c.expectedHz) << c.rate << " Hz, " << c.pitchVolts << " V";
    }
}

TEST (CoreVoicesVco, SyncRisingEdgeRestartsThePhaseOnce)
{
    Rig rig;
    TestSource source (rig);
    auto vco = rig.add (ModuleType::vco);
    rig.connect (source.id(), 3, vco, 3);
    rig.setParameter (vco, 4, 1.0f); // 5 V amplitude
    const int sine = rig.watch (vco, 0);
    // Moves the phase well away from zero, to about 5.45 cycles. Without this run a missing reset
    // could look like a working one.
    rig.renderSamples (1000);

    // The sync input stays high for all three samples. If the level and not the edge caused the
    // restart, each sample would repeat the first one's value.
    source.set (3, 5.0f);
    auto out = rig.renderSamples (3);
    // The phase step per sample, about 0.00545 cycles, rounded to single precision.
    const double dt = (double) (float) (middleC * (1.0 / 48000.0));
    // The reset comes before this sample's increment, so the first sample is one increment in.
    EXPECT_NEAR (out.voltages (sine)[0], 5.0 * std::sin (2.0 * M_PI * dt), 1e-4);
    // Two and three steps after the reset the phase must still be moving on: about 0.171, 0.342
    // and 0.513 V in turn.
    EXPECT_NEAR (out.voltages (sine)[1], 5.0 * std::sin (2.0 * M_PI * 2.0 * dt), 1e-4);
    EXPECT_NEAR (out.voltages (sine)[2], 5.0 * std::sin (2.0 * M_PI * 3.0 * dt), 1e-4);
}

TEST (CoreVoicesVco, PulseWidthAndPwmSetTheDutyCycleWithinItsLimits)
{
    struct Case
    {
        float width, pwmVolts;
        double expectedDuty;
    };
    // Each volt of PWM adds 5 % of duty: 0.5 + 4 x 0.05 = 0.7. The third row would reach 1.4 and
    // stops at 0.95; the last would reach -0.45 and stops at 0.05.
    const Case cases[] = { { 0.25f, 0.0f, 0.25 }, { 0.5f, 4.0f, 0.7 }, { 0.9f, 10.0f, 0.95 }, { 0.05f, -10.0f, 0.05 } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto vco = rig.add (ModuleType::vco);
        rig.connect (source.id(), 2, vco, 2);
        source.set (2, c.pwmVolts);
        // Two octaves down, a cycle lasts about 734 samples. An edge that is off by one sample
        // then moves the duty by about 0.0014, well inside the tolerance of 0.005.
        rig.setParameter (vco, 0, -24.0f);
        rig.setParameter (vco, 2, c.width);
        const int pulse = rig.watch (vco, 2);
        const auto samples = rig.render (1.0).voltages (pulse);
        // The share of positive samples is the duty cycle. The unfinished cycle at the end of the
        // second shifts it by less than the tolerance.
        const auto high = std::count_if (samples.begin(), samples.end(), [] (float v) { return v > 0.0f; });
        EXPECT_NEAR ((double) high / (double) samples.size(), c.expectedDuty, 0.005)
            << c.width << ", " << c.pwmVolts << " V";
    }
}

//==============================================================================
TEST (CoreVoicesVcf, ResponsesMatchTheStateVariableFilterAtTheirCutoff)
{
    struct Case
    {
        const char* name;
        int output; // 0 low-pass, 1 band-pass, 2 high-pass
        float cutoffHz, resonance;
        // Gains are linear ratios, so 0.7071 is 3 dB down. The high-pass at a tenth of its cutoff
        // gives 0.1 squared = 0.01. Two octaves above the cutoff an analogue low-pass would give
        // 0.0624, and the frequency warping of a digital filter at 48 kHz lowers that to about
        // 0.06.
        double signalHz, expectedGain, tolerance;
    };
    // resonance 0.2929 gives k = sqrt 2 (a maximally flat response); 0.9 gives k = 0.2.
    const Case cases[] = {
        { "low-pass passes a low tone", 0, 1000.0f, 0.2929f, 100.0, 1.0, 0.02 },
        { "low-pass at its cutoff", 0, 1000.0f, 0.2929f, 1000.0, 0.7071, 0.02 },
        { "low-pass two octaves up", 0, 1000.0f, 0.2929f, 4000.0, 0.0598, 0.006 },
        { "high-pass stops a low tone", 2, 1000.0f, 0.2929f, 100.0, 0.01, 0.002 },
        { "high-pass passes a high tone", 2, 1000.0f, 0.2929f, 8000.0, 1.0, 0.02 },
        { "band-pass at its cutoff is 1/k", 1, 1000.0f, 0.2929f, 1000.0, 0.7071, 0.02 },
        { "resonant low-pass at its cutoff is 1/k", 0, 1000.0f, 0.9f, 1000.0, 5.0, 0.15 },
    };

    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto vco = rig.add (ModuleType::vco);
        auto vcf = rig.add (ModuleType::vcf);
        rig.connect (source.id(), 0, vco, 0);
        rig.connect (vco, 0, vcf, 0);
        // The inverse of the pitch law: 1000 Hz needs log2 (1000 / 261.63), about 1.93 V, and 100
        // Hz needs a negative voltage.
        source.set (0, (float) std::log2 (c.signalHz / middleC));
        rig.setParameter (vco, 4, 0.2f); // a 1 V sine
        rig.setParameter (vcf, 0, c.cutoffHz);
        rig.setParameter (vcf, 1, c.resonance);
        // Drive 0 is a drive factor of 1, which is what the tanh formula below assumes. With more
        // drive the reference level would no longer match.
        rig.setParameter (vcf, 2, 0.0f);
        const int input = rig.watch (vco, 0), output = rig.watch (vcf, c.output);
        auto out = rig.render (0.5);

        // The filter sees the input after its drive stage: 5 tanh (0.2 x).
        auto driven = out.voltages (input);
        for (auto& v : driven)
            v = 5.0f * std::tanh (0.2f * v);
        // Output and reference are measured with the same setting, 12000 being half of the 24000
        // rendered samples. RMS makes the filter's phase shift irrelevant, and dividing by the
        // driven signal keeps the drive stage's own loss out of the gain.
        const double gain = rms (out.voltages (output), 12000) / rms (driven, 12000);
        EXPECT_NEAR (gain, c.expectedGain, c.tolerance) << c.name;
    }
}

TEST (CoreVoicesVcf, ReadoutAndDisplayRecordShowTheClampedSettings)
{
    struct Case
    {
        const char* name;
        double rate;
        float cutoffHz, cutoffCv, cvDepth, resonance, resonanceCv, drive;
        float expectedCutoff, expectedResonanceFactor, expectedDrive;
    };
    // The resonance factor is 1/k with k = 2 (1 - resonance): 0.25 gives 1 / 1.5 and the limit
    // 0.99 gives 50. The drive factor is 1 + 8 x drive, so 0.15 gives 2.2 and 1 gives 9. The low
    // clamp is reached because 20 Hz lowered by ten octaves would be about 0.02 Hz.
    const Case cases[] = {
        { "defaults", 48000.0, 1800.0f, 0.0f, 0.35f, 0.25f, 0.0f, 0.15f, 1800.0f, 1.0f / 1.5f, 2.2f },
        { "one volt at full depth doubles", 48000.0, 1000.0f, 1.0f, 1.0f, 0.25f, 0.0f, 0.0f, 2000.0f, 1.0f / 1.5f,
          1.0f },
        { "clamped at 42 % of 44.1 kHz", 44100.0, 20000.0f, 0.0f, 0.0f, 0.25f, 0.0f, 1.0f, 18522.0f, 1.0f / 1.5f,
          9.0f },
        { "clamped at 10 Hz", 48000.0, 20.0f, -10.0f, 1.0f, 0.25f, 0.0f, 0.0f, 10.0f, 1.0f / 1.5f, 1.0f },
        { "resonance CV reaches 0.99", 48000.0, 1800.0f, 0.0f, 0.0f, 0.98f, 10.0f, 0.0f, 1800.0f, 50.0f, 1.0f },
    };

    for (auto& c : cases)
    {
        Rig rig (c.rate);
        TestSource source (rig);
        auto vcf = rig.add (ModuleType::vcf);
        rig.connect (source.id(), 0, vcf, 0);
        rig.connect (source.id(), 1, vcf, 1);
        rig.connect (source.id(), 2, vcf, 2);
        // Three silent channels: the level does not matter here, but the count must show up in the
        // record's channelCount.
        source.set (0, 0.0f, 3);
        source.set (1, c.cutoffCv);
        source.set (2, c.resonanceCv);
        // Listed in the module's parameter order, where drive comes before CV depth. The fields of
        // Case are in a different order.
        const float parameters[] = { c.cutoffHz, c.resonance, c.drive, c.cvDepth };
        for (int p = 0; p < 4; ++p)
            rig.setParameter (vcf, p, parameters[p]);
        rig.renderSamples (3);

        SCOPED_TRACE (c.name);
        const auto& display = rig.slot (vcf).state<VcfDisplayRecord>();
        EXPECT_FLOAT_EQ (readoutOf (rig, vcf), c.expectedCutoff);
        EXPECT_FLOAT_EQ (display.cutoffHz, c.expectedCutoff);
        // At resonance 0.99 the factor divides by a small difference of floats, which magnifies
        // their rounding. A relative tolerance allows for that where an almost exact comparison
        // might fail.
        EXPECT_NEAR (display.resonanceFactor, c.expectedResonanceFactor, c.expectedResonanceFactor * 1e-4);
        EXPECT_FLOAT_EQ (display.driveFactor, c.expectedDrive);
        EXPECT_EQ (display.sampleRate, (float) c.rate);
        EXPECT_EQ (display.channelCount, 3);
        EXPECT_EQ (display.valid, 1);
    }
}

TEST (CoreVoicesVcf, PreparationClearsTheDisplayRecordAndKeepsTheModule)
{
    Rig rig (48000.0);
    auto vcf = rig.add (ModuleType::vcf);
    rig.setParameter (vcf, 0, 500.0f);
    rig.renderSamples (4);
    // Shows that the record was filled first; otherwise the check for a cleared record after
    // prepare() could pass without anything having been cleared.
    ASSERT_EQ (rig.slot (vcf).state<VcfDisplayRecord>().valid, 1);

    // A new rate invalidates what the display would draw, so the record must go back to invalid
    // while the cutoff the user set stays at 500 Hz.
    rig.prepare (96000.0);
    EXPECT_EQ (rig.slot (vcf).state<VcfDisplayRecord>().valid, 0);
    EXPECT_EQ (rig.slot (vcf).parameters[0], 500.0f);

    // One rendered sample must be enough to fill the record again, now with the new rate.
    rig.renderSamples (1);
    EXPECT_EQ (rig.slot (vcf).state<VcfDisplayRecord>().sampleRate, 96000.0f);
}

TEST (CoreVoicesVcf, ChannelsFollowTheAudioInputAlone)
{
    struct Case
    {
        int audioChannels; // 0: unconnected
        int cutoffChannels;
        int expected;
    };
    // In the middle row the audio input has no cable and the cutoff input carries five channels.
    // The filter must then run one channel, neither five nor none.
    const Case cases[] = { { 3, 5, 3 }, { 0, 5, 1 }, { 16, 1, 16 } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto vcf = rig.add (ModuleType::vcf);
        if (c.audioChannels > 0)
            rig.connect (source.id(), 0, vcf, 0);
        rig.connect (source.id(), 1, vcf, 1);
        // Zero audio channels means no cable in this table, so the source port itself is still
        // given at least one channel.
        source.set (0, 1.0f, std::max (1, c.audioChannels));
        source.set (1, 1.0f, c.cutoffChannels);
        const int low = rig.watch (vcf, 0), high = rig.watch (vcf, 2);
        auto out = rig.renderSamples (2);
        EXPECT_EQ (out.channelCounts (low).back(), c.expected);
        EXPECT_EQ (out.channelCounts (high).back(), c.expected);
    }
}

TEST (CoreVoicesVcf, HighestResonanceStaysFiniteWithinTwentyVolts)
{
    Rig rig;
    TestSource source (rig);
    auto vco = rig.add (ModuleType::vco);
    auto vcf = rig.add (ModuleType::vcf);
    // A pulse at the VCO's full 5 V level feeds the filter, with resonance, resonance CV and drive
    // all turned far up, so that the filter's limiting is put to work.
    rig.connect (vco, 2, vcf, 0);
    rig.connect (source.id(), 2, vcf, 2);
    source.set (2, 20.0f);
    rig.setParameter (vco, 4, 1.0f);
    rig.setParameter (vcf, 0, 261.62558f); // the resonance sits on the fundamental
    rig.setParameter (vcf, 1, 0.98f);
    rig.setParameter (vcf, 2, 1.0f);
    const int low = rig.watch (vcf, 0);
    auto out = rig.render (0.5);

    for (float v : out.voltages (low))
        ASSERT_FALSE (isBadSample (v));
    // The stored states are read once, after the render, so the 20 V bound is checked on the final
    // sample's values. The loop above covers every output sample, but only for being finite.
    const auto& voice = rig.slot (vcf).channels[0];
    EXPECT_LE (std::fabs (voice.stateA), 20.0f);
    EXPECT_LE (std::fabs (voice.stateB), 20.0f);
    EXPECT_GT (peak (out.voltages (low)), 15.0f); // the resonance really rang up to the limit
}

//==============================================================================
TEST (CoreVoicesVca, GainBlendsLinearAndSquareLawResponsesPlusBias)
{
    struct Case
    {
        const char* name;
        // Empty means no cable is connected, which is a different case from a cable carrying 0 V.
        std::optional<float> cvVolts;
        float bias, depth, response;
        float expectedGain;
    };
    // The CV is limited to 0 to 10 V and read as a fraction. The response then blends that
    // fraction with its square: at 5 V and 0.35 the gain is 0.35 x 0.25 + 0.65 x 0.5 = 0.4125. The
    // bias is added on top, and the total stops at 1.5, where full CV plus full bias would give 2.
    const Case cases[] = {
        { "no CV cable and no bias is silent", std::nullopt, 0.0f, 1.0f, 0.35f, 0.0f },
        { "no CV cable passes the bias", std::nullopt, 0.6f, 1.0f, 0.35f, 0.6f },
        { "linear half", 5.0f, 0.0f, 1.0f, 0.0f, 0.5f },
        { "square-law half", 5.0f, 0.0f, 1.0f, 1.0f, 0.25f },
        { "blended half", 5.0f, 0.0f, 1.0f, 0.35f, 0.35f * 0.25f + 0.65f * 0.5f },
        { "depth scales the CV", 10.0f, 0.0f, 0.5f, 0.0f, 0.5f },
        { "full CV plus full bias stops at 1.5", 10.0f, 1.0f, 1.0f, 1.0f, 1.5f },
        { "negative CV counts as none", -5.0f, 0.2f, 1.0f, 0.0f, 0.2f },
        { "CV above 10 V counts as 10 V", 20.0f, 0.0f, 1.0f, 0.0f, 1.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto vca = rig.add (ModuleType::vca);
        rig.connect (source.id(), 0, vca, 0);
        // With 2 V of audio the output is twice the gain, so the 1.5 limit shows as 3 V.
        source.set (0, 2.0f);
        if (c.cvVolts)
        {
            rig.connect (source.id(), 1, vca, 1);
            source.set (1, *c.cvVolts);
        }
        rig.setParameter (vca, 0, c.bias);
        rig.setParameter (vca, 1, c.depth);
        rig.setParameter (vca, 2, c.response);
        const int out = rig.watch (vca, 0);
        EXPECT_NEAR (rig.renderSamples (2).voltages (out).back(), 2.0f * c.expectedGain, 1e-5f) << c.name;
    }
}

TEST (CoreVoicesVca, ChannelsFollowTheWiderOfAudioAndCv)
{
    Rig rig;
    TestSource source (rig);
    auto vca = rig.add (ModuleType::vca);
    rig.connect (source.id(), 0, vca, 0);
    rig.connect (source.id(), 1, vca, 1);
    source.set (0, { 1.0f, 2.0f });
    source.set (1, { 10.0f, 10.0f, 10.0f, 5.0f, 0.0f });
    // Linear response, so 5 V of CV is a gain of 0.5. Bias and depth keep their defaults, which
    // the expected voltages take as 0 and 1.
    rig.setParameter (vca, 2, 0.0f);
    const int out = rig.watch (vca, 0);
    auto recording = rig.renderSamples (1);
    ASSERT_EQ (recording.channelCounts (out).back(), 5);
    // Channel 3 is the repeated 2 V x 0.5 = 1 V, and channel 4 is silent because its CV is 0 V.
    const float expected[] = { 1.0f, 2.0f, 2.0f, 1.0f, 0.0f }; // audio channel 1 repeats on 2..4
    for (int n = 0; n < 5; ++n)
        EXPECT_FLOAT_EQ (recording.voltages (out, n).back(), expected[n]) << n;
}

//==============================================================================
TEST (CoreVoicesLfo, RateFollowsItsCvAndStaysWithinItsLimits)
{
    struct Case
    {
        float rateHz, cvVolts, cvDepth;
        double expectedHz;
    };
    // The CV works in octaves scaled by its depth: 1 Hz with -2 V at depth 0.5 is one octave down,
    // 0.5 Hz. The last two rows ask for 30720 Hz and about 0.00001 Hz, and stop at 100 Hz and
    // 0.001 Hz.
    const Case cases[] = {
        { 5.0f, 0.0f, 0.0f, 5.0 },
        { 2.0f, 1.0f, 1.0f, 4.0 },
        { 1.0f, -2.0f, 0.5f, 0.5 },
        { 30.0f, 10.0f, 1.0f, 100.0 },
        { 0.01f, -10.0f, 1.0f, 0.001 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto lfo = rig.add (ModuleType::lfo);
        rig.connect (source.id(), 1, lfo, 1);
        source.set (1, c.cvVolts);
        rig.setParameter (lfo, 0, c.rateHz);
        rig.setParameter (lfo, 2, c.cvDepth);
        const int sine = rig.watch (lfo, 0);
        // At 0.5 Hz four seconds hold just two cycles. A cycle at 0.001 Hz would take 1000 s, so
        // that row renders briefly and relies on the readout alone.
        auto out = rig.render (c.expectedHz >= 0.5 ? 4.0 : 0.01);

        SCOPED_TRACE (c.rateHz);
        EXPECT_NEAR (readoutOf (rig, lfo), c.expectedHz, c.expectedHz * 1e-5);
        if (c.expectedHz >= 0.5)
        {
            EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sine), 48000.0), c.expectedHz, c.expectedHz * 1e-3);
        }
    }
}

TEST (CoreVoicesLfo, WaveformsAtAQuarterCycleScaledByDepth)
{
    Rig rig;
    auto lfo = rig.add (ModuleType::lfo);
    rig.setParameter (lfo, 0, 1.0f);
    rig.setParameter (lfo, 1, 3.0f);
    const int sine = rig.watch (lfo, 0), triangle = rig.watch (lfo, 1), square = rig.watch (lfo, 2),
              saw = rig.watch (lfo, 3);
    auto out = rig.renderSamples (12000); // the phase of sample 12000 is a quarter
    // At a quarter cycle the sine is at its top. The triangle starts at the bottom and is half way
    // up, at 0 V, the square is in its high half, and the rising saw is at 3 x (2 x 0.25 - 1) =
    // -1.5 V.
    EXPECT_NEAR (out.voltages (sine).back(), 3.0f, 1e-4f);
    EXPECT_NEAR (out.voltages (triangle).back(), 0.0f, 1e-3f);
    EXPECT_EQ (out.voltages (square).back(), 3.0f);
    EXPECT_NEAR (out.voltages (saw).back(), -1.5f, 1e-3f);

    // The total is now 24001 samples. Exactly 24000 would land on the square's switching point,
    // where rounding could decide the result. One sample further, the triangle has left its peak
    // by only 0.00025 V.
    out = rig.renderSamples (12001); // just past half a cycle
    EXPECT_EQ (out.voltages (square).back(), -3.0f);
    EXPECT_NEAR (out.voltages (triangle).back(), 3.0f, 1e-3f);
}

TEST (CoreVoicesLfo, ResetEdgeRestartsEachVoiceOnce)
{
    Rig rig;
    TestSource source (rig);
    auto lfo = rig.add (ModuleType::lfo);
    rig.connect (source.id(), 0, lfo, 0);
    // Both voices start low, so the later jump on channel 1 is a rising edge while channel 0 stays
    // unchanged.
    source.set (0, { 0.0f, 0.0f });
    rig.setParameter (lfo, 1, 10.0f);
    const int saw = rig.watch (lfo, 3);
    rig.renderSamples (5000);

    source.set (0, { 0.0f, 2.0f }); // only voice 1 sees an edge
    auto out = rig.renderSamples (2);
    // The saw covers 20 V per cycle, so at 1 Hz one sample moves it by about 0.0004 V. The rate is
    // left at its default, which these values take as 1 Hz.
    const float step = 2.0f * (1.0f / 48000.0f) * 10.0f;
    EXPECT_EQ (out.channelCounts (saw).back(), 2);
    // The tolerance is smaller than one step, so a second reset or a reset one sample late would
    // be noticed.
    EXPECT_NEAR (out.voltages (saw, 1)[0], -10.0f + step, 1e-4f);
    EXPECT_NEAR (out.voltages (saw, 1)[1], -10.0f + 2.0f * step, 1e-4f); // held high: no second reset
    // Voice 0 has run on through all 5001 samples and sits near -7.9 V, far from the -10 V of a
    // restart.
    EXPECT_NEAR (out.voltages (saw, 0)[0], 10.0f * (2.0f * 5001.0f / 48000.0f - 1.0f), 1e-3f);
}

//==============================================================================
namespace
{
// One ADSR wired for the tests below: source port 0 drives the gate, port 1 the retrigger, and
// both outputs are watched. The rig must stay the first member, because members are initialised in
// declaration order and both source and adsr use it.
struct EnvelopeRig
{
    Rig rig;
    TestSource source { rig };
    std::uint32_t adsr = rig.add (ModuleType::adsr);
    int envelope = -1, inverse = -1;

    // Times are in seconds, sustain is a fraction of 10 V and curve runs from -1 to 1. The
    // arguments are passed on by position, so their order must match the module's parameter
    // indices.
    EnvelopeRig (float attack, float decay, float sustain, float release, float curve)
    {
        rig.connect (source.id(), 0, adsr, 0);
        rig.connect (source.id(), 1, adsr, 1);
        const float parameters[] = { attack, decay, sustain, release, curve };
        for (int p = 0; p < 5; ++p)
            rig.setParameter (adsr, p, parameters[p]);
        envelope = rig.watch (adsr, 0);
        inverse = rig.watch (adsr, 1);
    }

    // Stage of voice 0 after the latest render. The tests expect 0 once a release has finished, 1
    // during the attack and 3 while holding at sustain.
    std::uint8_t stage() { return rig.slot (adsr).channels[0].stage; }
};
} // namespace

TEST (CoreVoicesAdsr, LinearAttackThenDecayToSustainThenRelease)
{
    EnvelopeRig e (0.01f, 0.06f, 0.5f, 0.12f, 0.0f);
    e.source.set (0, 10.0f);
    auto on = e.rig.render (0.5);
    const auto env = on.voltages (e.envelope);

    // Sample i is (i + 1) attack steps in: half way after 240 samples, full after 480.
    EXPECT_NEAR (env[239], 5.0f, 0.001f);
    // Position of the first maximum. A difference of one sample is accepted, since rounding in the
    // summed attack steps may delay the top.
    const auto top = (std::size_t) (std::max_element (env.begin(), env.end()) - env.begin());
    EXPECT_NEAR ((double) top, 479.0, 1.0);
    EXPECT_EQ (env[top], 10.0f);
    // The decay's time constant is a sixth of its time: 10 ms after the top, 1/e of the way is left.
    EXPECT_NEAR (env[top + 480], 10.0f * (0.5f + 0.5f * std::exp (-1.0f)), 0.05f);
    // An exact match half a second in: the decay must really arrive at the sustain level and the
    // stage must move on to 3, not just come close.
    EXPECT_EQ (env.back(), 5.0f);
    EXPECT_EQ (e.stage(), 3);
    for (std::size_t i = 0; i < env.size(); i += 97)
        ASSERT_NEAR (on.voltages (e.inverse)[i], 10.0f - env[i], 1e-5f);

    e.source.set (0, 0.0f);
    auto off = e.rig.render (0.5);
    const auto released = off.voltages (e.envelope);
    // The stage is read after the whole release, by which time the envelope must have reached
    // exactly 0 V and gone idle.
    EXPECT_EQ (e.stage(), 0);
    EXPECT_NEAR (released[959], 5.0f * std::exp (-1.0f), 0.03f); // 20 ms: one time constant
    EXPECT_EQ (released.back(), 0.0f);
    EXPECT_EQ (off.voltages (e.inverse).back(), 10.0f);
}

TEST (CoreVoicesAdsr, CurveBendsTheOutputNotTheTiming)
{
    struct Case
    {
        float curve;
        float expectedAtHalfAttack;
    };
    // At half attack the raw level is 0.5. Curve 1 cubes it to 0.125, curve 0.5 squares it to
    // 0.25, and curve -1 mirrors the cube: 1 - 0.125 = 0.875.
    const Case cases[] = {
        { 0.0f, 5.0f }, { 1.0f, 10.0f * 0.125f }, { -1.0f, 10.0f * (1.0f - 0.125f) }, { 0.5f, 2.5f }
    };
    for (auto& c : cases)
    {
        EnvelopeRig e (0.01f, 0.2f, 0.72f, 0.45f, c.curve);
        e.source.set (0, 10.0f);
        const auto env = e.rig.renderSamples (480).voltages (e.envelope);
        // Samples 239 and 479 are the half way and end points of a 10 ms attack for every curve,
        // so a curve that changed the timing would miss one of them.
        EXPECT_NEAR (env[239], c.expectedAtHalfAttack, 0.002f) << c.curve;
        EXPECT_NEAR (env[479], 10.0f, 0.02f) << c.curve;
    }
}

TEST (CoreVoicesAdsr, GateDuringReleaseRestartsTheAttackFromTheCurrentLevel)
{
    EnvelopeRig e (0.01f, 0.01f, 0.8f, 1.0f, 0.0f);
    e.source.set (0, 10.0f);
    e.rig.render (0.1);
    e.source.set (0, 0.0f);
    const float released = e.rig.render (0.1).voltages (e.envelope).back();
    // The release's time constant is a sixth of a second, so 0.1 s after the gate falls the level
    // should be near 8 x exp (-0.6) = 4.4 V. These bounds make sure the gate returns in the middle
    // of the release.
    ASSERT_GT (released, 2.0f);
    ASSERT_LT (released, 7.0f);

    e.source.set (0, 10.0f);
    const auto env = e.rig.renderSamples (2).voltages (e.envelope);
    // One attack step is 10 / 480, about 0.021 V. An attack that restarted from zero would give
    // just that step, without the released level beneath it.
    EXPECT_NEAR (env[0], released + 10.0f / 480.0f, 0.001f);
    EXPECT_EQ (e.stage(), 1);
}

TEST (CoreVoicesAdsr, RetriggerWithTheGateLowHoldsAtSustain)
{
    EnvelopeRig e (0.005f, 0.02f, 0.4f, 0.1f, 0.0f);
    // Only the retrigger input goes high; the gate stays low throughout this part. The envelope
    // must run its attack and decay and then hold 10 x 0.4 = 4 V, even after the retrigger falls.
    e.source.set (1, 10.0f);
    e.rig.renderSamples (10);
    e.source.set (1, 0.0f);
    auto out = e.rig.render (1.0);
    EXPECT_GT (peak (out.voltages (e.envelope)), 9.9f);
    EXPECT_EQ (out.voltages (e.envelope).back(), 4.0f);
    EXPECT_EQ (e.stage(), 3);

    e.source.set (0, 10.0f); // the gate rises (a new attack) and falls: only then a release
    e.rig.render (0.1);
    e.source.set (0, 0.0f);
    EXPECT_EQ (e.rig.render (1.0).voltages (e.envelope).back(), 0.0f);
}

TEST (CoreVoicesAdsr, TimesBelowOneMillisecondActAsOne)
{
    EnvelopeRig e (0.01f, 0.2f, 0.5f, 0.45f, 0.0f);
    // The parameters set by EnvelopeRig have to be in place before the raw write, or they would
    // replace it when they are applied later.
    e.rig.apply();
    e.rig.slot (e.adsr).parameters[0] = 0.0f; // below the control's range, as a raw value
    e.source.set (0, 10.0f);
    const auto env = e.rig.renderSamples (60).voltages (e.envelope);
    // One millisecond is 48 samples, so sample 23 is 24 steps in and half way up. An attack that
    // took the 0 literally would already be at the top.
    EXPECT_NEAR (env[23], 5.0f, 0.01f);
    EXPECT_EQ (env[48], 10.0f);
}

TEST (CoreVoicesAdsr, EachGateChannelIsItsOwnVoice)
{
    EnvelopeRig e (0.01f, 0.2f, 0.5f, 0.45f, 0.0f);
    // Channel 1 stays low between two high gates, so a state shared between voices would show up
    // as a voltage on it.
    e.source.set (0, { 10.0f, 0.0f, 10.0f });
    auto out = e.rig.renderSamples (240);
    EXPECT_EQ (out.channelCounts (e.envelope).back(), 3);
    EXPECT_EQ (out.channelCounts (e.inverse).back(), 3);
    EXPECT_NEAR (out.voltages (e.envelope, 0).back(), 5.0f, 0.01f);
    EXPECT_EQ (out.voltages (e.envelope, 1).back(), 0.0f);
    EXPECT_NEAR (out.voltages (e.envelope, 2).back(), 5.0f, 0.01f);
}

//==============================================================================
TEST (CoreVoicesAudioOutput, SumsScalesAndDrivesIntoTheHostOutput)
{
    struct Case
    {
        const char* name;
        std::vector<float> left;
        std::vector<float> right; // empty: the right input is unconnected
        float level, softClip;
        float expectedLeft, expectedRight;
    };
    // The host level is volts x 0.2, divided by the square root of the number of channels. In the
    // fourth row the right side has two channels, but four are summed with its last one repeated:
    // (1 + 3 + 3 + 3) x 0.2 / 2 = 1.0.
    const Case cases[] = {
        { "5 V is full scale, left feeds both sides", { 5.0f }, {}, 1.0f, 0.0f, 1.0f, 1.0f },
        { "eight voices are scaled by 1/sqrt 8", std::vector<float> (8, 1.0f), {}, 1.0f, 0.0f, 1.6f / std::sqrt (8.0f),
          1.6f / std::sqrt (8.0f) },
        { "both inputs at the output level", { 5.0f }, { -2.5f }, 0.8f, 0.0f, 0.8f, -0.4f },
        { "the wider side sets how many channels are summed", { 1.0f, 1.0f, 1.0f, 1.0f }, { 1.0f, 3.0f }, 1.0f, 0.0f,
          0.4f, 1.0f },
        { "full soft clip bends 10 V to about 1", { 10.0f }, {}, 1.0f, 1.0f, std::tanh (10.0f) / std::tanh (5.0f),
          std::tanh (10.0f) / std::tanh (5.0f) },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto output = rig.add (ModuleType::audioOutput);
        rig.connect (source.id(), 0, output, 0);
        source.set (0, c.left);
        // Leaving the cable out is what makes the left input feed both sides; a connected right
        // input at 0 V would be a different case.
        if (! c.right.empty())
        {
            rig.connect (source.id(), 1, output, 1);
            source.set (1, c.right);
        }
        rig.setParameter (output, 0, c.level);
        rig.setParameter (output, 1, c.softClip);

        // Results are read from the rig's host output and not from a watched port, since this
        // module's ports carry the meters.
        auto out = rig.renderSamples (2);
        EXPECT_NEAR (out.left.back(), c.expectedLeft, 1e-5f) << c.name;
        EXPECT_NEAR (out.right.back(), c.expectedRight, 1e-5f) << c.name;
    }
}

TEST (CoreVoicesAudioOutput, TwoMainOutputsAddAndMetersDecay)
{
    Rig rig;
    TestSource source (rig);
    auto first = rig.add (ModuleType::audioOutput);
    auto second = rig.add (ModuleType::audioOutput);
    rig.connect (source.id(), 0, first, 0);
    rig.connect (source.id(), 1, second, 0);
    rig.setParameter (first, 0, 1.0f);
    rig.setParameter (first, 1, 0.0f);
    rig.setParameter (second, 0, 1.0f);
    rig.setParameter (second, 1, 0.0f);
    source.set (0, 2.5f);
    source.set (1, -1.0f);
    const int leftMeter = rig.watch (first, 0), rightMeter = rig.watch (first, 1);
    auto on = rig.renderSamples (10);
    // 2.5 V gives 0.5 and -1 V gives -0.2, and the host output holds their sum, 0.3. The meters
    // watched here belong to the first module and must show its own 0.5, not that sum.
    EXPECT_NEAR (on.left.back(), 0.5f - 0.2f, 1e-6f);
    EXPECT_NEAR (on.voltages (leftMeter).back(), 5.0f, 1e-5f); // 10 x the host level 0.5
    EXPECT_NEAR (on.voltages (rightMeter).back(), 5.0f, 1e-5f);
    EXPECT_EQ (on.channelCounts (leftMeter).back(), 1);

    // Only the first module's input goes silent. The second one keeps playing, and its signal must
    // not hold up the first one's meter.
    source.set (0, 0.0f);
    auto off = rig.render (0.25); // exp (-4 T) per sample: 1/e after a quarter second
    EXPECT_NEAR (off.voltages (leftMeter).back(), 5.0f * std::exp (-1.0f), 0.01f);
}
