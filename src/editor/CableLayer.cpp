#include "editor/CableLayer.h"

// The JUCE this file repeats is pinned there.
#include "editor/DevicePixels.h"
#include "editor/WindowGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vemla::orvek
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using ListRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;
namespace Fillers = juce::RenderingHelpers::EdgeTableFillers;
namespace Gradients = juce::RenderingHelpers::GradientPixelIterators;

// A pixel with this many fills (a plug's, over a cable's) is worth checking for fills that end in
// one colour whatever lay beneath. Any other pixel keeps every fill (many plugs on one jack may
// give a few hundred): blended in turn they give exactly the renderer's pixel.
constexpr size_t fillsWorthMerging = 5;

// The view is rasterised in bands of rows of at most this many pixels, so that the room a
// rasterisation works in (each pixel's latest fill, and the band's fills) stays small whatever
// the view's size.
constexpr int maximumBandPixels = 1 << 18;

// The views the layer holds: a pixel's place in its row is 16 bits, and the row buffer the
// fillers draw into runs from device x 0; no more pixels than an 8K display shows. A larger view
// (a snapshot at a large scale) would take gigabytes: its paints draw the overlay directly.
constexpr int maximumViewRight = std::numeric_limits<std::uint16_t>::max() + 1;
constexpr std::int64_t maximumViewPixels = 7680 * 4320;

bool layerHolds (juce::Rectangle<int> view)
{
    return view.getRight() <= maximumViewRight &&
           (std::int64_t) view.getWidth() * view.getHeight() <= maximumViewPixels;
}

// The whole pixels a clip of this area takes: the renderer's clips are the smallest whole
// rectangles around transformed ones; an edge a rounding error off a whole pixel is that pixel.
juce::Rectangle<int> wholePixelsAround (juce::Rectangle<float> area)
{
    const auto snap = [] (float v, bool up)
    {
        if (isWholePixel (v))
            return (int) std::round (v);
        return (int) (up ? std::ceil (v) : std::floor (v));
    };
    const int left = snap (area.getX(), false), top = snap (area.getY(), false);
    return { left, top, snap (area.getRight(), true) - left, snap (area.getBottom(), true) - top };
}

// A colour blended over black and over white; two colours blend alike over any pixel when both
// give the same there.
bool sameOverEverything (juce::PixelARGB overBlack, juce::PixelARGB overWhite)
{
    return overBlack.getRed() == overWhite.getRed() && overBlack.getGreen() == overWhite.getGreen() &&
           overBlack.getBlue() == overWhite.getBlue();
}

// A software renderer that draws nothing: each path it is asked to fill is rasterised as JUCE's
// renderer rasterises it (the same edge table, clip and filler), into a buffer of one row of
// clear pixels, and what the filler left on each pixel (the colour the fill blends there) is kept
// for that pixel, in fill order. The context's clip starts as a band of the view's rows: the
// renderer's edge table gives each row the same coverage whatever the clip's top and bottom.
class FillRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    FillRecorder (juce::Rectangle<int> viewArea, juce::Rectangle<int> bandArea, CableLayer::Scratch& scratchSpace)
        : juce::LowLevelGraphicsSoftwareRenderer (juce::Image (juce::Image::ARGB, 1, 1, true), {},
                                                  juce::RectangleList<int> (bandArea)),
          view (viewArea), band (bandArea), scratch (scratchSpace), rowImage (juce::Image::ARGB, 1, 1, true),
          rowPixels (rowImage, juce::Image::BitmapData::readWrite)
    {
        // Every row the fillers address is that one buffer (device x from 0; the view lies right
        // of it, see CableLayer::paint).
        jassert (view.getX() >= 0 && view.getY() >= 0);
        scratch.row.assign ((size_t) view.getRight(), juce::PixelARGB());
        rowPixels.data = reinterpret_cast<juce::uint8*> (scratch.row.data());
        rowPixels.size = scratch.row.size() * sizeof (juce::PixelARGB);
        rowPixels.lineStride = 0;
        rowPixels.pixelStride = (int) sizeof (juce::PixelARGB);
        rowPixels.width = view.getRight();
        rowPixels.height = band.getBottom();
        // Every entry is 0 between bands (finish sets back those it reads).
        const auto bandPixels = (size_t) band.getWidth() * (size_t) band.getHeight();
        if (scratch.lastFill.size() < bandPixels)
            scratch.lastFill.resize (bandPixels, 0u);
        scratch.recorded.clear();
    }

    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // As SoftwareRendererSavedState::fillPath and fillShape draw it.
        auto& state = *stack;
        if (state.clip == nullptr)
            return;
        const auto* clip = dynamic_cast<const ListRegion*> (state.clip.get());
        if (clip == nullptr)
        {
            unsupported = true;
            return;
        }
        const auto trans = state.transform.getTransformWith (t);
        const auto clipBounds = clip->getClipBounds();
        if (! path.getBoundsTransformed (trans).getSmallestIntegerContainer().intersects (clipBounds))
            return;
        juce::EdgeTable table (clipBounds, path, trans);
        juce::RectangleList<int> outside (table.getMaximumBounds());
        if (outside.subtract (clip->clip))
            for (const auto& r : outside)
                table.excludeRectangle (r);
        if (table.isEmpty())
            return;

        const auto& fill = state.fillType;
        if (fill.isGradient())
            keepGradient (table, state);
        else if (fill.isTiledImage())
            unsupported = true;
        else
        {
            Fillers::SolidColour<juce::PixelARGB, false> filler (rowPixels, fill.colour.getPixelARGB());
            keep (table, filler);
        }
    }

    void drawLine (const juce::Line<float>& line) override
    {
        juce::Path p;
        p.addLineSegment (line, 1.0f);
        fillPath (p, {});
    }

    // The overlay draws shapes only: anything else is drawn directly by its owner.
    void fillRect (const juce::Rectangle<int>&, bool) override { unsupported = true; }
    void fillRect (const juce::Rectangle<float>&) override { unsupported = true; }
    void fillRectList (const juce::RectangleList<float>&) override { unsupported = true; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { unsupported = true; }
    void drawGlyph (int, const juce::AffineTransform&) override { unsupported = true; }
    void beginTransparencyLayer (float) override { unsupported = true; }
    void endTransparencyLayer() override {}

    // Appends each pixel of the band's rows with its fills in order, row by row (rowStarts gets
    // the first entry of each of those rows); fills that give a pixel one colour whatever lay
    // beneath are kept as that colour. False when a pixel has more fills than an entry counts.
    bool finish (std::vector<std::uint32_t>& rowStarts, std::vector<CableLayer::PixelFills>& pixels,
                 std::vector<juce::PixelARGB>& fills)
    {
        const auto& recorded = scratch.recorded;
        auto& newestFirst = scratch.newestFirst;
        const auto width = (size_t) band.getWidth();
        bool countable = true;
        for (size_t y = 0; y < (size_t) band.getHeight(); ++y)
        {
            rowStarts[(size_t) (band.getY() - view.getY()) + y] = (std::uint32_t) pixels.size();
            auto* last = scratch.lastFill.data() + y * width;
            for (size_t x = 0; x < width; ++x)
            {
                const auto newest = last[x];
                if (newest == 0)
                    continue;
                last[x] = 0;
                newestFirst.clear();
                for (auto node = newest; node != 0; node = recorded[node - 1].previous)
                    newestFirst.push_back (recorded[node - 1].fill);
                const auto first = fills.size();
                if (newestFirst.size() < fillsWorthMerging)
                    fills.insert (fills.end(), newestFirst.rbegin(), newestFirst.rend());
                else
                    keepChain (fills);
                const auto count = fills.size() - first;
                countable = countable && count <= std::numeric_limits<std::uint16_t>::max();
                pixels.push_back ({ (std::uint16_t) x, (std::uint16_t) count, (std::uint32_t) first });
            }
        }
        return countable;
    }

    bool unsupported = false;

private:
    template <class Filler> struct Keeper
    {
        Filler& filler;
        FillRecorder& recorder;
        int y = 0;

        void setEdgeTableYPos (int newY)
        {
            y = newY;
            filler.setEdgeTableYPos (newY);
        }
        void handleEdgeTablePixel (int x, int level)
        {
            filler.handleEdgeTablePixel (x, level);
            recorder.take (x, y, 1);
        }
        void handleEdgeTablePixelFull (int x)
        {
            filler.handleEdgeTablePixelFull (x);
            recorder.take (x, y, 1);
        }
        void handleEdgeTableLine (int x, int width, int level)
        {
            filler.handleEdgeTableLine (x, width, level);
            recorder.take (x, y, width);
        }
        void handleEdgeTableLineFull (int x, int width)
        {
            filler.handleEdgeTableLineFull (x, width);
            recorder.take (x, y, width);
        }
    };

    template <class Filler> void keep (const juce::EdgeTable& table, Filler& filler)
    {
        Keeper<Filler> keeper{ filler, *this };
        table.iterate (keeper);
    }

    void keepGradient (const juce::EdgeTable& table, SavedState& state)
    {
        // As fillShape prepares a gradient and fillWithGradient draws it.
        auto gradient = *state.fillType.gradient;
        gradient.multiplyOpacity (state.fillType.getOpacity());
        auto t = state.transform.getTransformWith (state.fillType.transform).translated (-0.5f, -0.5f);
        const bool isIdentity = t.isOnlyTranslation();
        if (isIdentity)
        {
            gradient.point1.applyTransform (t);
            gradient.point2.applyTransform (t);
            t = {};
        }
        juce::HeapBlock<juce::PixelARGB> lookup;
        const auto entries = gradient.createLookupTable (t, lookup);
        if (! gradient.isRadial)
        {
            Fillers::Gradient<juce::PixelARGB, Gradients::Linear> filler (rowPixels, gradient, t, lookup, entries);
            keep (table, filler);
        }
        else if (isIdentity)
        {
            Fillers::Gradient<juce::PixelARGB, Gradients::Radial> filler (rowPixels, gradient, t, lookup, entries);
            keep (table, filler);
        }
        else
        {
            Fillers::Gradient<juce::PixelARGB, Gradients::TransformedRadial> filler (rowPixels, gradient, t, lookup,
                                                                                     entries);
            keep (table, filler);
        }
    }

    // The colours the filler left on a run of the row (device pixels) are kept and cleared.
    void take (int x, int y, int width)
    {
        const auto rowIndex = (size_t) (y - band.getY()) * (size_t) band.getWidth();
        for (int i = x; i < x + width; ++i)
        {
            auto& pixel = scratch.row[(size_t) i];
            if (pixel.getNativeARGB() == 0)
                continue; // a clear colour changes nothing
            auto& last = scratch.lastFill[rowIndex + (size_t) (i - band.getX())];
            scratch.recorded.push_back ({ pixel, last });
            last = (std::uint32_t) scratch.recorded.size();
            pixel = juce::PixelARGB();
        }
    }

    // A pixel's fills (newestFirst): one opaque colour when they give the same over black and over
    // white (so over anything: each blend keeps the order of the colours beneath), else all of them.
    void keepChain (std::vector<juce::PixelARGB>& fills)
    {
        const auto& newestFirst = scratch.newestFirst;
        juce::PixelARGB overBlack (255, 0, 0, 0), overWhite (255, 255, 255, 255);
        for (auto f = newestFirst.rbegin(); f != newestFirst.rend(); ++f)
        {
            overBlack.blend (*f);
            overWhite.blend (*f);
        }
        if (sameOverEverything (overBlack, overWhite))
            fills.push_back (overBlack);
        else
            fills.insert (fills.end(), newestFirst.rbegin(), newestFirst.rend());
    }

    juce::Rectangle<int> view, band;
    CableLayer::Scratch& scratch;
    juce::Image rowImage;
    juce::Image::BitmapData rowPixels;
};

template <class Pixel>
void blendFills (const juce::Image::BitmapData& target, const juce::RectangleList<int>& deviceClip,
                 juce::Point<int> shift, juce::Rectangle<int> view, const std::vector<std::uint32_t>& rowStarts,
                 const std::vector<CableLayer::PixelFills>& pixels, const std::vector<juce::PixelARGB>& fills)
{
    for (const auto& deviceArea : deviceClip)
    {
        const auto area = (deviceArea - shift).getIntersection (view);
        const int left = area.getX() - view.getX(), right = area.getRight() - view.getX();
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto rowIndex = (size_t) (y - view.getY());
            const auto end = pixels.begin() + rowStarts[rowIndex + 1];
            auto p = std::lower_bound (pixels.begin() + rowStarts[rowIndex], end, left,
                                       [] (const CableLayer::PixelFills& f, int x) { return f.x < x; });
            auto* line = target.getLinePointer (y + shift.y);
            for (; p != end && p->x < right; ++p)
            {
                auto* pixel = reinterpret_cast<Pixel*> (line + (p->x + view.getX() + shift.x) * target.pixelStride);
                for (auto f = fills.begin() + p->first, last = f + p->count; f != last; ++f)
                    pixel->blend (*f);
            }
        }
    }
}
} // namespace

bool CableLayer::paint (juce::Graphics& g, const juce::Component& owner, std::uint64_t contentKey,
                        const std::function<void (juce::Graphics&)>& paintOverlay)
{
    served = false;
    const auto device = cacheableDeviceStateOf (g);
    if (! device || ! device->clipRegion)
        return false;
    const auto& t = device->transform;
    const auto target = deviceImageOf (g);
    if (t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 <= 0.0f || t.mat11 <= 0.0f || ! target.isValid() ||
        (target.getFormat() != juce::Image::ARGB && target.getFormat() != juce::Image::RGB))
        return false;

    const auto window = windowPixelsOf (owner, t, device->clipBounds);
    const auto shift = window.shift;
    const auto& windowTransform = window.transform;
    // Only device pixels from (0, 0) on: any paint's clip lies there, and so do the renderer's
    // fills (its edge tables find a pixel by a division that rounds toward 0, which puts a
    // shape's coverage left of device x 0 on the wrong pixel). A picture whose origin lies
    // inside the view (a snapshot, a drag image) has the rest of the view there.
    auto viewArea = wholePixelsAround (areaInView (owner).transformedBy (windowTransform));
    viewArea = viewArea.withLeft (std::max (0, viewArea.getX())).withTop (std::max (0, viewArea.getY()));
    if (! viewArea.contains (device->clipBounds - shift) || ! layerHolds (viewArea))
        return false;

    const bool same = contentKey == key && windowTransform == transform && viewArea == view;
    if (! held || ! same)
    {
        // The first paint of the whole view after a change, a scroll or a zoom (and each step of a
        // drag or a pan) draws the overlay itself, on the window's grid: a run of such paints does
        // not rasterise the layer each time. The next paint of the same, or of a part, does.
        auto windowClip = *device->clipRegion;
        windowClip.offsetAll (-shift);
        if (! same && windowClip.containsRectangle (viewArea))
        {
            // What it holds is stale, but its room serves the next rasterisation.
            held = false;
            drawable = false;
            key = contentKey;
            transform = windowTransform;
            view = viewArea;
            if (shift.isOrigin())
                paintOverlay (g);
            else
                paintOnWindowGrid (target, t, *device->clipRegion, shift, paintOverlay);
            served = true;
            return true;
        }
        key = contentKey;
        transform = windowTransform;
        view = viewArea;
        held = true;
        drawable = rasterise (windowTransform, viewArea, paintOverlay);
    }
    if (! drawable)
        return false;
    putDown (g, *device->clipRegion, shift);
    served = true;
    return true;
}

bool CableLayer::rasterise (const juce::AffineTransform& windowTransform, juce::Rectangle<int> viewArea,
                            const std::function<void (juce::Graphics&)>& paintOverlay)
{
    // Into the room the last rasterisation took (see paint).
    rowStarts.assign ((size_t) viewArea.getHeight() + 1, 0u);
    pixels.clear();
    fills.clear();

    const int bandRows = std::max (1, maximumBandPixels / std::max (1, viewArea.getWidth()));
    bool recorded = true;
    for (int top = viewArea.getY(); recorded && top < viewArea.getBottom(); top += bandRows)
    {
        const auto band = viewArea.withTop (top).withHeight (std::min (bandRows, viewArea.getBottom() - top));
        FillRecorder recorder (viewArea, band, scratch);
        {
            juce::Graphics g (recorder);
            g.addTransform (windowTransform);
            paintOverlay (g);
        }
        recorded = ! recorder.unsupported && recorder.finish (rowStarts, pixels, fills);
    }
    if (! recorded)
    {
        letGo();
        return false;
    }
    rowStarts.back() = (std::uint32_t) pixels.size();
    ++rasterised;
    // Room well beyond what is held goes (the view or the rack shrank).
    if (pixels.capacity() > pixels.size() + pixels.size() / 4)
        pixels.shrink_to_fit();
    if (fills.capacity() > fills.size() + fills.size() / 4)
        fills.shrink_to_fit();
    return true;
}

void CableLayer::putDown (juce::Graphics& g, const juce::RectangleList<int>& deviceClip, juce::Point<int> shift) const
{
    auto target = deviceImageOf (g);
    const juce::Image::BitmapData pixelsOut (target, juce::Image::BitmapData::readWrite);
    if (pixelsOut.pixelFormat == juce::Image::ARGB)
        blendFills<juce::PixelARGB> (pixelsOut, deviceClip, shift, view, rowStarts, pixels, fills);
    else
        blendFills<juce::PixelRGB> (pixelsOut, deviceClip, shift, view, rowStarts, pixels, fills);
}

void CableLayer::release()
{
    held = false;
    drawable = false;
    served = false;
    letGo();
}

void CableLayer::letGo()
{
    rowStarts = std::vector<std::uint32_t>();
    pixels = std::vector<PixelFills>();
    fills = std::vector<juce::PixelARGB>();
    scratch = Scratch();
}

size_t CableLayer::bytes() const
{
    return rowStarts.capacity() * sizeof (std::uint32_t) + pixels.capacity() * sizeof (PixelFills) +
           fills.capacity() * sizeof (juce::PixelARGB);
}

size_t CableLayer::scratchBytes() const
{
    return scratch.row.capacity() * sizeof (juce::PixelARGB) + scratch.lastFill.capacity() * sizeof (std::uint32_t) +
           scratch.recorded.capacity() * sizeof (RecordedFill) +
           scratch.newestFirst.capacity() * sizeof (juce::PixelARGB);
}

} // namespace vemla::orvek
