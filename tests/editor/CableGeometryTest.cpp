// Cable geometry and colours: the sag, the curve's ends, the palette, channel lightening and
// darkening, alpha bytes and the overlay's per-cable style.
#include "editor/CableGeometry.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

// The expected values come from a factor of 0.18: 200 gives 36 and 700 gives 126. A length of 150
// would give 27 and is raised to 28, while 760 would give 136.8 and is lowered to 135.
TEST (CableGeometry, SagIsAFifthOfTheLengthClampedTo28And135)
{
    struct Case
    {
        float length, sag;
    };
    for (auto c : { Case{ 0.0f, 28.0f }, Case{ 150.0f, 28.0f }, Case{ 200.0f, 36.0f }, Case{ 700.0f, 126.0f },
                    Case{ 760.0f, 135.0f }, Case{ 5000.0f, 135.0f } })
        EXPECT_NEAR (cableSag ({ 10.0f, 10.0f }, { 10.0f + c.length, 10.0f }), c.sag, 1.0e-3f) << c.length;
}

TEST (CableGeometry, CurveRunsBetweenTheJacksAndDroops)
{
    const juce::Point<float> a (100.0f, 200.0f), b (400.0f, 200.0f);
    const auto path = makeCablePath (a, b);
    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_EQ (juce::Point<float> (it.x1, it.y1), a);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::cubicTo);
    // The cable is 300 long, so it sags 300 x 0.18 = 54. Both control points lie straight below
    // their own jack, at y = 200 + 54.
    EXPECT_EQ (juce::Point<float> (it.x1, it.y1), juce::Point<float> (100.0f, 254.0f));
    EXPECT_EQ (juce::Point<float> (it.x2, it.y2), juce::Point<float> (400.0f, 254.0f));
    EXPECT_EQ (juce::Point<float> (it.x3, it.y3), b);
    // The middle of a level cable hangs three quarters of the sag below its ends.
    const auto middle = path.getPointAlongPath (path.getLength() / 2.0f);
    EXPECT_NEAR (middle.x, 250.0f, 0.5f);
    // Halfway along a cubic the two control points carry 3/8 of the weight each, so the curve
    // drops 0.75 x 54 = 40.5, to y = 240.5.
    EXPECT_NEAR (middle.y, 200.0f + 0.75f * 54.0f, 0.5f);
}

// The palette has six colours, so index 6 repeats 0 and index 8 gives colour 2. Channel products
// are cut off, not rounded: 151.97 becomes 151 (0x97) and 66.94 becomes 66 (0x42), where rounding
// would be one higher.
TEST (CableGeometry, PaletteWrapsAndChannelsMoveAsTruncatedProducts)
{
    EXPECT_EQ (cableColour (0).getARGB(), 0xffe5554fu);
    EXPECT_EQ (cableColour (5).getARGB(), 0xffe786b2u);
    EXPECT_EQ (cableColour (6).getARGB(), 0xffe5554fu);
    EXPECT_EQ (cableColour (8).getARGB(), 0xff55b5d0u);

    // 0xe5554f: 255 - 26 x 0.606 = 239.2, 255 - 170 x 0.606 = 151.97, 255 - 176 x 0.606 = 148.3.
    EXPECT_EQ (lightenChannels (juce::Colour (0xffe5554f), 0.6060606f).getARGB(), 0xffef9794u);
    // 229 x 0.847 = 194.06, 85 x 0.847 = 72.03, 79 x 0.847 = 66.94.
    EXPECT_EQ (darkenChannels (juce::Colour (0xffe5554f), 0.8474576f).getARGB(), 0xffc24842u);
    // Darkening scales the colour channels only, so a half-transparent colour keeps its alpha.
    EXPECT_EQ (darkenChannels (juce::Colour (0x80ffffff), 0.5f).getAlpha(), 0x80);
}

TEST (CableGeometry, AlphaBytesAndOverlayStyles)
{
    EXPECT_EQ (alphaByte (-0.5f), 0);
    EXPECT_EQ (alphaByte (0.0f), 0);
    // Unlike the colour channels, alpha is rounded: 0.78 x 255 = 198.9 gives 199. Values outside 0
    // to 1 are clamped first.
    EXPECT_EQ (alphaByte (0.78f), 199);
    EXPECT_EQ (alphaByte (1.0f), 255);
    EXPECT_EQ (alphaByte (3.0f), 255);

    struct Case
    {
        bool dimmed;
        std::vector<std::uint32_t> highlighted;
        float alpha, width;
    };
    // The styled cable is number 7. Dimming alone decides the width. Once the highlight list is
    // not empty it alone decides the alpha, 1.0 for a listed cable and 0.1 for the others, so the
    // dimmed 0.28 applies only while nothing is highlighted.
    for (const auto& c : std::vector<Case>{ { false, {}, 0.78f, 4.2f },
                                            { true, {}, 0.28f, 2.7f },
                                            { false, { 7 }, 1.0f, 4.2f },
                                            { false, { 3 }, 0.1f, 4.2f },
                                            { true, { 3, 7 }, 1.0f, 2.7f },
                                            { true, { 3 }, 0.1f, 2.7f } })
    {
        const auto style = cableStyleFor (7, c.dimmed, c.highlighted);
        EXPECT_FLOAT_EQ (style.alpha, c.alpha);
        EXPECT_FLOAT_EQ (style.width, c.width);
    }
}
