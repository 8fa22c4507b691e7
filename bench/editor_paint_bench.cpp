// The editor's paint: the whole window (paintEntireComponent into an image, as the window's peer
// paints it) of the default rack and of full racks of 64 modules and 194 cables (random, or fanned
// out across the panels' displays), at 1320 x 820
// and 1920 x 1080, and the whole canvas of the full rack (as a zoomed-out view paints it). Each
// paint is timed by the thread's CPU time after a tick of audio and of the editor's timer (so the
// displays move and the timer's repaints are in); median_ms is the figure to read.
#include "ThreadClock.h"

#include "../tests/support/PaintScenes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// 0: the default rack, 1: the full rack, 2: the dense rack.
std::optional<RackState> paintRack (int which)
{
    if (which == 0)
        return std::nullopt;
    return which == 1 ? fullPaintRack() : densePaintRack();
}

// Times each paint by the thread's CPU time and reports the median and the fastest paint in ms.
// Before each paint (untimed) 83 ms of audio run and the editor's timer ticks, as in a session.
void timePaints (benchmark::State& state, EditorPaintRig& r, const std::function<void()>& paint,
                 const std::function<void()>& before = {})
{
    paint(); // the first paint builds whatever the later ones keep
    std::vector<double> ms;
    for (auto _ : state)
    {
        if (before)
            before();
        else
            r.tick();
        const double start = bench::threadNanoseconds();
        paint();
        const double elapsed = bench::threadNanoseconds() - start;
        state.SetIterationTime (elapsed * 1e-9);
        ms.push_back (elapsed * 1e-6);
    }
    std::sort (ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["min_ms"] = ms.front();
}

// One tick of the editor's timer and the window's repaint of the areas it asked for: what an
// open window costs 12 times a second. Kept out of line so that callgrind can count it alone
// (--toggle-collect='*timerTickAndRepaint*').
[[gnu::noinline]] void timerTickAndRepaint (EditorPaintRig& r, juce::Image& window, float displayScale = 1.0f)
{
    r.editor->timerCallback();
    r.paintAskedAreas (window, displayScale);
}

// A cable's colour changed in the rack, as an edit changes it: the editor's timer sees the new
// revision and the window repaints the view. Out of line for callgrind as above
// (--toggle-collect='*cableChangeAndRepaint*'); the tick after it rasterises the cable layer.
[[gnu::noinline]] void cableChangeAndRepaint (EditorPaintRig& r, juce::Image& window, float displayScale, size_t cable)
{
    {
        auto& store = r.rig.processor->rackStore;
        const std::scoped_lock lock (store.mutex);
        auto& colour = store.state.cables[cable % store.state.cables.size()].colour;
        colour = (std::uint8_t) ((colour + 1) % numCableColours);
        ++store.revision;
    }
    r.editor->timerCallback();
    r.paintAskedAreas (window, displayScale);
}
} // namespace

// Arguments: rack (0 default, 1 full, 2 dense), window width, height.
static void editorWindowPaint (benchmark::State& state)
{
    EditorPaintRig r (paintRack ((int) state.range (0)));
    r.arrange ((int) state.range (1), (int) state.range (2), 1.0f);
    timePaints (state, r, [&] { benchmark::DoNotOptimize (r.paintWindow()); });
}
BENCHMARK (editorWindowPaint)
    ->ArgNames ({ "rack", "w", "h" })
    ->Args ({ 0, 1320, 820 })
    ->Args ({ 0, 1920, 1080 })
    ->Args ({ 1, 1320, 820 })
    ->Args ({ 1, 1920, 1080 })
    ->Args ({ 2, 1320, 820 })
    ->Args ({ 2, 1920, 1080 })
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (20);

static void editorWholeCanvasPaint (benchmark::State& state)
{
    EditorPaintRig r (fullPaintRack());
    // A window that shows the whole rack at 75 %, so no panel is out of view: the timer's tick
    // lets the images of panels out of view go, and they would be painted afresh.
    r.arrange (3700, 2700, 0.75f);
    const auto& view = r.editor->viewport;
    if (! view.getViewArea().contains (view.getViewedComponent()->getLocalBounds()))
    {
        state.SkipWithError ("the window does not show the whole rack");
        return;
    }
    timePaints (state, r, [&] { benchmark::DoNotOptimize (r.paintCanvas()); });
}
BENCHMARK (editorWholeCanvasPaint)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);

// Arguments: rack (0 default, 1 full, 2 dense), zoom in percent. 83 ms of audio run (untimed)
// before each tick, 1320 x 820.
static void editorTimerTick (benchmark::State& state)
{
    EditorPaintRig r (paintRack ((int) state.range (0)));
    r.arrange (1320, 820, (float) state.range (1) / 100.0f);
    r.recordRepaints();
    // An X window's picture is ARGB (depth 32), as on the display the editor CPU tool opens.
    auto window = r.paintWindow().convertedToFormat (juce::Image::ARGB);
    timePaints (
        state, r, [&] { timerTickAndRepaint (r, window); }, [&] { r.rig.render (4000, 512); });
}
BENCHMARK (editorTimerTick)
    ->ArgNames ({ "rack", "zoom" })
    ->Args ({ 0, 100 })
    ->Args ({ 0, 90 })
    ->Args ({ 1, 100 })
    ->Args ({ 1, 90 })
    ->Args ({ 2, 100 })
    ->Args ({ 2, 90 })
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (30);

// Arguments: rack (0 default, 1 full, 2 dense), zoom in percent, display scale in percent. A
// cable's change and the window's repaint, then 83 ms of audio (untimed) and the tick after it,
// whose paint rasterises the cable layer again; both timed together, 1320 x 820.
static void editorCableChange (benchmark::State& state)
{
    EditorPaintRig r (paintRack ((int) state.range (0)));
    r.arrange (1320, 820, (float) state.range (1) / 100.0f);
    r.recordRepaints();
    const float scale = (float) state.range (2) / 100.0f;
    auto window = r.paintWindow (scale).convertedToFormat (juce::Image::ARGB);
    r.rig.render (4000, 512);
    timerTickAndRepaint (r, window, scale);
    std::vector<double> ms;
    size_t cable = 0;
    for (auto _ : state)
    {
        r.rig.render (4000, 512);
        const double start = bench::threadNanoseconds();
        cableChangeAndRepaint (r, window, scale, cable++);
        double elapsed = bench::threadNanoseconds() - start;
        r.rig.render (4000, 512);
        const double tickStart = bench::threadNanoseconds();
        timerTickAndRepaint (r, window, scale);
        elapsed += bench::threadNanoseconds() - tickStart;
        state.SetIterationTime (elapsed * 1e-9);
        ms.push_back (elapsed * 1e-6);
    }
    std::sort (ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["layer_rasterisations"] = r.editor->canvas.cableLayerRasterisations();
}
BENCHMARK (editorCableChange)
    ->ArgNames ({ "rack", "zoom", "scale" })
    ->Args ({ 2, 100, 100 })
    ->Args ({ 2, 150, 200 })
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (5);
