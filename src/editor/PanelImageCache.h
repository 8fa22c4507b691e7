#pragma once
// A module panel (with its knobs, jacks and buttons) painted into an image as it is shown, then
// shown by copying the image. What is drawn again, and when:
// - the whole panel, when its size or the scale changed, or when anything but the editor's timer
//   repainted the whole panel;
// - a child's area, when that child repainted itself (a knob turned, a button changed);
// - only the panel's live areas (displays, lamps, meters), when the editor's timer repainted it:
//   nothing else on a panel moves with the engine. Their paint is recorded at once; a live area
//   whose recorded drawing is the one of the last tick keeps its pixels, the others are drawn
//   into the image by playing the recording back, and the window is asked to show only the
//   pixels that came out different: a display that did not move costs the window nothing.
// A part is drawn again over a copy of the panel's under layer (face, title, information box),
// kept as a second image, so the face's gradients are not computed again.
// The image is painted with the device's own transform, so its pixels are those the panel would
// paint straight into the window; it is kept while that transform (zoom, display scale, scroll
// position, window) stays the same, and let go as soon as the panel moves in its window or the
// window's display scale changes. The window's own pixel grid counts here: the peer's buffer,
// which moves with the areas it paints, does not. Where the panel's edges fall between device pixels (a zoom such as 90
// %, 75 % at a display scale of 125 %), the image is painted at that same fractional position and keeps the panel's
// coverage of its edge pixels as alpha: blended over the wood and the neighbours' edges, it gives the whole paint's
// pixels within a level or two at those edges, and the very same pixels elsewhere. Where the context is not JUCE's
// software renderer, or rotates or mirrors, the panel paints itself directly and holds no image.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vemla::orvek
{

class PaintRecorder;

class PanelImageCache : public juce::CachedComponentImage
{
public:
    // What the cache asks of its panel: the areas (local coordinates) that follow the engine; a
    // painter of what lies under everything else on the panel; a switch that tells the panel's
    // paint to leave that part out (the cache has put it down from its own image); and a way to
    // have the window show a part of the panel (local coordinates) whose pixels changed.
    struct Layers
    {
        std::function<juce::RectangleList<int>()> liveAreas;
        std::function<void (juce::Graphics&)> paintUnderLayer;
        std::function<void (bool)> showUnderLayer;
        std::function<void (juce::Rectangle<int>)> showChangedArea;
    };
    PanelImageCache (juce::Component& owner, Layers layers);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    // The image's size in bytes (0 while none is held).
    size_t imageBytes() const;
    // How often the image was painted whole (a kept image is not), and how often the panel painted
    // itself straight into a paint instead of through the image.
    int imagePaintsWhole() const;
    int directPaints() const;

    // While one exists, whole-panel repaints are the timer's: they redraw only the live areas.
    struct TimerRepaint
    {
        TimerRepaint();
        ~TimerRepaint();
    };

private:
    // Paints the owner again within device areas of the image (a margin around them is painted
    // too and put back), or plays a recording of its paint back there; returns, for each area,
    // the part whose pixels changed.
    std::vector<juce::Rectangle<int>> repaintParts (const juce::RectangleList<int>& deviceAreas,
                                                    const PaintRecorder* recording = nullptr);
    // The owner's paint (less its under layer when the cache holds one) in the image's transform.
    void paintOwner (juce::Graphics& g);
    // The timer's repaint: the live areas painted again now; the window asked to show what changed.
    void refreshLiveAreas();
    void invalidateLiveAreas();
    // False once the window's display scale is known to be other than the image's.
    bool windowKeepsImageScale() const;

    juce::Component& owner;
    Layers layers;
    juce::Image image, underImage;
    juce::AffineTransform imageTransform; // from the owner's coordinates to the device's
    juce::Rectangle<int> imageClip;       // the device area it was painted within
    juce::AffineTransform imagePlace;     // the owner's place in its top-level component then
    float imageScale = 1.0f;              // and the window's display scale

    juce::RectangleList<int> invalidArea;
    bool allInvalid = true;
    int wholePaints = 0, paintsWithoutImage = 0;
    // The live areas (device pixels) as the last tick drew them, each with the hash of the
    // drawing that reached it; emptied whenever anything else draws into the image.
    std::vector<std::pair<juce::Rectangle<int>, std::uint64_t>> liveDrawings;
};

} // namespace vemla::orvek
