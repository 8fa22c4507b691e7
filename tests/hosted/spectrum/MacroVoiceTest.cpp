// The macro voice's shell: its arena, a clean init over used memory, level, engine changes, the
// trigger's envelope and what preparation leaves sounding.

#include "support/SharedRandomScope.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Engines are numbered from 0, so the last one is 23. The engine CV sweep spells out that 23 at
// its end, and it has to change together with this count.
constexpr int builtEngines = 24;

// The inputs stay as given for the whole run. Nothing is reset between calls, so a second pull on
// the same pool continues the signal where the first one stopped.
std::vector<float> pull (SpectrumVoicePool& pool, SpectrumVoiceInputs& in, int samples, int channel = 0)
{
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
        out.push_back (pool.processVoice (1, 0, in)[(size_t) channel]);
    return out;
}

// The id 1 is the one that pull and the direct processVoice calls ask for; an id the pool doesn't
// know yields silence.
std::unique_ptr<SpectrumVoicePool> poolWithModule()
{
    auto pool = std::make_unique<SpectrumVoicePool>();
    pool->addModule (1);
    return pool;
}

// Gives 0 for fewer than two samples. A NaN never wins the std::max comparison and is passed over,
// so callers must look for bad samples separately.
float largestStep (const std::vector<float>& x)
{
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::fabs (x[i] - x[i - 1]));
    return step;
}
} // namespace

TEST (MacroVoiceShell, AllEnginesOfAVoiceFitInItsArena)
{
    static_assert (macro::EngineSet::arenaBytes <= macro::voiceArenaBytes);
    alignas (16) static std::byte memory[macro::voiceArenaBytes];
    auto arena = macro::VoiceArena::over (memory, sizeof (memory));
    auto voice = std::make_unique<macro::MacroVoice>();
    voice->init (arena);
    EXPECT_FALSE (arena.exhausted);
    EXPECT_LE (arena.bytesUsed(), macro::EngineSet::arenaBytes);
}

TEST (MacroVoiceShell, InitOverAUsedArenaAndVoiceSoundsLikeAFreshOne)
{
    macro::MacroPatch patch;
    macro::MacroModulations modulations;
    std::vector<macro::MacroFrame> fresh (12), reused (12);

    alignas (16) static std::byte cleanMemory[macro::voiceArenaBytes];
    alignas (16) static std::byte usedMemory[macro::voiceArenaBytes];
    // A non-zero pattern makes any state that init leaves unset differ from the zeroed static
    // memory of the clean voice.
    std::memset (usedMemory, 0xA5, sizeof (usedMemory));
    auto a = std::make_unique<macro::MacroVoice>();
    auto b = std::make_unique<macro::MacroVoice>();
    auto cleanArena = macro::VoiceArena::over (cleanMemory, sizeof (cleanMemory));
    auto usedArena = macro::VoiceArena::over (usedMemory, sizeof (usedMemory));
    b->init (usedArena);
    // The reused voice has played every engine with a trigger before it is initialised again.
    modulations.triggerPatched = true;
    for (int e = 0; e < macro::engineCount; ++e)
    {
        patch.engine = e;
        // Alternating 0 and 1 drops the trigger on even engines, so every odd engine meets a new
        // rising edge.
        modulations.trigger = (float) (e % 2);
        b->render (patch, modulations, reused.data(), 12);
    }
    // The old arena view still counts what the first init took; a new view over the same bytes
    // lets the second init allocate from the start.
    usedArena = macro::VoiceArena::over (usedMemory, sizeof (usedMemory));
    b->init (usedArena);
    a->init (cleanArena);

    // Both voices draw the same random numbers, each from a word of its own.
    std::uint32_t randomA = 1, randomB = 1;
    modulations = {};
    for (int e = 0; e < macro::engineCount; ++e)
    {
        patch.engine = e;
        // The voices are not initialised again between engines, so the 600 frames compared for
        // each engine include the change from the one before.
        for (int block = 0; block < 50; ++block)
        {
            {
                SharedRandomScope scope (randomA);
                a->render (patch, modulations, fresh.data(), 12);
            }
            {
                SharedRandomScope scope (randomB);
                b->render (patch, modulations, reused.data(), 12);
            }
            for (int i = 0; i < 12; ++i)
            {
                ASSERT_EQ (fresh[(size_t) i].main, reused[(size_t) i].main) << "engine " << e;
                ASSERT_EQ (fresh[(size_t) i].aux, reused[(size_t) i].aux) << "engine " << e;
            }
        }
    }
}

TEST (MacroVoiceShell, LevelInputScalesTheVoice)
{
    SpectrumVoiceInputs unpatched;
    auto reference = poolWithModule();
    const auto open = pull (*reference, unpatched, 4800);

    struct Case
    {
        float levelCv;
        float expectedRatio;
    };
    // Only the two ends are checked, so the response between them is not pinned down here.
    for (const auto c : { Case{ 0.0f, 0.0f }, Case{ 1.0f, 1.0f } })
    {
        SpectrumVoiceInputs in;
        in.levelCvPatched = true;
        in.levelCv = c.levelCv;
        // A new pool starts from the same state as the reference, which is what allows a
        // sample-by-sample comparison.
        auto pool = poolWithModule();
        const auto out = pull (*pool, in, 4800);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], open[i] * c.expectedRatio, 1.0e-6f) << "level CV " << c.levelCv << " sample " << i;
    }
    // If the reference were silent, both cases above would pass without proving anything.
    EXPECT_GT (rms (open), 0.1);
}

TEST (MacroVoiceShell, EngineCvSweepsEverySlotWithoutNaNOrClickBursts)
{
    // The largest sample-to-sample step any built engine takes on its own.
    float steadyStep = 0.0f;
    for (int e = 0; e < builtEngines; ++e)
    {
        SpectrumVoiceInputs in;
        in.engine = (float) e;
        auto pool = poolWithModule();
        // Each engine gets its own pool, so the baseline holds no step caused by switching
        // engines.
        steadyStep = std::max (steadyStep, largestStep (pull (*pool, in, 4800)));
    }

    SpectrumVoiceInputs in;
    in.engineCvPatched = true;
    auto pool = poolWithModule();
    std::vector<float> sweep;
    const int samples = 48000;
    for (int i = 0; i < samples; ++i)
    {
        // Dividing by samples - 1 makes the last value exactly 1, the full CV that must select the
        // last engine.
        in.engineCv = (float) i / (float) (samples - 1); // 0 .. 5 V
        sweep.push_back (pool->processVoice (1, 0, in)[0]);
    }
    // This has to come before the step check, because largestStep skips NaN.
    for (float x : sweep)
        ASSERT_FALSE (isBadSample (x));
    EXPECT_LE (largestStep (sweep), steadyStep * 1.2f);
    EXPECT_EQ (pool->findChannel (1, 0)->voice.activeEngine(), 23);
}

TEST (MacroVoiceShell, TriggerStrikesADecayEnvelope)
{
    struct Case
    {
        float decay;
        bool triggerPatched;
        double minimumRatio, maximumRatio; // RMS of 0.3..0.35 s over RMS of 0.01..0.06 s
    };
    const Case cases[] = {
        { 0.2f, true, 0.0, 0.01 }, // about 40 ms to -60 dB
        { 0.8f, true, 0.4, 0.9 },  // about 2.5 s
        { 0.2f, false, 0.9, 1.1 }, // no trigger patched: the gate stays open
    };
    for (const auto& c : cases)
    {
        SpectrumVoiceInputs in;
        in.decay = c.decay;
        in.colour = 0.0f;
        in.triggerPatched = c.triggerPatched;
        auto pool = poolWithModule();
        std::vector<float> out;
        for (int i = 0; i < 17000; ++i)
        {
            // Renders fall on host samples 0, 11, 23 and so on, so a pulse on sample 5 alone is
            // heard only if it is held until the next render.
            in.trigger = i == 5 ? 1.0f : 0.0f; // one host sample between two renders
            out.push_back (pool->processVoice (1, 0, in)[0]);
        }
        // At 48 kHz, 14400 to 16800 is 0.3 to 0.35 s and 480 to 2880 is 0.01 to 0.06 s. A silent
        // early window gives NaN or infinity, which fails the bounds, so a voice that never
        // sounded can't pass as a fast decay.
        const double ratio = rms (out, 14400, 16800) / rms (out, 480, 2880);
        EXPECT_GE (ratio, c.minimumRatio) << c.decay << " " << c.triggerPatched;
        EXPECT_LE (ratio, c.maximumRatio) << c.decay << " " << c.triggerPatched;
    }
}

TEST (MacroVoiceShell, AfterPrepareAHeldVoiceGoesOnWithoutRestarting)
{
    SpectrumVoiceInputs in;
    in.decay = 0.8f;
    in.colour = 0.0f;
    in.triggerPatched = true;
    auto pool = poolWithModule();
    for (int i = 0; i < 14400; ++i)
    {
        // The trigger is high for 5 ms and then stays at 0, so the pulls below can't strike the
        // envelope again.
        in.trigger = i < 240 ? 1.0f : 0.0f;
        pool->processVoice (1, 0, in);
    }
    // 960 samples at 48 kHz and 1920 at 96 kHz both last 20 ms. With about 2.5 s to fall 60 dB,
    // the level drops roughly 0.5 dB between the windows, a ratio near 0.95 and inside the 0.1
    // tolerance.
    const auto before = pull (*pool, in, 960);
    pool->prepare (96000.0);
    const auto after = pull (*pool, in, 1920);
    // The envelope goes on falling where it was (a restart would jump back to full level).
    EXPECT_NEAR (rms (after) / rms (before), 1.0, 0.1);
}
