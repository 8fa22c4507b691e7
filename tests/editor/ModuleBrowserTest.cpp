// The module library: function texts, the search and category filter, the tile stack, the face of
// one tile and the drag that carries "module:<type>" to the rack.
#include "editor/EditorSeams.h"
#include "editor/ModuleBrowser.h"
#include "editor/ModuleBrowserModel.h"
#include "editor/ModuleFunctionText.h"
#include "editor/PanelFixtures.h"
#include "editor/RackGeometry.h"

#include <gtest/gtest.h>

#include <set>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Fifteen types, and the ones whose tiles carry no function line. The text test and the stacking
// test both read this set, so a module that gains or loses its text has to move in or out of it
// here.
const std::set<int> typesWithoutFunctionText{ 0, 1, 2, 3, 4, 5, 7, 8, 10, 18, 30, 69, 80, 81, 82 };

// Reads each tile's own visible flag, which is what the filter switches, so no window has to be on
// screen. The result is a set: the order of the tiles is lost and has to be checked elsewhere.
std::set<int> visibleTypes (const ModuleBrowser& browser)
{
    std::set<int> types;
    for (const auto& tile : browser.tiles)
        if (tile->isVisible())
            types.insert ((int) tile->descriptor.type);
    return types;
}

// The text is set without a change message and the handler is then called by hand, so the filter
// has run, exactly once, by the time this returns. Without the second step the tiles would keep
// their old visibility.
void search (ModuleBrowser& browser, const juce::String& text)
{
    browser.searchBox.setText (text, false);
    browser.searchBox.onTextChange();
}

// Works like search: a silent selection, then a direct call of the handler. itemId is the combo
// box id, which is one more than the item's index.
void chooseCategory (ModuleBrowser& browser, int itemId)
{
    browser.categoryBox.setSelectedId (itemId, juce::dontSendNotification);
    browser.categoryBox.onChange();
}

// A window stand-in that the drags run in.
struct DragHost : juce::Component, juce::DragAndDropContainer
{
};
} // namespace

TEST (ModuleBrowser, FunctionTextsCoverEveryTypeAndNothingElse)
{
    int withText = 0;
    for (int type = 0; type < numModuleTypes; ++type)
    {
        const auto text = moduleFunctionTextFor ((ModuleType) type);
        // Checked in both directions: a type in the set must have no text, and a type outside it
        // must have some.
        EXPECT_EQ (text.isEmpty(), typesWithoutFunctionText.count (type) == 1) << type;
        withText += text.isNotEmpty() ? 1 : 0;
    }
    // 97 types less the 15 in the set. A new module that comes with a text passes the loop above
    // but makes this 83, so the count has to be raised on purpose.
    EXPECT_EQ (withText, 82);

    // Spot checks that a text sits at the right type and has not slipped by one. The last type is
    // 96, so 97 is the first value past the end; it and 255 must give an empty text.
    const struct
    {
        int type;
        const char* text;
    } cases[] = { { 6, "ADSR" },           { 11, "Macro Oscillator" }, { 19, "S&H / Slew" },
                  { 50, "4-Stage Function" }, { 85, "Quad LFO" },      { 90, "Granular / Spectral" },
                  { 96, "Vibrato / Ensemble" }, { 97, "" },            { 255, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (moduleFunctionTextFor ((ModuleType) c.type), juce::String (c.text)) << c.type;
}

TEST (ModuleBrowser, BuildsTheColumnAndOneTilePerTypeInCatalogueOrder)
{
    ModuleBrowser browser;
    browser.setSize (244, 700);
    EXPECT_EQ (browser.titleLabel.getText(), "MODULE LIBRARY");
    EXPECT_EQ (browser.searchBox.getTextToShowWhenEmpty(), "Search modules...");
    ASSERT_EQ (browser.categoryBox.getNumItems(), 15);
    EXPECT_EQ (browser.categoryBox.getItemText (0), "ALL MODULES");
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected". Index 3, VCF,
    // therefore has id 4, the number the filter test passes to chooseCategory.
    EXPECT_EQ (browser.categoryBox.getItemId (0), 1);
    EXPECT_EQ (browser.categoryBox.getItemText (3), "VCF");
    EXPECT_EQ (browser.categoryBox.getItemId (14), 15);
    EXPECT_EQ (browser.categoryBox.getItemText (14), "OUTPUT");
    EXPECT_EQ (browser.categoryBox.getSelectedId(), 1);

    // Every category of the catalogue is offered, and nothing else.
    std::set<juce::String> catalogueCategories, offered;
    for (const auto& d : getModuleDescriptors())
        catalogueCategories.insert (d.category);
    for (const auto* c : moduleBrowserCategories)
        offered.insert (c);
    // Equal sets rule out both mistakes: a category left out of the list, whose modules no
    // category choice would show, and a listed category that no module has.
    EXPECT_EQ (catalogueCategories, offered);

    ASSERT_EQ (browser.tiles.size(), 97u);
    for (size_t i = 0; i < browser.tiles.size(); ++i)
    {
        auto& tile = *browser.tiles[i];
        // A tile's index equals its type number. The later tests depend on this when they pick
        // tiles[84] and tiles[85] directly.
        EXPECT_EQ ((size_t) tile.descriptor.type, i);
        EXPECT_EQ (tile.getName(), juce::String (tile.descriptor.displayName));
        EXPECT_EQ (tile.getTooltip(), juce::String (tile.descriptor.description));
        EXPECT_TRUE (tile.isVisible());
    }

    // Column strips from the bounds inset by 12.
    EXPECT_EQ (browser.titleLabel.getBounds(), juce::Rectangle<int> (12, 12, 220, 28));
    // Width is 244 - 2 * 12 = 220. Going down, the title ends at 40, the search box runs from 44
    // to 78, the category box from 85 to 115, and the viewport takes what is left from 123 to 700
    // - 12 = 688, which is 565.
    EXPECT_EQ (browser.searchBox.getBounds(), juce::Rectangle<int> (12, 44, 220, 34));
    EXPECT_EQ (browser.categoryBox.getBounds(), juce::Rectangle<int> (12, 85, 220, 30));
    EXPECT_EQ (browser.viewport.getBounds(), juce::Rectangle<int> (12, 123, 220, 565));
    // A tiny column never gives a child a negative size.
    const auto tiny = layoutBrowserColumn (10, 50);
    // 10 - 24 would be negative, so the width stops at 0. The height left is 50 - 24 = 26, less
    // than the title's usual 28; the title takes it all and the viewport gets nothing.
    EXPECT_EQ (tiny.title, juce::Rectangle<int> (12, 12, 0, 26));
    EXPECT_TRUE (tiny.viewport.isEmpty());
}

TEST (ModuleBrowser, SearchAndCategoryNarrowTheTiles)
{
    ModuleBrowser browser;
    browser.setSize (244, 700);
    auto allTypes = visibleTypes (browser);
    ASSERT_EQ (allTypes.size(), 97u);

    // Blanks only count as no search.
    search (browser, "   ");
    EXPECT_EQ (visibleTypes (browser), allTypes);

    // "QUAD" in any case, found in names, descriptions and function texts alike.
    search (browser, "  QuAd ");
    const auto quad = visibleTypes (browser);
    // Three types named outright, so the test still means something if the comparison in the loop
    // below were to go wrong along with the filter.
    for (const int type : { 39, 66, 85 }) // Quad VCO, Quad ADSR, Quad LFO
        EXPECT_EQ (quad.count (type), 1u) << type;
    for (int type = 0; type < numModuleTypes; ++type)
    {
        const auto& d = getModuleDescriptor ((ModuleType) type);
        // The expected answer is worked out from the catalogue and not listed, so a new module
        // that mentions "quad" needs no change here.
        const auto haystack = juce::String (d.displayName) + d.category + d.description + moduleFunctionTextFor (d.type);
        EXPECT_EQ (quad.count (type) == 1, haystack.containsIgnoreCase ("quad")) << d.displayName;
    }

    // A category is matched exactly; a search then narrows it further.
    search (browser, "");
    // The search was emptied first, so from here the category acts alone.
    chooseCategory (browser, 4); // VCF
    const auto filters = visibleTypes (browser);
    ASSERT_FALSE (filters.empty());
    for (int type = 0; type < numModuleTypes; ++type)
        EXPECT_EQ (filters.count (type) == 1, juce::String (getModuleDescriptor ((ModuleType) type).category) == "VCF")
            << type;
    // The category is still VCF: changing the text must not reset it, and a tile has to pass both
    // filters to stay.
    search (browser, "formant");
    const auto formantFilters = visibleTypes (browser);
    EXPECT_EQ (formantFilters, (std::set<int>{ 83 })); // FORMANT CHAMBER
    search (browser, "no module is called this");
    EXPECT_TRUE (visibleTypes (browser).empty());
    // With no tile left the content does not shrink to nothing; it is never lower than the
    // viewport.
    EXPECT_EQ (browser.content.getHeight(), browser.viewport.getHeight());

    chooseCategory (browser, 1);
    search (browser, "");
    EXPECT_EQ (visibleTypes (browser), allTypes);

    // The predicate on its own: the category must be the descriptor's exactly.
    const auto& vcf = getModuleDescriptor (ModuleType::vcf);
    // An empty query or an empty category sets no condition, as this line and the "cascade vcf"
    // one below show.
    EXPECT_TRUE (browserTileMatches (vcf, "", "VCF"));
    EXPECT_FALSE (browserTileMatches (vcf, "", "vcf"));
    EXPECT_FALSE (browserTileMatches (vcf, "", "VCA / LPG"));
    EXPECT_TRUE (browserTileMatches (vcf, "cascade vcf", ""));
    EXPECT_FALSE (browserTileMatches (vcf, "CASCADE", "")); // the query arrives lower-cased
    // This is the step that prepares the typed text for browserTileMatches: blanks and tabs go
    // from both ends, the inner space stays, and the letters become lower case.
    EXPECT_EQ (browserQueryFrom ("  Cascade VCF \t"), "cascade vcf");
}

TEST (ModuleBrowser, TilesStackAtTheirPitchAndNeverNarrowerThan180)
{
    ModuleBrowser browser;
    browser.setSize (244, 700);
    const int viewportWidth = browser.viewport.getWidth();
    // Room for the scroll bar and 2 px more is taken off the viewport's width.
    const int tileWidth = viewportWidth - browser.viewport.getScrollBarThickness() - 2;
    int y = 0;
    for (const auto& tile : browser.tiles)
    {
        const bool plain = typesWithoutFunctionText.count ((int) tile->descriptor.type) == 1;
        EXPECT_EQ (tile->getBounds(), juce::Rectangle<int> (0, y, tileWidth, plain ? 76 : 90))
            << tile->descriptor.displayName;
        // The pitch is the tile's height plus a 6 px gap: 76 + 6 = 82 and 90 + 6 = 96.
        y += plain ? 82 : 96;
    }
    EXPECT_EQ (browser.content.getWidth(), tileWidth);
    EXPECT_EQ (browser.content.getHeight(), y);
    // 1230 + 7872 = 9102. The two 82s differ: the first is the pitch of a plain tile, the second
    // the number of tiles with a function text. The gap below the last tile is counted too.
    EXPECT_EQ (y, 15 * 82 + 82 * 96);

    // Hidden tiles take no room.
    search (browser, "quad lfo");
    const auto shown = visibleTypes (browser);
    ASSERT_EQ (shown, (std::set<int>{ 85 }));
    // Tile 85 moves up to the top, since the 85 hidden tiles before it are skipped and leave no
    // gaps.
    EXPECT_EQ (browser.tiles[85]->getBounds(), juce::Rectangle<int> (0, 0, tileWidth, 90));
    EXPECT_EQ (browser.content.getHeight(), browser.viewport.getHeight());

    // A viewport narrower than 182 px plus the scroll bar still gives 180 px tiles.
    const auto narrow = layoutBrowserTiles ({ ModuleType::midiCv, ModuleType::adsr }, 150, 40, 8);
    // 150 - 8 - 2 = 140 is raised to 180, so the content is then wider than the viewport.
    EXPECT_EQ (narrow.contentWidth, 180);
    ASSERT_EQ (narrow.tiles.size(), 2u);
    EXPECT_EQ (narrow.tiles[0], juce::Rectangle<int> (0, 0, 180, 76));
    EXPECT_EQ (narrow.tiles[1], juce::Rectangle<int> (0, 82, 180, 90));
    EXPECT_EQ (narrow.contentHeight, 178);
    // Above the minimum the plain sum holds: 300 - 8 - 2 = 290, even with no tiles at all.
    EXPECT_EQ (layoutBrowserTiles ({}, 300, 40, 8).contentWidth, 290);
}

TEST (ModuleBrowser, TileFaceLinesTakeTheirHeightsFromTheRoomLeft)
{
    using Fit = BrowserTileLine::Fit;
    struct Line
    {
        // A null or empty text means the wording is not compared for that line; its area, colour
        // and font still are.
        const char* text;
        juce::Rectangle<int> area;
        juce::uint32 colour;
        float height;
        bool bold;
        Fit fit;
    };
    // Areas come from insets of 14 at the sides and 7 above and below. A plain tile has 76 - 14 =
    // 62 px, less 18 and 15, leaving 29 for the description. The function line adds 14, just what
    // a 90 px tile has extra, so the description keeps 29. At 20 x 30 the width is 0 and the title
    // takes all 16 px.
    const struct
    {
        ModuleType type;
        int w, h;
        bool over;
        juce::uint32 face;
        std::vector<Line> lines;
    } cases[] = {
        { ModuleType::vcf, 200, 76, false, 0xff25282a,
          { { "CASCADE VCF", { 14, 7, 172, 18 }, 0xfff0e5d1, 13.0f, true, Fit::ellipsis },
            { "VCF  |  18 HP", { 14, 25, 172, 15 }, 0xffaa9f8f, 10.5f, false, Fit::ellipsis },
            { "Driveable state-variable multimode filter", { 14, 40, 172, 29 }, 0xff8f887e, 10.0f, false,
              Fit::twoLines } } },
        { ModuleType::spectrumVoice, 200, 90, true, 0xff34383a,
          { { getModuleDescriptor (ModuleType::spectrumVoice).displayName, { 14, 7, 172, 18 }, 0xfff0e5d1, 13.0f, true,
              Fit::ellipsis },
            { "Macro Oscillator", { 14, 25, 172, 14 }, 0xffc4b99f, 11.0f, false, Fit::clip },
            { nullptr, { 14, 39, 172, 15 }, 0xffaa9f8f, 10.5f, false, Fit::ellipsis },
            { getModuleDescriptor (ModuleType::spectrumVoice).description, { 14, 54, 172, 29 }, 0xff8f887e, 10.0f,
              false, Fit::twoLines } } },
        // A tile too small for its text: the room runs out line by line, never below zero.
        { ModuleType::adsr, 20, 30, false, 0xff25282a,
          { { "", { 14, 7, 0, 16 }, 0xfff0e5d1, 13.0f, true, Fit::ellipsis },
            { "ADSR", { 14, 23, 0, 0 }, 0xffc4b99f, 11.0f, false, Fit::clip },
            { nullptr, { 14, 23, 0, 0 }, 0xffaa9f8f, 10.5f, false, Fit::ellipsis },
            { nullptr, { 14, 23, 0, 0 }, 0xff8f887e, 10.0f, false, Fit::twoLines } } },
    };
    for (const auto& c : cases)
    {
        const auto& d = getModuleDescriptor (c.type);
        const auto tile = makeBrowserTileFace (d, c.w, c.h, c.over);
        EXPECT_EQ (tile.faceColour, juce::Colour (c.face));
        EXPECT_EQ (tile.face, juce::Rectangle<float> (2.0f, 2.0f, (float) std::max (0, c.w - 4), (float) c.h - 4.0f));
        EXPECT_EQ (tile.outlineColour, juce::Colour (0xff7d684c));
        // The accent is a strip down the left edge of the face, 5 px wide or the whole face if
        // that is narrower.
        EXPECT_EQ (tile.accent, tile.face.withWidth (std::min (5.0f, tile.face.getWidth())));
        EXPECT_EQ (tile.accentColour, juce::Colour (0xffc28a45));
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ (tile.lines.size(), c.lines.size()) << d.displayName;
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            const auto& want = c.lines[i];
            const auto& got = tile.lines[i];
            if (want.text != nullptr && juce::String (want.text).isNotEmpty())
            {
                EXPECT_EQ (got.text, juce::String (want.text)) << d.displayName << " line " << i;
            }
            EXPECT_EQ (got.area, want.area) << d.displayName << " line " << i;
            EXPECT_EQ (got.colour, juce::Colour (want.colour)) << d.displayName << " line " << i;
            EXPECT_EQ (got.fontHeight, want.height);
            EXPECT_EQ (got.bold, want.bold);
            EXPECT_EQ (got.fit, want.fit);
        }
    }
    // Checks the wording that the table leaves null. The category line is at index 2 here because
    // the function text comes before it; on a plain tile it is at index 1.
    EXPECT_EQ (makeBrowserTileFace (getModuleDescriptor (ModuleType::spectrumVoice), 200, 90, false).lines[2].text,
               juce::String (getModuleDescriptor (ModuleType::spectrumVoice).category) + "  |  " +
                   juce::String (getModuleDescriptor (ModuleType::spectrumVoice).widthHp) + " HP");
}

TEST (ModuleBrowser, ADragStartsPastFivePixelsOncePerPressAndCarriesTheType)
{
    std::vector<juce::String> drags;
    // Records each drag instead of starting a real one. The lambda holds drags by reference, so
    // drags is declared first and outlives the seam.
    const ScopedEditorSeam seam (&EditorSeams::startDrag,
                                 DragStarter ([&] (juce::DragAndDropContainer&, const juce::var& description,
                                                   juce::Component& source)
                                              {
                                                  drags.push_back (description.toString());
                                                  EXPECT_NE (dynamic_cast<ModuleBrowser::BrowserTile*> (&source), nullptr);
                                              }));

    ModuleBrowser browser;
    browser.setSize (244, 700);
    auto& tile = *browser.tiles[84]; // voltage-carousel
    const juce::Point<float> press (20.0f, 20.0f);

    // Not yet inside a drag container: nothing, and a later move may still start.
    tile.mouseDrag (mouseAt (tile, press + juce::Point<float> (10.0f, 0.0f), leftButton, 1, press));
    EXPECT_TRUE (drags.empty());
    // The move was long enough, but the flag must stay clear when no drag began; otherwise the
    // rest of this press could not start one.
    EXPECT_FALSE (tile.dragStarted);

    DragHost host;
    host.addAndMakeVisible (browser);
    // Both moves are exactly 5 px from the press, one straight and one along a 3-4-5 triangle, and
    // 5 is not yet enough.
    tile.mouseDrag (mouseAt (tile, press + juce::Point<float> (5.0f, 0.0f), leftButton, 1, press));
    tile.mouseDrag (mouseAt (tile, press + juce::Point<float> (3.0f, 4.0f), leftButton, 1, press));
    EXPECT_TRUE (drags.empty());
    tile.mouseDrag (mouseAt (tile, press + juce::Point<float> (6.0f, 0.0f), leftButton, 1, press));
    // Still the same press, so this longer move must not add a second entry.
    tile.mouseDrag (mouseAt (tile, press + juce::Point<float> (40.0f, 9.0f), leftButton, 1, press));
    EXPECT_EQ (drags, (std::vector<juce::String>{ "module:84" }));

    // The next press may drag again.
    tile.mouseUp (mouseAt (tile, press, leftButton));
    EXPECT_FALSE (tile.dragStarted);
    // Straight down this time: distance counts, not direction.
    tile.mouseDrag (mouseAt (tile, press + juce::Point<float> (0.0f, 8.0f), leftButton, 1, press));
    EXPECT_EQ (drags.size(), 2u);
    // The browser is a local of this test and the host does not own it; it is only taken out of
    // the host here.
    host.removeChildComponent (&browser);

    // The rule on its own: the distance, rounded to whole pixels, must be above 5, and a drag
    // already started blocks another however far the mouse goes.
    const struct
    {
        bool started;
        juce::Point<int> now;
        bool starts;
    } cases[] = { { false, { 5, 0 }, false }, { false, { 4, 3 }, false }, { false, { 6, 0 }, true },
                  { false, { 4, 4 }, true }, /* 5.66 rounds to 6 */ { true, { 50, 0 }, false } };
    for (const auto& c : cases)
        EXPECT_EQ (tileDragShouldStart (c.started, { 0, 0 }, c.now), c.starts) << c.now.toString();
    EXPECT_EQ (moduleDragDescription (ModuleType::midiCv), "module:0");
    EXPECT_EQ (moduleDragDescription (ModuleType::driftEnsemble), "module:96");
    // What the rack accepts from a drag: the same texts, and nothing else.
    EXPECT_EQ (moduleTypeFromDragDescription (moduleDragDescription (ModuleType::voltageCarousel)),
               ModuleType::voltageCarousel);
}
