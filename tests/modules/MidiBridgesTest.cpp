// The MIDI and host bridges rendered through the rig, reading the engine's voices, controllers,
// MIDI clock and host transport: voltages, gate and pulse timing in samples, channel counts and
// readouts.

#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Builds a voice with its key down. Velocity runs from 0 to 1, and voices made without an age
// share the age 1.
MidiVoice heldVoice (int note, float velocity, std::uint64_t age = 1)
{
    return { true, (std::uint8_t) note, velocity, age };
}
} // namespace

//==============================================================================
TEST (MidiBridgesKeybed, PolyOutputsCarryTheVoiceCountAndDedicatedOutputsAllFour)
{
    // Outputs 0 to 2 are the polyphonic pitch, gate and velocity. From 3 on, each of the four
    // voices has a pitch and gate pair, so voice n has its pitch at 3 + 2 * n and its gate at 4 +
    // 2 * n.
    Rig rig;
    auto keybed = rig.add (ModuleType::keybedBridge);
    rig.setParameter (keybed, 0, 2.0f);
    // The voices are written straight into the engine, so no MIDI events are needed and the slot
    // of each voice is known.
    auto& voices = rig.engine().midiVoices;
    voices[0] = heldVoice (60, 1.0f);
    voices[1] = { false, 64, 0.5f, 2 }; // released: pitch stays, gate low
    voices[2] = heldVoice (67, 0.5f);
    voices[3] = heldVoice (72, 0.25f);
    std::vector<int> outputs;
    for (int o = 0; o < 11; ++o)
        outputs.push_back (rig.watch (keybed, o));
    auto out = rig.renderSamples (2);
    const auto last = [&] (int o, int n = 0) { return out.voltages (outputs[(size_t) o], n).back(); };

    for (int o = 0; o < 3; ++o)
        EXPECT_EQ (out.channelCounts (outputs[(size_t) o]).back(), 2) << o;
    // Note 60 is 0 V and an octave is 1 V, so note 64 gives 4 / 12 V.
    EXPECT_EQ (last (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (last (0, 1), 4.0f / 12.0f);
    EXPECT_EQ (last (1, 0), 10.0f);
    EXPECT_EQ (last (1, 1), 0.0f);
    // The released voice keeps its velocity as well as its pitch: 0.5 still gives 5 V.
    EXPECT_FLOAT_EQ (last (2, 1), 5.0f);

    // C and D are past the count: their pitches show, their gates stay at 0 V.
    EXPECT_FLOAT_EQ (last (7), 7.0f / 12.0f);
    EXPECT_EQ (last (8), 0.0f);
    EXPECT_FLOAT_EQ (last (9), 1.0f);
    EXPECT_EQ (last (10), 0.0f);
    EXPECT_EQ (last (4), 10.0f);
    for (int o = 3; o < 11; ++o)
        EXPECT_EQ (out.channelCounts (outputs[(size_t) o]).back(), 1) << o;
    // Three voices are held and one of the two counted is released, so 2 is the voice count set
    // above and not a number of held keys.
    EXPECT_EQ (readoutOf (rig, keybed), 2.0f);
}

TEST (MidiBridgesKeybed, TransposeGateLevelAndVelocityCurve)
{
    struct Case
    {
        float transpose, gateLevel, curve, velocity;
        float pitch, gate, velocityVolts;
    };
    // Velocity volts are 10 * velocity ^ curve: 0.5 ^ 2 = 0.25 gives 2.5 V, and 0.0625 ^ 0.25 =
    // 0.5 gives 5 V. The last two rows also show that the gate level scales the gate alone.
    const Case cases[] = {
        { 0.0f, 10.0f, 1.0f, 0.5f, 0.0f, 10.0f, 5.0f },
        { 12.0f, 10.0f, 1.0f, 0.5f, 1.0f, 10.0f, 5.0f },
        { -7.0f, 5.0f, 2.0f, 0.5f, -7.0f / 12.0f, 5.0f, 2.5f },
        { 0.0f, 1.0f, 0.25f, 0.0625f, 0.0f, 1.0f, 5.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        auto keybed = rig.add (ModuleType::keybedBridge);
        rig.setParameter (keybed, 1, c.transpose);
        rig.setParameter (keybed, 2, c.gateLevel);
        rig.setParameter (keybed, 3, c.curve);
        rig.engine().midiVoices[0] = heldVoice (60, c.velocity);
        // Pitch and gate come from the first voice's own outputs, velocity from channel 0 of the
        // polyphonic one.
        const int pitch = rig.watch (keybed, 3), gate = rig.watch (keybed, 4), velocity = rig.watch (keybed, 2);
        auto out = rig.renderSamples (1);
        SCOPED_TRACE (c.transpose);
        EXPECT_FLOAT_EQ (out.voltages (pitch).back(), c.pitch);
        EXPECT_FLOAT_EQ (out.voltages (gate).back(), c.gate);
        EXPECT_FLOAT_EQ (out.voltages (velocity).back(), c.velocityVolts);
    }
}

//==============================================================================
namespace
{
// A rig with one pulse bridge and a watch on each of its outputs. The initialisers run in the
// order of declaration, so the rig has to come first, then the bridge, then the watches that need
// both.
struct PulseBridgeRig
{
    Rig rig;
    std::uint32_t bridge = rig.add (ModuleType::midiPulseBridge);
    int clock = rig.watch (bridge, 0), step = rig.watch (bridge, 1), run = rig.watch (bridge, 2),
        start = rig.watch (bridge, 3), stop = rig.watch (bridge, 4), phase = rig.watch (bridge, 5);

    // The division counts MIDI clocks, 24 to a quarter note, so the default of 6 steps in
    // sixteenths. The default width of 0.005 s is 240 samples at 48 kHz.
    explicit PulseBridgeRig (bool hostSource, float division = 6.0f, float pulseWidth = 0.005f)
    {
        rig.setParameter (bridge, 0, division);
        rig.setParameter (bridge, 1, pulseWidth);
        rig.setParameter (bridge, 2, hostSource ? 1.0f : 0.0f);
    }
};
} // namespace

TEST (MidiBridgesPulse, HostSourceStartsClocksStepsAndFollowsThePosition)
{
    PulseBridgeRig p (true);
    // At 120 beats a minute a quarter note lasts 24,000 samples, and a 24th of that is 1,000.
    p.rig.setTransport (120.0, true, 0.0, true); // one clock every 1,000 samples at 48 kHz
    auto out = p.rig.render (1.0);

    EXPECT_EQ (risingEdges (out.voltages (p.start)), std::vector<std::size_t> { 0 });
    EXPECT_EQ (highRun (out.voltages (p.start), 0), 240u);

    const auto clocks = risingEdges (out.voltages (p.clock));
    // Position 0 gives a start pulse but no clock. The first clock is at sample 1,000 and the last
    // at 47,000, as 48,000 lies just past the one second rendered.
    ASSERT_EQ (clocks.size(), 47u);
    for (std::size_t i = 0; i < clocks.size(); ++i)
        EXPECT_EQ (clocks[i], 1000 * (i + 1)) << i;
    EXPECT_EQ (highRun (out.voltages (p.clock), 1000), 240u);

    const auto steps = risingEdges (out.voltages (p.step));
    // Six clocks are 6,000 samples, so the steps run from 6,000 to 42,000.
    ASSERT_EQ (steps.size(), 7u);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ (steps[i], 6000 * (i + 1)) << i;

    const auto phase = out.voltages (p.phase);
    // The phase rises from 0 V to 10 V over each quarter note and starts again: sample 12,000 is
    // halfway, and sample 23,999 is the last before the wrap.
    EXPECT_NEAR (phase[12000], 5.0f, 1e-3f);
    EXPECT_NEAR (phase[23999], 10.0f, 1e-3f);
    EXPECT_NEAR (phase[24010], 10.0f * 10.0f / 24000.0f, 1e-4f); // the next quarter note
    EXPECT_EQ (out.voltages (p.run).back(), 10.0f);
    EXPECT_EQ (out.channelCounts (p.run).back(), 1);
    EXPECT_FLOAT_EQ (readoutOf (p.rig, p.bridge), 120.0f);

    // The host stops: one stop pulse, run low, no clocks, the phase stays where the host is.
    p.rig.setTransport (120.0, false, 2.25, true);
    auto stopped = p.rig.render (0.5);
    EXPECT_EQ (risingEdges (stopped.voltages (p.stop)), std::vector<std::size_t> { 0 });
    EXPECT_EQ (highRun (stopped.voltages (p.stop), 0), 240u);
    EXPECT_EQ (peak (stopped.voltages (p.run)), 0.0f);
    EXPECT_TRUE (risingEdges (stopped.voltages (p.clock)).empty());
    EXPECT_NEAR (stopped.voltages (p.phase).back(), 2.5f, 1e-4f);
}

TEST (MidiBridgesPulse, MidiClockGivesClocksStepsEveryDivisionAndTransportPulses)
{
    // Every event is queued before the one render, at its own sample, so the expected edges below
    // are simply the sample numbers given here.
    PulseBridgeRig p (false);
    const auto event = [&] (std::int64_t at, RackMidiEventKind kind) {
        p.rig.midi (at, { 0, (std::uint8_t) kind, 0, 0.0f, 0 });
    };
    event (100, RackMidiEventKind::start);
    for (int c = 0; c < 13; ++c)
        event (200 + 500 * c, RackMidiEventKind::clock); // positions 0..12
    event (6500, RackMidiEventKind::stop);
    event (6700, RackMidiEventKind::clock); // stopped: position 12 stays
    event (8000, RackMidiEventKind::continuePlaying);
    event (8200, RackMidiEventKind::clock); // position 13
    auto out = p.rig.renderSamples (9000);

    // Continue gives a start pulse too, but it doesn't rewind: were the position back at 0, the
    // clock at 8,200 would be a step.
    EXPECT_EQ (risingEdges (out.voltages (p.start)), (std::vector<std::size_t> { 100, 8000 }));
    EXPECT_EQ (highRun (out.voltages (p.start), 100), 240u);
    EXPECT_EQ (risingEdges (out.voltages (p.stop)), std::vector<std::size_t> { 6500 });

    const auto clocks = risingEdges (out.voltages (p.clock));
    // All 15 clocks reach the clock output, the one at 6,700 included, although the transport is
    // stopped then.
    ASSERT_EQ (clocks.size(), 15u);
    EXPECT_EQ (clocks.front(), 200u);
    EXPECT_EQ (highRun (out.voltages (p.clock), 200), 240u);
    // The first clock after the start is position 0, then every sixth; a clock while stopped is
    // never a step, even on a multiple of the division.
    EXPECT_EQ (risingEdges (out.voltages (p.step)), (std::vector<std::size_t> { 200, 3200, 6200 }));

    const auto phase = out.voltages (p.phase);
    EXPECT_EQ (phase[150], 0.0f);
    // The clocks at 200, 700, 1,200, 1,700 and 2,200 are positions 0 to 4. The phase holds at 4 /
    // 24 of 10 V, about 1.667 V, and doesn't creep on towards the next clock.
    EXPECT_NEAR (phase[2250], 4.0f * 0.41666666f, 1e-5f); // four clocks in
    EXPECT_EQ (out.voltages (p.run)[6499], 10.0f);
    EXPECT_EQ (out.voltages (p.run)[6500], 0.0f);
    EXPECT_EQ (out.voltages (p.run)[8000], 10.0f);
    // Tempo from the clock interval: the last clock came 1,500 samples after the one before.
    EXPECT_NEAR (readoutOf (p.rig, p.bridge), 48000.0f * 60.0f / (1500.0f * 24.0f), 0.01f);
}

TEST (MidiBridgesPulse, SwitchingTheSourceClearsPendingPulses)
{
    PulseBridgeRig p (true);
    p.rig.setTransport (120.0, true, 0.0, true);
    auto before = p.rig.renderSamples (1010);
    // The clock pulse that began at sample 1,000 must still be high, or the checks after the
    // switch would prove nothing. It has 230 of its 240 samples left.
    ASSERT_EQ (before.voltages (p.clock).back(), 10.0f);

    p.rig.setParameter (p.bridge, 2, 0.0f);
    auto after = p.rig.renderSamples (10);
    EXPECT_EQ (peak (after.voltages (p.clock)), 0.0f);
    // The first start pulse ended long before the switch, so this shows that the change of source
    // doesn't give a new one.
    EXPECT_EQ (peak (after.voltages (p.start)), 0.0f);
    EXPECT_FLOAT_EQ (readoutOf (p.rig, p.bridge), 0.0f); // no MIDI clock estimate
}

TEST (MidiBridgesPulse, EndlessHostPositionsAreCappedBeforeTheClockIndex)
{
    // 24 clocks a quarter note turn 1e18 into 2.4e19, beyond the 9.2e18 or so that a signed 64-bit
    // integer can hold, and converting such a double to an integer is undefined in C++. Hence the
    // cap has to come before the conversion.
    for (double position : { 1.0e18, 1.0e300 })
    {
        PulseBridgeRig p (true);
        p.rig.setTransport (300.0, true, position, true);
        auto out = p.rig.render (0.2);
        SCOPED_TRACE (position);
        EXPECT_EQ (risingEdges (out.voltages (p.start)), std::vector<std::size_t> { 0 });
        // At 300 beats a minute 0.2 s is a whole quarter note, which would normally bring clocks.
        // Near 1e18 neighbouring doubles are 128 apart, so an advance that small is lost.
        EXPECT_TRUE (risingEdges (out.voltages (p.clock)).empty());
        for (float v : out.voltages (p.phase))
        {
            // The phase has to stay a finite share of a beat, at least 0 V and below 10 V. ASSERT
            // stops at the first bad sample rather than reporting thousands.
            ASSERT_FALSE (isBadSample (v));
            ASSERT_GE (v, 0.0f);
            ASSERT_LT (v, 10.0f);
        }
    }
}

TEST (MidiBridgesPulse, PulseWidthIsRoundedToWholeSamples)
{
    struct Case
    {
        double rate;
        float width;
        std::size_t expectedSamples;
    };
    // 44,100 * 0.001 is 44.1 and becomes 44. As a float 0.005 lies slightly under its decimal
    // value, so in double precision 48,000 times it is just below 240, and cutting off the
    // fraction would lose a sample.
    const Case cases[] = { { 48000.0, 0.005f, 240 }, { 44100.0, 0.001f, 44 }, { 8000.0, 0.05f, 400 } };
    for (auto& c : cases)
    {
        Rig rig (c.rate);
        auto bridge = rig.add (ModuleType::midiPulseBridge);
        rig.setParameter (bridge, 1, c.width);
        rig.setParameter (bridge, 2, 1.0f);
        rig.setTransport (120.0, true, 0.0, true);
        const int start = rig.watch (bridge, 3);
        EXPECT_EQ (highRun (rig.render (0.2).voltages (start), 0), c.expectedSamples) << c.rate;
    }
}

//==============================================================================
TEST (MidiBridgesExpression, FollowsControllersAndBendWithoutSmoothing)
{
    Rig rig;
    auto bridge = rig.add (ModuleType::midiExpressionBridge);
    // Parameter 0 is the bend range in semitones and parameter 1 the smoothing time in seconds. At
    // 0 s a single rendered sample must show the new values in full.
    rig.setParameter (bridge, 0, 12.0f);
    rig.setParameter (bridge, 1, 0.0f);
    auto& midi = rig.engine().midi;
    midi.pitchBend = 1.0f;
    midi.modulationWheel = 0.5f;
    midi.pressure = 0.25f;
    midi.sustain = 0.5f;
    midi.expression = 1.0f;
    midi.breath = 0.1f;
    std::vector<int> outputs;
    for (int o = 0; o < 6; ++o)
        outputs.push_back (rig.watch (bridge, o));
    auto out = rig.renderSamples (1);

    // Full bend is 12 semitones, so 1 V. The other controllers scale 0 to 1 onto 0 to 10 V, except
    // sustain, which is a gate: 0.5 is already enough for 10 V.
    const float expected[] = { 1.0f, 5.0f, 2.5f, 10.0f, 10.0f, 1.0f };
    for (int o = 0; o < 6; ++o)
        EXPECT_FLOAT_EQ (out.voltages (outputs[(size_t) o]).back(), expected[o]) << o;
    EXPECT_FLOAT_EQ (readoutOf (rig, bridge), 12.0f);

    // Just under the threshold the pedal output drops to 0 V. Half the bend downwards is -6
    // semitones: -0.5 V at the output, -6 in the readout.
    midi.sustain = 0.49f;
    midi.pitchBend = -0.5f;
    out = rig.renderSamples (1);
    EXPECT_EQ (out.voltages (outputs[3]).back(), 0.0f);
    EXPECT_FLOAT_EQ (out.voltages (outputs[0]).back(), -0.5f);
    EXPECT_FLOAT_EQ (readoutOf (rig, bridge), -6.0f);
}

TEST (MidiBridgesExpression, SmoothingGlidesWithItsTimeConstant)
{
    Rig rig;
    auto bridge = rig.add (ModuleType::midiExpressionBridge);
    rig.setParameter (bridge, 0, 2.0f);
    rig.setParameter (bridge, 1, 0.01f);
    rig.engine().midi.modulationWheel = 1.0f;
    rig.engine().midi.sustain = 1.0f;
    const int mod = rig.watch (bridge, 1), sustain = rig.watch (bridge, 3);
    auto out = rig.renderSamples (480); // one time constant
    // After one time constant, 480 samples for 0.01 s at 48 kHz, the output has covered 1 - 1/e of
    // the way, about 6.32 V.
    EXPECT_NEAR (out.voltages (mod).back(), 10.0f * (1.0f - std::exp (-1.0f)), 0.01f);
    EXPECT_EQ (out.voltages (sustain)[0], 10.0f); // the pedal is not smoothed

    rig.engine().midi.modulationWheel = 0.0f;
    // Two seconds are 200 time constants. A recursive smoother in float can stall on a tiny value
    // through rounding, so reaching exactly 0 isn't a matter of waiting.
    out = rig.render (2.0);
    EXPECT_EQ (out.voltages (mod).back(), 0.0f); // decays to exactly zero, never subnormal
    for (float v : out.voltages (mod))
        ASSERT_FALSE (isBadSample (v));
}

//==============================================================================
TEST (MidiBridgesControlBank, LanesFollowTheirControllersAndTheReadoutShowsTheLast)
{
    Rig rig;
    auto bank = rig.add (ModuleType::midiControlBank);
    // Parameters 0 to 7 pick the controller of each lane and parameter 8 is the smoothing time,
    // switched off here. Two lanes share controller 74 to show that they don't exclude each other.
    rig.setParameter (bank, 8, 0.0f);
    rig.setParameter (bank, 0, 74.0f);
    rig.setParameter (bank, 1, 74.0f);
    rig.setParameter (bank, 2, 7.0f);
    std::vector<int> lanes;
    for (int o = 0; o < 8; ++o)
        lanes.push_back (rig.watch (bank, o));

    rig.renderSamples (1);
    EXPECT_EQ (readoutOf (rig, bank), -1.0f); // nothing received yet

    auto& midi = rig.engine().midi;
    midi.controllers[74] = 0.5f;
    midi.controllers[7] = 1.0f;
    // The controller table is written directly, so the record of the last controller has to be set
    // by hand as well; the readout depends on it.
    midi.lastController = 74;
    midi.lastControllerValue = 0.5f;
    auto out = rig.renderSamples (1);
    EXPECT_EQ (out.voltages (lanes[0]).back(), 5.0f);
    EXPECT_EQ (out.voltages (lanes[1]).back(), 5.0f);
    EXPECT_EQ (out.voltages (lanes[2]).back(), 10.0f);
    EXPECT_EQ (out.voltages (lanes[3]).back(), 0.0f); // controller 10, untouched
    // Controller and value share one number: 74 * 1000 + 0.5 * 1000 = 74,500.
    EXPECT_EQ (readoutOf (rig, bank), 74500.0f);
}

TEST (MidiBridgesControlBank, SmoothedLanesGlideTowardsTheController)
{
    Rig rig;
    auto bank = rig.add (ModuleType::midiControlBank);
    rig.setParameter (bank, 8, 0.5f);
    // Lane A is left on its default, controller 1, so this is the value it has to glide to.
    rig.engine().midi.controllers[1] = 1.0f;
    const int lane = rig.watch (bank, 0);
    const auto volts = rig.render (0.5).voltages (lane);
    // The render lasts exactly one time constant of 0.5 s, so about 6.32 V is due. Sample 100
    // shows that the glide sets off at once.
    EXPECT_NEAR (volts.back(), 10.0f * (1.0f - std::exp (-1.0f)), 0.01f);
    EXPECT_GT (volts[100], 0.0f);
}

//==============================================================================
TEST (MidiBridgesTriggerGrid, LanesGateOnHeldNotesWithTheirLoudestVelocity)
{
    Rig rig;
    auto grid = rig.add (ModuleType::midiTriggerGrid);
    // Parameters 0 to 7 are the lanes' notes, 8 is the gate level in volts and 9 the velocity
    // curve. Outputs 0 to 7 are the gates, 8 to 15 the velocities.
    rig.setParameter (grid, 1, 36.0f); // lane B on the same note as lane A
    rig.setParameter (grid, 8, 8.0f);
    rig.setParameter (grid, 9, 2.0f);
    auto& voices = rig.engine().midiVoices;
    // Two voices hold the same note and the louder one sits in the later slot, so a search that
    // stopped at the first match would give 0.5 ^ 2 * 10 = 2.5 V.
    voices[3] = heldVoice (36, 0.5f);
    voices[9] = heldVoice (36, 0.8f);
    voices[4] = { false, 42, 1.0f, 3 }; // released: lane C stays low
    std::vector<int> outputs;
    for (int o = 0; o < 16; ++o)
        outputs.push_back (rig.watch (grid, o));
    auto out = rig.renderSamples (1);
    const auto last = [&] (int o) { return out.voltages (outputs[(size_t) o]).back(); };

    EXPECT_EQ (last (0), 8.0f);
    EXPECT_EQ (last (1), 8.0f);
    EXPECT_EQ (last (2), 0.0f);
    // The louder voice decides: 0.8 ^ 2 = 0.64, so 6.4 V. The 8 V gate level doesn't scale it.
    EXPECT_FLOAT_EQ (last (8), 0.64f * 10.0f);
    EXPECT_FLOAT_EQ (last (9), 0.64f * 10.0f);
    // Lane C's velocity is 0 V too, although the released voice still has velocity 1: here, unlike
    // at the keybed, only held notes count.
    EXPECT_EQ (last (10), 0.0f);
    EXPECT_EQ (readoutOf (rig, grid), 2.0f);
}
