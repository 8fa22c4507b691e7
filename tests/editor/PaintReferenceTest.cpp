// The editor's pictures against references recorded from the painting code before any paint
// caching: the default rack, a full rack, racks holding every module type, the workshop panel and
// the matrix sequencer, at two window sizes and three zooms, after half a second of audio.
//
// The cached images (the panels', the canvas's wood and rails, the window's chrome) must not
// change the picture: each picture is also painted with them and compared with the one painted
// without, within the tolerance of support/PictureTolerance.h (pixel for pixel at 100 % and
// 150 % at display scale 1).
//
// The references are pixel hashes in PaintReferences.txt. With ORVEK_SNAPSHOT_DIR set every
// picture is also written there as a PNG. With ORVEK_PAINT_REFERENCES_UPDATE=1 the file is
// rewritten from the pictures of this build: do that only from painting code whose pictures
// changed on purpose, never to make a cache's picture pass.
#include "editor/ChromeImageCache.h"
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"
#include "editor/WindowGrid.h"
#include "support/PaintScenes.h"
#include "support/PictureTolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
const juce::File referenceFile = juce::File (ORVEK_TESTS_DIR).getChildFile ("editor/PaintReferences.txt");

bool updating()
{
    return juce::SystemStats::getEnvironmentVariable ("ORVEK_PAINT_REFERENCES_UPDATE", {}) == "1";
}

std::map<juce::String, juce::String> readReferences()
{
    std::map<juce::String, juce::String> references;
    juce::StringArray lines;
    lines.addLines (referenceFile.loadFileAsString());
    for (const auto& line : lines)
        if (const auto tokens = juce::StringArray::fromTokens (line, false); tokens.size() == 2)
            references[tokens[0]] = tokens[1];
    return references;
}

void writeReferences (const std::map<juce::String, juce::String>& references)
{
    juce::String text ("# Pixel hashes of the editor's reference pictures (PaintReferenceTest.cpp).\n");
    for (const auto& [name, hash] : references)
        text << name << " " << hash << "\n";
    referenceFile.replaceWithText (text);
}

// Compares a picture with its reference, or records it when updating.
void check (const juce::String& name, const juce::Image& image)
{
    const auto hash = juce::String::toHexString ((juce::int64) pixelHash (image)).paddedLeft ('0', 16);
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVEK_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        auto file = juce::File (dir).getChildFile ("paint-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    auto references = readReferences();
    if (updating())
    {
        references[name] = hash;
        writeReferences (references);
        return;
    }
    ASSERT_TRUE (references.count (name) != 0) << name << " has no reference";
    EXPECT_EQ (references[name], hash) << name;
}

struct WindowSize
{
    int width, height;
};
constexpr WindowSize windowSizes[] = { { 1320, 820 }, { 1920, 1080 } };
constexpr float zooms[] = { 0.75f, 1.0f, 1.5f };

juce::String sceneName (const juce::String& rack, WindowSize size, float zoom)
{
    return rack + "-" + juce::String (size.width) + "x" + juce::String (size.height) + "-" +
           juce::String (juce::roundToInt (zoom * 100.0f));
}

// Every window size and zoom, the view at the given point of the zoom-1.0 canvas: the picture
// against its reference, and the picture with the cached panels (painted twice: the first paint
// fills the caches) against it.
void checkWindows (EditorPaintRig& r, const juce::String& rack, juce::Point<int> view = {}, bool workshop = false)
{
    for (const auto size : windowSizes)
        for (const auto zoom : zooms)
        {
            r.arrange (size.width, size.height, zoom, (view.toFloat() * zoom).toInt(), workshop);
            const auto name = sceneName (rack, size, zoom);
            const auto direct = paintUncached (r);
            check (name, direct);
            r.paintWindow();
            expectCachedPicture (name, direct, r.paintWindow(), cachesAreExactAt (zoom, 1.0f));
        }
}

// The whole canvas, uncached against its reference and cached against uncached.
void checkCanvas (EditorPaintRig& r, const juce::String& name, float scale)
{
    CachedPaints::enabled = false;
    const auto direct = r.paintCanvas (scale);
    CachedPaints::enabled = true;
    check (name, direct);
    r.paintCanvas (scale);
    expectWithinPaintTolerance (name, direct, r.paintCanvas (scale));
}
} // namespace

TEST (PaintReference, DefaultRackAndWorkshop)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (std::nullopt);
    checkWindows (r, "default");
    checkWindows (r, "workshop", {}, true);
}

TEST (PaintReference, FullRack)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (fullPaintRack());
    checkWindows (r, "full");
    checkWindows (r, "full-middle", { 1400, 420 });
    checkCanvas (r, "full-canvas", 1.0f);
}

TEST (PaintReference, MatrixSequencer)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (sequencerPaintRack());
    checkWindows (r, "sequencer");
    checkWindows (r, "sequencer-right", { 900, 0 });
}

TEST (PaintReference, EveryModuleType)
{
    FixedEditorClock fixedClock;
    int index = 0;
    for (auto& rack : everyTypePaintRacks())
    {
        EditorPaintRig r (std::move (rack));
        const auto name = "types-" + juce::String (++index);
        checkWindows (r, name);
        for (const auto zoom : zooms)
            checkCanvas (r, name + "-canvas-" + juce::String (juce::roundToInt (zoom * 100.0f)), zoom);

        // Every display moves on: the cached panels draw their live areas again (on the second
        // tick only those whose drawing is not the first tick's).
        r.arrange (4000, 3000, 0.75f); // every panel in view, so none lets its image go
        r.paintCanvas();
        r.tick();
        r.paintCanvas();
        r.tick();
        const auto cached = r.paintCanvas();
        CachedPaints::enabled = false;
        const auto fresh = r.paintCanvas();
        CachedPaints::enabled = true;
        expectWithinPaintTolerance (name + " after a tick", fresh, cached);
    }
}

// A cached image (a panel's, the canvas's wood and rails) must never outlive what it shows: after
// each change the picture painted with the caches is the picture a fresh paint without them gives.
TEST (PaintReference, CachedPanelsFollowEveryChange)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (fullPaintRack());
    r.arrange (1320, 820, 1.0f);
    r.paintWindow();

    struct Change
    {
        const char* name;
        std::function<void()> apply;
        float displayScale = 1.0f;
    };
    const Change changes[] = {
        { "audio and a timer tick", [&] { r.tick(); } },
        { "zoom", [&] { r.editor->viewport.setZoomAround (1.5f, {}); } },
        { "window size", [&] { r.editor->setSize (1920, 1080); } },
        { "scroll", [&] { r.editor->viewport.setViewPosition (700, 300); } },
        { "display scale", [] {}, 2.0f },
        { "panel rebuild",
          [&]
          {
              auto rack = r.rig.processor->rackStore.copyState();
              std::swap (rack.placements[0], rack.placements[1]);
              r.rig.install (std::move (rack));
              r.editor->timerCallback();
          } },
        { "parameter",
          [&]
          {
              const auto id = r.rig.processor->rackStore.copyState().placements[2].id;
              r.rig.processor->rackStore.setParameter (id, 0, 0.9f);
              r.editor->timerCallback();
          } },
        { "knob turned", [&] { r.editor->canvas.panels[3]->knobs[0]->setValue (0.1); } },
        { "ticks",
          [&]
          {
              for (int i = 0; i < 3; ++i)
                  r.tick();
          } },
    };
    for (const auto& change : changes)
    {
        change.apply();
        const auto cached = r.paintWindow (change.displayScale);
        expectCachedPicture (change.name, paintUncached (r, change.displayScale), cached,
                             cachesAreExactAt (r.editor->viewport.zoom, change.displayScale));
    }
}

// The open window paints again only the areas its components ask for (the timer's panels, a
// turned knob, the cables' canvas), within a clip of just those areas. After each change the
// window's picture must be the one a whole fresh paint without caches gives, at every zoom and
// display scale: no area that changed may be left out, and no partial paint may differ.
TEST (PaintReference, WindowPaintedWhereAskedMatchesAFreshPaint)
{
    FixedEditorClock fixedClock;
    struct Setting
    {
        bool full;
        float zoom, displayScale;
    };
    for (const auto setting : { Setting{ false, 1.0f, 1.0f }, Setting{ true, 1.0f, 1.0f }, Setting{ true, 1.5f, 1.0f },
                                Setting{ true, 0.75f, 2.0f }, Setting{ false, 1.5f, 2.0f } })
    {
        EditorPaintRig r (setting.full ? std::optional<RackState> (fullPaintRack()) : std::nullopt);
        r.arrange (1320, 820, setting.zoom);
        r.recordRepaints();
        auto window = r.paintWindow (setting.displayScale);
        r.paintAskedAreas (window, setting.displayScale);

        auto& processor = *r.rig.processor;
        auto& canvas = r.editor->canvas;
        const auto rack = processor.rackStore.copyState();
        const auto firstKnob = std::find_if (canvas.panels.begin(), canvas.panels.end(),
                                             [] (const auto& panel) { return ! panel->knobs.empty(); });
        ASSERT_NE (firstKnob, canvas.panels.end());
        ASSERT_GE (rack.cables.size(), 2u);
        const auto recolour = [&]
        {
            {
                const std::scoped_lock lock (processor.rackStore.mutex);
                auto& cable = processor.rackStore.state.cables[1];
                cable.colour = (std::uint8_t) ((cable.colour + 1) % 6);
                ++processor.rackStore.revision;
            }
            r.editor->timerCallback();
        };
        struct Change
        {
            const char* name;
            std::function<void()> apply;
            bool nothingMoves = false; // then the window is asked for nothing
        };
        const Change changes[] = {
            { "a tick", [&] { r.tick(); } },
            { "another tick", [&] { r.tick(); } },
            { "a tick without audio", [&] { r.editor->timerCallback(); }, true },
            { "knob turned", [&] { (*firstKnob)->knobs[0]->setValue (0.1); } },
            { "a tick after the knob", [&] { r.tick(); } },
            { "cable colour", recolour },
            { "cable removed",
              [&]
              {
                  processor.removeCable (rack.cables[0].id);
                  r.editor->timerCallback();
              } },
            { "cables dimmed", [&] { canvas.setCablesDimmed (true); } },
            { "a tick over dimmed cables", [&] { r.tick(); } },
            { "highlights", [&] { canvas.setHighlightedItems ({ rack.placements[1].id }, { rack.cables[1].id }); } },
            { "a tick over highlights", [&] { r.tick(); } },
            { "highlights cleared", [&] { canvas.setHighlightedItems ({}, {}); } },
            // A moved component asks its parent for a repaint only while it is showing in a
            // window, which this editor never is: the window's repaint is asked for here.
            { "scroll",
              [&]
              {
                  r.editor->viewport.setViewPosition (120, 40);
                  r.editor->repaint();
              } },
            { "a tick after the scroll", [&] { r.tick(); } },
        };
        const auto where = juce::String (setting.full ? "full" : "default") + " at " +
                           juce::String (juce::roundToInt (setting.zoom * 100.0f)) + " %, scale " +
                           juce::String (setting.displayScale) + ", ";
        for (const auto& change : changes)
        {
            change.apply();
            if (change.nothingMoves)
            {
                EXPECT_TRUE (r.askedAreas().isEmpty())
                    << where << change.name << ": asked for " << r.askedAreas().getBounds().toString();
            }
            r.paintAskedAreas (window, setting.displayScale);
            expectCachedPicture (where + change.name, paintUncached (r, setting.displayScale), window,
                                 cachesAreExactAt (setting.zoom, setting.displayScale));
        }
    }
}

// The peer paints each batch of areas into a buffer of their bounds: the device origin moves
// with the areas from one paint to the next. The panels' images keep to the window's pixels, so
// a rack without cables (nothing drawn over the panels) shows, after ticks painted that way, the
// picture of a whole paint, and the panels keep their images instead of painting them anew.
TEST (PaintReference, PanelsPaintedIntoTheMovingBufferOfAWindow)
{
    FixedEditorClock fixedClock;
    const bool wasWindow = CachedPaints::paintsAsWindowWithoutDesktop;
    CachedPaints::paintsAsWindowWithoutDesktop = true;
    for (const auto displayScale : { 1.0f, 2.0f })
    {
        auto rack = ProcessorRig().processor->rackStore.copyState();
        rack.cables.clear();
        EditorPaintRig r (std::move (rack));
        r.arrange (1320, 820, 1.5f);
        r.recordRepaints();
        // An X window of depth 32 holds ARGB pixels.
        auto window = r.paintWindow (displayScale).convertedToFormat (juce::Image::ARGB);
        r.paintAskedAreas (window, displayScale);
        for (int tick = 0; tick < 4; ++tick)
        {
            r.tick();
            const auto name = "tick " + juce::String (tick) + " at scale " + juce::String (displayScale);
            ASSERT_FALSE (r.askedAreas().isEmpty()) << name;
            r.paintAskedAreas (window, displayScale, true);
            expectCachedPicture (name, paintUncached (r, displayScale), window, cachesAreExactAt (1.5f, displayScale));
        }
    }
    CachedPaints::paintsAsWindowWithoutDesktop = wasWindow;
}

// The wood's gradient spans the rack's width and its rails follow the rows and columns: a rack
// grown with every panel in place and the view where it was must not show the old wood.
TEST (PaintReference, CachedWoodFollowsTheRackSize)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (std::nullopt);
    r.arrange (1320, 820, 1.0f);
    r.paintWindow();

    struct Growth
    {
        const char* name;
        int rows, columns;
    };
    // The first growth takes the canvas past the view's width (the view changes); the second
    // changes nothing in the view's place and size but the wood.
    for (const auto growth :
         { Growth{ "wider than the view", 0, 36 }, Growth{ "wider again", 0, 36 }, Growth{ "a row", 1, 0 } })
    {
        auto rack = r.rig.processor->rackStore.copyState();
        rack.rows += growth.rows;
        rack.columns += growth.columns;
        const auto size = std::make_pair (rack.rows, rack.columns);
        r.rig.install (std::move (rack));
        r.editor->timerCallback();
        ASSERT_EQ (std::make_pair (r.editor->canvas.rack.rows, r.editor->canvas.rack.columns), size) << growth.name;
        const auto cached = r.paintWindow();
        expectSamePicture (growth.name, paintUncached (r), cached);
    }
}

TEST (PaintReference, CachedImagesAreBoundedByWhatIsInView)
{
    EditorPaintRig r (fullPaintRack());
    r.arrange (1920, 1080, 1.5f);
    r.paintCanvas (1.5f); // every panel holds an image
    const auto all = r.editor->canvas.cachedImageBytes();
    r.editor->timerCallback(); // panels out of view let theirs go
    r.paintWindow();
    const auto shown = r.editor->canvas.cachedImageBytes();
    EXPECT_LT (shown, all / 5);
    // An image and an under layer of what the view shows of each panel, and one of the wood and
    // rails in view, 3 bytes a pixel: at most three times the view's pixels.
    const auto& view = r.editor->viewport;
    EXPECT_LE (shown, 3 * 3 * (size_t) view.getViewWidth() * (size_t) view.getViewHeight() + 64 * 4096);
    std::cout << "cached images, full rack, 1920 x 1080 at 150 %: " << shown << " bytes\n";

    r.rig.install (RackState{});
    r.editor->timerCallback(); // no panels: only the canvas's image of the empty rack
    r.paintWindow();
    EXPECT_GT (r.editor->canvas.cachedImageBytes(), 0u);
    std::cout << "cached image of the wood and rails, empty rack, 1920 x 1080 at 150 %: "
              << r.editor->canvas.cachedImageBytes() << " bytes\n";
    EXPECT_LE (r.editor->canvas.cachedImageBytes(),
               3 * (size_t) view.getViewWidth() * (size_t) view.getViewHeight() + 4096);
}

// The window's chrome (buttons, labels, the mode box, the library's title and tiles) keeps its
// pixels between paints: after each change the picture painted with them is the picture a fresh
// paint without them gives, and each change shows in that picture.
TEST (PaintReference, ChromeImagesFollowEveryChange)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (std::nullopt);
    r.arrange (1320, 820, 1.0f);
    r.paintWindow();
    r.paintWindow();
    ASSERT_GT (r.editor->chromeImageBytes(), 0u) << "the chrome keeps no pixels: nothing here is tested";

    auto& e = *r.editor;
    auto& browser = e.browser;
    struct Change
    {
        const char* name;
        std::function<void()> apply;
        float displayScale = 1.0f;
    };
    const Change changes[] = {
        { "a toolbar button toggled (CABLES DIM)", [&] { e.toggleCablesDimmed(); } },
        { "a toolbar button enabled (UNDO RACK)", [&] { e.undoButton.setEnabled (true); } },
        { "a toolbar button under the mouse", [&] { e.patchButton.setState (juce::Button::buttonOver); } },
        { "a toolbar button held down", [&] { e.patchButton.setState (juce::Button::buttonDown); } },
        { "a workflow button's colour",
          [&] { e.guideButton.setColour (juce::TextButton::buttonColourId, juce::Colours::darkred); } },
        { "the zoom (its button's text)", [&] { e.viewport.setZoomAround (1.25f, {}); } },
        { "a status message", [&] { e.showStatus ("SAVED  patch.orvek", 5000.0); } },
        { "the mode box", [&] { e.modeBox.setSelectedId (1, juce::dontSendNotification); } },
        { "the library filtered",
          [&]
          {
              browser.searchBox.setText ("quad", false);
              browser.applyFilter();
          } },
        { "the library's category",
          [&]
          {
              browser.searchBox.setText ({}, false);
              browser.categoryBox.setSelectedId (4, juce::dontSendNotification);
              browser.applyFilter();
          } },
        { "the library scrolled",
          [&]
          {
              browser.categoryBox.setSelectedId (1, juce::dontSendNotification);
              browser.applyFilter();
              browser.viewport.setViewPosition (0, 700);
          } },
        { "the window narrower (two toolbar rows)", [&] { e.setSize (1200, 820); } },
        { "the window taller (the background's gradient)", [&] { e.setSize (1200, 900); } },
        { "the workshop shown", [&] { e.setWorkshopVisible (true); } },
        { "a display scale of 200 %", [] {}, 2.0f },
        { "a display scale of 150 %", [] {}, 1.5f },
        { "a display scale of 125 %", [] {}, 1.25f },
        { "back to the display's own scale", [] {} },
    };
    auto previous = paintUncached (r);
    for (const auto& change : changes)
    {
        change.apply();
        r.paintWindow (change.displayScale);
        const auto cached = r.paintWindow (change.displayScale);
        const auto fresh = paintUncached (r, change.displayScale);
        expectWithinPaintTolerance (change.name, fresh, cached);
        if (change.displayScale == 1.0f && previous.getBounds() == fresh.getBounds())
        {
            EXPECT_FALSE (pixelDifferences (previous, fresh).where.empty())
                << change.name << " changed nothing in view";
        }
        previous = fresh;
    }
}

// Only what the window shows keeps pixels: tiles hidden by the filter or scrolled out of the
// library's view keep none.
TEST (PaintReference, ChromeImagesAreBoundedByWhatIsInView)
{
    EditorPaintRig r (fullPaintRack());
    r.arrange (1920, 1080, 1.0f);
    auto& browser = r.editor->browser;
    const auto tileBytesOutOfView = [&]
    {
        size_t bytes = 0;
        for (const auto& tile : browser.tiles)
            if (! tile->isVisible() || ! tile->getBounds().intersects (browser.viewport.getViewArea()))
                bytes += chromeImageBytes (*tile);
        return bytes;
    };
    r.paintWindow();
    EXPECT_GT (browser.chromeImageBytes(), 0u);
    browser.viewport.setViewPosition (0, 2000);
    r.paintWindow();
    EXPECT_EQ (tileBytesOutOfView(), 0u) << "scrolled";
    browser.searchBox.setText ("vcf", false);
    browser.applyFilter();
    r.paintWindow();
    EXPECT_EQ (tileBytesOutOfView(), 0u) << "filtered";

    // Two copies (the pixels under a part and its own) of what the window shows of each part, 3
    // bytes a pixel: at most twice the window's pixels outside the rack view.
    const auto& view = r.editor->viewport;
    const auto outsideView = (size_t) (1920 * 1080 - view.getWidth() * view.getHeight());
    for (const float scale : { 1.0f, 1.5f })
    {
        r.paintWindow (scale);
        const auto bytes = r.editor->chromeImageBytes();
        EXPECT_LE (bytes, (size_t) (2.0f * 3.0f * scale * scale * (float) outsideView));
        std::cout << "chrome's kept pixels, 1920 x 1080 at " << juce::roundToInt (scale * 100.0f) << " %: " << bytes
                  << " bytes\n";
    }
}

// The peer paints each batch of areas into a buffer of their bounds, so its device origin moves
// with them; the renderer draws a curve a few levels differently at another origin. The chrome
// and the workshop keep to the window's own pixel grid: a button or a workshop tab lit under the
// mouse and back, and the rack view's scroll bars after a scroll away and back, show what a
// whole paint shows, at every display scale.
TEST (PaintReference, ChromePaintedIntoTheMovingBufferOfAWindow)
{
    FixedEditorClock fixedClock;
    const bool wasWindow = CachedPaints::paintsAsWindowWithoutDesktop;
    CachedPaints::paintsAsWindowWithoutDesktop = true;
    for (const auto displayScale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        // Without cables: only the chrome is painted anew here.
        auto rack = fullPaintRack();
        rack.cables.clear();
        EditorPaintRig r (std::move (rack));
        r.arrange (1320, 820, 1.0f, {}, true);
        r.recordRepaints();
        auto window = r.paintWindow (displayScale);
        r.paintAskedAreas (window, displayScale);

        auto& e = *r.editor;
        auto& tabs = e.workshopPanel->tabButtons;
        auto& view = e.viewport;
        ASSERT_TRUE (view.getHorizontalScrollBar().isVisible());
        // A moved component asks its parent for a repaint only while it is showing in a window,
        // which this editor never is: the view's repaint is asked for here.
        const auto scroll = [&] (juce::Point<int> position)
        {
            view.setViewPosition (position);
            view.getViewedComponent()->getParentComponent()->repaint();
        };
        struct Change
        {
            juce::String name;
            std::function<void()> apply;
        };
        std::vector<Change> changes;
        for (auto* button : { &e.narrowerButton, &e.cablesButton, &e.patchButton, &e.autoPatchButton, &e.workshopButton,
                              &e.fitWidthButton, &tabs[1], &tabs[4] })
        {
            changes.push_back ({ button->getButtonText() + " under the mouse",
                                 [button] { button->setState (juce::Button::buttonOver); } });
            changes.push_back (
                { button->getButtonText() + " left", [button] { button->setState (juce::Button::buttonNormal); } });
        }
        changes.push_back ({ "the rack scrolled away", [&] { scroll ({ 300, 100 }); } });
        changes.push_back ({ "the rack scrolled back", [&] { scroll ({}); } });
        // The rack's panels in view are not the chrome: they are left out of both pictures.
        const auto withoutRack = [&] (juce::Image picture)
        {
            const auto area =
                (view.getBounds().withSize (view.getViewWidth(), view.getViewHeight()).toFloat() * displayScale)
                    .getSmallestIntegerContainer();
            picture.clear (area);
            return picture;
        };
        for (const auto& change : changes)
        {
            change.apply();
            ASSERT_FALSE (r.askedAreas().isEmpty()) << change.name;
            r.paintAskedAreas (window, displayScale, true);
            expectWithinPaintTolerance (change.name + " at scale " + juce::String (displayScale),
                                        withoutRack (paintUncached (r, displayScale)),
                                        withoutRack (window.createCopy()));
        }
    }
    CachedPaints::paintsAsWindowWithoutDesktop = wasWindow;
}
