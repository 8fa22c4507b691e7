// The phase canopy display: the knobs' fallback, its texts and its sweep plot.

#include "panels/displays/PhaseCanopyDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
// RATE, DEPTH, CENTRE, SPAN, FEEDBACK, MIX, STEREO, STAGES, LEVEL
std::array<float, 32> knobs (float depth = 0.5f, float centre = 800.0f, float stereo = 0.0f)
{
    // The array has 32 places; those after LEVEL are filled with zeros. STAGES is 3.5 so that the
    // text, 4 STAGES, shows the rounding.
    return { 0.25f, depth, centre, 2.0f, 0.3f, 0.5f, stereo, 3.5f, 0.8f };
}

PhaseCanopyDisplayInput withBoxes (PhaseCanopyDisplayInput in)
{
    // The plot and bar positions expected below are worked out from these two boxes, so changing
    // them means changing those numbers too.
    in.box = { 0, 0, 300, 175 };
    in.outputBounds = { 10, 180, 280, 30 };
    return in;
}
} // namespace

TEST (PhaseCanopyDisplay, WithoutEngineDataShowsTheKnobs)
{
    const auto p = knobs();
    // An unset snapshot is not valid, so the knobs are used, and a rate of 0 is replaced by 48000.
    const auto in = withBoxes (phaseCanopyDisplayInputFor (PhaseCanopySnapshot{}, p.data(), 0.0));
    EXPECT_FALSE (in.live);
    EXPECT_EQ (in.values.sampleRate, 48000.0f);
    const auto scene = makePhaseCanopyDisplay (in);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "BASE / NO AUDIO");
    EXPECT_EQ (texts[1], "0.25 Hz / 4 STAGES / FDBK 0.30");
    EXPECT_EQ (texts[2], "LEFT 800.0 / RIGHT 800.0 Hz");
    EXPECT_EQ (texts[3], "DEP 50% / SPR 2.00 oct / MIX 50% / LVL 80%");
    EXPECT_EQ (texts[4], "ONE LFO CYCLE / TUNING Hz (LOG)");
    EXPECT_TRUE (texts.contains ("LEFT / RIGHT / PHASE 0%"));
    EXPECT_TRUE (texts.contains ("LEFT -- V"));
    // e = 2 x 0.5 + 0.15 octaves around 800 Hz.
    EXPECT_TRUE (texts.contains ("1.78k"));
    // The axis ends are 800 x 2^1.15 = 1775 Hz, printed as 1.78k, and 800 / 2^1.15 = 360.5 Hz.
    EXPECT_TRUE (texts.contains ("360.5"));
}

TEST (PhaseCanopyDisplay, LiveTextsAndTheSweep)
{
    PhaseCanopySnapshot s;
    s.rateHz = 1.5f;
    s.sweepPhase = 0.25f;
    s.centreHz = 1000.0f;
    s.span = 1.0f;
    s.stereo = 1.0f;
    s.sampleRate = 48000.0f;
    s.leftSweptHz = 1000.0f;
    s.rightSweptHz = 1000.0f;
    s.channels = 2;
    s.stageCount = 6;
    // This flag adds the ">" after the stage count, and resetHigh adds RESET to the plot's
    // caption.
    s.crossfadeActive = 1;
    s.resetHigh = 1;
    s.valid = 1;
    // These are the default knobs, not zeros. The valid snapshot must win over them: the text says
    // 1.50 Hz, not the knob's 0.25 Hz.
    const auto zero = knobs();
    auto in = withBoxes (phaseCanopyDisplayInputFor (s, zero.data(), 48000.0));
    // The readings are set separately because the snapshot does not carry them. The value -0.004
    // must print as 0.00, without a minus sign.
    in.outputs = { OutputReading{ -12.0f, 1 }, OutputReading{ -0.004f, 1 }, OutputReading{ 0.5f, 1 } };
    const auto scene = makePhaseCanopyDisplay (in);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "STEREO / GLOBAL CV1 / 2 CH");
    EXPECT_EQ (texts[1], "1.50 Hz / 6 STAGES > / FDBK 0.00");
    EXPECT_EQ (texts[4], "ONE LFO CYCLE / TUNING Hz (LOG) / RESET");
    EXPECT_TRUE (texts.contains ("LEFT / RIGHT / PHASE 25%"));
    EXPECT_TRUE (texts.contains ("LEFT -12.00 V"));
    EXPECT_TRUE (texts.contains ("RIGHT 0.00 V"));

    // Depth 0: both curves flat on the centre, half an octave each side of it.
    const auto paths = scene.paths();
    ASSERT_EQ (paths.size(), 2u);
    for (const auto* p : paths)
        for (const auto& point : p->points)
            EXPECT_NEAR (point.y, 85.0f + 31.0f, 1e-3f);

    // Bars: full for 12 V, empty for 0.004 V, a twentieth for 0.5 V.
    const auto shapes = scene.shapes();
    // Integer division comes first: 280 / 3 = 93, less 12 is 81 px. Full scale is 10 V, so 12 V is
    // clamped, and 0.5 V gives 81 / 20 = 4.05, rounded to 4 px.
    const float w = 280 / 3 - 12;
    // The three bars are every second shape counted from the end, so shapes added after them would
    // shift these indices.
    EXPECT_EQ (shapes[shapes.size() - 5]->box.getWidth(), w);
    EXPECT_EQ (shapes[shapes.size() - 3]->box.getWidth(), 0.0f);
    EXPECT_EQ (shapes[shapes.size() - 1]->box.getWidth(), (float) juce::roundToInt (w / 20.0f));
}

TEST (PhaseCanopyDisplay, StereoMirrorsAndHighCentresClip)
{
    auto p = knobs (1.0f, 1000.0f, 1.0f);
    auto scene = makePhaseCanopyDisplay (withBoxes (phaseCanopyDisplayInputFor ({}, p.data(), 48000.0)));
    auto paths = scene.paths();
    ASSERT_EQ (paths.size(), 2u);
    const float mid = 85.0f + 31.0f;
    // With STEREO at 1 the right sweep runs opposite to the left, so at each of the 129 points one
    // curve is as far above the middle as the other is below it.
    for (size_t i = 0; i < 129; ++i)
        EXPECT_NEAR (paths[0]->points[i].y - mid, mid - paths[1]->points[i].y, 0.05f) << i;

    // Unlimited, the axis would reach 19000 x 2^2.15, about 84 kHz. It is held at 20.16k, which is
    // 0.42 x 48000.
    p = knobs (1.0f, 19000.0f);
    scene = makePhaseCanopyDisplay (withBoxes (phaseCanopyDisplayInputFor ({}, p.data(), 48000.0)));
    EXPECT_TRUE (scene.texts().contains ("20.16k"));
    // Smaller y is higher up, so this checks that the clipped sweep does not rise above the plot's
    // top edge at 85.
    for (const auto& point : scene.paths()[0]->points)
        EXPECT_GE (point.y, 85.0f - 1e-3f);
}
