// MIDI and transport: voice allocation and stealing, the clock's interval estimate and position,
// transport messages, controllers, and live recording of notes into a sequencer bank.

#include "engine/RackEngine.h"
#include "modules/MatrixSequencerSteps.h"
#include "modules/ModuleFrame.h"
#include "support/Rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Feeds MIDI to the engine and checks voices, clock, controllers and the notes recorded into a
// sequencer bank. Most tests call handleMidiEvent directly and read the engine's state, with no
// audio rendered; those that depend on sample positions schedule events through the rig and
// render. The recording tests place the sequencer by hand, send a note, then compare the step
// stored in the bank with the report popped from the ring. A note-on writes the step at once, and
// the matching note-off completes its gate length.
RackMidiEvent event (RackMidiEventKind kind, int data = 0, float value = 0.0f, int position14 = 0)
{
    return {0, (std::uint8_t) kind, (std::uint8_t) data, value, (std::uint16_t) position14};
}

RackMidiEvent noteOn (int note, float velocity = 1.0f)
{
    return event (RackMidiEventKind::noteOn, note, velocity);
}

RackMidiEvent noteOff (int note)
{
    return event (RackMidiEventKind::noteOff, note);
}

// Counts voices by gate as well as note, because a released voice keeps its old note and would
// otherwise be counted.
int voicesHolding (const RackEngine& engine, int note)
{
    int count = 0;
    for (auto& voice : engine.midiVoices)
        count += voice.gate && voice.note == note ? 1 : 0;
    return count;
}
} // namespace

TEST (EngineMidiVoices, TheSeventeenthNoteTakesTheOldestVoice)
{
    Rig rig;
    auto& engine = rig.engine();
    // There are 16 voices, so notes 40 to 55 fill them and the seventeenth, 56, has to steal.
    for (int k = 0; k < 17; ++k)
        engine.handleMidiEvent (noteOn (40 + k, 0.5f));

    EXPECT_EQ (engine.midiVoices[0].note, 56); // the first note's voice
    EXPECT_EQ (voicesHolding (engine, 40), 0);
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ (engine.midiVoices[(size_t) k].note, 40 + k);

    // Note 40 has already lost its voice to 56. Its late note-off must find nothing to release, or
    // it would cut off the note that replaced it.
    engine.handleMidiEvent (noteOff (40));
    for (auto& voice : engine.midiVoices)
        EXPECT_TRUE (voice.gate);

    // The next steal takes the oldest remaining note, whatever the rotation says.
    engine.handleMidiEvent (noteOn (90));
    EXPECT_EQ (engine.midiVoices[1].note, 90);
}

TEST (EngineMidiVoices, OneNoteOffReleasesEveryVoiceOfItsNote)
{
    Rig rig;
    auto& engine = rig.engine();
    // A repeated note takes a second voice instead of retriggering the first, so both 60s sound
    // until a single note-off ends them.
    engine.handleMidiEvent (noteOn (60, 0.25f));
    engine.handleMidiEvent (noteOn (60, 0.75f));
    engine.handleMidiEvent (noteOn (64));
    EXPECT_EQ (voicesHolding (engine, 60), 2);
    EXPECT_FLOAT_EQ (engine.midiVoices[1].velocity, 0.75f);
    EXPECT_GT (engine.midiVoices[1].age, engine.midiVoices[0].age);

    engine.handleMidiEvent (noteOff (60));
    EXPECT_EQ (voicesHolding (engine, 60), 0);
    EXPECT_EQ (voicesHolding (engine, 64), 1);
    // A released voice keeps its note and velocity.
    EXPECT_EQ (engine.midiVoices[1].note, 60);
    EXPECT_FLOAT_EQ (engine.midiVoices[1].velocity, 0.75f);
}

TEST (EngineMidiVoices, VelocityAndUnknownKinds)
{
    struct Case
    {
        std::uint8_t kind;
        float value;
        float expectedVelocity;
    };
    // Finite velocities are limited to 0..1, so 3.0 gives 1.0. Those that are not finite give 0,
    // even positive infinity, so limiting alone would not be enough: it would turn infinity into
    // 1.
    const Case cases[] = {
        {0, 0.5f, 0.5f},
        {0, 3.0f, 1.0f},
        {0, -1.0f, 0.0f},
        {0, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {0, std::numeric_limits<float>::infinity(), 0.0f},
        {11, 0.3f, 0.3f}, // any kind above 10 is a note-on
        {255, 0.6f, 0.6f},
    };
    for (const auto& c : cases)
    {
        // A new rig for each case leaves all voices free, so the note lands in voice 0.
        Rig rig;
        auto& engine = rig.engine();
        engine.handleMidiEvent ({0, c.kind, 61, c.value, 0});
        EXPECT_TRUE (engine.midiVoices[0].gate) << (int) c.kind;
        EXPECT_EQ (engine.midiVoices[0].note, 61);
        EXPECT_FLOAT_EQ (engine.midiVoices[0].velocity, c.expectedVelocity) << c.value;
    }
}

TEST (EngineMidiVoices, AllNotesOffReleasesEverythingAndTheSustain)
{
    Rig rig;
    auto& engine = rig.engine();
    engine.handleMidiEvent (event (RackMidiEventKind::controller, 64, 1.0f));
    EXPECT_FLOAT_EQ (engine.midi.sustain, 1.0f);
    for (int k = 0; k < 5; ++k)
        engine.handleMidiEvent (noteOn (50 + k));

    engine.handleMidiEvent (event (RackMidiEventKind::allNotesOff));
    EXPECT_FLOAT_EQ (engine.midi.sustain, 0.0f);
    for (auto& voice : engine.midiVoices)
        EXPECT_FALSE (voice.gate);
}

TEST (EngineMidiClock, IntervalEstimateFollowsTheClocks)
{
    Rig rig;
    const std::int64_t clocks[] = {0, 500, 1000, 1400, 2600};
    // The first clock has no predecessor, so the estimate stays 0. Then a gap of 500 is taken as
    // it is, and a gap of 400 moves the estimate a quarter of the way: 500 - 100 / 4 = 475. The
    // gap of 1200 is too far off to smooth, which would give 656.25, and replaces the estimate.
    const double expected[] = {0.0, 500.0, 500.0, 475.0, 1200.0};
    for (auto position : clocks)
        rig.midi (position, event (RackMidiEventKind::clock));

    for (size_t i = 0; i < std::size (clocks); ++i)
    {
        // Renders up to the next clock but not through it, so the estimate seen is the one after
        // clock i alone.
        const auto until = i + 1 < std::size (clocks) ? clocks[i + 1] : clocks[i] + 10;
        rig.renderSamples (until - rig.samplesRendered());
        EXPECT_DOUBLE_EQ (rig.engine().midi.clockInterval, expected[i]) << "after clock " << i;
    }
    rig.renderSamples (1);
    EXPECT_DOUBLE_EQ (rig.engine().midi.clockInterval, 1200.0);
    // Samples 2600 to 2610 have run, counting the clock's own, which makes 11. The estimate itself
    // does not change while no clock arrives.
    EXPECT_EQ (rig.engine().midi.samplesSinceClock, 11u);
}

TEST (EngineMidiClock, PositionAfterStartAndSongPosition)
{
    Rig rig;
    auto& engine = rig.engine();
    const auto clock = event (RackMidiEventKind::clock);

    // A clock before start counts nothing.
    engine.handleMidiEvent (clock);
    EXPECT_EQ (engine.midi.clockPosition, 0u);
    EXPECT_FALSE (engine.midi.songPositionValid);

    engine.handleMidiEvent (event (RackMidiEventKind::start));
    EXPECT_TRUE (engine.midi.clockRunning);
    // The first clock after start marks position 0 and does not advance; counting begins with the
    // second.
    engine.handleMidiEvent (clock);
    EXPECT_EQ (engine.midi.clockPosition, 0u);
    EXPECT_TRUE (engine.midi.songPositionValid);
    engine.handleMidiEvent (clock);
    EXPECT_EQ (engine.midi.clockPosition, 1u);

    // A song position counts sixteenth notes of six clocks each, so 8 becomes 48. The next clock
    // advances to 49 right away, unlike the first one after start.
    engine.handleMidiEvent (event (RackMidiEventKind::songPosition, 0, 0.0f, 8));
    EXPECT_EQ (engine.midi.clockPosition, 48u);
    engine.handleMidiEvent (clock);
    EXPECT_EQ (engine.midi.clockPosition, 49u);

    engine.handleMidiEvent (event (RackMidiEventKind::stop));
    EXPECT_FALSE (engine.midi.clockRunning);
    engine.handleMidiEvent (clock);
    EXPECT_EQ (engine.midi.clockPosition, 49u);

    // Continue resumes from the position where stop left it, so the next clock gives 50 and not 0.
    engine.handleMidiEvent (event (RackMidiEventKind::continuePlaying));
    EXPECT_TRUE (engine.midi.clockRunning);
    engine.handleMidiEvent (clock);
    EXPECT_EQ (engine.midi.clockPosition, 50u);
}

namespace
{
// Reports the one-sample flags of each sample on four outputs.
void flagReporter (ModuleContext& m)
{
    const auto& midi = m.engine.midi;
    m.outputs[0].voltages[0] = midi.clockTick;
    m.outputs[1].voltages[0] = midi.startFlag;
    m.outputs[2].voltages[0] = midi.stopFlag;
    m.outputs[3].voltages[0] = midi.continueFlag;
}
} // namespace

TEST (EngineMidiClock, TransportFlagsHoldForTheirSampleOnly)
{
    Rig rig;
    // The flags last a single sample and could not be seen after a render, so a module inside the
    // rack copies them out sample by sample.
    rig.engine().overrideProcessing (ModuleType::lfo, flagReporter);
    const auto reporter = rig.add (ModuleType::lfo);
    std::vector<int> watches;
    for (int port = 0; port < 4; ++port)
        watches.push_back (rig.watch (reporter, port));

    // In the same order as the reporter's outputs, so kind i must show on output i. The events
    // fall on samples 10, 17, 24 and 31.
    const RackMidiEventKind kinds[] = {RackMidiEventKind::clock, RackMidiEventKind::start, RackMidiEventKind::stop,
                                       RackMidiEventKind::continuePlaying};
    for (int i = 0; i < 4; ++i)
        rig.midi (10 + 7 * i, event (kinds[i]));

    const auto recording = rig.renderSamples (60);
    for (int i = 0; i < 4; ++i)
    {
        const auto values = recording.voltages (watches[(size_t) i]);
        // Checks all 60 samples of each output, so a flag that stays on too long or shows for
        // another kind of message fails as well.
        for (int s = 0; s < 60; ++s)
            EXPECT_EQ (values[(size_t) s], s == 10 + 7 * i ? 1.0f : 0.0f) << "flag " << i << " sample " << s;
    }
}

TEST (EngineMidiControllers, EachKindLandsInItsState)
{
    struct Case
    {
        RackMidiEventKind kind;
        int data;
        float value;
        // A member pointer lets one table check different fields of the state.
        float MidiState::*field;
        float expected;
    };
    // Controllers 1, 2, 11 and 64 have fields of their own; 7 has none and is read back as the
    // last controller's value. Values are limited to 0..1, except the bend, which runs from -1 to
    // 1.
    const Case cases[] = {
        {RackMidiEventKind::controller, 1, 0.5f, &MidiState::modulationWheel, 0.5f},
        {RackMidiEventKind::controller, 2, 0.25f, &MidiState::breath, 0.25f},
        {RackMidiEventKind::controller, 11, 2.0f, &MidiState::expression, 1.0f},
        {RackMidiEventKind::controller, 64, 1.0f, &MidiState::sustain, 1.0f},
        {RackMidiEventKind::controller, 7, -1.0f, &MidiState::lastControllerValue, 0.0f},
        {RackMidiEventKind::pitchBend, 0, -0.5f, &MidiState::pitchBend, -0.5f},
        {RackMidiEventKind::pitchBend, 0, 4.0f, &MidiState::pitchBend, 1.0f},
        {RackMidiEventKind::pitchBend, 0, -4.0f, &MidiState::pitchBend, -1.0f},
        {RackMidiEventKind::channelPressure, 0, 0.75f, &MidiState::pressure, 0.75f},
        {RackMidiEventKind::channelPressure, 0, 1.5f, &MidiState::pressure, 1.0f},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& engine = rig.engine();
        engine.handleMidiEvent (event (c.kind, c.data, c.value));
        EXPECT_FLOAT_EQ (engine.midi.*c.field, c.expected) << (int) c.kind << " " << c.data << " " << c.value;
        // A controller with a field of its own must still be stored in the general table under its
        // number.
        if (c.kind == RackMidiEventKind::controller)
        {
            EXPECT_EQ (engine.midi.lastController, c.data);
            EXPECT_FLOAT_EQ (engine.midi.controllers[c.data], c.expected);
        }
    }

    // Controller numbers above 127 land in entry 127.
    Rig rig;
    rig.engine().handleMidiEvent (event (RackMidiEventKind::controller, 200, 0.4f));
    EXPECT_EQ (rig.engine().midi.lastController, 127);
    EXPECT_FLOAT_EQ (rig.engine().midi.controllers[127], 0.4f);
}

TEST (EngineMidiClock, StartRewindsEverySequencer)
{
    Rig rig;
    const auto sequencer = rig.add (ModuleType::matrixSequencer);
    rig.apply();
    auto& slot = rig.slot (sequencer);
    // Start must clear both parts of the position; a fraction left at 0.5 would put the sequence
    // half a step off.
    slot.sequencerStepCount = 17;
    slot.sequencerStepFraction = 0.5;
    rig.engine().handleMidiEvent (event (RackMidiEventKind::start));
    EXPECT_EQ (slot.sequencerStepCount, 0u);
    EXPECT_EQ (slot.sequencerStepFraction, 0.0);
}

//==============================================================================
namespace
{
// A sequencer that records; its position is set by hand, as no block runs.
struct RecordingRack
{
    Rig rig;
    std::uint32_t sequencer = 0;

    RecordingRack (bool replace = false)
    {
        sequencer = rig.add (ModuleType::matrixSequencer);
        // The module has to be in its slot before bank() can find the bank through the slot's
        // index.
        rig.apply();
        auto& b = bank();
        b.recordOn = 1;
        b.replace = replace ? 1 : 0;
    }

    ModuleSlot& slot() { return rig.slot (sequencer); }
    SequencerBank& bank() { return rig.engine().banks[slot().sequencerBankIndex]; }
    // Splits a position in steps into whole count and fraction: 3.25 becomes 3 and 0.25.
    void at (double position)
    {
        slot().sequencerStepCount = (std::uint64_t) position;
        slot().sequencerStepFraction = position - std::floor (position);
    }
    // Empties the ring, so a second call returns just what was recorded since the first.
    std::vector<RecordedStep> drain()
    {
        std::vector<RecordedStep> steps;
        RecordedStep step;
        while (rig.engine().popRecordedStep (step))
            steps.push_back (step);
        return steps;
    }
};
} // namespace

TEST (EngineMidiRecording, GateLengthFromTheStepsHeld)
{
    struct Case
    {
        double held;
        int gateLength;
    };
    // The gate length is the time held in hundredths of a step, rounded and kept within 1..100.
    // Holding 0.125 steps gives 12.5 and so 13, 0.004 would round to 0 and is raised to 1, and 2.5
    // steps stop at 100.
    const Case cases[] = {{2.5, 100}, {0.004, 1}, {0.5, 50}, {0.125, 13}, {0.0, 1}};
    for (const auto& c : cases)
    {
        RecordingRack rack;
        rack.at (3.25);
        rack.rig.engine().handleMidiEvent (noteOn (67, 1.0f));
        // The longest hold ends at 5.75, yet the length still belongs in step 3, where the note
        // began.
        rack.at (3.25 + c.held);
        rack.rig.engine().handleMidiEvent (noteOff (67));

        const auto& step = rack.bank().patterns[0].steps[0][3];
        EXPECT_EQ (step.gateLength, c.gateLength) << c.held;
        const auto reported = rack.drain();
        // One report comes from the note-on and one from the note-off; the second carries the
        // finished step.
        ASSERT_EQ (reported.size(), 2u);
        EXPECT_EQ (reported[1].stepData, step);
        EXPECT_EQ (reported[1].step, 3);
        EXPECT_EQ (reported[1].moduleId, rack.sequencer);
    }
}

TEST (EngineMidiRecording, NoteVelocityAndReplace)
{
    struct Case
    {
        float velocity;
        bool replace;
        int storedVelocity;
    };
    // Velocity is stored as 0..127 after limiting and rounding: 0.5 * 127 = 63.5 becomes 64. A
    // note-on with velocity 0 is still recorded with its gate on.
    const Case cases[] = {{1.0f, false, 127}, {0.5f, false, 64}, {0.0f, true, 0}, {2.0f, true, 127}};
    for (const auto& c : cases)
    {
        RecordingRack rack (c.replace);
        auto& target = rack.bank().patterns[0].steps[0][5];
        // The step must not be skipped, or recording would move on to another one. The fields
        // after it get unusual values, to show whether recording leaves them alone.
        target.skip = 0;
        target.gateLength = 33;
        target.ratchet = 3;
        target.condition = 2;
        target.timingOffset = -10;
        rack.at (5.0);
        rack.rig.engine().handleMidiEvent (noteOn (72, c.velocity));

        EXPECT_EQ (target.gate, 1);
        EXPECT_EQ (target.note, 72);
        EXPECT_EQ (target.velocity, c.storedVelocity) << c.velocity;
        // Without replace, just gate, note and velocity change. With it, the other fields checked
        // here return to 80, 1, 0 and 0.
        EXPECT_EQ (target.gateLength, c.replace ? 80 : 33);
        EXPECT_EQ (target.ratchet, c.replace ? 1 : 3);
        EXPECT_EQ (target.condition, c.replace ? 0 : 2);
        EXPECT_EQ (target.timingOffset, c.replace ? 0 : -10);

        const auto reported = rack.drain();
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_EQ (reported[0].stepData, target);
    }
}

TEST (EngineMidiRecording, WritesTheStepThatIsPlaying)
{
    struct Case
    {
        const char* name;
        int divisor, direction, start, length;
        std::uint16_t skipMask;
        int armedTrack;
        double position;
        int expectedStep;
    };
    // Traced by hand: at divisor 2, 7.5 / 2 = 3.75 plays step 3, and reverse plays 15 - 1 = 14. A
    // pendulum of four runs 0, 1, 2, 3, 2, so position 4 is step 2. Start 14 with length 4 wraps
    // as 14, 15, 0, 1, and position 5 is its second entry, 15. Skipping step 1 makes position 1
    // play step 2. With steps 4 to 6 all skipped, the skips are ignored: 4 % 3 = 1 gives step 5.
    const Case cases[] = {
        {"forward", 1, 0, 0, 16, 0, 0, 3.0, 3},
        {"divided", 2, 0, 0, 16, 0, 0, 7.5, 3},
        {"reverse", 1, 1, 0, 16, 0, 0, 1.0, 14},
        {"pendulum turns", 1, 2, 0, 4, 0, 0, 4.0, 2},
        {"start and length", 1, 0, 14, 4, 0, 2, 5.0, 15},
        {"skips", 1, 0, 0, 16, 0b10, 0, 1.0, 2},
        {"all skipped", 1, 0, 4, 3, 0b1110000, 0, 4.0, 5},
        {"armed track limited", 1, 0, 0, 16, 0, 40, 2.0, 2},
    };
    for (const auto& c : cases)
    {
        RecordingRack rack;
        auto& b = rack.bank();
        b.armedTrack = (std::uint8_t) c.armedTrack;
        // The engine limits the armed track to 15 in the same way, so the settings must go on that
        // track for the case to use them.
        const int track = std::min (c.armedTrack, 15);
        auto& settings = b.patterns[0].tracks[(size_t) track];
        settings.divisor = (std::uint8_t) c.divisor;
        settings.direction = (std::uint8_t) c.direction;
        settings.start = (std::uint8_t) c.start;
        settings.length = (std::uint8_t) c.length;
        for (int s = 0; s < 16; ++s)
            b.patterns[0].steps[(size_t) track][(size_t) s].skip = (c.skipMask >> s) & 1;

        rack.at (c.position);
        rack.rig.engine().handleMidiEvent (noteOn (48));
        const auto reported = rack.drain();
        ASSERT_EQ (reported.size(), 1u) << c.name;
        EXPECT_EQ (reported[0].track, track) << c.name;
        EXPECT_EQ (reported[0].step, c.expectedStep) << c.name;
        EXPECT_EQ (b.patterns[0].steps[(size_t) track][(size_t) c.expectedStep].note, 48) << c.name;
    }
}

TEST (EngineMidiRecording, FollowsTheChainToThePlayingPattern)
{
    RecordingRack rack;
    auto& b = rack.bank();
    b.chainOn = 1;
    b.chainLength = 2;
    // A chain entry here lasts 16 steps, so position 20 is in entry 20 / 16 = 1, which is pattern
    // 2, at step 20 - 16 = 4.
    b.chain = {5, 2, 0, 0, 0, 0, 0, 0};
    rack.at (16.0 + 4.0); // the second chain position's first bar
    rack.rig.engine().handleMidiEvent (noteOn (50));
    const auto reported = rack.drain();
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0].pattern, 2);
    EXPECT_EQ (b.patterns[2].steps[0][4].note, 50);
}

TEST (EngineMidiRecording, RecordsOnlyWhenEverythingAllowsIt)
{
    {
        RecordingRack rack;
        rack.bank().recordOn = 0;
        rack.rig.engine().handleMidiEvent (noteOn (70));
        EXPECT_TRUE (rack.drain().empty());
    }
    {
        RecordingRack rack;
        rack.slot().parameters[0] = 0.0f; // the sequencer passes MIDI through instead
        rack.rig.engine().handleMidiEvent (noteOn (70));
        EXPECT_TRUE (rack.drain().empty());
    }
    {
        // The module goes while the note is held: the note-off only clears it.
        RecordingRack rack;
        rack.rig.engine().handleMidiEvent (noteOn (70));
        // Takes out the note-on's report, so that the later check for an empty ring concerns the
        // note-off alone.
        rack.drain();
        // Read before the removal, since afterwards the module no longer has a slot to look it up
        // in.
        const auto bankIndex = rack.slot().sequencerBankIndex;
        rack.rig.remove (rack.sequencer);
        rack.rig.apply();
        rack.rig.engine().handleMidiEvent (noteOff (70));
        EXPECT_TRUE (rack.drain().empty());
        // Held notes are kept by bank, not by module, so an entry left active could be completed
        // in the bank's next sequencer.
        EXPECT_FALSE (rack.rig.engine().pendingNotes[bankIndex][70].active);
    }
}

TEST (EngineMidiRecording, AllNotesOffFinishesEveryHeldNote)
{
    RecordingRack rack;
    rack.at (0.0);
    rack.rig.engine().handleMidiEvent (noteOn (60));
    rack.at (1.0);
    rack.rig.engine().handleMidiEvent (noteOn (62));
    rack.at (1.5);
    rack.rig.engine().handleMidiEvent (event (RackMidiEventKind::allNotesOff));

    // Note 60 was held for 1.5 steps and is limited to 100; note 62 was held for half a step and
    // gets 50. Each has a report for its start and one for its end, four in all.
    EXPECT_EQ (rack.bank().patterns[0].steps[0][0].gateLength, 100);
    EXPECT_EQ (rack.bank().patterns[0].steps[0][1].gateLength, 50);
    EXPECT_EQ (rack.drain().size(), 4u);
}

TEST (EngineMidiRecording, AFullRingDropsTheReportButKeepsTheStep)
{
    RecordingRack rack;
    // Nothing drains the ring during the 600 notes, so it fills up and later reports find no room.
    for (int k = 0; k < 600; ++k)
    {
        rack.at (k % 16);
        rack.rig.engine().handleMidiEvent (noteOn (k % 128));
    }
    // One place stays unused, so a full ring holds one report fewer than its size.
    EXPECT_EQ (rack.drain().size(), (size_t) recordedStepRingSize - 1);
    // The last note, k = 599, came long after the ring was full, yet step 7 holds its note 87: the
    // bank is written whether or not the report fits.
    EXPECT_EQ (rack.bank().patterns[0].steps[0][599 % 16].note, 599 % 128);
}
