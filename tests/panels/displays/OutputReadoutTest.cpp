// The default output readout and the sample display, as scenes built from readings.

#include "panels/displays/OutputReadout.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
// Only OUT A, at 0.5, is above the activity threshold; 0.01 and 0.015 both count as idle. OUT B is
// idle yet has the only two-channel reading, and GATE has no reading at all, so each summary rule
// has its own case.
OutputReadoutInput fourOutputs (int height)
{
    OutputReadoutInput in;
    in.box = { 10, 100, 300, height };
    in.outputs = { { "OUT A", PortKind::audio, 0.5f, { 1.234f, 1 } },
                   { "OUT B", PortKind::cv, 0.01f, { 0.2f, 2 } },
                   { "GATE", PortKind::gate, 0.0f, {} },
                   { "PITCH", PortKind::pitch, 0.015f, { -2.0f, 1 } } };
    // A fixed 6 px per character keeps the expected widths independent of the fonts installed.
    in.labelWidth = [] (const juce::String& s, const juce::Font&) { return 6.0f * (float) s.length(); };
    return in;
}
} // namespace

TEST (OutputReadout, SummaryCountsActiveOutputsAndTheWidestReading)
{
    auto in = fourOutputs (80);
    // The two-channel reading belongs to an output below the activity threshold.
    EXPECT_EQ (outputSummaryText (in), "1/4 OUT  2 CH");
    // Clearing the readings leaves the activity values alone, so the count stays 1/4 while the
    // channel part turns to IDLE.
    for (auto& o : in.outputs)
        o.reading = {};
    EXPECT_EQ (outputSummaryText (in), "1/4 OUT  IDLE");

    // Without outputs the summary shows the two meters in dB: a gain of 0.1 gives 20 x log10 (0.1)
    // = -20.0, and an unset meter shows the floor of -100.0.
    OutputReadoutInput main;
    main.hasOutputs = false;
    EXPECT_EQ (outputSummaryText (main), "L -100.0  R -100.0 dB");
    main.leftMeter = 1.0f;
    main.rightMeter = 0.1f;
    EXPECT_EQ (outputSummaryText (main), "L 0.0  R -20.0 dB");
}

TEST (OutputReadout, BoxHeightChoosesCellsCompactLineOrNothing)
{
    const auto tall = makeOutputReadout (fourOutputs (80));
    EXPECT_TRUE (tall.texts().contains ("1.23 V"));
    EXPECT_TRUE (tall.texts().contains ("-- V"));
    EXPECT_TRUE (tall.texts().contains ("OUT A"));
    // 300 px wide: three columns, one row in 80 px: the fourth output is only counted.
    EXPECT_FALSE (tall.texts().contains ("PITCH"));
    EXPECT_NE (tall.findText ("1/4 OUT"), nullptr);

    // At 59 px the cells give way to one line with the summary and the active output.
    const auto compact = makeOutputReadout (fourOutputs (59));
    EXPECT_EQ (compact.texts(), (juce::StringArray{ "1/4 OUT  2 CH", "OUT A 1.23 V" }));
    const auto* summary = compact.findText ("1/4");
    EXPECT_EQ (summary->box.getWidth(), 6.0f * 13 + 4);
    // The summary is right-aligned inside an 8 px margin: 300 - 16 = 284 px of content, ending at
    // x = 302. Its 13 characters give the 82 px width.
    EXPECT_EQ (summary->box.getRight(), 10.0f + 8 + 284);

    EXPECT_TRUE (makeOutputReadout (fourOutputs (27)).items.empty());
}

TEST (OutputReadout, MetersLightBySegmentThresholds)
{
    OutputReadoutInput main;
    main.box = { 0, 0, 240, 80 };
    main.hasOutputs = false;
    main.leftMeter = 0.0018f; // -54.9 dB: just the first segment (-55 dB)
    main.rightMeter = 1.0f;
    const auto scene = makeOutputReadout (main);
    const auto shapes = scene.shapes();
    // The left meter's segments come before the right's: shape 1 is still unlit although the right
    // meter is full, and the last shapes show the right meter's amber and red ends.
    ASSERT_EQ (shapes.size(), 24u);
    EXPECT_EQ (shapes[0]->colour, juce::Colour (0xff86d9b5));
    EXPECT_NE (shapes[1]->colour, juce::Colour (0xff86d9b5));
    EXPECT_EQ (shapes[23]->colour, juce::Colour (0xffed7267));
    EXPECT_EQ (shapes[21]->colour, juce::Colour (0xffe5c66b));
}

TEST (SampleDisplay, WaveformNamesAndPlaybackLine)
{
    SampleOverview overview{};
    for (auto& pair : overview)
        pair = { -0.5f, 0.5f };
    SampleDisplayInput in;
    in.bounds = { 20, 40, 200, 80 };
    in.type = ModuleType::clipCell;
    in.fileName = "loop.wav";
    in.overview = &overview;
    in.readout = 0.5f;
    const auto clip = makeSampleDisplay (in);
    EXPECT_EQ (clip.texts(), (juce::StringArray{ "loop.wav", "WAVEFORM / PLAYBACK" }));
    const auto shapes = clip.shapes();
    // The clip cell's playback line is the last shape, 515 in all; the slice harbor below gets the
    // same scene without it, 514.
    ASSERT_EQ (shapes.size(), 2u + 512u + 1u);
    const auto* line = shapes.back();
    EXPECT_EQ (line->colour, juce::Colour (0xfff2d6a1));
    // Margins of 8 px leave 184 px from x = 28, so a readout of 0.5 puts the line at 120.
    EXPECT_EQ (line->box.getX(), (float) juce::roundToInt (28.0f + 184.0f * 0.5f));

    in.type = ModuleType::sliceHarbor;
    EXPECT_EQ (makeSampleDisplay (in).shapes().size(), 2u + 512u);

    in.overview = nullptr;
    EXPECT_EQ (makeSampleDisplay (in).texts(), (juce::StringArray{ "loop.wav", "LOAD WAV / AIFF / FLAC" }));
    in.fileName = {};
    EXPECT_EQ (makeSampleDisplay (in).texts()[0], "NO SAMPLE LOADED");
    in.bounds = {};
    EXPECT_TRUE (makeSampleDisplay (in).items.empty());

    // The slot is rounded and then held in range: 7.5 would give 8 but stays at 7, while 2.5 goes
    // up to 3. A slice harbor gets slot 0 from the same value.
    const float select[] = { 7.5f };
    EXPECT_EQ (sampleDisplaySlot (ModuleType::hitConstellation, select), 7);
    const float half[] = { 2.5f };
    EXPECT_EQ (sampleDisplaySlot (ModuleType::hitConstellation, half), 3);
    EXPECT_EQ (sampleDisplaySlot (ModuleType::sliceHarbor, half), 0);
}
