// The prism table display: knob fallback with the pitch limit and mip level, texts, the terrain
// dot, the MAIN and QUAD cycles read from the shared bank, the cursor and the output box.

#include "panels/displays/InstrumentDisplayFixtures.h"

#include "panels/displays/PrismTableDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Expected positions below are written as these origins plus an offset, such as 286 + 144 for the
// left edge of the cycle plot.
const juce::Rectangle<int> info{ 286, 32, 404, 164 }, out{ 12, 32, 258, 35 };
// Each colour is used for a curve and its output dot; the terrain dot also has the QUAD colour,
// which matters when shapes are picked by index.
constexpr juce::uint32 mainColour = 0xff9ed8bd, quadColour = 0xffdaba79;

const PrismWavetableBank& bank()
{
    // The static keeps the bank alive for the whole run, so the returned reference stays valid and
    // the bank is fetched once.
    static const auto shared = getPrismWavetableBank();
    return *shared;
}

// The result refers to a path owned by the scene, so the scene must be kept in a variable for as
// long as the curve is used. A missing colour throws, which fails the test instead of
// dereferencing nothing.
const ScenePath& curveIn (const DisplayScene& scene, juce::uint32 colour)
{
    for (const auto* p : scene.paths())
        if (p->colour == juce::Colour (colour))
            return *p;
    throw std::runtime_error ("no curve");
}
} // namespace

TEST (PrismTableDisplay, DefaultKnobsWithoutEngineData)
{
    const auto shown = prismSnapshotShown ({}, defaultKnobs (ModuleType::prismTable), 48000.0);
    const auto scene = prismTableDisplay (shown, bank(), info, out);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "BASE / 261.6 Hz / 0 CH");
    EXPECT_EQ (texts[1], "X 0.25 / Y 0.35 / WARP 0.00 / EDGE 0.15");
    for (const char* label : { "SINE", "RAMP", "HOLLOW", "SPARSE", "MAIN", "QUAD", "FROZEN CYCLE / +/-5 V" })
        EXPECT_TRUE (texts.contains (label)) << label;
    EXPECT_TRUE (texts.contains ("MAIN -- V") && texts.contains ("QUAD -- V") && texts.contains ("SUB -- V"));
    EXPECT_TRUE (texts[texts.size() - 1].startsWith ("BASE FM "));
    EXPECT_TRUE (textStarting (scene, "BASE /").bold);
    // No output dots, the cursor at phase 0, the terrain dot at X 0.25, Y 0.35.
    EXPECT_EQ (shapesIn (scene, mainColour).size(), 0u);
    const auto cursor = shapesIn (scene, 0xa683aa98);
    ASSERT_EQ (cursor.size(), 1u);
    // The cursor is 1 px wide and 74 px high from offset 53, so the plot's centre line lies at 53
    // + 37 = 90, the value used for the curves.
    EXPECT_EQ (cursor[0], juce::Rectangle<float> (286 + 144, 32 + 53, 1, 74));
    const auto terrain = shapesIn (scene, quadColour);
    ASSERT_EQ (terrain.size(), 1u);
    // The terrain is 110 px wide and 70 px high: X 0.25 gives 27.5 and Y 0.35 gives 24.5, with Y
    // growing downwards.
    EXPECT_NEAR (terrain[0].getCentreX(), 286 + 12 + 27.5f, 1e-4f);
    EXPECT_NEAR (terrain[0].getCentreY(), 32 + 55 + 24.5f, 1e-4f);
}

TEST (PrismTableDisplay, PitchLimitAndMipLine)
{
    auto knobs = defaultKnobs (ModuleType::prismTable);
    // The first knob counts in semitones: 24 is two octaves above 261.6 Hz, about 1046.5 Hz, shown
    // as 1.05 kHz.
    knobs[0] = 24.0f;
    knobs[1] = 0.0f;
    EXPECT_EQ (prismTableDisplay (prismSnapshotShown ({}, knobs, 48000.0), bank(), info, out).texts()[0],
               "BASE / 1.05 kHz / 0 CH");
    knobs[0] = 120.0f; // held at 0.45 x the rate
    const auto limited = prismSnapshotShown ({}, knobs, 48000.0);
    // Ten octaves up would be about 268 kHz, so the limit of 0.45 x 48000 = 21600 Hz applies, and
    // the mip level is taken as 0 there.
    EXPECT_FLOAT_EQ (limited.frequency, 21600.0f);
    EXPECT_EQ (limited.mipLevel, 0.0);

    PrismSnapshot s;
    s.valid = 1;
    s.frequency = 100.0f;
    s.channels = 2;
    s.syncHigh = 1;
    s.level = 1.0f;
    s.subLevel = 0.5f;
    s.fmDepth = 0.25f;
    s.main = 2.5f;
    s.quadrature = -7.0f;
    s.sub = 0.001f;
    s.mainPhase = 0.5;
    const struct
    {
        // The whole part names the lower level and the fraction the mix towards the next. Level 6
        // is the last, so it is paired with itself, and 12.5 % prints as 12, not 13.
        double mip;
        const char* line;
    } cases[] = { { 2.5, "MIP 2>3 / MIX 50% / PHASE 180 deg" }, { 6.0, "MIP 6>6 / MIX 0% / PHASE 180 deg" },
                  { 0.125, "MIP 0>1 / MIX 12% / PHASE 180 deg" } };
    for (const auto& c : cases)
    {
        s.mipLevel = c.mip;
        const auto texts = prismTableDisplay (s, bank(), info, out).texts();
        EXPECT_EQ (texts[0], "LIVE CV1 / 100.0 Hz / 2 CH / SYNC");
        EXPECT_TRUE (texts.contains (c.line)) << c.line;
        EXPECT_TRUE (texts.contains ("MAIN 2.50 V") && texts.contains ("QUAD -7.00 V") && texts.contains ("SUB 0.00 V"));
        EXPECT_EQ (texts[texts.size() - 1], "LIVE FM 0.25 / LVL 100% / SUB 50%");
    }

    // Live: output dots at the cursor, MAIN at 2.5 V, QUAD clamped at -5 V.
    const auto scene = prismTableDisplay (s, bank(), info, out);
    // The plot starts 144 px into the box and is 156 px narrower than it, so phase 0.5 lies 124 px
    // from its left edge.
    const float x0 = 286 + 144, width = 404 - 156, centre = 32 + 90;
    const auto mainDots = shapesIn (scene, mainColour);
    ASSERT_EQ (mainDots.size(), 1u);
    EXPECT_NEAR (mainDots[0].getCentreX(), x0 + 0.5f * width, 1e-4f);
    // A swing of 5 V is 35.52 px, which is 0.48 x the plot's 74 px; 2.5 V is half of that,
    // upwards.
    EXPECT_NEAR (mainDots[0].getCentreY(), centre - 35.52f * 0.5f, 1e-4f);
    // Index 0 in this colour is the terrain dot, so the QUAD output dot is index 1.
    EXPECT_NEAR (shapesIn (scene, quadColour)[1].getCentreY(), centre + 35.52f, 1e-4f);
}

TEST (PrismTableDisplay, CyclesComeFromTheSharedBank)
{
    auto knobs = defaultKnobs (ModuleType::prismTable);
    const auto shown = prismSnapshotShown ({}, knobs, 48000.0);
    const auto scene = prismTableDisplay (shown, bank(), info, out);
    const auto& main = curveIn (scene, mainColour).points;
    const auto& quad = curveIn (scene, quadColour).points;
    // 256 steps need 257 points, the last closing the cycle on the right edge.
    ASSERT_EQ (main.size(), 257u);
    ASSERT_EQ (quad.size(), 257u);
    const float x0 = 286 + 144, width = 404 - 156, centre = 32 + 90;
    EXPECT_FLOAT_EQ (main.front().x, x0);
    EXPECT_FLOAT_EQ (main.back().x, x0 + width);

    // Each point is the bank's read at that phase, times the level.
    PrismVoiceInputs voice{ shown.frequency, shown.x, shown.y, shown.warp, shown.edge, 0, 0, 0, 48000.0f };
    const auto read = prismMipPair (voice, shown.mipLevel);
    for (int i : { 0, 37, 128, 200 })
        EXPECT_NEAR (main[(size_t) i].y,
                     centre - 35.52f * std::clamp (readPrismWavetable (bank(), read, i / 256.0) * shown.level, -1.0f, 1.0f),
                     1e-4f);
    // QUAD is MAIN a quarter cycle to the left.
    for (int i = 0; i + 64 < 257; i += 16)
        EXPECT_NEAR (quad[(size_t) i].y, main[(size_t) i + 64].y, 1e-4f) << i;
    // The curve moves: not a flat line at the default level.
    float lowest = centre, highest = centre;
    // The comparisons above would also hold for a silent bank, so the curve must cover more than
    // 20 px of its possible 71.
    for (const auto& p : main)
    {
        lowest = std::min (lowest, p.y);
        highest = std::max (highest, p.y);
    }
    EXPECT_GT (highest - lowest, 20.0f);

    // Level 0: both flat at the centre.
    knobs[7] = 0.0f;
    const auto flat = prismTableDisplay (prismSnapshotShown ({}, knobs, 48000.0), bank(), info, out);
    for (auto colour : { mainColour, quadColour })
        for (const auto& p : curveIn (flat, colour).points)
            EXPECT_FLOAT_EQ (p.y, centre);
}
