#pragma once
// How close a picture painted through the editor's caches must come to a whole, uncached paint of
// the same state: no pixel more than 2 levels off in any channel, and at most 1 % of the pixels
// different at all. A cache that draws a stale knob, cable or text breaks both at once. Where the
// caches put down a whole paint's very pixels (100 % and 150 % at display scale 1), not one pixel
// may differ.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vemla::orvek::testing
{

inline constexpr int pictureLevelTolerance = 2;
inline constexpr double pictureShareTolerance = 0.01;

// The pixels where two pictures of one size differ, and by how many levels at most.
struct PixelDifferences
{
    std::vector<juce::Point<int>> where;
    int maxLevels = 0;
    juce::Point<int> worst;
    int pixels = 0;

    double share() const { return pixels > 0 ? (double) where.size() / pixels : 0.0; }
    bool withinTolerance() const { return maxLevels <= pictureLevelTolerance && share() <= pictureShareTolerance; }
};

inline PixelDifferences pixelDifferences (const juce::Image& a, const juce::Image& b)
{
    PixelDifferences d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    d.pixels = pa.width * pa.height;
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const int levels =
                juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                            std::abs (ca.getBlue() - cb.getBlue()));
            if (levels > 0)
            {
                d.where.push_back ({ x, y });
                if (levels > d.maxLevels)
                {
                    d.maxLevels = levels;
                    d.worst = { x, y };
                }
            }
        }
    return d;
}

// A cached picture against the whole uncached paint of the same state.
inline void expectWithinPaintTolerance (const juce::String& name, const juce::Image& whole, const juce::Image& cached)
{
    ASSERT_EQ (whole.getBounds(), cached.getBounds()) << name << ": pictures of different sizes";
    const auto d = pixelDifferences (whole, cached);
    EXPECT_TRUE (d.withinTolerance()) << name << ": " << d.where.size() << " pixels differ ("
                                      << juce::String (100.0 * d.share(), 3) << " %), by up to " << d.maxLevels
                                      << " levels (at " << d.worst.toString() << ")";
}

// A cached picture that must be the whole uncached paint's, pixel for pixel.
inline void expectSamePicture (const juce::String& name, const juce::Image& whole, const juce::Image& cached)
{
    ASSERT_EQ (whole.getBounds(), cached.getBounds()) << name << ": pictures of different sizes";
    const auto d = pixelDifferences (whole, cached);
    EXPECT_TRUE (d.where.empty()) << name << ": " << d.where.size() << " pixels differ, by up to " << d.maxLevels
                                  << " levels (at " << d.worst.toString() << ")";
}

// Exact where the caches are exact, within the tolerance elsewhere.
inline void expectCachedPicture (const juce::String& name, const juce::Image& whole, const juce::Image& cached,
                                 bool exact)
{
    if (exact)
        expectSamePicture (name, whole, cached);
    else
        expectWithinPaintTolerance (name, whole, cached);
}

// The settings where the caches are exact: 100 % and 150 % at display scale 1.
inline bool cachesAreExactAt (float zoom, float displayScale)
{
    return displayScale == 1.0f && (zoom == 1.0f || zoom == 1.5f);
}

} // namespace vemla::orvek::testing
