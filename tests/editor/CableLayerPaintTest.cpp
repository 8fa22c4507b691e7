// The cable layer (the cables, their plugs and the highlight outlines kept for the rack view):
// the window painted only where its components ask, after each change the layer has to follow,
// against a whole uncached paint of the same state, at every zoom step on and off the 25 % grid
// and at every display scale; the window painted into a buffer that moves with the areas it
// paints, as its peer paints it; and what the layer holds and when it is rasterised.
#include "editor/CableEdits.h"
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"
#include "editor/PanelFixtures.h"
#include "editor/WindowGrid.h"
#include "support/PaintScenes.h"
#include "support/PictureTolerance.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Paints of the window are its peer's: into a buffer that moves with the areas it paints.
struct PaintsAsWindow
{
    PaintsAsWindow() { CachedPaints::paintsAsWindowWithoutDesktop = true; }
    ~PaintsAsWindow() { CachedPaints::paintsAsWindowWithoutDesktop = false; }
};

void recolourCable (OrvekProcessor& processor, size_t index)
{
    const std::scoped_lock lock (processor.rackStore.mutex);
    auto& cable = processor.rackStore.state.cables[index];
    cable.colour = (std::uint8_t) ((cable.colour + 1) % 6);
    ++processor.rackStore.revision;
}

std::uint32_t moduleIdNamed (const RackState& rack, const juce::String& name)
{
    for (const auto& placement : rack.placements)
        if (name == getModuleDescriptor (placement.type).displayName)
            return placement.id;
    return 0;
}

// The jack most cables end at: its centre on the canvas, and how many cables end there.
std::pair<juce::Point<float>, int> busiestJack (RackCanvas& canvas)
{
    std::map<std::tuple<std::uint32_t, int, int>, int> ends;
    for (const auto& cable : canvas.rack.cables)
    {
        ++ends[{ cable.source, (int) cable.sourcePort, 1 }];
        ++ends[{ cable.target, (int) cable.targetPort, 0 }];
    }
    const auto busiest =
        std::max_element (ends.begin(), ends.end(), [] (const auto& a, const auto& b) { return a.second < b.second; });
    const auto [module, port, output] = busiest->first;
    return { canvas.getPortCentre ({ module, (std::uint8_t) port, (std::uint8_t) output }), busiest->second };
}
} // namespace

// Every zoom step the editor offers off and on the 25 % grid, and FIT WIDTH, at every display
// scale, with the default rack: the layer rasterised for the setting, a tick's live areas painted
// over it, a cable's new colour and the dimming; then the window painted where asked is a whole
// paint, and every paint was the layer's (the canvas drew no cable itself).
TEST (CableLayerPaint, FollowsChangesAtEveryZoomAndDisplayScale)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (std::nullopt);
    r.recordRepaints();
    auto& canvas = r.editor->canvas;
    auto& processor = *r.rig.processor;
    bool dimmed = false;
    for (const float displayScale : { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f })
    {
        r.arrange (920, 620, 1.0f);
        auto window = r.paintWindow (displayScale);
        for (const float stepZoom : { 0.75f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 0.0f })
        {
            // A moved or scaled component asks for a repaint only while it is showing in a window,
            // which this editor never is: the window's repaint is asked for here. 0 is FIT WIDTH,
            // in a window wide enough for it to fall between the steps.
            const bool fit = stepZoom == 0.0f;
            if (fit)
            {
                r.fitWidthNear (0.87f);
                window = r.blankWindow (displayScale);
            }
            else
                r.editor->viewport.setZoomAround (stepZoom, {});
            const float zoom = r.editor->viewport.zoom;
            const auto drawn = canvas.overlayPaintsWithoutLayer();
            r.editor->viewport.setViewPosition ((juce::Point<float> (300.0f, 100.0f) * zoom).toInt());
            r.editor->repaint();
            r.paintAskedAreas (window, displayScale);
            const auto rasterised = canvas.cableLayerRasterisations();
            r.tick();
            r.paintAskedAreas (window, displayScale);
            recolourCable (processor, 2);
            r.editor->timerCallback();
            r.paintAskedAreas (window, displayScale);
            dimmed = ! dimmed;
            canvas.setCablesDimmed (dimmed);
            r.paintAskedAreas (window, displayScale);
            r.tick();
            r.paintAskedAreas (window, displayScale);

            const auto where = (fit ? "FIT WIDTH " + juce::String (zoom, 4)
                                    : "zoom " + juce::String (juce::roundToInt (zoom * 100.0f)) + " %") +
                               ", display scale " + juce::String (displayScale);
            EXPECT_EQ (canvas.cableLayerRasterisations() - rasterised, 2) << where << ": the layer served no paint";
            EXPECT_EQ (canvas.overlayPaintsWithoutLayer(), drawn) << where << ": the canvas drew cables itself";
            expectCachedPicture (where, paintUncached (r, displayScale), window,
                                 ! fit && cachesAreExactAt (zoom, displayScale));
        }
    }
}

// A rack dense with cables, where most live areas lie under some: the layer must follow every
// change that moves, adds, takes away or restyles a cable, and put its pixels down under every
// live area a tick paints again.
TEST (CableLayerPaint, FollowsEveryChangeOfADenseRack)
{
    FixedEditorClock fixedClock;
    struct Setting
    {
        float zoom, displayScale;
    };
    EditorPaintRig r (densePaintRack());
    r.recordRepaints();
    auto& processor = *r.rig.processor;
    auto& canvas = r.editor->canvas;
    for (const auto setting : { Setting{ 1.0f, 1.0f }, Setting{ 0.9f, 1.25f } })
    {
        r.arrange (1320, 820, setting.zoom, { 200, 100 });
        canvas.setCablesDimmed (false);
        const float scale = setting.displayScale;
        auto window = r.paintWindow (scale);
        r.paintAskedAreas (window, scale);
        const auto rack = processor.rackStore.copyState();
        struct Change
        {
            const char* name;
            std::function<void()> apply;
        };
        const Change changes[] = {
            { "a tick", [&] { r.tick(); } },
            { "a cable's colour, cables removed",
              [&]
              {
                  recolourCable (processor, 5);
                  r.editor->timerCallback();
                  r.paintAskedAreas (window, scale);
                  for (size_t i = 0; i < 6; ++i)
                      processor.removeCable (rack.cables[i * 7 + 3].id);
                  r.editor->timerCallback();
              } },
            { "highlights, a tick",
              [&]
              {
                  canvas.setHighlightedItems ({ rack.placements[3].id }, { rack.cables[1].id });
                  r.paintAskedAreas (window, scale);
                  r.tick();
              } },
            { "dimmed, highlights cleared, scrolled, a tick",
              [&]
              {
                  canvas.setCablesDimmed (true);
                  canvas.setHighlightedItems ({}, {});
                  r.paintAskedAreas (window, scale);
                  r.editor->viewport.setViewPosition (700, 300);
                  r.editor->repaint();
                  r.paintAskedAreas (window, scale);
                  r.tick();
              } },
            { "zoomed, ticks",
              [&]
              {
                  r.editor->viewport.setZoomAround (setting.zoom == 1.0f ? 1.1f : 1.0f, { 300, 200 });
                  r.editor->repaint();
                  r.paintAskedAreas (window, scale);
                  r.tick();
                  r.paintAskedAreas (window, scale);
                  r.tick();
              } },
        };
        const auto where = "zoom " + juce::String (juce::roundToInt (setting.zoom * 100.0f)) + " %, display scale " +
                           juce::String (scale) + ", ";
        // The paints of the whole view after a change draw the overlay through the layer, those
        // of its parts put the layer down: the canvas never draws a cable itself.
        const auto rasterised = canvas.cableLayerRasterisations();
        for (const auto& change : changes)
        {
            const auto drawn = canvas.overlayPaintsWithoutLayer();
            change.apply();
            r.paintAskedAreas (window, scale);
            EXPECT_EQ (canvas.overlayPaintsWithoutLayer(), drawn) << where << change.name << ": the canvas drew cables";
            expectCachedPicture (where + change.name, paintUncached (r, scale), window,
                                 cachesAreExactAt (r.editor->viewport.zoom, scale));
        }
        EXPECT_GE (canvas.cableLayerRasterisations() - rasterised, 3) << where << "the layer served no paint";
    }

    // What the layer holds for a large view of the rack, next to the view's pixels.
    canvas.setCablesDimmed (false);
    r.arrange (1920, 1080, 1.5f, { 300, 200 });
    for (const float scale : { 1.0f, 2.0f })
    {
        // A whole paint draws the overlay itself; a tick's paint of its parts rasterises the layer.
        auto window = r.paintWindow (scale);
        r.paintAskedAreas (window, scale);
        r.tick();
        r.paintAskedAreas (window, scale);
        const auto& view = r.editor->viewport;
        const auto viewPixels = scale * scale * (float) (view.getViewWidth() * view.getViewHeight());
        const auto bytes = canvas.cableLayerBytes(), scratch = canvas.cableLayerScratchBytes();
        std::cout << "cable layer, dense rack, 1920 x 1080 at 150 %, display scale " << scale << ": " << bytes
                  << " bytes (" << juce::String ((float) bytes / viewPixels, 2) << " a pixel of the view), " << scratch
                  << " bytes kept for the next rasterisation\n";
        EXPECT_LE ((float) bytes, 8.0f * viewPixels);
        // A band of the view's rows: each pixel's latest fill, and the fills recorded there.
        EXPECT_LE (scratch, (size_t) 8 << 20) << "display scale " << scale;
    }
}

// At 125 % in a window whose peer paints each batch of areas into a buffer of their bounds: a
// module taken away (or dragged away) uncovers the rail's holes above its place, and those must
// show a whole paint's pixels, with the cables full or dimmed.
TEST (CableLayerPaint, UncoveredRailHolesInAMovingBuffer)
{
    FixedEditorClock fixedClock;
    PaintsAsWindow asWindow;
    struct Case
    {
        const char* module;
        bool dragged, dimmed;
    };
    for (const auto c :
         { Case{ "QUAD MIX", false, false }, Case{ "ORBIT LFO", false, true }, Case{ "ORBIT LFO", true, false } })
    {
        EditorPaintRig r (std::nullopt);
        r.arrange (1320, 820, 1.25f);
        r.editor->canvas.setCablesDimmed (c.dimmed);
        r.recordRepaints();
        auto window = r.paintWindow().convertedToFormat (juce::Image::ARGB);
        r.paintAskedAreas (window);
        for (int tick = 0; tick < 2; ++tick)
        {
            r.tick();
            r.paintAskedAreas (window, 1.0f, true);
        }
        auto& canvas = r.editor->canvas;
        const auto id = moduleIdNamed (canvas.rack, c.module);
        ASSERT_NE (id, 0u) << c.module;
        if (c.dragged)
        {
            // Grabbed by its title and moved down and to the right, not yet let go.
            auto& panel = panelOf (canvas, id);
            const juce::Point<float> grab (20.0f, 5.0f);
            panel.mouseDown (mouseAt (panel, grab, leftButton));
            panel.mouseDrag (mouseAt (panel, grab + juce::Point<float> (90.0f, 160.0f), leftButton, 1, grab));
        }
        else
        {
            r.rig.processor->removeModule (id);
            canvas.refreshFromProcessor();
        }
        r.paintAskedAreas (window, 1.0f, true);
        r.tick();
        r.paintAskedAreas (window, 1.0f, true);
        const auto name =
            juce::String (c.module) + (c.dragged ? " dragged away" : " removed") + (c.dimmed ? ", cables dimmed" : "");
        expectWithinPaintTolerance (name, paintUncached (r, 1.0f), window);
    }
}

// In a window whose peer's buffer moves with the areas it paints: every plug in view, with ORBIT
// LFO's output in the default rack in the middle at 125 %, and the dense rack's busiest jack (the
// plugs of its 33 cables on top of each other) at 90, 100 and 125 %, the cables full and dimmed,
// after the view is painted again and ticks.
TEST (CableLayerPaint, PlugsInAMovingBuffer)
{
    FixedEditorClock fixedClock;
    PaintsAsWindow asWindow;
    struct Case
    {
        bool dense;
        float zoom;
        bool dimmed;
    };
    std::vector<Case> cases{ { false, 1.25f, false } };
    for (const float zoom : { 0.9f, 1.0f, 1.25f })
        for (const bool dimmed : { false, true })
            cases.push_back ({ true, zoom, dimmed });
    for (const auto& c : cases)
    {
        EditorPaintRig r (c.dense ? std::optional<RackState> (densePaintRack()) : std::nullopt);
        r.arrange (1320, 820, c.zoom);
        auto& canvas = r.editor->canvas;
        canvas.setCablesDimmed (c.dimmed);
        const auto lfo = moduleIdNamed (canvas.rack, "ORBIT LFO");
        const auto [jack, cablesAtJack] =
            c.dense ? busiestJack (canvas) : std::pair{ canvas.getPortCentre ({ lfo, 0, 1 }), 1 };
        const auto middle = jack * c.zoom;
        const auto& view = r.editor->viewport;
        r.editor->viewport.setViewPosition (juce::roundToInt (middle.x) - view.getViewWidth() / 2,
                                            juce::roundToInt (middle.y) - view.getViewHeight() / 2);
        r.recordRepaints();
        const auto rasterised = canvas.cableLayerRasterisations();
        const auto drawn = canvas.overlayPaintsWithoutLayer();
        auto window = r.paintWindow().convertedToFormat (juce::Image::ARGB);
        r.paintAskedAreas (window);
        // The whole view again, as the peer paints it after a scroll: into a buffer at its place.
        r.editor->viewport.repaint();
        r.paintAskedAreas (window, 1.0f, true);
        for (int tick = 0; tick < 2; ++tick)
        {
            r.tick();
            r.paintAskedAreas (window, 1.0f, true);
        }
        const auto where = juce::String (c.dense ? "dense rack" : "default rack") + " at " +
                           juce::String (juce::roundToInt (c.zoom * 100.0f)) + " %" +
                           (c.dimmed ? ", cables dimmed" : "");
        if (c.dense)
        {
            EXPECT_GE (cablesAtJack, 30) << where << ": the busiest jack";
        }
        EXPECT_GE (canvas.cableLayerRasterisations() - rasterised, 1) << where << ": the layer served no paint";
        EXPECT_EQ (canvas.overlayPaintsWithoutLayer(), drawn) << where << ": the canvas drew cables itself";
        const bool exact = cachesAreExactAt (c.zoom, 1.0f);
        const auto whole = paintUncached (r, 1.0f);
        expectCachedPicture (where, whole, window, exact);

        int plugs = 0;
        const auto viewArea = r.editor->getLocalArea (&view, view.getViewArea() - view.getViewPosition());
        for (const auto& cable : canvas.rack.cables)
            for (const auto end : { cableSourceEnd (cable), cableTargetEnd (cable) })
            {
                const auto centre = r.editor->getLocalPoint (&canvas, canvas.getPortCentre (end)).toInt();
                const auto plug = juce::Rectangle<int> (24, 24).withCentre (centre);
                if (! viewArea.contains (plug))
                    continue;
                ++plugs;
                const auto d = pixelDifferences (whole.getClippedImage (plug), window.getClippedImage (plug));
                EXPECT_LE (d.maxLevels, exact ? 0 : pictureLevelTolerance)
                    << where << ": the plug of cable " << cable.id << " at " << centre.toString() << ", "
                    << d.where.size() << " pixels differ";
            }
        EXPECT_GT (plugs, 3) << where;
    }
}

// Pictures of parts of the window whose origin lies inside the rack view (a snapshot, a drag
// image): the layer is rasterised for a view that starts left of and above the picture, at
// negative device pixels, and must keep within its buffers and give a whole paint's pixels.
TEST (CableLayerPaint, PicturesFromInsideTheView)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (densePaintRack());
    r.arrange (1320, 820, 1.0f, { 200, 100 });
    auto& canvas = r.editor->canvas;
    auto& editor = *r.editor;
    struct Case
    {
        const char* name;
        juce::Component& component;
        juce::Rectangle<int> area;
        float scale;
    };
    const Case cases[] = {
        { "the canvas from inside its view", canvas, { 300, 200, 200, 150 }, 1.0f },
        { "the canvas from inside its view at scale 1.25", canvas, { 450, 350, 300, 200 }, 1.25f },
        { "the canvas from its view's corner at scale 2", canvas, { 200, 100, 240, 160 }, 2.0f },
        { "the window from the middle of the view", editor, { 600, 400, 240, 180 }, 1.0f },
        { "the window from the middle of the view at scale 1.5", editor, { 500, 300, 320, 200 }, 1.5f },
    };
    for (const auto& c : cases)
    {
        const auto rasterised = canvas.cableLayerRasterisations();
        const auto drawn = canvas.overlayPaintsWithoutLayer();
        const auto cached = c.component.createComponentSnapshot (c.area, true, c.scale);
        EXPECT_EQ (canvas.cableLayerRasterisations() - rasterised, 1) << c.name << ": the layer served no paint";
        EXPECT_EQ (canvas.overlayPaintsWithoutLayer(), drawn) << c.name << ": the canvas drew cables itself";
        // The canvas at scale 1 exactly, against an uncached picture a column wider: JUCE's
        // renderer gives a shape a level less in the last column of its clip than a whole paint
        // does (which the layer gives). A picture of the window keeps a level's difference in that
        // column still, and is held to the tolerance.
        const bool exact = cachesAreExactAt (1.0f, c.scale) && &c.component == &canvas;
        CachedPaints::enabled = false;
        const auto whole = exact ? c.component.createComponentSnapshot (c.area.withTrimmedRight (-1), true, c.scale)
                                       .getClippedImage (c.area.withZeroOrigin())
                                 : c.component.createComponentSnapshot (c.area, true, c.scale);
        CachedPaints::enabled = true;
        expectCachedPicture (c.name, whole, cached, exact);
    }
}

// A picture at a scale no window has (a snapshot of two canvas pixels at 100 times, with about
// 1,300 px of the dense rack in view): the view is wider than the layer's pixel index and holds
// more pixels than a window, so the overlay is drawn straight into the paint, not rasterised for
// the whole view (gigabytes, and an index that wraps and writes left of the picture).
TEST (CableLayerPaint, AViewLargerThanAWindowIsDrawnDirectly)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (densePaintRack());
    r.arrange (1560, 820, 1.0f, { 200, 100 });
    auto& canvas = r.editor->canvas;
    ASSERT_GE (r.editor->viewport.getViewWidth(), 1250);
    struct Case
    {
        juce::Rectangle<int> area;
        float scale;
    };
    // The first view is wider than the layer's index; the second fits it, but not a window's pixels.
    for (const auto c : { Case{ { 655, 200, 2, 2 }, 100.0f }, Case{ { 800, 460, 4, 4 }, 60.0f } })
    {
        const auto name = c.area.toString() + " at " + juce::String (c.scale);
        const auto rasterised = canvas.cableLayerRasterisations();
        const auto drawn = canvas.overlayPaintsWithoutLayer();
        const auto cached = canvas.createComponentSnapshot (c.area, true, c.scale);
        EXPECT_EQ (canvas.cableLayerRasterisations(), rasterised) << name;
        EXPECT_EQ (canvas.overlayPaintsWithoutLayer() - drawn, 1) << name << ": the overlay was not drawn directly";
        EXPECT_LE (canvas.cableLayerBytes() + canvas.cableLayerScratchBytes(), (size_t) 64 << 20) << name;
        CachedPaints::enabled = false;
        const auto whole = canvas.createComponentSnapshot (c.area, true, c.scale);
        CachedPaints::enabled = true;
        expectWithinPaintTolerance (name, whole, cached);
    }
}

// The layer is rasterised at the first paint of a part of the view after what it shows changed;
// a paint of the whole view (a change, a scroll, each step of a drag) draws the overlay itself.
// Ticks do not rasterise it, nor do the steps of a cable's drag (the carried cable is drawn over
// it). It goes when the window is hidden.
TEST (CableLayerPaint, IsRasterisedOnlyForChangesAndLetGoWhenHidden)
{
    FixedEditorClock fixedClock;
    EditorPaintRig r (std::nullopt);
    r.arrange (1320, 820, 1.25f);
    r.recordRepaints();
    auto window = r.paintWindow (1.0f);
    r.paintAskedAreas (window);
    auto& canvas = r.editor->canvas;
    const auto rasterised = [&] (const std::function<void()>& change)
    {
        const auto before = canvas.cableLayerRasterisations();
        change();
        r.paintAskedAreas (window);
        return canvas.cableLayerRasterisations() - before;
    };
    const auto tick = [&] { r.tick(); };
    EXPECT_EQ (rasterised (tick), 1) << "the first tick";
    EXPECT_EQ (rasterised (tick), 0) << "a tick";
    EXPECT_EQ (rasterised ([&] { canvas.setCablesDimmed (true); }), 0) << "dimming: the whole view";
    EXPECT_EQ (rasterised (tick), 1) << "the tick after dimming";
    EXPECT_EQ (rasterised (tick), 0) << "the next tick";

    // A cable picked up at its target jack and carried across the view: lifted out of the layer
    // once, then only the carried cable is drawn again.
    const auto cable = canvas.rack.cables.front();
    PortJack* target = nullptr;
    for (auto& panel : canvas.panels)
        for (auto& jack : panel->jacks)
            if (jack->getJackAddress() == cableTargetEnd (cable))
                target = jack.get();
    ASSERT_NE (target, nullptr);
    const auto press = target->getLocalBounds().toFloat().getCentre();
    const auto dragTo = [&] (float dx)
    { target->mouseDrag (mouseAt (*target, press + juce::Point<float> (dx, 30.0f), leftButton, 1, press)); };
    target->mouseDown (mouseAt (*target, press, leftButton));
    EXPECT_EQ (rasterised ([&] { dragTo (40.0f); }), 0) << "the cable lifted: the whole view";
    EXPECT_EQ (rasterised (tick), 1) << "the tick after the cable was lifted";
    for (int step = 1; step <= 3; ++step)
        EXPECT_EQ (rasterised ([&] { dragTo (40.0f + 50.0f * (float) step); }), 0) << "drag step " << step;
    EXPECT_EQ (rasterised (tick), 0) << "a tick while the cable is carried";
    const bool exact = cachesAreExactAt (r.editor->viewport.zoom, 1.0f);
    expectCachedPicture ("a cable carried", paintUncached (r, 1.0f), window, exact);
    target->mouseUp (mouseAt (*target, press + juce::Point<float> (190.0f, 30.0f), {}, 1, press));
    r.paintAskedAreas (window);
    expectCachedPicture ("a cable let go", paintUncached (r, 1.0f), window, exact);

    EXPECT_EQ (rasterised (tick), 1) << "the tick after the cable was let go";
    EXPECT_GT (canvas.cableLayerBytes(), 0u);
    r.editor->setVisible (false);
    EXPECT_EQ (canvas.cableLayerBytes(), 0u) << "hidden";
    EXPECT_EQ (canvas.cableLayerScratchBytes(), 0u) << "hidden";
}
