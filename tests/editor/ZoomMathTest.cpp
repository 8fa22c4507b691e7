// Zoom steps, anchored scrolling, fit to width and the command-wheel rules.
#include "editor/ZoomMath.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

TEST (ZoomMath, StepsUpAndDown)
{
    struct Case
    {
        float zoom;
        int count;
        float result;
    };
    for (auto c : std::vector<Case>{ { 1.0f, 1, 1.25f },
                                     { 1.0f, -1, 0.9f },
                                     { 1.1f, 1, 1.25f },
                                     { 1.1f, -1, 1.0f },
                                     { 0.75f, 10, 2.0f },
                                     { 2.0f, 1, 2.0f },
                                     { 0.75f, -1, 0.75f },
                                     { 2.0f, -10, 0.75f },
                                     { 1.000001f, 1, 1.25f },
                                     { 1.0f, 0, 1.0f },
                                     { 0.75f, 3, 1.25f } })
        EXPECT_FLOAT_EQ (zoomAfterSteps (c.zoom, c.count), c.result) << c.zoom << " by " << c.count;
    EXPECT_FLOAT_EQ (nextZoomStepAbove (1.75f), 2.0f);
    EXPECT_FLOAT_EQ (nextZoomStepBelow (0.9f), 0.75f);
}

TEST (ZoomMath, TheContentPointUnderTheAnchorStays)
{
    // At view position (100, 40) and zoom 1.0 the anchor (200, 150) shows content (300, 190).
    const auto position = anchoredViewPosition ({ 100, 40 }, { 200, 150 }, 1.0f, 1.25f);
    EXPECT_EQ (position, juce::Point<int> (300 * 1.25 - 200, juce::roundToInt (190 * 1.25 - 150)));
    // About the top-left corner the content point there stays.
    EXPECT_EQ (anchoredViewPosition ({ 80, 0 }, { 0, 0 }, 1.0f, 2.0f), juce::Point<int> (160, 0));
    EXPECT_EQ (anchoredViewPosition ({ 160, 0 }, { 0, 0 }, 2.0f, 1.0f), juce::Point<int> (80, 0));
}

TEST (ZoomMath, FitWidthAndHolderSize)
{
    EXPECT_FLOAT_EQ (fitWidthZoom (1000, 12, 987), 1.0f);
    EXPECT_FLOAT_EQ (fitWidthZoom (2000, 12, 987), 1987.0f / 987.0f);
    EXPECT_FLOAT_EQ (fitWidthZoom (500, 12, 3000), 0.75f); // a wide rack scrolls at 0.75
    EXPECT_FLOAT_EQ (fitWidthZoom (5, 12, 0), 1.0f);

    EXPECT_EQ (zoomedSize (1400, 872, 1.25f), juce::Rectangle<int> (0, 0, 1750, 1090));
    EXPECT_EQ (zoomedSize (1400, 872, 0.9f), juce::Rectangle<int> (0, 0, 1260, 785));
}

TEST (ZoomMath, WheelSteps)
{
    // Smooth wheels collect travel; 0.18 per step.
    auto first = wheelZoomSteps (0.0f, 0.1f, true);
    EXPECT_EQ (first.steps, 0);
    auto second = wheelZoomSteps (first.remainder, 0.1f, true);
    EXPECT_EQ (second.steps, 1);
    EXPECT_NEAR (second.remainder, 0.02f, 1.0e-6f);
    // A delta beyond 1 counts as 1.
    auto big = wheelZoomSteps (0.0f, 1.5f, true);
    EXPECT_EQ (big.steps, 5);
    EXPECT_NEAR (big.remainder, 0.1f, 1.0e-6f);
    // Turning back discards the travel collected the other way.
    auto back = wheelZoomSteps (big.remainder, -0.1f, true);
    EXPECT_EQ (back.steps, 0);
    EXPECT_NEAR (back.remainder, -0.1f, 1.0e-6f);
    auto down = wheelZoomSteps (0.0f, -0.4f, true);
    EXPECT_EQ (down.steps, -2);
    // Notched wheels: one step per event.
    EXPECT_EQ (wheelZoomSteps (0.1f, 0.05f, false).steps, 1);
    EXPECT_EQ (wheelZoomSteps (0.1f, -3.0f, false).steps, -1);
    EXPECT_EQ (wheelZoomSteps (0.1f, -3.0f, false).remainder, 0.0f);
}
