/*
 * Feeds GranularFieldProcessor one host sample at a time and checks both the audio it returns and
 * the state it leaves in the core. Inputs reach the core's parameters when a block of 32 internal
 * frames at 32 kHz completes, so the tests of the mapping, the trigger latch and quality changes
 * use a 32 kHz host rate, where 32 calls make exactly one block. Other host rates cover the
 * conversion in and out. The pool test addresses processors by module id. The random word shared
 * by the whole process outlives a test, so the test that changes it puts it back.
 */
#include "hosted/common/SharedRandom.h"
#include "hosted/granular/GranularFieldPool.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace vemla::orvek
{
namespace
{
// NaN compares unequal even to itself, so the cases below test for the finite value that replaces
// it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A processor on the heap (it is about 196 KB), prepared at a host rate.
std::unique_ptr<GranularFieldProcessor> makeProcessor (double rate)
{
    auto processor = std::make_unique<GranularFieldProcessor>();
    processor->prepare (rate);
    return processor;
}

struct Rendered
{
    std::vector<float> left, right;
};

// Host samples of a sine (volts peak) at frequency Hz through the processor.
Rendered renderSine (GranularFieldProcessor& p, GranularFieldInputs inputs, double rate, int samples, float hz,
                     float volts)
{
    Rendered out;
    for (int n = 0; n < samples; ++n)
    {
        // inputs is a copy, so the caller's left and right stay as they were. n starts from 0 in
        // each call, so a second render begins the sine at phase 0 again.
        inputs.left = inputs.right = volts * (float) std::sin (2.0 * std::numbers::pi * hz * n / rate);
        const auto [l, r] = p.process (inputs);
        out.left.push_back (l);
        out.right.push_back (r);
    }
    return out;
}

// At least one sample must remain after from; with none left the division is 0 / 0.
double rms (const std::vector<float>& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (x.size() - from));
}

// Gives one count per period of a sine. A sample of exactly 0 belongs to the upper side, so -1, 0,
// 1 gives one crossing and silence gives none.
int upwardZeroCrossings (const std::vector<float>& x, std::size_t from)
{
    int count = 0;
    for (std::size_t i = from + 1; i < x.size(); ++i)
        count += (x[i - 1] < 0.0f && x[i] >= 0.0f) ? 1 : 0;
    return count;
}

// One block's worth of host samples at 32 kHz (one internal frame per host sample).
void runBlock (GranularFieldProcessor& p, const GranularFieldInputs& inputs)
{
    for (int k = 0; k < GranularFieldProcessor::blockFrames; ++k)
        p.process (inputs);
}

TEST (GranularFieldProcessor, SilentUntilTheFirstBlockThenPassesTheDrySignalAtTheHostRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto p = makeProcessor (rate);
        GranularFieldInputs inputs;
        inputs.dryWet = 0.0f; // dry only
        const auto out = renderSine (*p, inputs, rate, (int) rate / 4, 440.0f, 2.0f);

        // Nothing before the first 32 internal frames are in.
        const auto firstBlock = (std::size_t) std::floor (31.0 * rate / 32000.0);
        // At 48 kHz the bound is floor (31 x 1.5) = 46, so samples 0 to 45 must be exactly zero.
        for (std::size_t n = 0; n < firstBlock; ++n)
            ASSERT_EQ (out.left[n], 0.0f) << n;

        // Afterwards the dry sine at its own frequency and at the mix's dry gain (the core mixes
        // at half level for headroom).
        const auto from = (std::size_t) (rate / 20);
        // At 48 kHz this leaves 9600 samples or 0.2 s, about 88 periods of 440 Hz. One crossing
        // more or less shifts the result by 5 Hz, which the tolerance of 8 Hz absorbs.
        const double seconds = (double) (out.left.size() - from) / rate;
        EXPECT_NEAR (upwardZeroCrossings (out.left, from) / seconds, 440.0, 8.0);
        const double expected = 2.0 / std::sqrt (2.0) * granularWetDryGains (0.0f).second * 0.5;
        EXPECT_NEAR (rms (out.left, from), expected, 0.1 * expected);
        EXPECT_NEAR (rms (out.right, from), expected, 0.1 * expected);
    }
}

TEST (GranularFieldProcessor, MapsItsInputsOntoTheCoreOncePerBlock)
{
    // set changes the default inputs, and check reads the core's parameters after one block. Both
    // are plain function pointers, so the lambdas in the table cannot capture anything.
    struct Case
    {
        const char* name;
        void (*set) (GranularFieldInputs&);
        bool (*check) (const GranularParameters&);
    };
    // A volt of pitch CV is 12 semitones: -10 - 12 = -22, and 40 + 12 = 52 is cut to 48. Position
    // takes 0.1 per volt, so 2 V lift 0.35 to 0.55. A NaN knob becomes 0, while a NaN CV adds
    // nothing and size keeps its 0.5. Freeze switches on at exactly 0.5.
    const Case cases[] = {
        { "pitch 40 + 1 V clamps at 48", [] (GranularFieldInputs& i) { i.pitch = 40.0f, i.pitchCv = 1.0f; },
          [] (const GranularParameters& p) { return p.pitch == 48.0f; } },
        { "pitch -10 - 1 V", [] (GranularFieldInputs& i) { i.pitch = -10.0f, i.pitchCv = -1.0f; },
          [] (const GranularParameters& p) { return p.pitch == -22.0f; } },
        { "position 0.35 + 2 V", [] (GranularFieldInputs& i) { i.positionCv = 2.0f; },
          [] (const GranularParameters& p) { return std::abs (p.position - 0.55f) < 1e-6f; } },
        { "size + 10 V clamps at 1", [] (GranularFieldInputs& i) { i.sizeCv = 10.0f; },
          [] (const GranularParameters& p) { return p.size == 1.0f; } },
        { "density - 10 V clamps at 0", [] (GranularFieldInputs& i) { i.densityCv = -10.0f; },
          [] (const GranularParameters& p) { return p.density == 0.0f; } },
        { "NaN position counts as 0", [] (GranularFieldInputs& i) { i.position = nan; },
          [] (const GranularParameters& p) { return p.position == 0.0f; } },
        { "infinite texture counts as 0",
          [] (GranularFieldInputs& i) { i.texture = std::numeric_limits<float>::infinity(); },
          [] (const GranularParameters& p) { return p.texture == 0.0f; } },
        { "NaN CV leaves the knob", [] (GranularFieldInputs& i) { i.sizeCv = nan; },
          [] (const GranularParameters& p) { return p.size == 0.5f; } },
        { "spread, feedback, reverb, dry/wet clamp", [] (GranularFieldInputs& i) {
              i.spread = 2.0f, i.feedback = -1.0f, i.reverb = 0.3f, i.dryWet = 7.0f; },
          [] (const GranularParameters& p) {
              return p.stereoSpread == 1.0f && p.feedback == 0.0f && p.reverb == 0.3f && p.dryWet == 1.0f; } },
        { "freeze 0.5 freezes", [] (GranularFieldInputs& i) { i.freeze = 0.5f; },
          [] (const GranularParameters& p) { return p.freeze; } },
        { "freeze 2.5 V x 0.2 freezes", [] (GranularFieldInputs& i) { i.freeze = 2.5f * 0.2f; },
          [] (const GranularParameters& p) { return p.freeze; } },
        { "freeze 0.49 does not", [] (GranularFieldInputs& i) { i.freeze = 0.49f; },
          [] (const GranularParameters& p) { return ! p.freeze; } },
        { "NaN freeze does not", [] (GranularFieldInputs& i) { i.freeze = nan; },
          [] (const GranularParameters& p) { return ! p.freeze; } },
        { "a held trigger is the gate", [] (GranularFieldInputs& i) { i.trigger = 5.0f; },
          [] (const GranularParameters& p) { return p.gate && p.trigger; } },
        { "0.99 V is no trigger", [] (GranularFieldInputs& i) { i.trigger = 0.99f; },
          [] (const GranularParameters& p) { return ! p.gate && ! p.trigger; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case keeps one case's parameters from showing up in the next.
        auto p = makeProcessor (32000.0);
        GranularFieldInputs inputs;
        c.set (inputs);
        runBlock (*p, inputs);
        EXPECT_TRUE (c.check (p->core().parameters()));
    }
}

TEST (GranularFieldProcessor, ATriggerBetweenBlocksIsLatchedOnceForTheNextBlock)
{
    auto p = makeProcessor (32000.0); // one host sample per internal frame: blocks end at 31, 63, ...
    GranularFieldInputs inputs;
    int blocksWithTrigger = 0, blocksWithGate = 0;
    for (int n = 0; n < 4 * 32; ++n)
    {
        // Two short pulses inside the second block, both gone before it ends.
        inputs.trigger = (n == 35 || n == 36 || n == 40 || n == 41) ? 5.0f : 0.0f;
        // Both flags are cleared before each sample, so a flag that is true afterwards was set by
        // this very call, and the counters count the blocks that raised it.
        p->core().parameters().trigger = p->core().parameters().gate = false;
        p->process (inputs);
        blocksWithTrigger += p->core().parameters().trigger ? 1 : 0;
        blocksWithGate += p->core().parameters().gate ? 1 : 0;
        if (n == 63)
        {
            // Sample 63 ends the block that held both pulses. They merge into one trigger, and the
            // gate stays off because the input is back at 0 V by then.
            EXPECT_TRUE (p->core().parameters().trigger);
        }
    }
    EXPECT_EQ (blocksWithTrigger, 1);
    EXPECT_EQ (blocksWithGate, 0);
}

TEST (GranularFieldProcessor, AQualityChangeAppliesInItsOwnBlockAndPreparingAgainEmptiesTheRecording)
{
    auto p = makeProcessor (32000.0);
    GranularFieldInputs inputs;
    renderSine (*p, inputs, 32000.0, 4096, 300.0f, 3.0f);
    // Counts the non-zero samples of a 16-bit recording. The buffer is looked up again on each
    // call, so the count still fits after a quality change or a new prepare().
    const auto recorded = [&p] (int channel) {
        const auto& buffer = p->core().recording16 (channel);
        int nonZero = 0;
        for (int i = 0; i < buffer.length; ++i)
            nonZero += buffer.samples[i] != 0 ? 1 : 0;
        return nonZero;
    };
    // RIGHT follows LEFT: both recorded channels hold the same signal.
    EXPECT_GT (recorded (0), 3000);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (p->core().recording16 (0).samples[i], p->core().recording16 (1).samples[i]);

    inputs.quality = 1;
    // One block is enough: the change must be finished, with nothing pending, when the block ends.
    runBlock (*p, inputs);
    EXPECT_EQ (p->core().getChannelCount(), 1);
    EXPECT_FALSE (p->core().isReconfigurePending());
    EXPECT_EQ (p->getLastQuality(), 1);

    renderSine (*p, inputs, 32000.0, 2048, 300.0f, 3.0f);
    EXPECT_GT (recorded (0), 1000);
    // inputs.quality is still 1, but prepare() does not see it and falls back to quality 0 with
    // its two channels.
    p->prepare (32000.0);
    EXPECT_EQ (recorded (0), 0);
    EXPECT_EQ (p->getLastQuality(), 0);
    EXPECT_EQ (p->core().getChannelCount(), 2);
}

TEST (GranularFieldPool, NonFiniteRatesCountAs48kAndUnknownIdsAreSilent)
{
    for (const double rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity() })
    {
        auto pool = std::make_unique<GranularFieldPool>();
        pool->prepare (rate);
        EXPECT_EQ (pool->getSampleRate(), 48000.0);
        ASSERT_TRUE (pool->addModule (7));
        ASSERT_TRUE (pool->addModule (0)); // id 0 is not refused
        // A refused id may still be passed to process(): 9 is used below and has to give silence.
        EXPECT_FALSE (pool->addModule (9));

        GranularFieldInputs inputs;
        inputs.dryWet = 0.0f;
        // stray adds absolute values, so samples of opposite sign cannot cancel, and it must stay
        // exactly 0.
        double energy = 0.0, stray = 0.0;
        for (int n = 0; n < 4800; ++n)
        {
            inputs.left = inputs.right = 2.0f * (float) std::sin (0.05 * n);
            const auto out = pool->process (7, inputs);
            energy += (double) out[0] * out[0];
            const auto none = pool->process (9, inputs);
            stray += std::abs (none[0]) + std::abs (none[1]);
        }
        EXPECT_GT (energy, 100.0);
        EXPECT_EQ (stray, 0.0);
    }
}

TEST (GranularFieldProcessor, EveryModeRendersFiniteBoundedAudioWithoutAllocating)
{
    for (int mode = 0; mode < 4; ++mode)
        for (int quality = 0; quality < 4; ++quality)
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " quality " << quality);
            auto p = makeProcessor (44100.0);
            GranularFieldInputs inputs;
            inputs.mode = mode;
            inputs.quality = quality;
            inputs.dryWet = 1.0f;
            inputs.feedback = 0.9f;
            inputs.trigger = 0.0f;
            // The output is allocated before the guard begins, and the guard ends before the
            // per-sample checks, so neither is counted. prepare() leaves quality 0, so a change to
            // another quality falls inside the guarded loop and must not allocate either.
            std::vector<float> out (6000);
            {
                testing::AllocationGuard guard;
                for (std::size_t n = 0; n < out.size(); ++n)
                {
                    inputs.left = inputs.right = 4.0f * (float) std::sin (0.03 * (double) n);
                    out[n] = p->process (inputs)[0];
                }
                EXPECT_EQ (guard.allocations(), 0);
                EXPECT_EQ (guard.blockingCalls(), 0);
            }
            for (const float x : out)
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 5.0f);
            EXPECT_EQ (p->getLastMode(), mode);
        }
}

TEST (GranularFieldProcessor, DrawsFromItsOwnRandomWordOrElseTheProcessWideOne)
{
    // Granular mode (grain placement and pan) and spectral mode (texture writes, glitches, phase
    // noise) draw. Processors with the same own word render the same samples whatever the
    // process-wide word holds, and leave it alone; without one, a processor draws from it.
    const std::uint32_t shared = sharedRandomState;
    for (const int mode : { 0, 3 })
    {
        SCOPED_TRACE (mode);
        GranularFieldInputs inputs;
        inputs.mode = mode;
        const auto render = [&inputs] (GranularFieldProcessor& p)
        { return renderSine (p, inputs, 48000.0, 24000, 440.0f, 2.0f).left; };

        auto a = makeProcessor (48000.0), b = makeProcessor (48000.0), plain = makeProcessor (48000.0);
        a->setRandomOverride (true, 77u);
        b->setRandomOverride (true, 77u);
        const auto fromA = render (*a);
        EXPECT_EQ (sharedRandomState, shared);
        // The word has moved on, which shows that a really drew from it; the shared word could
        // otherwise be unchanged because nothing was drawn at all.
        EXPECT_NE (a->randomStateWord(), 77u);

        // XOR with a non-zero constant is sure to give a different word, so equal output from b
        // cannot be due to equal shared state.
        sharedRandomState = shared ^ 0x5A5A5A5Au;
        EXPECT_EQ (render (*b), fromA);
        EXPECT_EQ (sharedRandomState, shared ^ 0x5A5A5A5Au);

        sharedRandomState = shared;
        render (*plain);
        EXPECT_NE (sharedRandomState, shared);
        EXPECT_EQ (plain->randomStateWord(), 0u);
        // The next pass expects to find shared here again.
        sharedRandomState = shared;
    }
}

} // namespace
} // namespace vemla::orvek
