/*
 * Turns module descriptors, a search text and pixel sizes into filter answers, rectangles, colours
 * and strings, and keeps no state between calls. browserTileMatches expects a query that has been
 * through browserQueryFrom, since it lower-cases only the descriptor's side. Whether a type has a
 * function text decides both its tile height and the number of lines on its face, so those two
 * rules have to change together.
 */
#include "editor/ModuleBrowserModel.h"

#include "editor/ModuleFunctionText.h"
#include "editor/RackGeometry.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
constexpr int minTileWidth = 180;

// Takes a strip of at most the given height from the top of what is left.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    // The area shrinks by what is taken, so successive calls walk downwards; once the height is
    // used up, further strips are empty.
    return area.removeFromTop (std::min (height, area.getHeight()));
}
} // namespace

juce::String browserQueryFrom (const juce::String& searchText)
{
    return searchText.trim().toLowerCase();
}

bool browserTileMatches (const ModuleDescriptor& descriptor, const juce::String& query, const juce::String& category)
{
    // Unlike the query, the category is compared exactly, capitals included.
    if (category.isNotEmpty() && category != juce::String (descriptor.category))
        return false;
    if (query.isEmpty())
        return true;

    // The query has to occur as one unbroken run: "quad lfo" finds a tile with the function text
    // "Quad LFO", while "lfo quad" does not match that text.
    const auto haystack = (juce::String (descriptor.displayName) + " " + descriptor.category + " " +
                           descriptor.description + " " + moduleFunctionTextFor (descriptor.type))
                              .toLowerCase();
    return haystack.contains (query);
}

int browserTileHeight (ModuleType type)
{
    // The 14 px between the two heights are the function line in makeBrowserTileFace.
    return moduleFunctionTextFor (type).isEmpty() ? 76 : 90;
}

int browserTilePitch (ModuleType type)
{
    return browserTileHeight (type) + 6;
}

BrowserTileLayout layoutBrowserTiles (const std::vector<ModuleType>& visibleTypes, int viewportWidth,
                                      int viewportHeight, int scrollBarThickness)
{
    BrowserTileLayout layout;
    // A viewport of 240 with a bar of 8 gives 230; one of 150 gives 180, wider than the viewport.
    layout.contentWidth = std::max (viewportWidth - scrollBarThickness - 2, minTileWidth);
    int y = 0;
    for (const auto type : visibleTypes)
    {
        layout.tiles.emplace_back (0, y, layout.contentWidth, browserTileHeight (type));
        y += browserTilePitch (type);
    }
    // A tile with a function text followed by one without start at 0 and 96 and end the content at
    // 178, the last gap included.
    layout.contentHeight = std::max (y, viewportHeight);
    return layout;
}

BrowserColumnLayout layoutBrowserColumn (int width, int height)
{
    // At a height of 300 the area is 276 high; the strips and gaps take 111, which leaves 165 for
    // the viewport.
    juce::Rectangle<int> area (12, 12, std::max (0, width - 24), std::max (0, height - 24));
    BrowserColumnLayout layout;
    layout.title = takeTop (area, 28);
    takeTop (area, 4);
    layout.searchBox = takeTop (area, 34);
    takeTop (area, 7);
    layout.categoryBox = takeTop (area, 30);
    takeTop (area, 8);
    layout.viewport = area;
    return layout;
}

BrowserTileFace makeBrowserTileFace (const ModuleDescriptor& descriptor, int width, int height, bool mouseOver)
{
    BrowserTileFace tile;
    tile.face = juce::Rectangle<float> (2.0f, 2.0f, (float) std::max (0, width - 4), (float) std::max (0, height - 4));
    tile.faceColour = juce::Colour (mouseOver ? 0xff34383au : 0xff25282au);
    tile.outlineColour = juce::Colour (0xff7d684c);
    tile.accent = tile.face.withWidth (std::min (tile.face.getWidth(), 5.0f));
    tile.accentColour = juce::Colour (0xffc28a45);

    // Each line takes its height from the room left and moves down by it.
    const int x = 14, textWidth = std::max (0, width - 28);
    // A tile 90 high starts with 76 px of room and one 76 high with 62; after their fixed lines
    // both have 29 left for the description.
    int y = 7, room = std::max (0, height - 14);
    auto addLine = [&] (juce::String text, int lineHeight, juce::uint32 colour, float fontHeight, bool bold,
                        BrowserTileLine::Fit fit)
    {
        const int h = std::min (room, lineHeight);
        tile.lines.push_back ({ std::move (text), { x, y, textWidth, h }, juce::Colour (colour), fontHeight, bold, fit });
        y += h;
        room -= h;
    };

    addLine (descriptor.displayName, 18, 0xfff0e5d1, 13.0f, true, BrowserTileLine::Fit::ellipsis);
    if (const auto function = moduleFunctionTextFor (descriptor.type); function.isNotEmpty())
        addLine (function, 14, 0xffc4b99f, 11.0f, false, BrowserTileLine::Fit::clip);
    addLine (juce::String (descriptor.category) + "  |  " + juce::String (descriptor.widthHp) + " HP", 15, 0xffaa9f8f,
             10.5f, false, BrowserTileLine::Fit::ellipsis);
    // The description takes all the remaining room, so a line added after it would get no height.
    addLine (descriptor.description, room, 0xff8f887e, 10.0f, false, BrowserTileLine::Fit::twoLines);
    return tile;
}

bool tileDragShouldStart (bool alreadyStarted, juce::Point<int> pressPosition, juce::Point<int> currentPosition)
{
    // A move of (3, 4) measures 5 and does not start a drag; (4, 4) measures about 5.66, rounds to
    // 6 and does.
    return ! alreadyStarted && juce::roundToInt (pressPosition.toFloat().getDistanceFrom (currentPosition.toFloat())) > 5;
}

juce::String moduleDragDescription (ModuleType type)
{
    return juce::String (moduleDragPrefix) + juce::String ((int) type);
}

} // namespace vemla::orvek
