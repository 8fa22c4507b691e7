#pragma once
// A paint recorded instead of drawn: every call the paint makes on its low-level context is kept,
// in order, to be played back onto JUCE's software renderer later, where it draws the very pixels
// the paint would have drawn there. Questions the paint asks (clip, font) are answered by a
// software renderer that holds the same state but never draws.
//
// Each drawing call also gets a hash of itself and of every state call before it (transforms,
// clips, fills, fonts), and the device area it can reach: two recordings whose calls reaching an
// area hash the same draw the same pixels there, so that area need not be drawn again.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vemla::orvek
{

class PaintRecorder : public juce::LowLevelGraphicsContext
{
public:
    // The state comes from a software renderer on the image (its clip, in the image's pixels).
    PaintRecorder (const juce::Image& image, const juce::RectangleList<int>& clip);

    // Plays every recorded call back onto a context, in order.
    void playBack (juce::LowLevelGraphicsContext& target) const;

    // A hash of the drawing calls that can reach a device area, in order (0 when none does).
    std::uint64_t hashWithin (juce::Rectangle<int> deviceArea) const;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return state.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return state.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return state.getClipBounds(); }
    bool isClipEmpty() const override { return state.isClipEmpty(); }
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override;
    void fillAll() override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;
    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override { return state.getFont(); }
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    using Play = std::function<void (juce::LowLevelGraphicsContext&)>;
    // A call that changes state: it joins the hash of every later drawing call.
    void keepState (std::uint64_t hash, Play play);
    // A call that draws within a device area (user-space bounds under the current transform).
    void keepDrawing (std::uint64_t hash, juce::Rectangle<float> userBounds, Play play);
    void keepDrawingWithin (std::uint64_t hash, juce::Rectangle<int> deviceBounds, Play play);
    juce::AffineTransform currentTransform();

    struct Drawing
    {
        std::uint64_t hash;
        juce::Rectangle<int> reach; // device pixels
    };
    juce::LowLevelGraphicsSoftwareRenderer state;
    std::vector<Play> calls;
    std::vector<Drawing> drawings;
    std::uint64_t stateHash = 0xcbf29ce484222325ull;
};

} // namespace vemla::orvek
