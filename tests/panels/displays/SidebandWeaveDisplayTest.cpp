// The sideband weave display: knob fallback, signed shift texts, output rows and bars, phases and
// the output box.

#include "panels/displays/InstrumentDisplayFixtures.h"

#include "panels/displays/SidebandWeaveDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The bar rectangles in the last test are offsets from the info origin, 286 and 32.
const juce::Rectangle<int> info{ 286, 32, 404, 164 }, out{ 12, 32, 258, 35 };
} // namespace

TEST (SidebandWeaveDisplay, SignedValues)
{
    // Values of 10 and more get one decimal, smaller ones two, and zero has no sign. The decimals
    // are chosen before rounding: -9.996 is still below 10, so it prints as -10.00, not -10.0.
    const std::pair<float, const char*> cases[] = { { 28.0f, "+28.0" },    { 3.0f, "+3.00" },  { -1500.0f, "-1500.0" },
                                                    { 0.0f, "0.00" },      { -9.996f, "-10.00" }, { 9.5f, "+9.50" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatSignedValue (value), text) << value;
}

TEST (SidebandWeaveDisplay, KnobsBeforeTheEngineRuns)
{
    auto knobs = defaultKnobs (ModuleType::sidebandWeave);
    auto scene = sidebandWeaveDisplay (sidebandSnapshotShown ({}, knobs, 48000.0), info, out);
    auto texts = scene.texts();
    EXPECT_EQ (texts[0], "BASE / 0 CH");
    EXPECT_EQ (texts[1], "L +28.0 Hz / R +32.0 Hz");
    EXPECT_TRUE (texts[2].startsWith ("REGEN "));
    EXPECT_EQ (texts[4], "PLUS L -- V");
    EXPECT_EQ (texts[7], "MINUS R -- V");
    EXPECT_EQ (texts[8], "PEAK CH1 / MOD PHASE 0/0 deg");
    EXPECT_EQ (texts[9], "L IN -- V");
    EXPECT_EQ (texts[10], "R IN -- V");
    EXPECT_EQ (texts[11], "BASE / NO AUDIO");
    EXPECT_TRUE (textStarting (scene, "L +28").bold);
    EXPECT_EQ (textStarting (scene, "L +28").fontHeight, 12.0f);
    EXPECT_FALSE (textStarting (scene, "PLUS L").bold);

    // The spread in knob 2 is taken from the left shift and added to the right: 5 - 2 = +3.00 and
    // 5 + 2 = +7.00.
    knobs[0] = 5.0f;
    knobs[1] = 0.0f;
    knobs[2] = 2.0f;
    knobs[3] = 12.5f;
    // -45.5 % is rounded away from zero and prints as -46 %.
    knobs[4] = -0.455f;
    knobs[5] = 30000.0f; // held at 0.9 x the rate
    knobs[6] = 0.5f;
    knobs[7] = 0.8f;
    // The rate of 0 is replaced by 48000, which puts the damping limit at 43200 Hz; 30000 is under
    // it and prints unchanged.
    texts = sidebandWeaveDisplay (sidebandSnapshotShown ({}, knobs, 0.0), info, out).texts();
    EXPECT_EQ (texts[1], "L +3.00 Hz / R +7.00 Hz");
    EXPECT_EQ (texts[2], "REGEN -46% / DAMP 30.00k / MIX 50%");
    // Above the limit now, so the text shows 0.9 x 48000 = 43.20k instead of the knob's value.
    knobs[5] = 50000.0f;
    texts = sidebandWeaveDisplay (sidebandSnapshotShown ({}, knobs, 0.0), info, out).texts();
    EXPECT_EQ (texts[2], "REGEN -46% / DAMP 43.20k / MIX 50%");
    EXPECT_EQ (texts[3], "CV 12.5 Hz/V / LEVEL 80%");

    knobs[0] = -1500.0f;
    // With no spread both sides show the same shift, and the minus sign is kept.
    knobs[2] = 0.0f;
    texts = sidebandWeaveDisplay (sidebandSnapshotShown ({}, knobs, 48000.0), info, out).texts();
    EXPECT_EQ (texts[1], "L -1500.0 Hz / R -1500.0 Hz");
}

TEST (SidebandWeaveDisplay, LiveRowsBarsAndPhases)
{
    SidebandSnapshot s;
    s.valid = 1;
    s.channels = 2;
    s.resetHigh = 1;
    s.limited = 1;
    s.leftHz = 10.0f;
    s.rightHz = -0.5f;
    s.spread = 0.0f;
    s.shiftCvDepth = 100.0f;
    s.damping = 12000.0f;
    s.level = 1.0f;
    s.plusLeft = 1.5f;
    // Prints as 0.00 without a minus sign, while 9.999 below rounds up to 10.00.
    s.plusRight = -0.004f;
    s.minusLeft = -2.25f;
    s.minusRight = 9.999f;
    // The bars use the last four entries, in the order PLUS L, PLUS R, MINUS L, MINUS R. The first
    // two have no bar.
    s.blockPeaks = { 1.0f, 1.0f, 12.0f, 2.5f, 0.0f, -1.0f };
    s.leftInput = 0.5f;
    s.rightInput = -4.0f;
    // Phases are fractions of a cycle, so 0.25 and 0.5 read as 90 and 180 degrees.
    s.leftPhase = 0.25;
    s.rightPhase = 0.5;
    // Not replaced by knobs: the record is live.
    const auto shown = sidebandSnapshotShown (s, defaultKnobs (ModuleType::sidebandWeave), 48000.0);
    EXPECT_EQ (shown, s);

    const auto scene = sidebandWeaveDisplay (shown, info, out);
    EXPECT_EQ (scene.texts(),
               juce::StringArray ({ "LIVE CV1 / AUDIO CH1 / 2 CH / RESET", "L +10.0 Hz / R -0.50 Hz",
                                    "REGEN 0% / DAMP 12.00k / MIX 0%", "CV 100.0 Hz/V / LEVEL 100% / RATE LIMIT",
                                    "PLUS L 1.50 V", "PLUS R 0.00 V", "MINUS L -2.25 V", "MINUS R 10.00 V",
                                    "PEAK CH1 / MOD PHASE 90/180 deg", "L IN 0.50 V", "R IN -4.00 V",
                                    "STEREO / SPREAD 0.00 Hz" }));

    // Bars: 12 V fills the trough (404 - 136 = 268), 2.5 V a quarter; no bar for 0 or a negative peak.
    const auto plus = shapesIn (scene, 0xff9ddac2), minus = shapesIn (scene, 0xffdfbc7b);
    // Full scale is 10 V: 12 V is clamped to 268 px and 2.5 V gives 268 / 4 = 67 px.
    ASSERT_EQ (plus.size(), 2u);
    EXPECT_EQ (plus[0], juce::Rectangle<float> (286 + 124, 32 + 79, 268, 7));
    EXPECT_EQ (plus[1], juce::Rectangle<float> (286 + 124, 32 + 95, 67, 7));
    ASSERT_EQ (minus.size(), 2u);
    // A zero or negative peak still adds its shape, with width 0, so the number of shapes does not
    // depend on the signal.
    EXPECT_EQ (minus[0].getWidth(), 0.0f);
    EXPECT_EQ (minus[1].getWidth(), 0.0f);
    // One trough for each of the four outputs.
    EXPECT_EQ (shapesIn (scene, 0xff0c241b).size(), 4u);

    // The flag turns STEREO into MONO L>R; the spread gains a plus sign once it is above zero.
    s.normalled = 1;
    s.spread = 2.0f;
    EXPECT_EQ (sidebandWeaveDisplay (s, info, out).texts()[11], "MONO L>R / SPREAD +2.00 Hz");
}
