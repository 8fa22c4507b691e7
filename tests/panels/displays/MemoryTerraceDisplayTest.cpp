// The memory terrace display: knob fallback, status lines, cell bars, read-head weights, values
// and the write window summary.

#include "panels/displays/InstrumentDisplayFixtures.h"

#include "panels/displays/MemoryTerraceDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
const juce::Rectangle<int> info{ 240, 32, 388, 164 }, out{ 12, 32, 214, 35 };
// Cells: pitch (388 - 16) / 8 = 46.5, so cw = round (46.5) - 3 = 43 (46 by halves to even, minus 3).
constexpr int cw = 43;

MemorySnapshot liveSnapshot()
{
    MemorySnapshot s;
    s.valid = 1;
    s.parameters = { 1.25f, 3.0f, 4.0f, 1.0f, 0.5f, 0.25f, 1.5f, -0.5f };
    s.readPosition = 1.25f;
    s.readOutput = 1.2345f;
    s.readChannels = 2;
    s.writeCell = 2;
    s.writeLength = 4;
    s.trackMode = 1;
    s.cellVolts = { 20.0f, -3.0f, 0.0f, -0.004f, 5.0f, 0.0f, 0.0f, 25.0f };
    s.cellChannels = { 1, 2, 1, 3, 1, 1, 1, 16 };
    s.filledMask = 0b10011011;
    return s;
}
} // namespace

TEST (MemoryTerraceDisplay, DefaultKnobsBeforeTheEngineRuns)
{
    const auto shown = memorySnapshotShown ({}, defaultKnobs (ModuleType::memoryTerrace));
    const auto scene = memoryTerraceDisplay (shown, info, out);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "BASE / READ 1.00 / WRITE A / SNAP");
    EXPECT_EQ (texts[1], "NO AUDIO / EMPTY");
    EXPECT_EQ (texts[2], "READ GAIN 1.00 / OFFSET 0.00 V");
    EXPECT_EQ (texts[3], "GLIDE 0 ms / 10 V");
    EXPECT_EQ (texts[texts.size() - 1], "WRITE WINDOW A / 8 CELLS / READ CV 1.00 cell/V");
    EXPECT_EQ (texts.indexOf ("A W"), 4);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (texts[4 + 3 * i + 1], "--");
        EXPECT_EQ (texts[4 + 3 * i + 2], "empty");
    }
    // Every bar flat and green: 1 pixel at the zero line.
    for (const auto& bar : shapesIn (scene, 0xff9ddac2))
        EXPECT_EQ (bar.getHeight(), 1.0f);
    EXPECT_EQ (shapesIn (scene, 0xff9ddac2).size(), 8u);
}

TEST (MemoryTerraceDisplay, KnobsStandInForTheWriteWindowAndMode)
{
    auto knobs = defaultKnobs (ModuleType::memoryTerrace);
    knobs[0] = 2.5f;
    knobs[1] = 3.0f;
    knobs[2] = 4.4f;
    knobs[3] = 1.0f;
    knobs[5] = 0.25f;
    MemorySnapshot cached;
    cached.cellVolts[0] = 7.0f; // not live: the cached cells stay
    const auto shown = memorySnapshotShown (cached, knobs);
    EXPECT_EQ (shown.writeCell, 2);
    EXPECT_EQ (shown.writeLength, 4);
    EXPECT_EQ (shown.cellChannels[5], 1);
    EXPECT_EQ (shown.cellVolts[0], 7.0f);
    const auto texts = memoryTerraceDisplay (shown, info, out).texts();
    EXPECT_EQ (texts[0], "BASE / READ 2.50 / WRITE C / TRACK");
    EXPECT_EQ (texts[3], "GLIDE 250 ms / 10 V");
    EXPECT_EQ (texts[texts.size() - 1], "WRITE WINDOW C / 4 CELLS / READ CV 1.00 cell/V");

    // Live records are shown as they are.
    EXPECT_EQ (memorySnapshotShown (liveSnapshot(), knobs), liveSnapshot());
}

TEST (MemoryTerraceDisplay, LiveLinesCellsAndBars)
{
    auto s = liveSnapshot();
    s.freeze = s.clear = s.clip = 1;
    const auto scene = memoryTerraceDisplay (s, info, out);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "LIVE / READ 1.25 / WRITE C / TRACK");
    EXPECT_EQ (texts[1], "OUT 1.235 V / 2 CH / FROZEN / CLEAR / LIMIT");
    EXPECT_EQ (texts[2], "READ GAIN 1.50 / OFFSET -0.50 V");
    EXPECT_TRUE (texts.contains ("C W"));
    // Values and channel counts: filled cells A, B, D, E, H.
    const juce::StringArray values{ "20.00", "-3.00", "--", "0.00", "5.00", "--", "--", "25.00" };
    const juce::StringArray channels{ "1ch", "2ch", "empty", "3ch", "1ch", "empty", "empty", "16ch" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (texts[4 + 3 * i + 1], values[i]) << i;
        EXPECT_EQ (texts[4 + 3 * i + 2], channels[i]) << i;
    }
    EXPECT_EQ (textStarting (scene, "2ch").box, juce::Rectangle<float> (240 + 46 + 8, 32 + 129, cw, 13));

    // Bars: +20 V fills the upper half (21 px), -3 V is amber 3.15 px below the zero line.
    const auto green = shapesIn (scene, 0xff9ddac2);
    const auto amber = shapesIn (scene, 0xffdfbc7b);
    const float zero = 32 + 84;
    EXPECT_EQ (green[0], juce::Rectangle<float> (240 + 17, zero - 21, cw - 17, 21));
    ASSERT_EQ (amber.size(), 3u); // cell B's bar, the write frame of C, cell D's bar
    EXPECT_EQ (amber[0].getY(), zero);
    EXPECT_NEAR (amber[0].getHeight(), 3.15f, 1e-5f);
    EXPECT_EQ (amber[1], juce::Rectangle<float> (240 + 93 + 13, 32 + 60, cw - 9, 48));
    EXPECT_EQ (amber[2], juce::Rectangle<float> (240 + 140 + 17, zero, cw - 17, 1)); // -0.004 V, below the line
    EXPECT_EQ (green[1], juce::Rectangle<float> (240 + 93 + 17, zero, cw - 17, 1));   // exactly 0 V
    EXPECT_EQ (green.back(), juce::Rectangle<float> (240 + 326 + 17, zero - 21, cw - 17, 21)); // 25 V clamps

    // Read head 1.25: cell A carries 0.75, cell B 0.25.
    const auto heads = shapesIn (scene, 0xff8fcee0);
    ASSERT_EQ (heads.size(), 2u);
    EXPECT_EQ (heads[0], juce::Rectangle<float> (250, 32 + 58, 29, 2)); // round (39 x 0.75)
    EXPECT_EQ (heads[1], juce::Rectangle<float> (296, 32 + 58, 10, 2)); // round (39 x 0.25)
}

TEST (MemoryTerraceDisplay, ReadWeightsWrapFromHToA)
{
    const struct
    {
        float head;
        std::array<float, 8> weights;
    } cases[] = {
        { 1.0f, { 1, 0, 0, 0, 0, 0, 0, 0 } },
        { 1.25f, { 0.75f, 0.25f, 0, 0, 0, 0, 0, 0 } },
        { 8.5f, { 0.5f, 0, 0, 0, 0, 0, 0, 0.5f } },
        { 0.0f, { 1, 0, 0, 0, 0, 0, 0, 0 } },
        { 12.0f, { 1, 0, 0, 0, 0, 0, 0, 0 } }, // held just below 9: almost all of it wraps to A
    };
    for (const auto& c : cases)
    {
        const auto w = memoryReadWeights (c.head);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (w[i], c.weights[i], 1e-5f) << c.head << " cell " << i;
    }
}
