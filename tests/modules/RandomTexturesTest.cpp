// Random textures rendered through the rig. With a fixed module id the slot's generator is known,
// so the tests replay it to pin the order of the draws; the rest measures event rates, step
// timing, pulse lengths, levels and the grains' partials.

#include "engine/ModuleSlot.h"
#include "modules/dsp/SlotRandom.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Checks three random modules in two ways. Where exact values matter, the test seeds its own copy
// of the generator from the module id and advances it in the order the module is expected to draw,
// so one extra, missing or swapped draw breaks the samples that follow. Elsewhere it renders for
// longer and measures the result: value changes and gate pulses give event rates, step size gives
// brightness, and single-frequency magnitudes give the partials. The helpers here take the
// rendered voltages of one output channel.
int changesIn (const std::vector<float>& values)
{
    int changes = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        changes += values[i] != values[i - 1] ? 1 : 0;
    return changes;
}

// Rising edges of a gate output, and the length in samples of each high stretch.
std::vector<int> pulseLengths (const std::vector<float>& gate)
{
    std::vector<int> lengths;
    // Starting low makes a gate that is already high in the first sample count as a pulse.
    float previous = 0.0f;
    for (float v : gate)
    {
        // The new entry starts at 0 because the edge sample itself is counted just below. A pulse
        // still high at the end of the rendering is reported with the length seen so far.
        if (v >= 1.0f && previous < 1.0f)
            lengths.push_back (0);
        if (v >= 1.0f)
            ++lengths.back();
        previous = v;
    }
    return lengths;
}

// Mean jump between neighbouring samples, a cheap measure of brightness: filtering out high
// frequencies lowers it. Needs at least two values.
double meanStep (const std::vector<float>& values)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < values.size(); ++i)
        sum += std::fabs (values[i] - values[i - 1]);
    return sum / (double) (values.size() - 1);
}

// Magnitude of one frequency in a Hann-windowed signal.
double magnitudeAt (const std::vector<float>& samples, double sampleRate, double hz)
{
    double re = 0.0, im = 0.0;
    const auto size = (double) samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        // The taper keeps a partial that doesn't fit a whole number of cycles from leaking into
        // distant frequencies.
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / size);
        const double angle = 2.0 * std::numbers::pi * hz * (double) i / sampleRate;
        re += window * samples[i] * std::cos (angle);
        im += window * samples[i] * std::sin (angle);
    }
    // A sine of amplitude A gives about A / 4 here, half from the window and half from the
    // correlation, so results are meant to be compared as ratios.
    return std::hypot (re, im) / size;
}

// Maps the low 24 bits to -1 up to just below 1: 0 gives -1 and 0x800000 gives 0. A float holds 24
// bits exactly, so nothing is rounded.
float whiteOf (std::uint32_t word)
{
    return (float) (word & 0xFFFFFFu) * 0x1.0p-23f - 1.0f;
}
} // namespace

//==============================================================================
TEST (RandomTexturesStaticEcology, TextureIsWhiteNoiseDrawnChannelByChannelBetweenDustEvents)
{
    Rig rig;
    TestSource source (rig);
    auto ecology = rig.add (ModuleType::staticEcology);
    rig.connect (source.id(), 0, ecology, 0);
    // Two channels of 0 V leave the colour alone and make the module run two voices.
    source.set (0, { 0.0f, 0.0f });
    rig.setParameter (ecology, 1, 0.0f); // one event in 10 s
    rig.setParameter (ecology, 4, 0.5f);
    const int texture = rig.watch (ecology, 0), dust = rig.watch (ecology, 1), hold = rig.watch (ecology, 3);
    auto out = rig.renderSamples (2000);

    // The module id alone fixes the seed, so the test can follow the module from its first sample.
    auto random = seedRandomState (ecology);
    for (std::size_t s = 0; s < out.numSamples(); ++s)
    {
        // One word per channel, channel 0 first, all from a single generator. The loops can't be
        // swapped without giving the words to the wrong channels.
        for (int n = 0; n < 2; ++n)
        {
            random = xorshiftStep (random);
            ASSERT_EQ (out.voltages (dust, n)[s], 0.0f);
            ASSERT_EQ (out.voltages (hold, n)[s], 0.0f);
            // Colour 0: within +-3.6 V x level.
            ASSERT_FLOAT_EQ (out.voltages (texture, n)[s], 2.5f * 0.72f * whiteOf (random)) << s << " " << n;
        }
    }
    EXPECT_EQ (out.channelCounts (texture).back(), 2);
}

TEST (RandomTexturesStaticEcology, DustEventsFollowTheDensityAndChangeTheUnclockedHold)
{
    struct Case
    {
        float density, densityCv;
        double seconds, eventsPerSecond;
    };
    // The rate is 0.1 x 1000^density events per second: density 0.5 gives 3.16 and density 1 gives
    // 100. Five volts at density 0 reach the same 0.5.
    const Case cases[] = {
        { 1.0f, 0.0f, 10.0, 100.0 },
        { 0.5f, 0.0f, 60.0, 3.1623 },
        { 0.0f, 5.0f, 60.0, 3.1623 }, // 0.1 x CV adds to the density
        { 0.5f, 10.0f, 10.0, 100.0 }, // clamped to 1
    };
    for (auto& c : cases)
    {
        // The low rate keeps the long renderings short in samples.
        Rig rig (8000.0);
        TestSource source (rig);
        auto ecology = rig.add (ModuleType::staticEcology);
        rig.connect (source.id(), 0, ecology, 1);
        source.set (0, c.densityCv);
        rig.setParameter (ecology, 1, c.density);
        const int hold = rig.watch (ecology, 3), event = rig.watch (ecology, 4), dust = rig.watch (ecology, 1);
        auto out = rig.render (c.seconds);

        const double expected = c.eventsPerSecond * c.seconds;
        // Unclocked, each event draws a new held value, so value changes count the events, even
        // those whose pulses merge.
        const int changes = changesIn (out.voltages (hold));
        const auto pulses = pulseLengths (out.voltages (event));
        SCOPED_TRACE (::testing::Message() << "density " << c.density << ", CV " << c.densityCv);
        // Random events vary by about the square root of their number, so this allows four such
        // deviations: 1000 expected events may miss by about 127.
        EXPECT_NEAR (changes, expected, 4.0 * std::sqrt (expected) + 1.0);
        EXPECT_LE ((int) pulses.size(), changes); // pulses that overlap merge
        // At 100 events per second, 1 ms pulses cover about a tenth of the time, so roughly that
        // share of the events merges with an earlier pulse.
        EXPECT_GE ((double) pulses.size(), 0.8 * changes);
        EXPECT_EQ (pulses.front(), 8); // 1 ms
        EXPECT_LE (peak (out.voltages (hold)), 5.0f);
        EXPECT_GT (peak (out.voltages (dust)), 0.72f * 5.0f * 0.75f - 1e-4f);
    }
}

TEST (RandomTexturesStaticEcology, EventsAndHeldValuesComeFromTheirBitsOfEachSamplesWord)
{
    Rig rig;
    auto ecology = rig.add (ModuleType::staticEcology);
    rig.setParameter (ecology, 1, 1.0f);
    const int hold = rig.watch (ecology, 3);
    const auto held = rig.render (1.0).voltages (hold);

    // One word per sample: bits 3..26 decide an event, bits 7..30 give the held value.
    const float chance = 1.0f - std::exp (-0.1f * std::pow (1000.0f, 1.0f) * (float) (1.0 / 48000.0));
    auto random = seedRandomState (ecology);
    float expected = 0.0f;
    int events = 0;
    for (std::size_t s = 0; s < held.size(); ++s)
    {
        random = xorshiftStep (random);
        // The 24 bits are scaled to 0 up to just below 1, so a chance of 0 could never fire.
        if ((float) ((random >> 3) & 0xFFFFFFu) * 0x1.0p-24f < chance)
        {
            // The value comes from the same word that decided the event; drawing another would
            // shift all later samples.
            expected = 5.0f * ((float) ((random >> 7) & 0xFFFFFFu) * 0x1.0p-23f - 1.0f);
            ++events;
        }
        // Between events the expected value stays as it was, so this also checks that the hold
        // doesn't drift.
        ASSERT_FLOAT_EQ (held[s], expected) << s;
    }
    // Guards against passing on a constant 0 V; about 100 events are expected.
    EXPECT_GT (events, 50);
}

TEST (RandomTexturesStaticEcology, ClockedHoldChangesOnlyOnClockEdges)
{
    Rig rig;
    TestSource source (rig);
    auto ecology = rig.add (ModuleType::staticEcology);
    rig.connect (source.id(), 0, ecology, 2);
    rig.setParameter (ecology, 1, 1.0f); // plenty of dust events
    const int hold = rig.watch (ecology, 3), event = rig.watch (ecology, 4);

    std::vector<float> holds, events;
    std::vector<std::size_t> edges;
    for (int beat = 0; beat < 6; ++beat)
    {
        source.set (0, 0.0f);
        auto low = rig.renderSamples (3000);
        // Index of the first high sample in the joined recording: 3000 for the first beat, 9000
        // for the second. It must be computed before the parts are appended.
        edges.push_back (holds.size() + low.numSamples());
        source.set (0, 10.0f);
        auto high = rig.renderSamples (3000);
        for (auto* part : { &low, &high })
        {
            const auto h = part->voltages (hold), e = part->voltages (event);
            holds.insert (holds.end(), h.begin(), h.end());
            events.insert (events.end(), e.begin(), e.end());
        }
    }
    std::vector<std::size_t> changes;
    for (std::size_t s = 1; s < holds.size(); ++s)
        if (holds[s] != holds[s - 1])
            changes.push_back (s);
    // Comparing whole lists catches a missed edge, a late change and a change caused by dust
    // alike.
    EXPECT_EQ (changes, edges);
    EXPECT_GT (pulseLengths (events).size(), 20u); // dust events still fire
}

TEST (RandomTexturesStaticEcology, ColourDarkensOrBrightensTheTexture)
{
    struct Result
    {
        double step, level;
    };
    // Each call builds a fresh rig in the same order, so the module gets the same id and noise,
    // and renderings can be compared sample for sample.
    auto render = [] (float colour, float colourCv)
    {
        Rig rig;
        TestSource source (rig);
        auto ecology = rig.add (ModuleType::staticEcology);
        rig.connect (source.id(), 0, ecology, 0);
        source.set (0, colourCv);
        rig.setParameter (ecology, 0, colour);
        rig.setParameter (ecology, 1, 0.0f);
        const int texture = rig.watch (ecology, 0);
        return rig.render (0.5).voltages (texture);
    };
    const auto dark = render (-1.0f, 0.0f), white = render (0.0f, 0.0f), bright = render (1.0f, 0.0f);
    EXPECT_LT (meanStep (dark), 0.1 * meanStep (white));
    EXPECT_GT (meanStep (bright), 1.2 * meanStep (white));
    // Shows that the dark texture is filtered, not merely silent.
    EXPECT_GT (rms (dark), 0.1);
    EXPECT_EQ (render (0.0f, -10.0f), dark); // 0.1 x CV moves the colour, clamped to -1..1
    EXPECT_EQ (render (0.5f, 20.0f), bright);
}

TEST (RandomTexturesStaticEcology, ResetClearsDustHoldAndDriftAndDriftFollowsItsRate)
{
    Rig rig;
    TestSource source (rig);
    auto ecology = rig.add (ModuleType::staticEcology);
    // Input 3 is the reset. Density at maximum makes sure there is something to clear.
    rig.connect (source.id(), 0, ecology, 3);
    source.set (0, 0.0f);
    rig.setParameter (ecology, 1, 1.0f);
    rig.setParameter (ecology, 3, 20.0f);
    const int dust = rig.watch (ecology, 1), drift = rig.watch (ecology, 2), hold = rig.watch (ecology, 3),
              event = rig.watch (ecology, 4);
    auto running = rig.render (0.5);
    EXPECT_GT (rms (running.voltages (drift)), 0.05);
    EXPECT_GT (peak (running.voltages (hold)), 0.0f);

    source.set (0, 5.0f);
    // A single sample, so these are the values at the very moment of the reset, before new events
    // can build up.
    auto reset = rig.renderSamples (1);
    EXPECT_EQ (reset.voltages (dust).back(), 0.0f);
    EXPECT_EQ (reset.voltages (hold).back(), 0.0f);
    EXPECT_EQ (reset.voltages (event).back(), 0.0f);
    // The drift goes back to 0 V and may then take one low-pass step in the same sample. At 20 Hz
    // that step is about 0.26 % of at most 5 V, or 0.013 V.
    const float driftStep = 5.0f * (1.0f - std::exp (-2.0f * std::numbers::pi_v<float> * 20.0f / 48000.0f));
    EXPECT_LE (std::fabs (reset.voltages (drift).back()), driftStep + 1e-6f);

    // A slow drift barely leaves 0 V; a fast one wanders.
    Rig slowRig;
    auto slow = slowRig.add (ModuleType::staticEcology);
    slowRig.setParameter (slow, 3, 0.01f);
    const int slowDrift = slowRig.watch (slow, 2);
    EXPECT_LT (rms (slowRig.render (0.5).voltages (slowDrift)), 0.02);
}

//==============================================================================
TEST (RandomTexturesEntropyAtlas, StepsAtTheRateWithoutAClock)
{
    struct Case
    {
        float rate, rateCv;
        int steps; // in 2 s
    };
    // The rate is multiplied by 2 for each volt and held to 0.01..2000 Hz. At the floor one step
    // takes 100 s, so none falls in the 2 s rendered.
    const Case cases[] = {
        { 4.0f, 0.0f, 8 },
        { 4.0f, 1.0f, 16 },     // 1 V doubles the rate
        { 100.0f, 5.0f, 4000 }, // 3,200 Hz limited to 2,000
        { 0.05f, -20.0f, 0 },   // 0.01 Hz
    };
    for (auto& c : cases)
    {
        // Even the 2000 Hz limit leaves four samples per step here, so no step is lost.
        Rig rig (8000.0);
        TestSource source (rig);
        auto atlas = rig.add (ModuleType::entropyAtlas);
        rig.connect (source.id(), 0, atlas, 2);
        source.set (0, c.rateCv);
        rig.setParameter (atlas, 0, c.rate);
        const int stepped = rig.watch (atlas, 3);
        auto out = rig.render (2.0);
        SCOPED_TRACE (::testing::Message() << "rate " << c.rate << ", CV " << c.rateCv);
        // The last step may fall on either side of the rendering's end.
        EXPECT_NEAR (changesIn (out.voltages (stepped)), c.steps, 1);
        EXPECT_LE (peak (out.voltages (stepped)), 5.0f);
        // The readout shows the knob's rate without the CV: 100 Hz in the third case, though the
        // module steps at 2000.
        EXPECT_FLOAT_EQ (readoutOf (rig, atlas), c.rate);
    }
}

TEST (RandomTexturesEntropyAtlas, SpreadZeroGivesTheBiasAndTheChanceSetsEventsPerStep)
{
    struct Case
    {
        float chance;
        int minEvents, maxEvents; // of 40 steps
    };
    // At chance 0.5, 40 steps give 20 events on average with a deviation of about 3.2, so 8 to 32
    // is generous. Chances 0 and 1 must be exact.
    const Case cases[] = { { 1.0f, 40, 40 }, { 0.0f, 0, 0 }, { 0.5f, 8, 32 } };
    for (auto& c : cases)
    {
        Rig rig;
        auto atlas = rig.add (ModuleType::entropyAtlas);
        rig.setParameter (atlas, 0, 20.0f);
        rig.setParameter (atlas, 2, -2.5f);
        // With no spread the random part is multiplied by 0, so each step lands exactly on the
        // bias.
        rig.setParameter (atlas, 3, 0.0f);
        rig.setParameter (atlas, 4, c.chance);
        const int stepped = rig.watch (atlas, 3), event = rig.watch (atlas, 5);
        auto out = rig.render (2.01); // the last pulse ends inside the rendering
        const auto s = out.voltages (stepped);
        const auto pulses = pulseLengths (out.voltages (event));

        SCOPED_TRACE (c.chance);
        EXPECT_EQ (s.back(), -2.5f);
        EXPECT_EQ (s.front(), 0.0f); // 0 V until the first step
        EXPECT_GE ((int) pulses.size(), c.minEvents);
        EXPECT_LE ((int) pulses.size(), c.maxEvents);
        // 1 ms at 48 kHz, and steps 50 ms apart can't merge.
        for (int length : pulses)
            EXPECT_EQ (length, 48);
    }
}

TEST (RandomTexturesEntropyAtlas, ClockedStepsOnlyOnEdgesAndAResetWins)
{
    Rig rig;
    TestSource source (rig);
    auto atlas = rig.add (ModuleType::entropyAtlas);
    rig.connect (source.id(), 0, atlas, 0);
    rig.connect (source.id(), 1, atlas, 1);
    rig.setParameter (atlas, 0, 100.0f); // ignored while clocked
    // Chance 1 gives an event on each step, so events and steps can be counted against each other.
    rig.setParameter (atlas, 4, 1.0f);
    const int stepped = rig.watch (atlas, 3), slewed = rig.watch (atlas, 4), event = rig.watch (atlas, 5);

    std::vector<float> steps, events;
    for (int beat = 0; beat < 3; ++beat)
    {
        source.set (0, 0.0f);
        auto low = rig.renderSamples (1000);
        source.set (0, 5.0f);
        auto high = rig.renderSamples (1000);
        for (auto* part : { &low, &high })
        {
            const auto s = part->voltages (stepped), e = part->voltages (event);
            steps.insert (steps.end(), s.begin(), s.end());
            events.insert (events.end(), e.begin(), e.end());
        }
    }
    // The 6000 samples last 0.125 s, in which the free-running 100 Hz would have stepped about 12
    // times.
    EXPECT_EQ (changesIn (steps), 3);
    EXPECT_EQ (pulseLengths (events).size(), 3u);
    EXPECT_NE (steps.back(), 0.0f);

    // A reset and a clock edge in the same sample: everything cleared, no step, no event.
    source.set (0, 0.0f);
    // The clock has to go low first, or raising it again would be no edge and the reset would have
    // nothing to win against.
    rig.renderSamples (10);
    source.set (0, 5.0f);
    source.set (1, 5.0f);
    auto reset = rig.renderSamples (1);
    EXPECT_EQ (reset.voltages (stepped).back(), 0.0f);
    EXPECT_EQ (reset.voltages (slewed).back(), 0.0f);
    EXPECT_EQ (reset.voltages (event).back(), 0.0f);
}

TEST (RandomTexturesEntropyAtlas, ClockedStepsAndEventsComeFromThatSamplesWord)
{
    Rig rig;
    TestSource source (rig);
    auto atlas = rig.add (ModuleType::entropyAtlas);
    rig.connect (source.id(), 0, atlas, 0);
    rig.setParameter (atlas, 2, 1.0f); // bias
    rig.setParameter (atlas, 3, 4.0f); // spread
    rig.setParameter (atlas, 4, 0.5f);
    const int stepped = rig.watch (atlas, 3), event = rig.watch (atlas, 5);

    auto random = seedRandomState (atlas);
    int events = 0;
    for (int beat = 0; beat < 40; ++beat)
    {
        source.set (0, 0.0f);
        rig.renderSamples (99);
        source.set (0, 10.0f);
        // Rendering just the edge sample makes back() the step and event of that very sample.
        auto edge = rig.renderSamples (1);
        // The module draws a word in each sample, clocked or not, so the replay advances by the
        // whole beat of 99 + 1.
        for (int s = 0; s < 100; ++s)
            random = xorshiftStep (random);

        // Bits 0..23 give the step, bits 5..20 the event draw.
        const bool expectEvent = (float) ((random >> 5) & 0xFFFFu) * 0x1.0p-16f < 0.5f;
        events += expectEvent ? 1 : 0;
        // Spread times the white value plus the bias, so steps lie between -3 V and 5 V.
        EXPECT_FLOAT_EQ (edge.voltages (stepped).back(), 4.0f * whiteOf (random) + 1.0f) << beat;
        EXPECT_EQ (edge.voltages (event).back(), expectEvent ? 10.0f : 0.0f) << beat;
    }
    // Makes sure both outcomes occurred, so the comparison above tested more than one branch.
    EXPECT_GT (events, 5);
    EXPECT_LT (events, 35);
}

TEST (RandomTexturesEntropyAtlas, EachChannelStepsTheSharedGeneratorFromItsOwnOffset)
{
    Rig rig;
    TestSource source (rig);
    auto atlas = rig.add (ModuleType::entropyAtlas);
    rig.connect (source.id(), 0, atlas, 2);
    // Three channels on the rate CV give three voices without changing the rate.
    source.set (0, { 0.0f, 0.0f, 0.0f });
    rig.setParameter (atlas, 5, 0.8f);
    const int white = rig.watch (atlas, 0), pink = rig.watch (atlas, 1), brown = rig.watch (atlas, 2);
    auto out = rig.renderSamples (3000);

    auto random = seedRandomState (atlas);
    for (std::size_t s = 0; s < out.numSamples(); ++s)
    {
        for (int n = 0; n < 3; ++n)
        {
            // Channel 0 has offset 0 and steps the state directly. The arithmetic is unsigned, so
            // it wraps around instead of overflowing.
            const std::uint32_t offset = (std::uint32_t) n * 2048144789u;
            const auto word = xorshiftStep (random - offset);
            // The offset is added back before the next channel takes its turn, so the channels
            // pass one state along and their order matters.
            random = word + offset;
            ASSERT_FLOAT_EQ (out.voltages (white, n)[s], 4.0f * whiteOf (word)) << s << " " << n;
        }
    }
    for (int n = 0; n < 3; ++n)
    {
        // Pink and brown have ever less energy in the high frequencies, so their steps shrink
        // against the white noise of the same channel.
        EXPECT_LT (meanStep (out.voltages (pink, n)), 0.5 * meanStep (out.voltages (white, n)));
        EXPECT_LE (peak (out.voltages (brown, n)), 4.0f);
        EXPECT_LT (meanStep (out.voltages (brown, n)), 0.02 * meanStep (out.voltages (white, n)));
    }
}

TEST (RandomTexturesEntropyAtlas, SlewedFollowsSteppedWithItsTime)
{
    Rig rig;
    TestSource source (rig);
    auto atlas = rig.add (ModuleType::entropyAtlas);
    rig.connect (source.id(), 0, atlas, 0);
    source.set (0, 0.0f);
    rig.setParameter (atlas, 1, 0.1f);
    rig.setParameter (atlas, 2, 5.0f);
    // No spread and a bias of 5 V give the slew a known target.
    rig.setParameter (atlas, 3, 0.0f);
    const int stepped = rig.watch (atlas, 3), slewed = rig.watch (atlas, 4);
    // Runs with the clock low first, so the 5 V that follows is an edge.
    rig.renderSamples (10);
    source.set (0, 5.0f);
    auto out = rig.render (0.1);
    EXPECT_EQ (out.voltages (stepped).back(), 5.0f);
    // The rendering lasts one time constant, after which a one-pole slew has covered 63 % of the
    // way: about 3.16 V.
    EXPECT_NEAR (out.voltages (slewed).back(), 5.0 * (1.0 - std::exp (-1.0)), 0.01);
}

//==============================================================================
TEST (RandomTexturesDustChoir, WithATriggerCableGrainsStartOnlyOnEdges)
{
    Rig rig;
    TestSource source (rig);
    auto choir = rig.add (ModuleType::dustChoir);
    rig.connect (source.id(), 0, choir, 1);
    source.set (0, 0.0f);
    // A high density, so the silence below shows that the connected cable switches the random
    // grains off.
    rig.setParameter (choir, 0, 120.0f);
    const int left = rig.watch (choir, 0), event = rig.watch (choir, 2);
    auto quiet = rig.render (1.0);
    EXPECT_EQ (peak (quiet.voltages (left)), 0.0f);
    EXPECT_EQ (peak (quiet.voltages (event)), 0.0f);

    std::vector<float> events, sound;
    for (int beat = 0; beat < 3; ++beat)
    {
        source.set (0, 10.0f);
        auto high = rig.renderSamples (2400);
        source.set (0, 0.0f);
        auto low = rig.renderSamples (2400);
        for (auto* part : { &high, &low })
        {
            const auto e = part->voltages (event);
            events.insert (events.end(), e.begin(), e.end());
        }
        // Overwritten on each beat: the sound of the last grain is enough.
        sound = high.voltages (left);
    }
    // The exact list checks the number of grains and the 1 ms length of their pulses together.
    EXPECT_EQ (pulseLengths (events), (std::vector<int>{ 48, 48, 48 }));
    EXPECT_GT (peak (sound), 0.5f);
}

TEST (RandomTexturesDustChoir, RandomGrainsAverageTheDensityPerChannel)
{
    struct Case
    {
        float density, densityCv, expectedHz;
    };
    // Five volts multiply the density by 4, and -20 V would take it far below the floor of 0.05
    // Hz.
    const Case cases[] = { { 8.0f, 0.0f, 8.0f }, { 8.0f, 5.0f, 32.0f }, { 0.1f, -20.0f, 0.05f } };
    for (auto& c : cases)
    {
        Rig rig (8000.0);
        TestSource source (rig);
        auto choir = rig.add (ModuleType::dustChoir);
        rig.connect (source.id(), 0, choir, 2);
        source.set (0, { c.densityCv, c.densityCv });
        rig.setParameter (choir, 0, c.density);
        const int event = rig.watch (choir, 2);
        auto out = rig.render (20.0);

        SCOPED_TRACE (::testing::Message() << "density " << c.density << ", CV " << c.densityCv);
        // The readout includes the CV and the limit. It is the rate of one channel, not of both
        // together.
        EXPECT_FLOAT_EQ (readoutOf (rig, choir), c.expectedHz);
        const double expected = c.expectedHz * 20.0;
        for (int n = 0; n < 2; ++n)
            EXPECT_NEAR ((double) pulseLengths (out.voltages (event, n)).size(), expected,
                         4.0 * std::sqrt (expected) + 1.0)
                << "channel " << n;
    }
}

TEST (RandomTexturesDustChoir, NoiseGrainDrawsDetunePanThenNoiseEachSample)
{
    Rig rig;
    TestSource source (rig);
    auto choir = rig.add (ModuleType::dustChoir);
    rig.connect (source.id(), 0, choir, 1);
    source.set (0, 10.0f);             // a grain in the first sample
    rig.setParameter (choir, 3, 1.0f); // pure noise
    rig.setParameter (choir, 4, 1.0f);
    rig.setParameter (choir, 5, 1.0f);
    const int left = rig.watch (choir, 0), right = rig.watch (choir, 1);
    auto out = rig.renderSamples (200);

    // A grain draws its detune, then its pan, when it starts, and one noise value per sample from
    // then on.
    auto random = seedRandomState (choir);
    // Pure noise has no pitch to detune, but the draw still happens; leaving it out would shift
    // the pan and all the noise.
    nextRandomBipolarReseeding (random); // detune
    const float pan = nextRandomBipolarReseeding (random);
    // The default decay is a time constant of 0.12 s, or 5760 samples.
    const float decay = std::exp (-1.0f / (48000.0f * 0.12f));
    float envelope = 1.0f;
    for (std::size_t s = 0; s < out.numSamples(); ++s)
    {
        const float grain = 5.0f * nextRandomBipolarReseeding (random) * envelope;
        // The pan moves gain from one side to the other: at 0 both have 0.72, at 1 the left is
        // silent and the right has 1.44.
        ASSERT_NEAR (out.voltages (left)[s], 0.72f * (1.0f - pan) * grain, 1e-4f) << s;
        ASSERT_NEAR (out.voltages (right)[s], 0.72f * (1.0f + pan) * grain, 1e-4f) << s;
        // Applied after use, so the grain's first sample has full level.
        envelope *= decay;
    }
}

TEST (RandomTexturesDustChoir, SineGrainPlaysBothPartialsAtTheDetunedPitch)
{
    struct Case
    {
        float pitch, tone, toneCv;
        double octaves; // before the grain's detune
    };
    // Pitch, tone and tone CV add up in octaves; tone is in semitones, so -12 is one octave down.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0 },
        { 1.0f, 0.0f, 0.0f, 1.0 },
        { 0.0f, -12.0f, 0.0f, -1.0 },
        { 0.0f, 0.0f, 5.0f, 1.0 }, // 0.2 octave per volt
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto choir = rig.add (ModuleType::dustChoir);
        rig.connect (source.id(), 0, choir, 0);
        rig.connect (source.id(), 1, choir, 1);
        rig.connect (source.id(), 2, choir, 3);
        source.set (0, c.pitch);
        source.set (1, 10.0f);
        source.set (2, c.toneCv);
        rig.setParameter (choir, 1, c.tone);
        // A long decay, so the partials stay strong through the half second measured.
        rig.setParameter (choir, 2, 2.0f);
        rig.setParameter (choir, 3, 0.0f); // pure partials
        rig.setParameter (choir, 4, 0.0f); // no spread
        const int left = rig.watch (choir, 0), right = rig.watch (choir, 1);
        auto out = rig.render (0.5);

        auto random = seedRandomState (choir);
        // The detune is the grain's first draw and reaches up to 0.22 octave either way, too far
        // to find the partials without replaying it.
        const double detune = 0.22 * nextRandomBipolarReseeding (random);
        const double f = 261.62558 * std::pow (2.0, c.octaves + detune);
        const auto l = out.voltages (left);
        // The lowest pitch possible here is about 112 Hz, so the point between the partials is at
        // least 28 Hz from either, while the window blurs only about 4 Hz each way over 0.5 s.
        const double first = magnitudeAt (l, 48000.0, f), second = magnitudeAt (l, 48000.0, 1.497 * f),
                     between = magnitudeAt (l, 48000.0, 1.25 * f);

        SCOPED_TRACE (::testing::Message() << "pitch " << c.pitch << ", tone " << c.tone << ", CV " << c.toneCv);
        // With no spread the drawn pan has no effect and both sides must be identical.
        EXPECT_EQ (l, out.voltages (right));
        // The partials are mixed 0.68 to 0.32, a ratio of 2.125; the window's scale cancels in the
        // division.
        EXPECT_NEAR (first / second, 0.68 / 0.32, 0.2);
        EXPECT_LT (between, 0.02 * first);
    }
}
