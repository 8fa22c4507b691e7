/*
 * Records paint calls through two helpers: keepState folds a state call's hash into stateHash, and
 * keepDrawing stores a drawing's hash, mixed with stateHash, beside the device rectangle it can
 * touch. Both append a lambda to one list, which playBack runs in order. State calls also go to
 * the software renderer in state, because reaches are computed from the transform, clip and font
 * it holds at that moment. Lambdas capture their arguments by value, since the caller's objects
 * may be gone by playback.
 */
#include "editor/PaintRecorder.h"

#include "editor/DevicePixels.h"

#include <cstring>

namespace vemla::orvek
{
namespace
{
// 64-bit FNV-1a over the bytes of what is added.
struct Hash
{
    std::uint64_t value = 0xcbf29ce484222325ull;

    Hash& bytes (const void* data, size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
        return *this;
    }
    // Hashes the object's raw bytes, so 0.0f and -0.0f hash apart although they compare equal,
    // which at worst makes equal drawings look different. The assertion keeps out types such as
    // juce::String, which need their own overload.
    template <typename T> Hash& add (const T& v)
    {
        static_assert (std::is_trivially_copyable_v<T>);
        return bytes (&v, sizeof (T));
    }
    Hash& add (juce::Rectangle<int> r) { return add (r.getX()).add (r.getY()).add (r.getWidth()).add (r.getHeight()); }
    Hash& add (juce::Rectangle<float> r)
    {
        return add (r.getX()).add (r.getY()).add (r.getWidth()).add (r.getHeight());
    }
    Hash& add (const juce::AffineTransform& t)
    {
        return add (t.mat00).add (t.mat01).add (t.mat02).add (t.mat10).add (t.mat11).add (t.mat12);
    }
    Hash& add (juce::Colour c) { return add (c.getARGB()); }
    Hash& add (const juce::String& s) { return bytes (s.toRawUTF8(), s.getNumBytesAsUTF8()); }
    Hash& add (const juce::Path& path)
    {
        add (path.isUsingNonZeroWinding());
        for (juce::Path::Iterator i (path); i.next();)
            add ((int) i.elementType).add (i.x1).add (i.y1).add (i.x2).add (i.y2).add (i.x3).add (i.y3);
        return *this;
    }
    // Hashes the pixels and not the image's identity, so an image repainted in place changes the
    // hash. The cost grows with the pixel count.
    Hash& add (const juce::Image& image)
    {
        if (! image.isValid())
            return add (0);
        add ((int) image.getFormat()).add (image.getWidth()).add (image.getHeight());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // Goes row by row because rows may lie further apart than width times pixelStride, and the
        // padding between them must stay out of the hash.
        for (int y = 0; y < pixels.height; ++y)
            bytes (pixels.getLinePointer (y), (size_t) (pixels.width * pixels.pixelStride));
        return *this;
    }
    Hash& add (const juce::FillType& fill)
    {
        add (fill.colour).add (fill.transform).add (fill.image);
        if (const auto* gradient = fill.gradient.get())
        {
            add (gradient->point1.x).add (gradient->point1.y).add (gradient->point2.x).add (gradient->point2.y);
            add (gradient->isRadial);
            for (int i = 0; i < gradient->getNumColours(); ++i)
                add (gradient->getColourPosition (i)).add (gradient->getColour (i));
        }
        return *this;
    }
    Hash& add (const juce::Font& font)
    {
        return add (font.getTypefaceName())
            .add (font.getTypefaceStyle())
            .add (font.getStyleFlags())
            .add (font.getHeight())
            .add (font.getHorizontalScale())
            .add (font.getExtraKerningFactor());
    }
};

// Call kinds, so that two different calls with equal arguments hash apart.
enum class Call : int
{
    setOrigin = 1,
    addTransform,
    clipToRectangle,
    clipToRectangleList,
    excludeClipRectangle,
    clipToPath,
    clipToImageAlpha,
    saveState,
    restoreState,
    beginLayer,
    endLayer,
    setFill,
    setOpacity,
    setInterpolation,
    fillAll,
    fillRect,
    fillRectFloat,
    fillRectList,
    fillPath,
    drawImage,
    drawLine,
    setFont,
    drawGlyph,
};

Hash hashOf (Call call)
{
    return Hash().add (call);
}
} // namespace

PaintRecorder::PaintRecorder (const juce::Image& image, const juce::RectangleList<int>& clip) : state (image, {}, clip)
{
}

// Leaves the target with whatever state the last recorded call set; nothing is saved or restored
// around the run.
void PaintRecorder::playBack (juce::LowLevelGraphicsContext& target) const
{
    for (const auto& call : calls)
        call (target);
}

// Hashes are mixed in recording order, so the same drawings in another order give another result.
// With reaches at x 0 to 10 and 20 to 30, an area at x 5 to 15 takes in only the first, so new
// arguments in the second leave its hash alone.
std::uint64_t PaintRecorder::hashWithin (juce::Rectangle<int> deviceArea) const
{
    Hash hash;
    bool any = false;
    for (const auto& drawing : drawings)
        if (drawing.reach.intersects (deviceArea))
        {
            hash.add (drawing.hash);
            any = true;
        }
    return any ? hash.value : 0;
}

juce::AffineTransform PaintRecorder::currentTransform()
{
    juce::Graphics g (state);
    const auto device = deviceStateOf (g);
    return device ? device->transform : juce::AffineTransform();
}

// The new hash is mixed into the old one, so stateHash stands for the whole history of state
// calls. A restoreState does not bring an earlier value back: a drawing after save, setFill and
// restore hashes differently from one without them, even if its pixels are the same.
void PaintRecorder::keepState (std::uint64_t hash, Play play)
{
    stateHash = Hash().add (stateHash).add (hash).value;
    calls.push_back (std::move (play));
}

// Must run while state still has the transform the call will be played under. Under the identity,
// bounds of x 10.2 to 15.2 round out to 10 to 16 and become 9 to 17 with the extra pixel.
void PaintRecorder::keepDrawing (std::uint64_t hash, juce::Rectangle<float> userBounds, Play play)
{
    // Anti-aliased edges reach a pixel past the shape.
    keepDrawingWithin (hash, userBounds.transformedBy (currentTransform()).getSmallestIntegerContainer().expanded (1),
                       std::move (play));
}

// Mixes in stateHash as it is now and leaves it unchanged, so a drawing does not alter the hash of
// later ones.
void PaintRecorder::keepDrawingWithin (std::uint64_t hash, juce::Rectangle<int> deviceBounds, Play play)
{
    drawings.push_back ({ Hash().add (stateHash).add (hash).value, deviceBounds });
    calls.push_back (std::move (play));
}

void PaintRecorder::setOrigin (juce::Point<int> origin)
{
    state.setOrigin (origin);
    keepState (hashOf (Call::setOrigin).add (origin.x).add (origin.y).value,
               [origin] (auto& g) { g.setOrigin (origin); });
}

void PaintRecorder::addTransform (const juce::AffineTransform& t)
{
    state.addTransform (t);
    keepState (hashOf (Call::addTransform).add (t).value, [t] (auto& g) { g.addTransform (t); });
}

bool PaintRecorder::clipToRectangle (const juce::Rectangle<int>& r)
{
    keepState (hashOf (Call::clipToRectangle).add (r).value, [r] (auto& g) { g.clipToRectangle (r); });
    // The answer has to come from the state renderer now, as the result of the call made at
    // playback is thrown away.
    return state.clipToRectangle (r);
}

bool PaintRecorder::clipToRectangleList (const juce::RectangleList<int>& list)
{
    auto hash = hashOf (Call::clipToRectangleList);
    for (const auto& r : list)
        hash.add (r);
    keepState (hash.value, [list] (auto& g) { g.clipToRectangleList (list); });
    return state.clipToRectangleList (list);
}

void PaintRecorder::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    state.excludeClipRectangle (r);
    keepState (hashOf (Call::excludeClipRectangle).add (r).value, [r] (auto& g) { g.excludeClipRectangle (r); });
}

void PaintRecorder::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    state.clipToPath (path, t);
    keepState (hashOf (Call::clipToPath).add (path).add (t).value, [path, t] (auto& g) { g.clipToPath (path, t); });
}

void PaintRecorder::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    state.clipToImageAlpha (image, t);
    keepState (hashOf (Call::clipToImageAlpha).add (image).add (t).value,
               [image, t] (auto& g) { g.clipToImageAlpha (image, t); });
}

void PaintRecorder::saveState()
{
    state.saveState();
    keepState (hashOf (Call::saveState).value, [] (auto& g) { g.saveState(); });
}

void PaintRecorder::restoreState()
{
    state.restoreState();
    keepState (hashOf (Call::restoreState).value, [] (auto& g) { g.restoreState(); });
}

// Recorded as a drawing, so the opacity reaches an area's hash through this entry and not through
// stateHash. The entry is made before state opens the layer, while clip and transform are still
// those outside it.
void PaintRecorder::beginTransparencyLayer (float opacity)
{
    // The layer is put down over its whole clip when it ends.
    const auto reach = state.getClipBounds().toFloat();
    keepDrawing (hashOf (Call::beginLayer).add (opacity).value, reach,
                 [opacity] (auto& g) { g.beginTransparencyLayer (opacity); });
    state.beginTransparencyLayer (opacity);
}

// The state closes its layer first, so the reach is computed from the clip and transform that hold
// outside the layer.
void PaintRecorder::endTransparencyLayer()
{
    state.endTransparencyLayer();
    keepDrawing (hashOf (Call::endLayer).value, state.getClipBounds().toFloat(),
                 [] (auto& g) { g.endTransparencyLayer(); });
}

void PaintRecorder::setFill (const juce::FillType& fill)
{
    state.setFill (fill);
    keepState (hashOf (Call::setFill).add (fill).value, [fill] (auto& g) { g.setFill (fill); });
}

void PaintRecorder::setOpacity (float opacity)
{
    state.setOpacity (opacity);
    keepState (hashOf (Call::setOpacity).add (opacity).value, [opacity] (auto& g) { g.setOpacity (opacity); });
}

void PaintRecorder::setInterpolationQuality (juce::Graphics::ResamplingQuality quality)
{
    state.setInterpolationQuality (quality);
    keepState (hashOf (Call::setInterpolation).add (quality).value,
               [quality] (auto& g) { g.setInterpolationQuality (quality); });
}

void PaintRecorder::fillAll()
{
    keepDrawing (hashOf (Call::fillAll).value, state.getClipBounds().toFloat(), [] (auto& g) { g.fillAll(); });
}

void PaintRecorder::fillRect (const juce::Rectangle<int>& r, bool replaceExistingContents)
{
    keepDrawing (hashOf (Call::fillRect).add (r).add (replaceExistingContents).value, r.toFloat(),
                 [r, replaceExistingContents] (auto& g) { g.fillRect (r, replaceExistingContents); });
}

void PaintRecorder::fillRect (const juce::Rectangle<float>& r)
{
    keepDrawing (hashOf (Call::fillRectFloat).add (r).value, r, [r] (auto& g) { g.fillRect (r); });
}

// One reach covers the whole list: rectangles at x 0 to 10 and 90 to 100 also claim the gap
// between them, which can only cause a needless redraw.
void PaintRecorder::fillRectList (const juce::RectangleList<float>& list)
{
    auto hash = hashOf (Call::fillRectList);
    for (const auto& r : list)
        hash.add (r);
    keepDrawing (hash.value, list.getBounds(), [list] (auto& g) { g.fillRectList (list); });
}

void PaintRecorder::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    keepDrawing (hashOf (Call::fillPath).add (path).add (t).value, path.getBoundsTransformed (t),
                 [path, t] (auto& g) { g.fillPath (path, t); });
}

// The kept image shares its pixels with the caller's, so they must stay unchanged until playback
// for the hash to match what is drawn.
void PaintRecorder::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    keepDrawing (hashOf (Call::drawImage).add (image).add (t).value, image.getBounds().toFloat().transformedBy (t),
                 [image, t] (auto& g) { g.drawImage (image, t); });
}

// A level line has bounds of zero height, so they are widened first: a line from (2, 5) to (10, 5)
// gives x 1 to 11 and y 4 to 6.
void PaintRecorder::drawLine (const juce::Line<float>& line)
{
    keepDrawing (hashOf (Call::drawLine).add (line.getStart()).add (line.getEnd()).value,
                 juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (1.0f),
                 [line] (auto& g) { g.drawLine (line); });
}

void PaintRecorder::setFont (const juce::Font& font)
{
    // drawGlyph measures its reach with this font, so state must have it before the first glyph.
    state.setFont (font);
    keepState (hashOf (Call::setFont).add (font).value, [font] (auto& g) { g.setFont (font); });
}

void PaintRecorder::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    // A glyph lies within a few font heights of its origin on the baseline.
    const auto& font = state.getFont();
    // With a height of 20 and a scale of 1 the reach runs from x -20 to 60 and y -40 to 20, before
    // t is applied.
    const float h = font.getHeight(), w = h * font.getHorizontalScale();
    keepDrawing (hashOf (Call::drawGlyph).add (glyphNumber).add (t).value,
                 juce::Rectangle<float> (-w, -2.0f * h, 4.0f * w, 3.0f * h).transformedBy (t),
                 [glyphNumber, t] (auto& g) { g.drawGlyph (glyphNumber, t); });
}

} // namespace vemla::orvek
