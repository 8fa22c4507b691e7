#pragma once
// What the module library shows, as plain values: the category list, which tiles a search and a
// category leave visible, where the visible tiles go, and the texts, colours and rectangles of one
// tile's face. The ModuleBrowser component only applies and paints these.

#include "core/ModuleCatalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace vemla::orvek
{

inline constexpr const char* allModulesText = "ALL MODULES";
// The catalogue's category texts in combo order (item ids 2..15, after ALL MODULES with id 1).
inline constexpr std::array<const char*, 14> moduleBrowserCategories{
    "INPUT / MIDI",   "VCO / SYNTH",          "VCF",          "VCA / LPG",   "LFO / MODULATION",
    "ENVELOPE / FUNCTION", "SEQUENCER",       "CLOCK / LOGIC", "RANDOM / NOISE", "SAMPLER / PERCUSSION",
    "MIXER / ROUTER", "UTILITY",              "EFFECTS",      "OUTPUT",
};

// The search text as matched: trimmed and lower-cased (blanks only count as no search).
juce::String browserQueryFrom (const juce::String& searchText);
// A tile is shown when the category is empty or the descriptor's own, and the lower-cased query is
// empty or found in "name category description function-text", lower-cased.
bool browserTileMatches (const ModuleDescriptor& descriptor, const juce::String& query, const juce::String& category);

// Tiles with a function text are 90 px high at a pitch of 96, the others 76 at 82.
int browserTileHeight (ModuleType type);
int browserTilePitch (ModuleType type);

// The visible tiles stacked from the top of the content, and the content's size: as wide as a
// tile (the viewport minus its scroll bar minus 2, at least 180) and at least the viewport's height.
struct BrowserTileLayout
{
    std::vector<juce::Rectangle<int>> tiles; // one per visible type, in the given order
    int contentWidth = 0;
    int contentHeight = 0;
};
BrowserTileLayout layoutBrowserTiles (const std::vector<ModuleType>& visibleTypes, int viewportWidth,
                                      int viewportHeight, int scrollBarThickness);

// The column's children: strips from the top of the bounds inset by 12.
struct BrowserColumnLayout
{
    juce::Rectangle<int> title, searchBox, categoryBox, viewport;
};
BrowserColumnLayout layoutBrowserColumn (int width, int height);

// One line of text on a tile's face.
struct BrowserTileLine
{
    enum class Fit
    {
        ellipsis, // one line, shortened with "..."
        clip,     // one line, never shortened
        twoLines, // fitted into at most two lines at full horizontal scale
    };

    juce::String text;
    juce::Rectangle<int> area;
    juce::Colour colour;
    float fontHeight = 0.0f;
    bool bold = false;
    Fit fit = Fit::ellipsis;
};

struct BrowserTileFace
{
    juce::Rectangle<float> face;   // rounded by 7, outlined by 1 px
    juce::Colour faceColour, outlineColour;
    juce::Rectangle<float> accent; // the strip at the left, rounded by 3
    juce::Colour accentColour;
    std::vector<BrowserTileLine> lines; // name, function text (when there is one), category, description
};
BrowserTileFace makeBrowserTileFace (const ModuleDescriptor& descriptor, int width, int height, bool mouseOver);

// A drag from a tile starts once the mouse is more than 5 px (rounded) from the press, once per press.
bool tileDragShouldStart (bool alreadyStarted, juce::Point<int> pressPosition, juce::Point<int> currentPosition);
// "module:" followed by the type number in decimal.
juce::String moduleDragDescription (ModuleType type);

} // namespace vemla::orvek
