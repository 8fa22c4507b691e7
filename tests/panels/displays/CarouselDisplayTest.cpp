// The voltage carousel's step row and information box from its cached record or its knobs.

#include "panels/displays/CarouselDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
// RATE, LENGTH, DIRECTION, GATE WIDTH, RUN and FIRST.
std::array<float, 32> knobs (float first, float length)
{
    // Value-initialised, so each knob not set below reads 0.
    std::array<float, 32> p{};
    p[0] = 120.0f;
    p[1] = length;
    p[2] = 2.0f;
    p[3] = 0.5f;
    p[7] = 1.0f;
    p[25] = first;
    return p;
}

// Texts alone can be taken from a temporary row, since they come back as strings; tests that read
// shapes must keep the row in a variable.
juce::StringArray rowTexts (const CarouselSnapshot& values)
{
    return makeCarouselStepRow (values, 400, juce::Colours::white).texts();
}
} // namespace

TEST (CarouselDisplay, BeforeTheEngineRunsTheKnobsGiveTheWindow)
{
    const auto p = knobs (7.0f, 4.0f);
    const auto values = carouselDisplayValues (CarouselSnapshot{}, p.data());
    // The window of 4 starts at step 7 and wraps past 8: steps 7, 8, 1 and 2 hold positions 1 to
    // 4, so step 1 reads 3/4 and steps 3 to 6 are OUT.
    EXPECT_EQ (rowTexts (values), (juce::StringArray{ "3/4", "4/4", "OUT", "OUT", "OUT", "OUT", "1/4", "2/4" }));
    // No current step: no lamp in the amber of the playing step.
    const auto row = makeCarouselStepRow (values, 400, juce::Colours::white); // the shapes point into it
    for (const auto* shape : row.shapes())
        EXPECT_NE (shape->colour, juce::Colour (0xffffbd58));

    CarouselDisplayInput in;
    in.values = values;
    in.box = { 10, 200, 700, 30 };
    const auto texts = makeCarouselDisplay (in).texts();
    EXPECT_EQ (texts[0], "BASE / STEP 7 / POS 1/4");
    EXPECT_EQ (texts[1], "FIRST 7 / LEN 4 / 7>8>1>2");
    EXPECT_EQ (texts[2], "PENDULUM RUN / BASE 120.0 BPM");
    // No output reading was given, so the voltages are dashes and not 0.00 V.
    EXPECT_EQ (texts[3], "CV -- V");
    EXPECT_EQ (texts[7], "END -- V");
    EXPECT_TRUE (texts[8].startsWith ("WIDTH 50% / LAST -- / LEFT "));
}

TEST (CarouselDisplay, ALiveRecordShowsTheEngine)
{
    CarouselSnapshot live;
    // The record counts from zero: a window of { 2, 5 } is shown as FIRST 3 / LEN 5, absoluteStep
    // 3 as STEP 4 and position 1 as POS 2/5.
    live.window = { 2, 5 };
    live.absoluteStep = 3;
    live.position = 1;
    live.directionMode = 4;
    live.resetPending = 1;
    live.clockConnected = 1;
    live.valid = 1;
    live.shownTempo = 7200.0f;
    live.gateFraction = 0.25f;
    live.lastGateFraction = 0.75f;
    live.stepSeen = 1;
    live.lastGateOn = 0;
    // These knobs disagree with the record on purpose: FIRST 1 and LENGTH 8 would leave no step
    // OUT, so any knob value leaking into a live display changes the row below.
    const auto p = knobs (1.0f, 8.0f);
    const auto values = carouselDisplayValues (live, p.data());
    EXPECT_EQ (values, live);
    EXPECT_EQ (rowTexts (values), (juce::StringArray{ "OUT", "OUT", "1/5", "2/5", "3/5", "4/5", "5/5", "OUT" }));
    const auto row = makeCarouselStepRow (values, 400, juce::Colours::white); // the shapes point into it
    const auto shapes = row.shapes();
    // Step index 3 is playing, so the amber that the first test forbids has to appear here.
    EXPECT_EQ (shapes[7]->colour, juce::Colour (0xffffbd58));

    CarouselDisplayInput in;
    in.values = values;
    in.outputs[0] = { 0.004f, 1 };
    in.outputs[1] = { 10.0f, 1 };
    in.box = { 10, 200, 700, 30 };
    const auto texts = makeCarouselDisplay (in).texts();
    EXPECT_EQ (texts[0], "LIVE CV1 / STEP 4 / POS 2/5");
    EXPECT_EQ (texts[1], "FIRST 3 / LEN 5 / 3>4>5>6>7");
    // 7200 BPM / 60 = 120.0 Hz. STOP comes from the record, as the RUN knob is 1.
    EXPECT_EQ (texts[2], "ADDRESS STOP / EXT 120.0 Hz WAIT");
    EXPECT_EQ (texts[3], "CV 0.00 V");
    EXPECT_EQ (texts[4], "GATE 10.00 V");
    // Only the start is compared; what follows LEFT is not pinned by this test.
    EXPECT_TRUE (texts[8].startsWith ("WIDTH 25% / LAST 75% REST / LEFT "));
}
