// spectrum-voice around its macro voice: the records handed to the voice and their clamps, the
// pull resampler (driven by a scripted voice), preparation, and the pool's slots and voices.

#include "hosted/spectrum/SpectrumVoicePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vemla::orvek;

namespace
{
// A voice whose frame k of its life is (k + 1, -(k + 1)) steps, recording what it was handed.
struct ScriptedVoice
{
    int inits = 0;
    int renders = 0;
    int framesRendered = 0;
    macro::MacroModulations lastModulations;

    void init (macro::VoiceArena&) noexcept { ++inits; }
    void render (const macro::MacroPatch&, const macro::MacroModulations& m, macro::MacroFrame* frames,
                 int count) noexcept
    {
        ++renders;
        lastModulations = m;
        for (int i = 0; i < count; ++i)
        {
            ++framesRendered;
            frames[i] = { (std::int16_t) framesRendered, (std::int16_t) -framesRendered };
        }
    }
};

using ScriptedChannel = BasicSpectrumVoiceChannel<ScriptedVoice>;
constexpr float step = 5.0f / 32768.0f;

// main of n host samples at level 1, in frames (volts / step).
std::vector<float> pullFrames (ScriptedChannel& channel, int n, SpectrumVoiceInputs inputs = {})
{
    inputs.level = 1.0f;
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back (channel.nextFrame (inputs)[0] / step);
    return out;
}
} // namespace

TEST (SpectrumVoiceRecords, ClampsAndRoundsWhatTheVoiceIsHanded)
{
    struct Case
    {
        const char* name;
        void (*set) (SpectrumVoiceInputs&);
        bool (*check) (const MacroRecords&);
    };
    const Case cases[] = {
        { "engine 2.5 rounds half away from zero to FM B", [] (SpectrumVoiceInputs& i) { i.engine = 2.5f; },
          [] (const MacroRecords& r) { return r.patch.engine == 3; } },
        { "engine above 23", [] (SpectrumVoiceInputs& i) { i.engine = 40.0f; },
          [] (const MacroRecords& r) { return r.patch.engine == 23; } },
        { "engine CV of 7 V", [] (SpectrumVoiceInputs& i) { i.engineCv = 7.0f * 0.2f; },
          [] (const MacroRecords& r) { return r.modulations.engine == 1.0f; } },
        { "note 228 reaches the voice as 120", [] (SpectrumVoiceInputs& i) { i.note = 228.0f; },
          [] (const MacroRecords& r) { return r.patch.note == 120.0f; } },
        { "note -300", [] (SpectrumVoiceInputs& i) { i.note = -300.0f; },
          [] (const MacroRecords& r) { return r.patch.note == -119.0f; } },
        { "macros and amounts",
          [] (SpectrumVoiceInputs& i)
          { i.harmonics = 2.0f, i.timbre = -1.0f, i.morph = 0.25f, i.fmAmount = -3.0f, i.timbreAmount = 3.0f; },
          [] (const MacroRecords& r)
          {
              return r.patch.harmonics == 1.0f && r.patch.timbre == 0.0f && r.patch.morph == 0.25f &&
                     r.patch.frequencyModulationAmount == -1.0f && r.patch.timbreModulationAmount == 1.0f;
          } },
        { "CVs beyond 5 V", [] (SpectrumVoiceInputs& i) { i.frequencyCv = -2.0f, i.timbreCv = 1.5f, i.morphCv = 0.5f; },
          [] (const MacroRecords& r)
          {
              return r.modulations.frequency == -1.0f && r.modulations.timbre == 1.0f && r.modulations.morph == 0.5f &&
                     r.modulations.note == 0.0f;
          } },
        { "level unconnected", [] (SpectrumVoiceInputs&) {},
          [] (const MacroRecords& r) { return r.modulations.level == 1.0f && ! r.modulations.levelPatched; } },
        { "level at 5 V", [] (SpectrumVoiceInputs& i) { i.levelCv = 0.5f, i.levelCvPatched = true; },
          [] (const MacroRecords& r) { return r.modulations.level == 0.5f && r.modulations.levelPatched; } },
        { "flags pass through",
          [] (SpectrumVoiceInputs& i)
          { i.frequencyCvPatched = i.timbreCvPatched = i.morphCvPatched = i.triggerPatched = true; },
          [] (const MacroRecords& r)
          {
              const auto& m = r.modulations;
              return m.frequencyPatched && m.timbrePatched && m.morphPatched && m.triggerPatched;
          } },
    };
    for (const auto& c : cases)
    {
        SpectrumVoiceInputs inputs;
        c.set (inputs);
        EXPECT_TRUE (c.check (makeMacroRecords (inputs, 0.0f))) << c.name;
    }
    EXPECT_EQ (makeMacroRecords ({}, 3.0f).modulations.trigger, 1.0f);
    EXPECT_EQ (makeMacroRecords ({}, -1.0f).modulations.trigger, 0.0f);
}

TEST (SpectrumVoiceResampler, PullsFramesAtTheHostRate)
{
    struct Case
    {
        double rate;
        std::vector<float> expected; // the first host samples, in frames
    };
    const Case cases[] = {
        // At 48 kHz each host sample returns one frame: the older of the pair, since the phase is 0.
        { 48000.0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 } },
        // At 96 kHz every pair is read at phases 0 and 0.5.
        { 96000.0, { 1, 1.5f, 2, 2.5f, 3, 3.5f, 4 } },
        // At 24 kHz every other frame is passed over.
        { 24000.0, { 1, 3, 5, 7, 9, 11, 13, 15 } },
    };
    for (const auto& c : cases)
    {
        auto channel = std::make_unique<ScriptedChannel>();
        channel->start (c.rate);
        const auto out = pullFrames (*channel, (int) c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], c.expected[i], 1.0e-3) << c.rate << " Hz, sample " << i;
    }

    // One 12-frame render per 12 frames pulled, and aux carries its own frames.
    auto channel = std::make_unique<ScriptedChannel>();
    channel->start (48000.0);
    SpectrumVoiceInputs inputs;
    inputs.level = 0.5f;
    for (int i = 0; i < 120; ++i)
    {
        const auto pair = channel->nextFrame (inputs);
        EXPECT_FLOAT_EQ (pair[1], -pair[0]);
        EXPECT_FLOAT_EQ (pair[0], (float) (i + 1) * step * 0.5f);
    }
    EXPECT_EQ (channel->voice.renders, 11); // the pair read ahead is one frame into the eleventh
}

TEST (SpectrumVoiceResampler, PrepareKeepsTheVoiceAndRestartsTheResampler)
{
    auto channel = std::make_unique<ScriptedChannel>();
    channel->start (48000.0);
    pullFrames (*channel, 5);
    channel->restart (96000.0);
    EXPECT_EQ (channel->step, 0.5);
    EXPECT_EQ (channel->blockCursor, 12u);
    EXPECT_FALSE (channel->primed);
    // The rest of the rendered block is dropped; the voice goes on from where it was.
    const auto out = pullFrames (*channel, 3);
    EXPECT_EQ (channel->voice.inits, 1);
    EXPECT_NEAR (out[0], 13.0f, 1.0e-3);
    EXPECT_NEAR (out[1], 13.5f, 1.0e-3);
}

TEST (SpectrumVoiceResampler, AShortTriggerBetweenRendersReachesTheVoice)
{
    struct Case
    {
        const char* name;
        int pulseStart, pulseLength; // host samples at 48 kHz
        float expected;              // the trigger of the second render
    };
    const Case cases[] = {
        { "one sample between renders", 15, 1, 1.0f },
        { "long trigger", 5, 30, 1.0f },
        { "trigger that ended before the previous render", 2, 3, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto channel = std::make_unique<ScriptedChannel>();
        channel->start (48000.0);
        SpectrumVoiceInputs inputs;
        std::vector<float> handed;
        for (int i = 0; i < 36; ++i)
        {
            inputs.trigger = i >= c.pulseStart && i < c.pulseStart + c.pulseLength ? 1.0f : 0.0f;
            const int before = channel->voice.renders;
            channel->nextFrame (inputs);
            if (channel->voice.renders != before)
                handed.push_back (channel->voice.lastModulations.trigger);
        }
        // Renders happen at host samples 0, 11, 23 and 35 (the resampler reads one frame ahead).
        ASSERT_GE (handed.size(), 3u) << c.name;
        EXPECT_EQ (handed[2], c.expected) << c.name;
    }
}

TEST (SpectrumVoicePoolVoices, UnknownIdsAndVoicesAreSilentAndFreshModulesStartAgain)
{
    auto pool = std::make_unique<SpectrumVoicePool>();
    SpectrumVoiceInputs inputs;
    EXPECT_EQ (pool->processVoice (7, 0, inputs), (std::array<float, 2>{}));
    ASSERT_TRUE (pool->addModule (7));
    for (int voice : { -1, 4, 9 })
        EXPECT_EQ (pool->processVoice (7, voice, inputs), (std::array<float, 2>{})) << voice;

    // Removing the module and adding another in its slot starts from freshly initialised voices:
    // the same audio as a module added to an untouched pool.
    const auto render = [&inputs] (SpectrumVoicePool& p, std::uint32_t id)
    {
        std::vector<float> out;
        for (int i = 0; i < 2000; ++i)
            out.push_back (p.processVoice (id, 0, inputs)[0]);
        return out;
    };
    render (*pool, 7);
    pool->removeModule (7);
    ASSERT_TRUE (pool->addModule (8));
    auto fresh = std::make_unique<SpectrumVoicePool>();
    fresh->addModule (8);
    EXPECT_EQ (render (*pool, 8), render (*fresh, 8));
}

TEST (SpectrumVoicePoolVoices, VoicesNotPulledFreezeAndGoOnWhereTheyStopped)
{
    auto gapped = std::make_unique<SpectrumVoicePool>();
    auto steady = std::make_unique<SpectrumVoicePool>();
    gapped->addModule (1);
    steady->addModule (1);
    SpectrumVoiceInputs inputs;
    std::vector<float> a, b;
    for (int i = 0; i < 3000; ++i)
    {
        // The gapped pool plays voice 1 only now and then, as when V/OCT narrows to one channel.
        const bool pulled = i < 1000 || i >= 2500;
        if (pulled)
            a.push_back (gapped->processVoice (1, 1, inputs)[0]);
        gapped->processVoice (1, 0, inputs);
    }
    for (int i = 0; i < 1500; ++i)
        b.push_back (steady->processVoice (1, 1, inputs)[0]);
    EXPECT_EQ (a, b);
    EXPECT_GT (*std::max_element (a.begin(), a.end()), 0.1f);
}

TEST (SpectrumVoicePoolVoices, PreparedPoolsRestartTheResamplersOfUsedSlots)
{
    auto pool = std::make_unique<SpectrumVoicePool>();
    pool->addModule (3);
    SpectrumVoiceInputs inputs;
    for (int i = 0; i < 100; ++i)
        pool->processVoice (3, 2, inputs);
    pool->prepare (96000.0);
    const auto* channel = pool->findChannel (3, 2);
    ASSERT_NE (channel, nullptr);
    EXPECT_EQ (channel->hostRate, 96000.0);
    EXPECT_EQ (channel->step, 0.5);
    EXPECT_EQ (channel->blockCursor, 12u);
    EXPECT_FALSE (channel->primed);
    pool->prepare (1.0e9);
    EXPECT_EQ (pool->findChannel (3, 0)->hostRate, 384000.0);
}
