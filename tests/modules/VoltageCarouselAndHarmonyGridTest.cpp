// voltage-carousel and harmony-grid rendered through the rig with scripted inputs: the window and
// its moves, the five step orders, resets, gate, trigger and END timing in samples, the measured
// clock, CV range and slew, the display record; harmony-grid's scale directions, mask, hysteresis,
// sample gate, change gates and glide.

#include "modules/VoltageCarouselAndHarmonyGrid.h"
#include "modules/dsp/CarouselWindow.h"

#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/Tape.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// A voltage-carousel whose nine inputs are fed, when a test patches them, by source output n into
// input n; its five outputs are recorded over all renders.
struct CarouselRig
{
    // The values are the module's output indices and also the tape's, because the constructor
    // watches outputs 0 to 4 in this order. Reordering them would make the tests read the wrong
    // signal.
    enum Output
    {
        cv,
        gate,
        trigger,
        clock,
        end,
    };

    // Members are initialised in declaration order, and the source, the module and the tape all
    // use the rig, so it has to stay first.
    Rig rig;
    TestSource source{ rig };
    std::uint32_t module = rig.add (ModuleType::voltageCarousel);
    Tape tape{ rig };

    // Inputs left out of the list have no cable, which matters for the clock: an empty list lets
    // the module run on its internal tempo, while the default patches the clock input.
    explicit CarouselRig (double sampleRate = 48000.0, std::initializer_list<int> patchedInputs = { 0 })
        : rig (sampleRate)
    {
        for (int input : patchedInputs)
            rig.connect (source.id(), input, module, input);
        for (int k = 0; k < 5; ++k)
            tape.watch (module, k);
        // Step a plays (a + 1) / 10 V on the 1 V range, so the CV tells the absolute step.
        for (int a = 0; a < 8; ++a)
            rig.setParameter (module, 8 + a, (float) (a + 1) * 0.1f);
    }

    void set (int parameter, float value) { rig.setParameter (module, parameter, value); }

    // Recordings join end to end, so sample indices count from the first run of this rig and not
    // from the latest call.
    void run (std::int64_t samples) { tape.run (samples); }
    std::vector<float> out (int output) const { return tape.volts (output); }

    // One clock pulse of `high` samples on input 0, then low for the rest of the period.
    void clockPulse (int period = 100, int high = 10)
    {
        // The input is left low at the end, so the next call makes a new rising edge. `high` has
        // to be smaller than `period`, or there is no low part.
        source.set (0, 10.0f);
        run (high);
        source.set (0, 0.0f);
        run (period - high);
    }

    // A clock edge and the first 20 samples after it: its gate and trigger are still high.
    void clockEdgeOnly()
    {
        // Stops after 20 samples because a trigger lasts 48 at 48 kHz: the caller can then change
        // something while the pulses are still running.
        source.set (0, 10.0f);
        run (10);
        source.set (0, 0.0f);
        run (10);
    }

    // The index of the next sample to be rendered. Read it just before changing an input to know
    // where that change lands on the tape.
    std::size_t now() const { return tape.length(); }
    // Undoes the levels set in the constructor: 0.4 V gives 4 - 1 = step 3, counted from 0. It
    // holds only while the levels, the 1 V range and a zero transpose are left alone.
    int stepAt (std::size_t sample) const { return (int) std::lround (tape.volts (cv)[sample] * 10.0f) - 1; }
    CarouselSnapshot snapshot() { return rig.engine().readCarouselSnapshot (module).snapshot; }
};

// Turns a sequence into text, so a failed comparison prints both step lists in a readable form.
std::string joined (const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += std::to_string (v) + " ";
    return text;
}
} // namespace

//==============================================================================
TEST (VoltageCarouselAndHarmonyGridWindow, FirstAndLengthWithTheirCvsSelectTheWrappedSteps)
{
    struct Case
    {
        float first, length, firstCv, lengthCv, firstDepth, lengthDepth;
        int firstStep, steps;
        const char* inside; // '1' for each absolute step 0..7 in the window
    };
    // `first` counts from 1 and the resulting step from 0. In the last row the start is 2 - 1 - 2
    // = -1, limited to 0, and the length is 6 - 1 = 5. In the third row the window starts at step
    // 6 and wraps to take 6, 7, 0 and 1.
    const Case cases[] = {
        { 1, 8, 0, 0, 1, 1, 0, 8, "11111111" },      { 3, 4, 0, 0, 1, 1, 2, 4, "00111100" },
        { 7, 4, 0, 0, 1, 1, 6, 4, "11000011" },      // 7>8>1>2
        { 1, 1, 2, 3, 1, 1, 2, 4, "00111100" },      // both CVs move it
        { 1, 8, 0.5f, 0, 1, 1, 1, 8, "11111111" },   // half a step rounds away from zero
        { 8, 8, 5, 5, 1, 1, 7, 8, "11111111" },      // limited to 7 and 8
        { 1, 1, -5, -5, 1, 1, 0, 1, "10000000" },    // limited to 0 and 1
        { 2, 6, 2, -2, -1, 0.5f, 0, 5, "11111000" }, // negative depth; -1 x 0.5 rounds to -1
    };
    for (const auto& c : cases)
    {
        const auto window = carouselWindow (c.first, c.length, c.firstCv, c.lengthCv, c.firstDepth, c.lengthDepth);
        EXPECT_EQ (window.firstStep, c.firstStep) << c.first << " " << c.length;
        EXPECT_EQ (window.length, c.steps) << c.first << " " << c.length;
        for (int a = 0; a < 8; ++a)
        {
            EXPECT_EQ (carouselStepInWindow (a, window), c.inside[a] == '1') << c.first << " step " << a;
            // Converting to a step relative to the window and back must return the same step. This
            // is checked for steps outside the window too.
            EXPECT_EQ (carouselStepIndex (carouselRelativeStep (a, window), window), a);
        }
    }
}

//==============================================================================
TEST (VoltageCarouselAndHarmonyGridCarousel, StepOrdersOnAClockWithEndPulsesOnTheWraps)
{
    struct Case
    {
        const char* name;
        float direction, first, length;
        std::vector<int> steps; // absolute steps played on clocks 1, 2, ...
        std::vector<int> wraps; // clocks (1-based) that pulse END
    };
    // Before the first clock the position is at the window's start, so clock 1 already moves away
    // from it. Forward from step 2 therefore plays 3 first and wraps on clock 4. Reverse wraps at
    // once, from step 0 to step 3. Ping-pong pulses END on the clock that turns back, one after
    // the end step was played: step 3 plays on clock 3 and END comes on clock 4.
    const Case cases[] = {
        { "forward, first 3, length 4", 0, 3, 4, { 3, 4, 5, 2, 3, 4, 5, 2 }, { 4, 8 } },
        { "reverse", 1, 1, 4, { 3, 2, 1, 0, 3, 2, 1, 0 }, { 1, 5 } },
        { "ping-pong", 2, 1, 4, { 1, 2, 3, 2, 1, 0, 1, 2, 3, 2 }, { 4, 7, 10 } },
        { "ping-pong of one step", 2, 5, 1, { 4, 4, 4 }, { 1, 2, 3 } },
        { "forward through the wrap of the eight steps", 0, 7, 3, { 7, 0, 6, 7 }, { 3 } },
    };
    for (const auto& c : cases)
    {
        CarouselRig r;
        r.set (2, c.direction);
        r.set (25, c.first);
        r.set (1, c.length);
        // Runs with the clock low first, so the new window is in force before the first edge.
        r.run (50);

        std::vector<int> played, wraps;
        for (int k = 1; k <= (int) c.steps.size(); ++k)
        {
            const auto edge = r.now();
            r.clockPulse();
            // The CV is read one sample after the edge, while trigger and END are checked on the
            // edge itself.
            played.push_back (r.stepAt (edge + 1));
            EXPECT_GE (r.out (CarouselRig::trigger)[edge], 1.0f) << c.name << " clock " << k;
            if (r.out (CarouselRig::end)[edge] >= 1.0f)
                wraps.push_back (k);
        }
        EXPECT_EQ (joined (played), joined (c.steps)) << c.name;
        EXPECT_EQ (joined (wraps), joined (c.wraps)) << c.name;
    }
}

TEST (VoltageCarouselAndHarmonyGridCarousel, RandomOrderStaysInTheWindowAndWrapsOnItsFirstStep)
{
    CarouselRig r;
    r.set (2, 3.0f);
    r.set (25, 6.0f);
    r.set (1, 3.0f); // steps 5, 6, 7
    r.run (50);
    int seen[8]{};
    for (int k = 0; k < 60; ++k)
    {
        const auto edge = r.now();
        r.clockPulse();
        const int step = r.stepAt (edge + 1);
        ASSERT_TRUE (step >= 5 && step <= 7) << step;
        ++seen[step];
        // The comparison works both ways: END must pulse when step 5 plays and must stay low on
        // steps 6 and 7.
        EXPECT_EQ (r.out (CarouselRig::end)[edge] >= 1.0f, step == 5) << "clock " << k;
    }
    // An even draw would give about 20 plays per step, so the bound of 5 leaves wide room for
    // chance and still catches a step that is hardly reached.
    EXPECT_GT (seen[5], 5);
    EXPECT_GT (seen[6], 5);
    EXPECT_GT (seen[7], 5);
}

TEST (VoltageCarouselAndHarmonyGridCarousel, AddressPicksThePositionAndFiresOnChangeOrClock)
{
    CarouselRig r (48000.0, { 0, 3 });
    r.set (2, 4.0f);
    // Ten volts span the eight steps and the fraction is dropped: 5 V gives step 4, 2 V gives 1.6
    // and so step 1, 9.9 V gives 7.92 and so step 7.
    r.source.set (3, 5.0f);
    r.run (200);
    EXPECT_EQ (r.stepAt (1), 4);
    // Moving from the starting position to step 4 counts as a change, so there is a trigger at
    // sample 0 before any clock.
    EXPECT_EQ (risingEdges (r.out (CarouselRig::trigger)), std::vector<std::size_t> ({ 0 }));

    // Held: one more step on every clock.
    for (int k = 0; k < 3; ++k)
        r.clockPulse();
    // One trigger from the first address and three from the clocks.
    EXPECT_EQ (risingEdges (r.out (CarouselRig::trigger)).size(), 4u);

    // Moved: a step at once, with no clock.
    const auto moved = r.now();
    r.source.set (3, 2.0f);
    r.run (100);
    EXPECT_EQ (r.stepAt (moved), 1);
    EXPECT_EQ (risingEdges (r.out (CarouselRig::trigger)).back(), moved);
    const auto endOut = r.out (CarouselRig::end);
    // Searches the tape from its beginning, so neither the clocks nor the address moves so far may
    // have pulsed END.
    EXPECT_FALSE (std::any_of (endOut.begin(), endOut.end(), [] (float v) { return v != 0.0f; }));

    // Stopped: the address still moves the position but no step plays.
    r.set (7, 0.0f);
    // One sample lets the stop take effect before the address changes; otherwise both would arrive
    // in the same sample.
    r.run (1);
    const auto stopped = r.now();
    r.source.set (3, 9.9f);
    r.run (100);
    EXPECT_EQ (r.stepAt (stopped), 7);
    // Still the four earlier triggers and the one for the move to 2 V, although the CV has gone to
    // step 7.
    EXPECT_EQ (risingEdges (r.out (CarouselRig::trigger)).size(), 5u);
}

TEST (VoltageCarouselAndHarmonyGridCarousel, ShrinkingTheWindowPastTheStepRelocatesAndEndsThePulses)
{
    struct Case
    {
        const char* name;
        float direction;
        int clocks; // to reach the step before the window shrinks to steps 1..4
        int stepBefore, stepAfter;
        bool relocated;
    };
    // Forward, five clocks go from step 0 to step 5, outside the shrunken window of 0 to 3, so it
    // lands on 0. Reverse, three clocks play 7, 6 and 5, and it lands on 3, the end where a
    // reverse pass begins.
    const Case cases[] = {
        { "forward goes to the start", 0, 5, 5, 0, true },
        { "reverse goes to the end", 1, 3, 5, 3, true },
        { "a step still inside stays", 0, 2, 2, 2, false },
    };
    for (const auto& c : cases)
    {
        CarouselRig r (48000.0, { 0, 6 });
        r.set (2, c.direction);
        // A wide gate, so that it is still open 20 samples after the edge when the window moves.
        r.set (3, 0.95f);
        r.run (10);
        for (int k = 0; k < c.clocks - 1; ++k)
            r.clockPulse();
        // The last clock is cut short here to keep trigger and gate high; the ASSERT below
        // confirms this for the gate before the move is judged.
        r.clockEdgeOnly();
        ASSERT_EQ (r.stepAt (r.now() - 1), c.stepBefore) << c.name;
        ASSERT_GE (r.out (CarouselRig::gate)[r.now() - 1], 1.0f) << c.name;

        const auto moved = r.now();
        r.source.set (6, -4.0f); // length 8 - 4
        r.run (20);
        EXPECT_EQ (r.stepAt (moved), c.stepAfter) << c.name;
        // A relocation must drop gate and trigger in the very sample of the move. If the step is
        // still inside, both have to carry on undisturbed.
        EXPECT_EQ (r.out (CarouselRig::gate)[moved] == 0.0f, c.relocated) << c.name;
        EXPECT_EQ (r.out (CarouselRig::trigger)[moved] == 0.0f, c.relocated) << c.name;
    }

    // A clock in the same sample as the move plays the new step without moving past it.
    CarouselRig r (48000.0, { 0, 6 });
    r.run (10);
    for (int k = 0; k < 5; ++k)
        r.clockPulse();
    ASSERT_EQ (r.stepAt (r.now() - 1), 5);
    const auto moved = r.now();
    r.source.set (6, -4.0f);
    r.clockPulse();
    EXPECT_EQ (r.stepAt (moved), 0);
    EXPECT_GE (r.out (CarouselRig::trigger)[moved], 1.0f);
    EXPECT_GE (r.out (CarouselRig::gate)[moved], 1.0f);
    // Going from step 5 to step 0 by relocation is not a wrap, so END stays low.
    EXPECT_EQ (r.out (CarouselRig::end)[moved], 0.0f);
}

TEST (VoltageCarouselAndHarmonyGridCarousel, ResetAtOnceOrOnTheNextClock)
{
    for (bool nextClock : { false, true })
    {
        CarouselRig r (48000.0, { 0, 1 });
        r.set (24, nextClock ? 1.0f : 0.0f);
        r.set (3, 0.95f);
        r.run (10);
        // Two full clocks and one edge bring the position from 0 to step 3, with its gate still
        // open when the reset comes.
        for (int k = 0; k < 2; ++k)
            r.clockPulse();
        r.clockEdgeOnly();
        ASSERT_EQ (r.stepAt (r.now() - 1), 3);

        const auto reset = r.now();
        r.source.set (1, 10.0f);
        r.run (20);
        // The reset input is low again before the checks, so a pending reset must be remembered by
        // the module and not merely mirror the input.
        r.source.set (1, 0.0f);
        r.run (30);
        // The engine's readout and the display record both report the pending reset and have to
        // agree.
        EXPECT_EQ (r.rig.engine().readouts.resetPending[r.rig.slotIndex (r.module)].load(), nextClock ? 1 : 0);
        EXPECT_EQ (r.snapshot().resetPending, nextClock ? 1 : 0);
        if (nextClock)
        {
            EXPECT_EQ (r.stepAt (reset), 3) << "waits for the clock";
            EXPECT_GE (r.out (CarouselRig::gate)[reset], 1.0f);
        }
        else
        {
            EXPECT_EQ (r.stepAt (reset), 0) << "at once";
            EXPECT_EQ (r.out (CarouselRig::gate)[reset], 0.0f) << "the gate is cut";
        }

        const auto clock = r.now();
        r.clockPulse();
        // After an immediate reset the position is already at step 0, so the clock moves on to 1.
        // A waiting reset is carried out by the clock, which plays step 0 instead of advancing
        // past it.
        EXPECT_EQ (r.stepAt (clock), nextClock ? 0 : 1) << (nextClock ? "the reset step plays" : "moves on");
        EXPECT_GE (r.out (CarouselRig::trigger)[clock], 1.0f);
        EXPECT_EQ (r.snapshot().resetPending, 0);
    }
}

TEST (VoltageCarouselAndHarmonyGridCarousel, PulsesLastOneTruncatedMillisecond)
{
    struct Case
    {
        double rate;
        std::size_t samples;
    };
    for (const auto& c : { Case{ 44100.0, 44 }, Case{ 48000.0, 48 }, Case{ 37800.0, 37 } }) // 37.8 truncates to 37
    {
        CarouselRig r (c.rate);
        // Two steps make END pulse on every second clock, so four clocks give four triggers and
        // two END pulses.
        r.set (1, 2.0f);
        r.run (10);
        // The period of 200 samples is longer than the longest pulse tested, 48 samples, so
        // neighbouring pulses stay separate.
        for (int k = 0; k < 4; ++k)
            r.clockPulse (200);
        for (auto output : { CarouselRig::trigger, CarouselRig::end })
        {
            const auto edges = risingEdges (r.out (output));
            ASSERT_EQ (edges.size(), output == CarouselRig::trigger ? 4u : 2u) << c.rate;
            for (auto edge : edges)
                EXPECT_EQ (highRun (r.out (output), edge), c.samples) << c.rate << " output " << output;
        }
    }
}

TEST (VoltageCarouselAndHarmonyGridCarousel, InternalTempoTimesStepsGatesAndTheClockOutput)
{
    // 120 BPM: a step every rate / 2 samples, the gate for half of it; a rest step opens no gate.
    CarouselRig r (48000.0, {});
    r.set (18, 0.0f); // the second step played (step 3) rests
    // Steps fall at 24000, 48000, 72000 and 96000 samples. The further 12100 let the fourth gate,
    // 12000 samples long, finish on the tape.
    r.run (96000 + 12100);
    const auto triggers = risingEdges (r.out (CarouselRig::trigger));
    ASSERT_EQ (triggers.size(), 4u);
    for (std::size_t k = 0; k < triggers.size(); ++k)
        EXPECT_NEAR ((double) triggers[k], 24000.0 * (double) (k + 1), 2.0);
    const auto gates = risingEdges (r.out (CarouselRig::gate));
    ASSERT_EQ (gates.size(), 3u);
    EXPECT_EQ (gates[0], triggers[0]);
    // The rest still triggers but opens no gate, so the second gate belongs to the third trigger.
    EXPECT_EQ (gates[1], triggers[2]) << "step 3 rests";
    for (auto edge : gates)
        EXPECT_NEAR ((double) highRun (r.out (CarouselRig::gate), edge), 12000.0, 1.0);

    // CLOCK is high for the first half of each internal period.
    const auto clock = r.out (CarouselRig::clock);
    // At 120 BPM a period is 24000 samples: CLOCK is high at sample 1, low at 13000 in the second
    // half, and high again just after the first step.
    EXPECT_GE (clock[1], 1.0f);
    EXPECT_EQ (clock[13000], 0.0f);
    EXPECT_GE (clock[triggers[0] + 100], 1.0f);

    const auto record = r.snapshot();
    EXPECT_EQ (record.valid, 1);
    EXPECT_FLOAT_EQ (record.internalTempo, 120.0f);
    EXPECT_FLOAT_EQ (record.shownTempo, 120.0f);
    EXPECT_FLOAT_EQ (record.lastGateFraction, 0.5f);
    // Half of a 500 ms step.
    EXPECT_NEAR (record.lastGateLengthMs, 250.0f, 0.05f);
    EXPECT_EQ (record.stepSeen, 1);
    EXPECT_EQ (record.lastGateOn, 1);
    // Four steps from position 0 reach step 4. The record counts from 0 and the readout below from
    // 1, hence 5.
    EXPECT_EQ (record.absoluteStep, 4);
    EXPECT_FLOAT_EQ (readoutOf (r.rig, r.module), 5.0f);

    // Stopped: no steps, every gate low, END excepted.
    r.set (7, 0.0f);
    // Longer than one 24000-sample step, so a module that kept running would add a trigger and
    // fail the count below.
    r.run (30000);
    for (auto output : { CarouselRig::gate, CarouselRig::trigger, CarouselRig::clock })
        EXPECT_EQ (r.out (output).back(), 0.0f);
    EXPECT_EQ (risingEdges (r.out (CarouselRig::trigger)).size(), 4u);
    EXPECT_EQ (r.snapshot().gateTimeLeftMs, 0.0f);
}

TEST (VoltageCarouselAndHarmonyGridCarousel, AClockCableSetsStepLengthAndShownTempoOnceMeasured)
{
    CarouselRig r;
    r.run (10);
    // With a clock cable patched the shown tempo is 0 until a period has been measured, not the
    // internal tempo.
    EXPECT_EQ (r.snapshot().shownTempo, 0.0f);

    // The first clock: no period yet, so the step lasts as long as the RATE knob's (120 BPM).
    auto edge = r.now();
    r.clockPulse (100, 50);
    auto record = r.snapshot();
    EXPECT_EQ (record.clockConnected, 1);
    EXPECT_EQ (record.periodMeasured, 0);
    EXPECT_EQ (record.shownTempo, 0.0f);
    EXPECT_NEAR (record.lastGateLengthMs, 250.0f, 0.05f);
    // The input is high for 50 samples, so the output is still high at offset 49 and low at offset
    // 50, with no delay.
    EXPECT_GE (r.out (CarouselRig::clock)[edge + 49], 1.0f) << "CLOCK follows the cable";
    EXPECT_EQ (r.out (CarouselRig::clock)[edge + 50], 0.0f);

    // From the second clock the measured period of 101 samples; gates of 50.5 samples truncate to 50.
    for (int k = 0; k < 3; ++k)
        r.clockPulse (101, 50);
    record = r.snapshot();
    EXPECT_EQ (record.periodMeasured, 1);
    // One clock counts as one beat: 2880000 / 101 is about 28515 BPM.
    EXPECT_FLOAT_EQ (record.shownTempo, (float) (48000.0 * 60.0 / 101.0));
    edge = r.now();
    r.clockPulse (101, 10);
    EXPECT_EQ (highRun (r.out (CarouselRig::gate), edge), 50u);
}

TEST (VoltageCarouselAndHarmonyGridCarousel, CvTakesRangePolarityTransposeAndSlew)
{
    struct Case
    {
        float level, range, bipolar, transpose, slew;
        float expected; // volts after settling
    };
    // The range setting 0 to 3 selects 1, 2, 4 or 8 V. Unipolar output is level x range, so 0.75
    // on 8 V is 6 V; bipolar is (2 x level - 1) x range. Transpose is added before the limit: in
    // the last row 8 - 20 = -12 V stops at -10 V.
    const Case cases[] = {
        { 0.75f, 3, 0, 0, 0, 6.0f },    // 8 V range
        { 0.75f, 1, 1, 0, 0, 1.0f },    // bipolar on 2 V: (1.5 - 1) x 2
        { 0.0f, 2, 1, 0, 0, -4.0f },    // bipolar bottom on 4 V
        { 0.5f, 0, 0, -1, 0, -0.5f },   // transpose adds
        { 1.0f, 3, 0, 5, 0, 10.0f },    // limited to 10 V
        { 1.0f, 3, 1, -20, 0, -10.0f }, // and to -10 V
    };
    for (const auto& c : cases)
    {
        CarouselRig r (48000.0, { 4 });
        r.set (8, c.level);
        r.set (5, c.range);
        r.set (6, c.bipolar);
        // Stopped, so the position stays on the first step, whose level is the parameter set here.
        r.set (7, 0.0f);
        r.source.set (4, c.transpose);
        r.run (3);
        EXPECT_NEAR (r.out (CarouselRig::cv).back(), c.expected, 1e-5f) << c.level << " range " << c.range;
    }

    // Slew 0.01 s: 1 - 1/e of a jump after 10 ms.
    CarouselRig r (48000.0, { 4 });
    r.set (7, 0.0f);
    r.set (8, 0.0f);
    r.set (4, 0.01f);
    // Two samples at 0 V first, so the change that follows is a jump for the slew and not the
    // starting value.
    r.run (2);
    r.source.set (4, 1.0f);
    // 480 samples are 10 ms, one time constant, which leaves the output at about 0.632 V.
    r.run (480);
    EXPECT_NEAR (r.out (CarouselRig::cv).back(), 1.0f - std::exp (-1.0f), 2e-3f);
    EXPECT_LT (r.out (CarouselRig::cv)[300], r.out (CarouselRig::cv).back());
}

TEST (VoltageCarouselAndHarmonyGridCarousel, RateCvAndWidthCvMoveTempoAndGate)
{
    struct Case
    {
        float rateCv, rateDepth, widthCv, widthDepth;
        float tempo, fraction;
    };
    // The base is 120 BPM and a gate of 0.5. Rate CV times depth is in octaves: -2 x 0.5 = -1
    // halves the tempo to 60. Width CV times depth is in percent: 3 x 10 adds 0.3 and gives 0.8.
    // The last two rows reach the limits of 0.5 and 4800 BPM and of 0.02 and 0.95.
    const Case cases[] = {
        { 1, 1, 0, 10, 240.0f, 0.5f },     // an octave up
        { -2, 0.5f, 3, 10, 60.0f, 0.8f },  // depth scales both
        { 20, 2, 10, 20, 4800.0f, 0.95f }, // limits
        { -20, 2, -10, 20, 0.5f, 0.02f },
    };
    for (const auto& c : cases)
    {
        CarouselRig r (48000.0, { 7, 8 });
        r.set (28, c.rateDepth);
        r.set (29, c.widthDepth);
        r.source.set (7, c.rateCv);
        r.source.set (8, c.widthCv);
        r.run (2);
        const auto record = r.snapshot();
        EXPECT_FLOAT_EQ (record.internalTempo, c.tempo);
        // Read after two samples, before a step has played, so this is the current setting and not
        // the fraction of the last gate.
        EXPECT_FLOAT_EQ (record.gateFraction, c.fraction);
    }
}

//==============================================================================
namespace
{
// A harmony-grid with its four pitch inputs, SAMPLE and TRANS CV fed by source outputs 0..5.
struct GridRig
{
    // Declared first because the source and the module are built from it.
    Rig rig;
    TestSource source{ rig };
    std::uint32_t module = rig.add (ModuleType::harmonyGrid);

    // SAMPLE stays without a cable unless asked for. Unpatched, the grid quantizes continuously;
    // patched, it waits for rising edges.
    explicit GridRig (bool patchSample = false)
    {
        for (int input = 0; input < 6; ++input)
            if (input != 4 || patchSample)
                rig.connect (source.id(), input, module, input);
        // Outputs 0 to 3 are the pitches, 4 to 7 their change gates and 8 the chord cable.
        // Watching them in order makes the recording's index equal to the output number.
        for (int k = 0; k < 9; ++k)
            rig.watch (module, k);
    }

    void set (int parameter, float value) { rig.setParameter (module, parameter, value); }
    void chromatic()
    {
        // Parameters 6 to 17 switch the twelve degrees. With them all on, each semitone is
        // allowed, so rounding is no longer mixed up with the scale.
        for (int k = 0; k < 12; ++k)
            set (6 + k, 1.0f);
    }
    int noteOf (const Recording& out, int channel) const
    {
        // 0 V is note 60 and a volt is twelve notes, so 1/12 V reads 61. It uses the last sample
        // of the recording, so a glide would have to be settled by then.
        return (int) std::lround (out.voltages (channel).back() * 12.0f) + 60;
    }
};
} // namespace

TEST (VoltageCarouselAndHarmonyGridHarmony, QuantizesByDirectionRootTransposeAndMask)
{
    struct Case
    {
        const char* name;
        float input, mode, root, transpose, transposeCv;
        bool allDegreesOff;
        int note;
    };
    // Mode 0 is nearest, 1 down and 2 up. C sharp is as far from C as from D, and the tie goes
    // down to 60. With no degree on, just the root's octaves remain: 0.4 V is 4.8 semitones above
    // 60 and stays there, while 0.6 V is 7.2 above and so nearer to 72.
    const Case cases[] = {
        { "C sharp, nearest, goes to the lower C", 1.0f / 12.0f, 0, 0, 0, 0, false, 60 },
        { "C sharp, up", 1.0f / 12.0f, 2, 0, 0, 0, false, 62 },
        { "C sharp, down", 1.0f / 12.0f, 1, 0, 0, 0, false, 60 },
        { "C sharp is in D major", 1.0f / 12.0f, 0, 2, 0, 0, false, 61 },
        { "transpose and its CV add semitones", 0.0f, 0, 0, 2, 3.0f / 12.0f, false, 65 },
        { "a fraction above a scale note, down", 4.4f / 12.0f, 1, 0, 0, 0, false, 64 },
        { "a fraction above a scale note, up", 4.4f / 12.0f, 2, 0, 0, 0, false, 65 },
        { "below the keyboard keeps its octave", -2.0f - 1.0f / 12.0f, 0, 0, 0, 0, false, 35 },
        { "no degree means the root only", 0.4f, 0, 0, 0, 0, true, 60 },
        { "root only, nearer the octave above", 0.6f, 0, 0, 0, 0, true, 72 },
        { "root only with root E, up", 0.0f, 2, 4, 0, 0, true, 64 },
    };
    for (const auto& c : cases)
    {
        GridRig g;
        g.set (2, c.mode);
        g.set (0, c.root);
        g.set (1, c.transpose);
        if (c.allDegreesOff)
            for (int k = 0; k < 12; ++k)
                g.set (6 + k, 0.0f);
        // Each channel gets the same pitch an octave above the one before, so one expected note
        // serves all four with 12 added per channel.
        for (int k = 0; k < 4; ++k)
            g.source.set (k, c.input + (float) k);
        g.source.set (5, c.transposeCv);
        const auto out = g.rig.renderSamples (3);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (g.noteOf (out, k), c.note + 12 * k) << c.name << " channel " << k;
        EXPECT_FLOAT_EQ (readoutOf (g.rig, g.module), (float) c.note) << c.name;
    }
}

TEST (VoltageCarouselAndHarmonyGridHarmony, HysteresisHoldsTheNoteAgainstSmallMoves)
{
    struct Case
    {
        float hysteresis, semitones;
        int note;
    };
    // The note changes once the input is further away than half a semitone plus the hysteresis,
    // which is in volts: 0.015 V x 12 = 0.18, so the threshold is 0.68. At 0.2 V it is 0.5 + 2.4 =
    // 2.9, so 2.5 semitones stay on 60, while 3.0 jumps straight to 63.
    const Case cases[] = {
        { 0.015f, 0.6f, 60 },                                             // within 0.68 semitone
        { 0.015f, 0.75f, 61 }, { 0.015f, -0.6f, 60 }, { 0.0f, 0.6f, 61 }, // only the half semitone of rounding
        { 0.2f, 2.5f, 60 },                                               // 2.9 semitones of hysteresis
        { 0.2f, 3.0f, 63 },
    };
    for (const auto& c : cases)
    {
        GridRig g;
        g.chromatic();
        g.set (4, c.hysteresis);
        // Settles on note 60 at 0 V first; without a held note there would be nothing for the
        // hysteresis to hold.
        g.rig.renderSamples (2);
        g.source.set (0, c.semitones / 12.0f);
        const auto out = g.rig.renderSamples (2);
        EXPECT_EQ (g.noteOf (out, 0), c.note) << c.hysteresis << " V, " << c.semitones << " semitones";
    }
}

TEST (VoltageCarouselAndHarmonyGridHarmony, ChangeGatesChordAndTheSampleGate)
{
    GridRig g (true);
    g.chromatic();
    g.set (5, 0.01f); // 480 samples
    for (int k = 0; k < 4; ++k)
        g.source.set (k, (float) k / 12.0f);

    // Patched SAMPLE: nothing until its rising edge, then a change gate on every channel.
    auto out = g.rig.renderSamples (100);
    // The readout is -1 as long as no note has been sampled.
    EXPECT_FLOAT_EQ (readoutOf (g.rig, g.module), -1.0f);
    g.source.set (4, 5.0f);
    // 1000 samples hold the whole 480-sample gate. Each recording starts at index 0 again, so the
    // SAMPLE edge is at 0.
    out = g.rig.renderSamples (1000);
    for (int k = 0; k < 4; ++k)
    {
        const auto gate = out.voltages (4 + k);
        // Channel 0 gates as well although its pitch is 0 V: the first sampled note counts as a
        // change.
        EXPECT_EQ (risingEdges (gate), std::vector<std::size_t> ({ 0 })) << k;
        EXPECT_EQ (highRun (gate, 0), 480u) << k;
        EXPECT_FLOAT_EQ (out.voltages (k).back(), (float) k / 12.0f);
    }
    // The ninth output carries the four notes as channels of one cable.
    const auto chord = out.ports[8].back();
    EXPECT_EQ (chord.channels, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (chord.voltages[k], (float) k / 12.0f);

    // Held between edges; a new edge takes the new notes, and only changed channels gate.
    g.source.set (1, 0.5f);
    // SAMPLE is still high but does not rise, so channel 1 keeps its old note in spite of the new
    // input.
    out = g.rig.renderSamples (50);
    EXPECT_FLOAT_EQ (out.voltages (1).back(), 1.0f / 12.0f);
    g.source.set (4, 0.0f);
    // SAMPLE has to be seen low for a while, or setting it to 5 V again would not be a rising
    // edge.
    g.rig.renderSamples (10);
    g.source.set (4, 5.0f);
    out = g.rig.renderSamples (10);
    EXPECT_FLOAT_EQ (out.voltages (1)[0], 0.5f);
    EXPECT_GE (out.voltages (5)[0], 1.0f);
    // The first gate of channel 0 ended long ago, so a high level here could only be a wrong new
    // gate.
    EXPECT_EQ (out.voltages (4)[0], 0.0f);
}

TEST (VoltageCarouselAndHarmonyGridHarmony, GlideApproachesTheNewNoteExponentially)
{
    GridRig g;
    g.chromatic();
    g.set (3, 0.1f);
    // Takes 0 V as the starting note, so that the step to 1 V is glided.
    g.rig.renderSamples (2);
    g.source.set (0, 1.0f);
    const auto out = g.rig.renderSamples (4800);
    const auto volts = out.voltages (0);
    // 4800 samples are 0.1 s, equal to the glide time, so the output has covered 1 - 1/e of the
    // octave, about 0.632 V.
    EXPECT_NEAR (volts.back(), 1.0f - std::exp (-1.0f), 2e-3f);
    EXPECT_LT (volts[1000], volts[2000]);
    EXPECT_GE (out.voltages (4)[0], 1.0f) << "the change gate fires at once";
}
