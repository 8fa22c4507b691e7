// The engine's construction, preparation for a sample rate, and rack reset.

#include "engine/RackEngine.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "support/Rig.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Checks what the engine holds after construction, after prepare and after its rack is cleared.
// Constants are compared with values worked out by hand from the sample rate, and state is first
// set to something recognisable so that a reset can be told from a value that was kept. The two
// resets differ: prepare keeps modules, cables and held voices but restarts signal state, while
// clearing empties the rack, releases the voices and keeps the sample rate. Where a rack is
// needed, small test modules replace the real processing so that outputs are easy to predict.
TEST (EngineLife, ConstructionLeavesAnEmptyRackAt48kHzConstants)
{
    auto engine = std::make_unique<RackEngine>();
    // The rate starts at 44100 while the sample counts below belong to 48 kHz, for example 5 ms *
    // 48 = 240. The two agree only once prepare has run.
    EXPECT_EQ (engine->sampleRate, 44100.0);
    EXPECT_EQ (engine->rampSamples, 240);
    EXPECT_EQ (engine->timing.samples3ms, 144);
    EXPECT_EQ (engine->timing.samplesHalfMs, 24);
    EXPECT_EQ (engine->timing.samples1ms, 48);
    EXPECT_EQ (engine->timing.samples5ms, 240);
    EXPECT_EQ (engine->transport.tempo, 120.0);
    // Received controller numbers end at 127, so 128 stands for none so far.
    EXPECT_EQ (engine->midi.lastController, 128);

    for (int k = 0; k < maxModuleSlots; ++k)
    {
        const auto& slot = engine->slots[(size_t) k];
        ASSERT_FALSE (slot.active);
        EXPECT_EQ (slot.random, 0x9E3779B9u);
        // Zero would name the first bank, so a slot without a sequencer holds 255.
        EXPECT_EQ (slot.sequencerBankIndex, 255);
        EXPECT_EQ (slot.channels[15].auxC.asInt(), -1);
        EXPECT_EQ (engine->readouts.publishedModuleId[k].load(), 0);
        // Steps and patterns count from 0, so nothing playing has to be -1; a module id of 0 can
        // mean empty.
        EXPECT_EQ (engine->readouts.trackStep[k][7].load(), -1);
        EXPECT_EQ (engine->readouts.playingPattern[k].load(), -1);
    }
    for (auto& voice : engine->midiVoices)
    {
        EXPECT_FALSE (voice.gate);
        EXPECT_EQ (voice.note, 60);
    }
}

TEST (EngineLife, SignalTablesCarryAGuardEntry)
{
    auto engine = std::make_unique<RackEngine>();
    const auto& t = engine->tables;
    // The table has 4096 steps per turn plus one entry that repeats the first, so a read between
    // entry 4095 and its neighbour needs no wrap. Entry 1024 is a quarter turn, 3072 three
    // quarters.
    EXPECT_EQ (t.sineTable[4096], t.sineTable[0]);
    EXPECT_NEAR (t.sineTable[1024], 1.0f, 1e-7f);
    EXPECT_NEAR (t.sineTable[3072], -1.0f, 1e-7f);
    EXPECT_EQ (t.tanhTable[0], 0.0f);
    // Entries lie 1/512 apart: 512 holds tanh(1) and the last one, 4096, holds tanh(8).
    EXPECT_EQ (t.tanhTable[512], (float) std::tanh (1.0));
    EXPECT_EQ (t.tanhTable[4096], (float) std::tanh (8.0));
}

TEST (EngineLife, PrepareClampsTheRateAndDerivesItsConstants)
{
    struct Case
    {
        double requested, rate;
        int ramp, samples3ms, samplesHalfMs, samples1ms;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Rates are limited to 8000..384000 and the counts follow the limited rate: 4000 becomes 8000,
    // where 5 ms is 40 samples and half a millisecond is 4. At 44100, 3 ms is 132.3 and rounds to
    // 132. Infinities land on the limits like other values out of range.
    const Case cases[] = {
        {4000.0, 8000.0, 40, 24, 4, 8},
        {1000000.0, 384000.0, 1920, 1152, 192, 384},
        {48000.0, 48000.0, 240, 144, 24, 48},
        {44100.0, 44100.0, 221, 132, 22, 44}, // 220.5 rounds away from zero
        {96000.0, 96000.0, 480, 288, 48, 96},
        {-infinity, 8000.0, 40, 24, 4, 8},
        {infinity, 384000.0, 1920, 1152, 192, 384},
        {std::nan (""), 44100.0, 221, 132, 22, 44}, // a rate that is no number keeps the engine's initial one
    };
    // One engine serves all the cases in order. The NaN case follows the one that left 384000, so
    // its 44100 is a fixed fallback and not the previous rate.
    auto engine = std::make_unique<RackEngine>();
    for (auto& c : cases)
    {
        engine->prepare (c.requested);
        EXPECT_EQ (engine->sampleRate, c.rate) << c.requested;
        EXPECT_EQ (engine->sampleTime, (float) (1.0 / c.rate));
        EXPECT_EQ (engine->rampSamples, c.ramp) << c.requested;
        EXPECT_EQ (engine->timing.samples5ms, c.ramp);
        EXPECT_EQ (engine->timing.samples3ms, c.samples3ms);
        EXPECT_EQ (engine->timing.samplesHalfMs, c.samplesHalfMs);
        EXPECT_EQ (engine->timing.samples1ms, c.samples1ms);
        // The derived constants and the pools must get the limited rate as well, or their timing
        // would drift from the engine's.
        EXPECT_EQ (engine->rateConstants.sampleRate, c.rate);
        EXPECT_EQ (engine->spectrumVoicePool->getSampleRate(), c.rate);
        EXPECT_EQ (engine->delayEffectsPool->getSampleRate(), c.rate);
    }
}

TEST (EngineLife, RateConstantsAt48kHz)
{
    auto engine = std::make_unique<RackEngine>();
    engine->prepare (48000.0);
    const double pi = 3.141592653589793;
    // A millisecond is 48 samples here, so the one-pole coefficient is 1 - exp(-1/48). The poles
    // given in Hz are exp(-2 * pi * f / rate), which makes 5 Hz -10 * pi and 7.5 Hz -15 * pi.
    EXPECT_FLOAT_EQ (engine->timing.onePole1ms, (float) (1.0 - std::exp (-1.0 / 48.0)));
    EXPECT_FLOAT_EQ (engine->timing.pole5Hz, (float) std::exp (-10.0 * pi / 48000.0));
    EXPECT_FLOAT_EQ (engine->timing.inverse3ms, 1.0f / 144.0f);
    EXPECT_FLOAT_EQ (engine->timing.rampStep2ms, 1.0f / 96.0f);
    EXPECT_DOUBLE_EQ (engine->rateConstants.halfSampleTime, 0.5 / 48000.0);
    EXPECT_DOUBLE_EQ (engine->rateConstants.onePole1Hz, std::exp (-2.0 * pi / 48000.0));
    EXPECT_DOUBLE_EQ (engine->rateConstants.onePole7_5Hz, std::exp (-15.0 * pi / 48000.0));
    EXPECT_EQ (engine->grainCitadelPool->getRampSamples(), 240);
}

TEST (EngineLife, PrepareKeepsTheRackAndRestartsItsVoices)
{
    Rig rig;
    installTestModules (rig.engine());
    const auto counter = rig.add (ModuleType::lfo);
    const auto follower = rig.add (ModuleType::vca);
    rig.connect (counter, 0, follower, 0);
    rig.setParameter (counter, 1, 7.5f);
    const auto probe = rig.watch (follower, 0);
    // The counter adds one per sample and the follower passes it on within the same sample, so the
    // fifth sample reads 5.
    EXPECT_EQ (rig.renderSamples (5).voltages (probe).back(), 5.0f);

    rig.prepare (96000.0);
    auto& engine = rig.engine();
    // The slot indices must stay as they were, since the checks below address the follower's cable
    // and output as slot 1.
    EXPECT_EQ (rig.slotOf (counter), 0);
    EXPECT_EQ (rig.slotOf (follower), 1);
    EXPECT_EQ (rig.slot (counter).parameters[1], 7.5f);
    EXPECT_EQ (engine.cableCount[1], 1);
    // Without this clearing, the 5 from before would still stand in the output buffers when
    // rendering resumes.
    EXPECT_EQ (engine.currentOutput (1, 0).voltages[0], 0.0f);
    EXPECT_EQ (engine.previousOutput (0, 0).voltages[0], 0.0f);
    EXPECT_EQ (engine.readouts.meters[0][0].load(), 0.0f);

    const auto after = rig.renderSamples (3).voltages (probe);
    // Counting starts again at 1; a counter that had kept its state would go on with 6, 7, 8.
    EXPECT_EQ (after, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST (EngineLife, PrepareRestartsTheStateOfTheTypesThatAskForIt)
{
    Rig rig;
    installTestModules (rig.engine());
    const auto restarted = rig.add (ModuleType::prismTable);
    const auto kept = rig.add (ModuleType::vco);
    const auto restartedProbe = rig.watch (restarted, 0);
    const auto keptProbe = rig.watch (kept, 0);
    rig.renderSamples (3);

    rig.prepare (48000.0);
    const auto out = rig.renderSamples (1);
    // Both modules had counted to 3. The type that asks for a restart begins again at 1, the other
    // goes on to 4.
    EXPECT_EQ (out.voltages (restartedProbe)[0], 1.0f);
    EXPECT_EQ (out.voltages (keptProbe)[0], 4.0f);
}

TEST (EngineLife, PrepareClearsTheClockButKeepsVoicesAndTransport)
{
    auto engine = std::make_unique<RackEngine>();
    // Written straight into the state, so each field holds a value that differs from its reset
    // value.
    engine->midi.clockRunning = true;
    engine->midi.clockSeen = true;
    engine->midi.clockInterval = 500.0;
    engine->midi.noteAgeCounter = 9;
    engine->midi.stealRotation = 4;
    engine->midi.controllers[7] = 0.5f;
    engine->midi.lastController = 7;
    engine->midi.sustain = 1.0f;
    engine->midiVoices[3] = {true, 64, 0.5f, 9};
    engine->setHostTempo (90.0, true, 12.0, true);

    engine->prepare (48000.0);
    EXPECT_FALSE (engine->midi.clockRunning);
    EXPECT_FALSE (engine->midi.clockSeen);
    EXPECT_EQ (engine->midi.clockInterval, 0.0);
    EXPECT_EQ (engine->midi.controllers[7], 0.0f);
    EXPECT_EQ (engine->midi.lastController, 128);
    EXPECT_EQ (engine->midi.sustain, 0.0f);
    // The age counter has to survive because the held voice keeps age 9. Restarted from 0, it
    // would give new notes lower ages, and stealing would take them before the older note.
    EXPECT_EQ (engine->midi.noteAgeCounter, 9u);
    EXPECT_EQ (engine->midi.stealRotation, 4u);
    EXPECT_TRUE (engine->midiVoices[3].gate);
    EXPECT_EQ (engine->midiVoices[3].note, 64);
    EXPECT_EQ (engine->transport.tempo, 90.0);
    EXPECT_EQ (engine->transport.position, 12.0);
}

TEST (EngineLife, ClearingTheRackEmptiesEverySlotCableBindingAndPool)
{
    Rig rig;
    installTestModules (rig.engine());
    const auto a = rig.add (ModuleType::noise);
    const auto b = rig.add (ModuleType::vca);
    rig.add (ModuleType::spectrumVoice);
    rig.add (ModuleType::matrixSequencer);
    rig.connect (a, 0, b, 0);
    rig.bindHostControl (2, b, 0);
    rig.renderSamples (4);
    auto& engine = rig.engine();
    // Confirms that the pool and the bank were in use, so that finding them empty later means
    // something.
    ASSERT_EQ (engine.spectrumVoicePool->usedSlotCount(), 1);
    ASSERT_TRUE (engine.bankInUse[0]);
    engine.midiVoices[0].gate = true;

    rig.send (EngineCommand::clearRack());
    rig.apply();
    for (int k = 0; k < maxModuleSlots; ++k)
    {
        EXPECT_FALSE (engine.slots[(size_t) k].active);
        EXPECT_EQ (engine.readouts.publishedModuleId[k].load(), 0);
        EXPECT_EQ (engine.readouts.trackStep[k][0].load(), -1);
        EXPECT_EQ (engine.cableCount[(size_t) k], 0);
        EXPECT_EQ (engine.readouts.meters[k][0].load(), 0.0f);
    }
    for (auto& cable : engine.cables)
        EXPECT_FALSE (cable.active);
    EXPECT_EQ (engine.hostControls[2].module, 0u);
    // The last applied value goes along with the binding, so nothing of the old one remains for a
    // later binding of control 2.
    EXPECT_EQ (engine.lastAppliedHostValue[2], 0u);
    EXPECT_FALSE (engine.bankInUse[0]);
    EXPECT_EQ (engine.spectrumVoicePool->usedSlotCount(), 0);
    // Unlike prepare, clearing the rack also releases held voices.
    EXPECT_FALSE (engine.midiVoices[0].gate);
    EXPECT_EQ (engine.currentOutput (0, 0).voltages[0], 0.0f);
    EXPECT_EQ (engine.sampleRate, 48000.0);
}
