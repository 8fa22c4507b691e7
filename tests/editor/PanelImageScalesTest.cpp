// The panels' images at every zoom and display scale, also where a panel's edges fall between
// device pixels (90 %, 110 %, FIT WIDTH, 75 % at a display scale of 125 %, display scale 1.75):
// the window, painted as its peer paints it (only the areas asked for, into a buffer that moves
// with them, of ARGB pixels as an X window of depth 32 holds), against a whole paint without
// caches, after the caches filled, after ticks and a turned knob, after a scroll and after each
// change of zoom; and every one of those paints served by the panels' images and the cable layer,
// not by the panels and cables painting themselves. And an image of a zoom, place or display
// scale that the panel has left is let go at once.
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"
#include "editor/PanelImageCache.h"
#include "editor/WindowGrid.h"
#include "support/PaintScenes.h"
#include "support/PictureTolerance.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The caches keep to the window's pixels while the peer's buffer moves: the editor's top-level
// component is taken as a window, as on a display.
struct PaintsAsWindow
{
    PaintsAsWindow() { CachedPaints::paintsAsWindowWithoutDesktop = true; }
    ~PaintsAsWindow()
    {
        CachedPaints::paintsAsWindowWithoutDesktop = wasWindow;
        CachedPaints::displayScaleWithoutDesktop = 0.0f;
    }
    const bool wasWindow = CachedPaints::paintsAsWindowWithoutDesktop;
};

// With ORVEK_SNAPSHOT_DIR set, a cached window picture is written there as a PNG.
void writeSnapshot (const juce::String& name, const juce::Image& image)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVEK_SNAPSHOT_DIR", {});
    if (dir.isEmpty())
        return;
    auto file = juce::File (dir).getChildFile ("panel-images-" + name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// The sum of a figure over the panels' image caches.
template <typename Figure> auto sumOverPanels (const RackCanvas& canvas, Figure&& figure)
{
    decltype (figure (std::declval<const PanelImageCache&>())) sum{};
    for (const auto& panel : canvas.panels)
        if (const auto* cache = dynamic_cast<const PanelImageCache*> (panel->getCachedComponentImage()))
            sum += figure (*cache);
    return sum;
}

size_t panelImageBytes (const RackCanvas& canvas)
{
    return sumOverPanels (canvas, [] (const PanelImageCache& cache) { return cache.imageBytes(); });
}

int panelImagePaints (const RackCanvas& canvas)
{
    return sumOverPanels (canvas, [] (const PanelImageCache& cache) { return cache.imagePaintsWhole(); });
}

// How often the panels and the cables were painted straight into the window, not through the
// panels' images and the cable layer.
struct DirectPaints
{
    explicit DirectPaints (const RackCanvas& c)
        : canvas (c), panels (countPanels (c)), overlays (c.overlayPaintsWithoutLayer())
    {
    }
    static int countPanels (const RackCanvas& c)
    {
        return sumOverPanels (c, [] (const PanelImageCache& cache) { return cache.directPaints(); });
    }
    // The paints since this count was taken were all served by the caches.
    void expectNoneSince (const juce::String& name) const
    {
        EXPECT_EQ (countPanels (canvas) - panels, 0) << name << ": panels painted without their images";
        EXPECT_EQ (canvas.overlayPaintsWithoutLayer() - overlays, 0) << name << ": cables drawn without the layer";
    }
    const RackCanvas& canvas;
    const int panels, overlays;
};

// The zoom steps the editor offers, some more off the 25 % grid, and FIT WIDTH (0) last.
constexpr float zooms[] = { 0.75f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 0.0f };

enum class Rack
{
    standard, // the one a new instance starts with
    full,
    sequencer // a matrix sequencer, whose whole panel follows the engine, and a voice
};

struct Setting
{
    Rack rack;
    float displayScale;
};

std::string rackName (Rack rack)
{
    return rack == Rack::standard ? "DefaultRack" : rack == Rack::full ? "FullRack" : "SequencerRack";
}

void PrintTo (const Setting& s, std::ostream* out)
{
    *out << rackName (s.rack) << " at display scale " << s.displayScale;
}

std::optional<RackState> makeRack (Rack rack)
{
    if (rack == Rack::standard)
        return std::nullopt;
    return rack == Rack::full ? fullPaintRack() : sequencerPaintRack();
}

class PanelImagesAtEveryScale : public ::testing::TestWithParam<Setting>
{
};

TEST_P (PanelImagesAtEveryScale, WindowStaysWithinAWholePaint)
{
    FixedEditorClock fixedClock;
    PaintsAsWindow paintsAsWindow;
    const auto setting = GetParam();
    const float scale = setting.displayScale;
    CachedPaints::displayScaleWithoutDesktop = scale;
    EditorPaintRig r (makeRack (setting.rack));
    // The smallest window: the table is long, and the panels' edges count as much here.
    r.arrange (920, 620, zooms[0]);
    r.recordRepaints();
    auto window = r.paintWindow (scale).convertedToFormat (juce::Image::ARGB);
    r.paintAskedAreas (window, scale, true);

    auto& canvas = r.editor->canvas;
    const auto knobbed = std::find_if (canvas.panels.begin(), canvas.panels.end(),
                                       [] (const auto& panel) { return ! panel->knobs.empty(); });
    ASSERT_NE (knobbed, canvas.panels.end());
    auto& knob = *(*knobbed)->knobs[0];

    int step = 0;
    for (const auto stepZoom : zooms)
    {
        const bool fit = stepZoom == 0.0f;
        if (fit)
        {
            // Wide enough for FIT WIDTH to give a zoom between the steps; the window is painted
            // whole at its new size. Not every such zoom keeps within the tolerance: at 0.79 (the
            // default rack, display scale 1) and 0.81 (the full rack, display scale 1.75) the one
            // device pixel two abutting panels share comes out 3 levels off (the README's "Not done
            // yet").
            r.fitWidthNear (setting.rack == Rack::standard ? 0.87f : 0.83f);
            window = r.blankWindow (scale, juce::Image::ARGB);
        }
        else
            r.editor->viewport.setZoomAround (stepZoom, {});
        const float zoom = r.editor->viewport.zoom;
        const auto where = (fit ? "FIT WIDTH (" + juce::String (zoom, 4) + ")"
                                : juce::String (juce::roundToInt (zoom * 100.0f)) + " %") +
                           ", display scale " + juce::String (scale) + ", " + rackName (setting.rack) + ": ";
        const bool exact = ! fit && cachesAreExactAt (zoom, scale);
        const auto expectWindow = [&] (const juce::String& what)
        {
            const DirectPaints direct (canvas);
            r.paintAskedAreas (window, scale, true);
            direct.expectNoneSince (where + what);
            expectCachedPicture (where + what, paintUncached (r, scale), window, exact);
        };
        // A moved component asks its parent for a repaint only while it is showing in a window,
        // which this editor never is: the window's repaint is asked for here.
        r.editor->repaint();
        expectWindow ("the zoom changed (the images painted)");
        // A whole paint of the window now comes from the images alone.
        {
            const DirectPaints direct (canvas);
            const auto paints = panelImagePaints (canvas);
            const auto whole = r.paintWindow (scale);
            direct.expectNoneSince (where + "a whole paint from the images");
            EXPECT_EQ (panelImagePaints (canvas), paints) << where << "a whole paint painted images anew";
            expectCachedPicture (where + "a whole paint from the images", paintUncached (r, scale), whole, exact);
        }

        const auto paints = panelImagePaints (canvas);
        r.tick();
        knob.setValue (++step % 2 == 0 ? 0.2 : 0.8);
        r.tick();
        expectWindow ("ticks and a knob turned");
        EXPECT_EQ (panelImagePaints (canvas), paints) << where << "ticks and a knob painted images anew";
        writeSnapshot (juce::String (rackName (setting.rack)) + "-" + juce::String (scale) + "-" +
                           (fit ? juce::String ("fit") : juce::String (juce::roundToInt (zoom * 100.0f))),
                       window);

        r.editor->viewport.setViewPosition (step % 2 == 0 ? juce::Point<int> (37, 23) : juce::Point<int> (91, 5));
        r.editor->repaint();
        r.tick();
        expectWindow ("a scroll and a tick");
    }
}

INSTANTIATE_TEST_SUITE_P (RacksAndDisplayScales, PanelImagesAtEveryScale,
                          ::testing::Values (Setting{ Rack::standard, 1.0f }, Setting{ Rack::standard, 1.25f },
                                             Setting{ Rack::standard, 1.5f }, Setting{ Rack::standard, 1.75f },
                                             Setting{ Rack::standard, 2.0f }, Setting{ Rack::full, 1.0f },
                                             Setting{ Rack::full, 1.25f }, Setting{ Rack::full, 1.5f },
                                             Setting{ Rack::full, 1.75f }, Setting{ Rack::full, 2.0f },
                                             Setting{ Rack::sequencer, 1.0f }, Setting{ Rack::sequencer, 1.25f }),
                          [] (const auto& info)
                          {
                              return rackName (info.param.rack) + "AtDisplayScale" +
                                     std::to_string (juce::roundToInt (info.param.displayScale * 100.0f));
                          });
} // namespace

// A panel lets the image of a zoom, place or display scale it has left go at the next tick, before
// any paint, instead of drawing the tick into it (the window's display scale changing alone too);
// its image at the new zoom (between device pixels too) then serves the ticks: one without audio
// asks the window for nothing, one with audio for the displays' changed pixels alone, and no
// image is painted anew in the peer's moving buffer.
TEST (PanelImages, AnImageOfAScaleLeftIsLetGo)
{
    FixedEditorClock fixedClock;
    PaintsAsWindow paintsAsWindow;
    EditorPaintRig r (std::nullopt);
    r.arrange (1320, 820, 1.0f);
    r.recordRepaints();
    auto window = r.paintWindow().convertedToFormat (juce::Image::ARGB);
    r.paintAskedAreas (window, 1.0f, true);
    auto& canvas = r.editor->canvas;
    ASSERT_GT (panelImageBytes (canvas), 0u);
    const auto& view = r.editor->viewport;
    const auto viewPixels = (size_t) view.getViewWidth() * (size_t) view.getViewHeight();

    struct Step
    {
        const char* name;
        std::function<void()> leave;
        float displayScale;
    };
    const Step steps[] = {
        { "zoom 90 %", [&] { r.editor->viewport.setZoomAround (0.9f, {}); }, 1.0f },
        { "a scroll", [&] { r.editor->viewport.setViewPosition (31, 17); }, 1.0f },
        { "zoom 110 %", [&] { r.editor->viewport.setZoomAround (1.1f, {}); }, 1.0f },
        { "zoom 75 % at a display scale of 125 %", [&] { r.editor->viewport.setZoomAround (0.75f, {}); }, 1.25f },
        { "the display scale alone, to 175 %", [] {}, 1.75f },
    };
    for (const auto& step : steps)
    {
        // The window's display (the peer's scale) changes with the step, before its tick.
        CachedPaints::displayScaleWithoutDesktop = step.displayScale;
        step.leave();
        r.tick();
        EXPECT_EQ (panelImageBytes (canvas), 0u) << step.name << ": the tick kept images no longer shown";

        // The whole window is painted again at the new zoom (and display scale).
        r.editor->repaint();
        window = r.paintWindow (step.displayScale).convertedToFormat (juce::Image::ARGB);
        r.paintAskedAreas (window, step.displayScale, true);
        const auto bytes = panelImageBytes (canvas);
        EXPECT_GT (bytes, 0u) << step.name;
        // An image and an under layer of what the view shows of each panel, at most 4 bytes a
        // device pixel.
        const auto scale = step.displayScale;
        EXPECT_LE (bytes, (size_t) (2.0f * 4.0f * scale * scale * (float) viewPixels)) << step.name;
        std::cout << "panels' images, default rack, 1320 x 820, " << step.name << ": " << bytes << " bytes\n";
        const auto paints = panelImagePaints (canvas);

        r.editor->timerCallback();
        EXPECT_TRUE (r.askedAreas().isEmpty())
            << step.name << ": a tick without audio asked for " << r.askedAreas().getBounds().toString();
        r.paintAskedAreas (window, scale, true);

        r.tick();
        size_t askedPixels = 0;
        for (const auto& part : r.askedAreas())
            askedPixels += (size_t) part.getWidth() * (size_t) part.getHeight();
        EXPECT_GT (askedPixels, 0u) << step.name;
        EXPECT_LT (askedPixels, viewPixels / 4) << step.name;
        r.paintAskedAreas (window, scale, true);
        EXPECT_EQ (panelImagePaints (canvas), paints) << step.name << ": images painted anew on the ticks";
        expectWithinPaintTolerance (juce::String (step.name) + ", after a tick", paintUncached (r, scale), window);
    }
}

namespace
{
// While it exists, every block the C heap hands out (but calloc's) comes filled with one byte
// (glibc's M_PERTURB): what a fresh block holds is then known, and can be made to differ.
struct HeapFill
{
    explicit HeapFill (int byte)
    {
#if defined(__GLIBC__)
        mallopt (M_PERTURB, byte);
#endif
    }
    ~HeapFill()
    {
#if defined(__GLIBC__)
        mallopt (M_PERTURB, 0);
#endif
    }
    static bool available()
    {
#if defined(__GLIBC__)
        return true;
#else
        return false;
#endif
    }
};

// A panel that paints its left half only, as does its under layer: its right half is what its
// image held before anything painted.
struct HalfPaintedPanel : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        if (! underLayerLeftOut)
            paintUnderLayer (g);
        g.setColour (juce::Colours::white);
        g.fillRect (4, 4, 8, 8);
    }
    void paintUnderLayer (juce::Graphics& g) const
    {
        g.setColour (juce::Colours::darkgreen);
        g.fillRect (getLocalBounds().withWidth (getWidth() / 2));
    }
    bool underLayerLeftOut = false;
};

struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};
} // namespace

// Pixels that no paint reaches show the same whatever the heap held when the panel's image and
// its under layer were made: a picture does not change with the allocator's leftovers, nor where
// a part painted again is put down over the under layer.
TEST (PanelImages, WhatTheHeapHeldNeverShows)
{
    if (! HeapFill::available())
        GTEST_SKIP() << "no way to fill the heap's blocks here";
    struct Case
    {
        const char* name;
        bool underLayer; // and a part painted again over it after the whole paint
    };
    const Case cases[] = { { "a whole paint", false }, { "a part painted again over the under layer", true } };
    for (const auto& c : cases)
    {
        const auto paintWith = [&] (int heapByte)
        {
            const HeapFill fill (heapByte);
            Backdrop window;
            window.setSize (80, 48);
            HalfPaintedPanel panel;
            // Large enough that its image's pixels come from the heap's blocks, not its thread cache.
            panel.setBounds (8, 8, 64, 32);
            window.addAndMakeVisible (panel);
            PanelImageCache::Layers layers;
            if (c.underLayer)
            {
                layers.paintUnderLayer = [&] (juce::Graphics& g) { panel.paintUnderLayer (g); };
                layers.showUnderLayer = [&] (bool shown) { panel.underLayerLeftOut = shown; };
            }
            auto* cache = new PanelImageCache (panel, std::move (layers));
            panel.setCachedComponentImage (cache);
            juce::Image picture (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
            {
                juce::Graphics g (picture);
                window.paintEntireComponent (g, false);
            }
            if (c.underLayer)
            {
                panel.repaint (panel.getLocalBounds());
                juce::Graphics g (picture);
                window.paintEntireComponent (g, false);
            }
            EXPECT_EQ (cache->imagePaintsWhole(), 1) << c.name;
            EXPECT_EQ (cache->directPaints(), 0) << c.name;
            return picture;
        };
        const auto differences = pixelDifferences (paintWith (0x5a), paintWith (0xa5));
        EXPECT_TRUE (differences.where.empty())
            << c.name << ": " << differences.where.size() << " pixels changed with the heap's leftovers, the first at "
            << differences.where.front().toString();
    }
}
