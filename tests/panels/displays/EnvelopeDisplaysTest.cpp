// The envelope columns, impulse-terrain's header and terrain graphs, and the curve atelier's
// function displays, as scenes built from display words and parameters.

#include "modules/dsp/GrainWindows.h"
#include "panels/displays/EnvelopeDisplays.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
// The display input keeps only a pointer to the parameters. At namespace scope the array outlives
// each input that envelopeInput returns.
const std::array<float, 32> noParameters{};

EnvelopeDisplayInput envelopeInput (ModuleType type, int width, int height)
{
    // The envelope and terrain words stay at their defaults, which the displays treat as absent;
    // tests fill in just the ones they need.
    EnvelopeDisplayInput in;
    in.type = type;
    in.parameters = noParameters.data();
    in.box = { 10, 60, width, height };
    return in;
}
} // namespace

TEST (EnvelopeDisplay, AnAbsentAdsrShowsIdleWithoutReadings)
{
    const auto scene = makeEnvelopeDisplay (envelopeInput (ModuleType::adsr, 200, 60));
    EXPECT_EQ (scene.texts(), (juce::StringArray{ "CH1 / IDLE", "-- CH", "ENV -- V", "INV -- V" }));
    EXPECT_EQ (scene.findText ("CH1")->colour, juce::Colour (0xff79988d));
    const auto bars = scene.shapes();
    // The level bar is still a shape when there is no reading, but with zero width, so the count
    // stays at two.
    ASSERT_EQ (bars.size(), 2u);
    EXPECT_EQ (bars[1]->box.getWidth(), 0.0f);
}

TEST (EnvelopeDisplay, ColumnsShowStageChannelsAndVoltages)
{
    struct Case
    {
        ModuleType type;
        int width, height;
        EnvelopeDisplay word;
        juce::StringArray texts;
        size_t bars;
    };
    // A word holds two voltages, the channel count and the stage; here 1, 2 and 9 are ATTACK,
    // DECAY and RELEASE. Each column has two bar shapes, so four columns give 8, and at a height
    // of 47 the bars are left out. Four columns in 180 pixels are 45 wide each.
    const Case cases[] = {
        { ModuleType::adsr, 200, 60, { 0.004f, -0.004f, 1, 2 }, { "CH1 / DECAY", "1 CH", "ENV 0.00 V", "INV 0.00 V" }, 2 },
        { ModuleType::adsr, 200, 47, { 5.0f, -5.0f, 3, 9 }, { "CH1 / RELEASE", "3 CH", "ENV 5.00 V", "INV -5.00 V" }, 0 },
        { ModuleType::transientQuartet, 400, 60, { 7.5f, 2.0f, 1, 1 }, { "A CH1 / ATTACK", "1 CH", "ENV 7.50 V", "OUT 2.00 V" }, 8 },
        // 45 px columns: no header label, only the channel count.
        { ModuleType::contourBank, 180, 60, { 1.0f, 0.0f, 2, 3 }, { "2 CH", "ENV 1.00 V", "INV 0.00 V" }, 8 },
    };
    for (const auto& c : cases)
    {
        auto in = envelopeInput (c.type, c.width, c.height);
        // Only the first column gets a word. The others would add idle texts, so the list is cut
        // to the expected length before comparing.
        in.envelopes[0] = c.word;
        const auto scene = makeEnvelopeDisplay (in);
        auto texts = scene.texts();
        texts.removeRange (c.texts.size(), texts.size());
        EXPECT_EQ (texts, c.texts) << (int) c.type;
        EXPECT_EQ (scene.shapes().size(), c.bars) << (int) c.type;
    }
    // A full bar at 10 V and above.
    auto in = envelopeInput (ModuleType::adsr, 200, 60);
    in.envelopes[0] = { 12.0f, 0.0f, 1, 3 };
    const auto bar = makeEnvelopeDisplay (in); // the shapes point into it
    const auto shapes = bar.shapes();
    // The full bar is 184 of the 200 pixels, and 12 V must not push it any wider.
    EXPECT_EQ (shapes[1]->box.getWidth(), 184.0f);
    EXPECT_EQ (shapes[1]->colour, juce::Colour (0xff8fe0b1));
}

TEST (EnvelopeDisplay, ImpulseTerrainHeaderAndGraphs)
{
    // The base frequency is 55 x 2^(1200 / 1200) = 110 Hz. Times change unit by size: 0.25 s reads
    // 250 ms and 1.5 s stays in seconds.
    std::array<float, 32> p{};
    p[0] = 55.0f;  // FREQUENCY
    p[1] = 1200.0f; // FINE: one octave up
    p[4] = 0.25f;  // AMP TIME
    p[7] = 1.5f;   // TONE TIME
    p[13] = 0.375f; // WIDTH
    p[17] = 1.5f;  // mode, half away from zero: DRONE
    auto in = envelopeInput (ModuleType::impulseTerrain, 600, 110);
    in.parameters = p.data();
    // Only the second terrain has a record. The first has none, so it shows NO AUDIO SNAPSHOT, and
    // one path is expected, not two.
    in.terrains[1] = { 0.5f, 0.0f, 0.0f, 1.0f, 0.5f, true };
    const auto scene = makeEnvelopeDisplay (in);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "110.0 Hz / DRONE");
    EXPECT_EQ (texts[1], "BASE AMP 250 ms / TONE 1.5 s");
    EXPECT_EQ (texts[2], "BASE WIDTH 38%");
    EXPECT_TRUE (texts.contains ("AMP CH1 / IDLE"));
    EXPECT_TRUE (texts.contains ("RIGHT -- V"));
    EXPECT_TRUE (texts.contains ("NO AUDIO SNAPSHOT"));

    // A rise of 0 is drawn as 0.01: the curve peaks at its second point.
    const auto paths = scene.paths();
    ASSERT_EQ (paths.size(), 1u);
    const auto& points = paths[0]->points;
    ASSERT_EQ (points.size(), 97u);
    // The smallest y is the highest point on screen, and min_element returns the first one if
    // several are equal.
    const auto top = std::min_element (points.begin(), points.end(), [] (auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ (top - points.begin(), 1);

    // With a playing voice the header shows the engine's frequency.
    in.envelopes[0].channels = 1;
    in.readout = 87.654f;
    EXPECT_EQ (makeEnvelopeDisplay (in).texts()[0], "87.65 Hz / DRONE");
}

TEST (CurveDisplay, ContoursBlendShapesAndRestOnTheBottomLine)
{
    for (const float u : { 0.1f, 0.37f, 0.8f })
    {
        // A whole shape number uses one window unmixed, so exact equality is required. 2.5 mixes
        // windows 2 and 3 half and half, where rounding calls for a tolerance.
        EXPECT_EQ (curveAtelierContour (u, 7.0f, 0.0f, 0.0f), juce::jlimit (0.0f, 1.0f, grainWindowShape (u, 7)));
        EXPECT_NEAR (curveAtelierContour (u, 2.5f, 0.0f, 0.0f),
                     juce::jlimit (0.0f, 1.0f, 0.5f * (grainWindowShape (u, 2) + grainWindowShape (u, 3))), 1e-6f);
    }

    std::array<float, 32> p{};
    for (int i = 0; i < 4; ++i)
    {
        // Each of the four curves has a block of six knobs, starting with its time and its shape.
        // Curve i starts at 6 x i, so the last knob set is 6 x 3 + 4 = 22.
        p[(size_t) (6 * i)] = 0.5f;
        p[(size_t) (6 * i + 1)] = (float) i;
        p[(size_t) (6 * i + 4)] = 10.0f;
    }
    CurveDisplayInput in;
    in.parameters = p.data();
    in.bounds = { juce::Rectangle<int> (10, 100, 150, 60), { 170, 100, 150, 60 }, { 10, 170, 150, 60 },
                  { 170, 170, 150, 60 } };
    // Only B has a channel, so it shows a voltage while the other three read IDLE.
    in.outputs[1] = { 4.321f, 1 };
    const auto scene = makeCurveDisplay (in);
    EXPECT_EQ (scene.texts(), (juce::StringArray{ "A BASE  500 ms    IDLE", "B BASE  500 ms    4.32 V",
                                                  "C BASE  500 ms    IDLE", "D BASE  500 ms    IDLE" }));
    for (const auto* path : scene.paths())
    {
        ASSERT_EQ (path->points.size(), 129u);
        // Both ends lie on the bottom line. As y grows downwards, no point may have a larger y
        // than the ends, or the curve would dip below its base.
        EXPECT_EQ (path->points.front().y, path->points.back().y);
        for (const auto& point : path->points)
            EXPECT_LE (point.y, path->points.front().y);
    }
}
