// impulse-terrain: the attack-decay contour on its own, then the voice rendered through the rig:
// pitch and the raw read, contour and END timing in samples, time CV, choke, retrigger without a
// click, the three modes, width, channel counts and what voice 0 leaves for the displays.

#include "modules/ImpulseTerrain.h"
#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr double rate = 48000.0;

enum TerrainIn
{
    inTrigger,
    inPitch,
    inAccent,
    inChoke,
    inXCv,
    inYCv,
    inAmpTimeCv,
    inToneTimeCv,
    inMotionCv
};
enum TerrainOut
{
    outLeft,
    outRight,
    outRaw,
    outAmp,
    outTone,
    outEnd
};
enum TerrainParam
{
    pFrequency,
    pFine,
    pX,
    pY,
    pAmpTime,
    pAmpRise,
    pAmpCurve,
    pToneTime,
    pToneCurve,
    pMotion,
    pXDepth,
    pYDepth,
    pTravel,
    pWidth,
    pSweep,
    pAccent,
    pLevel,
    pMode
};

// A voice on the sine corner of the terrain with no pitch strike or motion, so RAW is a plain
// sine at the frequency; every input is fed from the source at its own index.
struct Voice
{
    Rig rig;
    TestSource source{ rig };
    std::uint32_t id = rig.add (ModuleType::impulseTerrain);
    int left = 0, right = 0, raw = 0, amp = 0, tone = 0, end = 0;

    explicit Voice (std::initializer_list<std::pair<TerrainParam, float>> parameters = {})
    {
        for (int input = inTrigger; input <= inMotionCv; ++input)
            rig.connect (source.id(), input, id, input);
        for (auto [index, value] : { std::pair{ pX, 0.0f },
                                     { pY, 0.0f },
                                     { pXDepth, 0.0f },
                                     { pYDepth, 0.0f },
                                     { pSweep, 0.0f },
                                     { pMotion, 0.0f },
                                     { pAccent, 1.0f },
                                     { pLevel, 1.0f } })
            rig.setParameter (id, index, value);
        for (auto [index, value] : parameters)
            rig.setParameter (id, index, value);
        left = rig.watch (id, outLeft);
        right = rig.watch (id, outRight);
        raw = rig.watch (id, outRaw);
        amp = rig.watch (id, outAmp);
        tone = rig.watch (id, outTone);
        end = rig.watch (id, outEnd);
    }

    void set (TerrainIn input, float volts) { source.set (input, volts); }

    // A trigger that rises on the first sample of the returned recording.
    Recording strike (std::int64_t samples)
    {
        set (inTrigger, 10.0f);
        auto out = rig.renderSamples (samples);
        set (inTrigger, 0.0f);
        return out;
    }
};

float largestStep (const std::vector<float>& v)
{
    float largest = 0.0f;
    for (std::size_t i = 1; i < v.size(); ++i)
        largest = std::max (largest, std::fabs (v[i] - v[i - 1]));
    return largest;
}
} // namespace

//==============================================================================
TEST (ImpulseTerrainContour, RisesAndFallsThroughItsShape)
{
    struct Case
    {
        const char* name;
        float rise, power;
        std::vector<float> expected; // one per sample at 8 samples a second, last = ended
        std::vector<int> stages;     // 1 rising, 2 falling (from the peak on), 0 ended
    };
    const Case cases[] = {
        { "linear, rise half way",
          0.5f,
          1.0f,
          { 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f },
          { 1, 1, 1, 2, 2, 2, 2, 0 } },
        { "power 4 bows both segments down",
          0.5f,
          4.0f,
          { 0.00390625f, 0.0625f, 0.31640625f, 1.0f, 0.31640625f, 0.0625f, 0.00390625f, 0.0f },
          { 1, 1, 1, 2, 2, 2, 2, 0 } },
        { "a rise above 0.8 acts as 0.8",
          1.0f,
          1.0f,
          { 0.15625f, 0.3125f, 0.46875f, 0.625f, 0.78125f, 0.9375f, 0.625f, 0.0f },
          { 1, 1, 1, 1, 1, 1, 2, 0 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ImpulseEnvelope contour;
        restartContourSegment (contour, 0);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
        {
            const bool ended = contour.advance (1.0f, c.rise, c.power, 8.0);
            EXPECT_FLOAT_EQ (contour.output, c.expected[i]) << i;
            EXPECT_EQ (ended, i + 1 == c.expected.size()) << i;
            EXPECT_EQ (contour.stage, c.stages[i]) << i;
        }
        EXPECT_EQ (contour.active, 0);
        EXPECT_FALSE (contour.advance (1.0f, c.rise, c.power, 8.0)); // an idle contour stays at 0
        EXPECT_EQ (contour.output, 0.0f);
    }
}

TEST (ImpulseTerrainContour, RestartCrossfadesFromTheCurrentOutput)
{
    // At 8 kHz the 0.5 ms crossfade is 4 samples.
    ImpulseEnvelope contour;
    contour.output = 0.8f;
    restartContourSegment (contour, 4);
    std::vector<float> outputs;
    for (int i = 0; i < 6; ++i)
    {
        contour.advance (1.0f, 0.5f, 1.0f, 8000.0);
        outputs.push_back (contour.output);
    }
    EXPECT_EQ (outputs[0], 0.8f); // the old value exactly
    for (int i = 1; i < 4; ++i)
    {
        const float fresh = (float) (i + 1) / 4000.0f; // the attack at position (i + 1) / 8000
        EXPECT_NEAR (outputs[(size_t) i], 0.8f + (fresh - 0.8f) * (float) i / 4.0f, 1e-6f) << i;
    }
    EXPECT_NEAR (outputs[4], 5.0f / 4000.0f, 1e-7f);
    EXPECT_EQ (contour.crossfadeLeft, 0);
}

//==============================================================================
TEST (ImpulseTerrainVoice, RawIsTheFirstReadAtFrequencyFineAndPitch)
{
    struct Case
    {
        const char* name;
        float frequency, fine, pitchVolts;
        double expectedHz;
    };
    const Case cases[] = {
        { "220 Hz", 220.0f, 0.0f, 0.0f, 220.0 },
        { "one volt up", 220.0f, 0.0f, 1.0f, 440.0 },
        { "fine +100 cents", 220.0f, 100.0f, 0.0f, 220.0 * std::pow (2.0, 1.0 / 12.0) },
        { "pitch held at -12 V, then 1 Hz", 110.0f, 0.0f, -20.0f, 1.0 },
        { "held to 40 % of the rate", 4000.0f, 0.0f, 5.0f, 0.4 * rate },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice ({ { pFrequency, c.frequency }, { pFine, c.fine } });
        voice.set (inPitch, c.pitchVolts);
        auto out = voice.rig.render (1.0);
        EXPECT_NEAR (readoutOf (voice.rig, voice.id), c.expectedHz, c.expectedHz * 1e-5);
        if (c.expectedHz > 10.0 && c.expectedHz < 2000.0)
        {
            const auto rawVolts = out.voltages (voice.raw);
            EXPECT_NEAR (zeroCrossingFrequency (rawVolts, rate), c.expectedHz, c.expectedHz * 1e-3);
            // The sine family at a constant 5 V scale, though the voice was never struck.
            EXPECT_NEAR (peak (rawVolts), 5.0f, 0.01f);
            EXPECT_EQ (peak (out.voltages (voice.left)), 0.0f);
        }
    }
}

TEST (ImpulseTerrainVoice, ContourTimingAndEndGateInSamples)
{
    struct Case
    {
        const char* name;
        float ampTime, timeCvVolts;
        std::size_t contourSamples;
    };
    const Case cases[] = {
        { "0.1 s", 0.1f, 0.0f, 4800 },
        { "one volt doubles it", 0.1f, 1.0f, 9600 },
        { "-10 V divides by 1,024 down to the 1 ms floor", 0.35f, -10.0f, 48 },
        { "-3 V divides by 8", 0.2f, -3.0f, 1200 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice voice ({ { pAmpTime, c.ampTime }, { pAmpRise, 0.5f }, { pAmpCurve, 0.0f } });
        voice.set (inAmpTimeCv, c.timeCvVolts);
        voice.rig.render (0.02); // the choke gain and smoothers settle
        auto out = voice.strike ((std::int64_t) c.contourSamples + 200);

        const auto ends = risingEdges (out.voltages (voice.end));
        ASSERT_EQ (ends.size(), 1u);
        // Started and advanced in the trigger's sample, so it ends contourSamples - 1 later.
        EXPECT_NEAR ((double) ends[0], (double) c.contourSamples - 1.0, 1.0);
        EXPECT_EQ (highRun (out.voltages (voice.end), ends[0]), 48u);

        // Linear (AMP CURVE 0), peaking half way at accent x 10 V.
        const auto ampVolts = out.voltages (voice.amp);
        EXPECT_EQ (ampVolts[ends[0]], 0.0f);
        if (c.contourSamples < 1000)
            continue; // the 0.5 ms start crossfade covers most of it
        EXPECT_NEAR (ampVolts[c.contourSamples / 2 - 1], 10.0f, 0.01f);
        EXPECT_NEAR (ampVolts[c.contourSamples / 4 - 1], 5.0f, 0.02f);
    }
}

TEST (ImpulseTerrainVoice, ChokeFadesOutAndBlocksTriggers)
{
    Voice voice ({ { pAmpTime, 0.5f } });
    voice.rig.render (0.02);
    auto struck = voice.strike (4800);
    ASSERT_GT (struck.voltages (voice.amp).back(), 1.0f);

    voice.set (inChoke, 10.0f);
    auto choked = voice.rig.renderSamples (2000);
    const auto amp = choked.voltages (voice.amp);
    const auto ends = risingEdges (choked.voltages (voice.end));
    ASSERT_EQ (ends.size(), 1u);
    EXPECT_EQ (ends[0], 143u); // the 3 ms countdown completes
    EXPECT_EQ (highRun (choked.voltages (voice.end), ends[0]), 48u);
    EXPECT_GT (amp[0], 0.5f * struck.voltages (voice.amp).back());
    EXPECT_EQ (amp[144], 0.0f);
    EXPECT_EQ (peak (choked.voltages (voice.left), 144), 0.0f);
    EXPECT_LT (largestStep (amp), 0.1f);
    EXPECT_EQ (voice.rig.engine().readEnvelopeDisplay (voice.id, 0).stage, 0);

    // While choke is high a trigger does nothing, and the choked contour gives no second END.
    auto blocked = voice.strike (30000);
    EXPECT_EQ (peak (blocked.voltages (voice.amp)), 0.0f);
    EXPECT_TRUE (risingEdges (blocked.voltages (voice.end)).empty());
}

TEST (ImpulseTerrainVoice, TriggersWithinThreeMillisecondsOfAChokeEdgeAreIgnored)
{
    struct Case
    {
        std::int64_t samplesAfterChoke;
        bool plays;
    };
    const Case cases[] = { { 48, false }, { 143, false }, { 200, true } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.samplesAfterChoke);
        Voice voice ({ { pAmpTime, 0.5f } });
        voice.rig.render (0.02);
        voice.strike (2400);
        voice.set (inChoke, 10.0f); // a short choke pulse
        voice.rig.renderSamples (2);
        voice.set (inChoke, 0.0f);
        voice.rig.renderSamples (c.samplesAfterChoke - 2);
        auto out = voice.strike (2400);
        EXPECT_EQ (out.voltages (voice.amp).back() > 1.0f, c.plays);
    }
}

TEST (ImpulseTerrainVoice, RetriggerWhileSoundingKeepsThePhaseAndDoesNotClick)
{
    const std::initializer_list<std::pair<TerrainParam, float>> parameters = { { pAmpTime, 0.2f },
                                                                               { pAmpRise, 0.05f } };
    Voice once (parameters), twice (parameters);
    float before = 0.0f;
    for (auto* voice : { &once, &twice })
    {
        voice->rig.render (0.02);
        voice->strike (2000);
        before = voice->rig.renderSamples (1).voltages (voice->amp)[0]; // the trigger falls
    }
    auto first = once.rig.renderSamples (2000);
    auto second = twice.strike (2000);

    EXPECT_EQ (first.voltages (once.raw), second.voltages (twice.raw)); // no phase reset
    const auto restarted = second.voltages (twice.amp);
    EXPECT_EQ (restarted[0], before);             // the crossfade starts where the contour was
    EXPECT_LT (largestStep (restarted), 0.45f);   // over 0.5 ms, not an 8 V jump
    EXPECT_NEAR (peak (restarted), 10.0f, 0.01f); // a full new strike

    // A strike of an idle voice starts the wave from phase 0.
    Voice fresh ({ { pFrequency, 200.0f } });
    fresh.rig.renderSamples (777);
    auto out = fresh.strike (10);
    EXPECT_NEAR (out.voltages (fresh.raw)[0], 5.0f * std::sin (2.0 * M_PI * 200.0 / rate), 1e-3);
}

TEST (ImpulseTerrainVoice, ModesPlayOnceLoopOrHold)
{
    // Mode 1 starts by itself and restarts whenever the amplitude contour ends.
    {
        Voice looping ({ { pMode, 1.0f }, { pAmpTime, 0.05f } });
        auto out = looping.rig.renderSamples (10000);
        const auto ends = risingEdges (out.voltages (looping.end));
        ASSERT_EQ (ends.size(), 4u);
        EXPECT_NEAR ((double) ends[0], 2399.0, 1.0);
        for (std::size_t i = 1; i < ends.size(); ++i)
            EXPECT_EQ (ends[i] - ends[i - 1], ends[0] + 1) << i; // the restart follows the end
    }

    // Mode 0 falls silent after the contour; mode 2 holds the level at accent x level, and its
    // accent follows the input continuously.
    struct Case
    {
        float mode;
        bool holds;
    };
    for (auto c : { Case{ 0.0f, false }, Case{ 2.0f, true } })
    {
        SCOPED_TRACE (c.mode);
        Voice voice ({ { pMode, c.mode }, { pAmpTime, 0.05f }, { pAccent, 0.0f }, { pWidth, 0.0f } });
        voice.set (inAccent, 5.0f);
        voice.rig.render (0.02);
        voice.strike (4800);
        auto after = voice.rig.renderSamples (4800);
        const double halfAccent = rms (after.voltages (voice.left));
        if (! c.holds)
        {
            EXPECT_EQ (halfAccent, 0.0);
            continue;
        }
        EXPECT_GT (halfAccent, 0.3);
        voice.set (inAccent, 10.0f);
        voice.rig.renderSamples (480);
        auto louder = voice.rig.renderSamples (4800);
        EXPECT_NEAR (rms (louder.voltages (voice.left)) / halfAccent, 2.0, 0.1);
    }
}

TEST (ImpulseTerrainVoice, WidthZeroIsMidOnly)
{
    for (float width : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (width);
        Voice voice ({ { pWidth, width }, { pX, 0.3f }, { pY, 0.7f }, { pXDepth, 0.8f }, { pMotion, 0.6f } });
        auto out = voice.strike (9600);
        const auto l = out.voltages (voice.left), r = out.voltages (voice.right);
        EXPECT_GT (rms (l), 0.1);
        if (width == 0.0f)
            EXPECT_EQ (l, r);
        else
            EXPECT_NE (l, r);
    }
}

TEST (ImpulseTerrainVoice, ChannelsFollowTheWidestInput)
{
    Voice voice;
    voice.source.set (inTrigger, { 10.0f, 0.0f, 10.0f });
    auto out = voice.rig.renderSamples (100);
    for (int watch : { voice.left, voice.right, voice.raw, voice.amp, voice.tone, voice.end })
        EXPECT_EQ (out.channelCounts (watch).back(), 3);
    EXPECT_GT (out.voltages (voice.amp, 0).back(), 0.0f);
    EXPECT_EQ (out.voltages (voice.amp, 1).back(), 0.0f);
    EXPECT_GT (out.voltages (voice.amp, 2).back(), 0.0f);

    Rig bare;
    auto lone = bare.add (ModuleType::impulseTerrain);
    const int w = bare.watch (lone, outLeft);
    EXPECT_EQ (bare.renderSamples (10).channelCounts (w).back(), 1);
}

TEST (ImpulseTerrainVoice, VoiceZeroFeedsTheEnvelopeAndTerrainDisplays)
{
    Voice voice ({ { pAmpTime, 0.1f }, { pAmpRise, 0.5f }, { pAmpCurve, -0.4f }, { pToneCurve, 0.3f } });
    voice.rig.render (0.02);
    auto& engine = voice.rig.engine();

    voice.strike (1200);
    auto amp = engine.readEnvelopeDisplay (voice.id, 0);
    EXPECT_EQ (amp.stage, 1);
    auto lane = engine.readTerrainDisplay (voice.id, 0);
    EXPECT_TRUE (lane.valid);
    EXPECT_NEAR (lane.a, 0.25f, 1e-3f);
    EXPECT_NEAR (lane.b, 0.5f, 1e-4f);
    EXPECT_NEAR (lane.c, -0.4f, 1e-3f);
    EXPECT_NEAR (lane.d, 1.0f, 1e-3f);
    EXPECT_NEAR (lane.e, amp.outputA * 0.1f, 1e-3f);
    EXPECT_NEAR (engine.readTerrainDisplay (voice.id, 1).c, 0.3f, 1e-3f);

    voice.rig.renderSamples (1300);
    EXPECT_EQ (engine.readEnvelopeDisplay (voice.id, 0).stage, 2);

    voice.set (inChoke, 10.0f);
    voice.rig.renderSamples (50);
    EXPECT_EQ (engine.readEnvelopeDisplay (voice.id, 0).stage, 4); // choking
}
