#pragma once
// The zoomable, scrollable view of the rack canvas. The canvas keeps its zoom-1.0 layout; a
// component transform scales it and a holder component takes the scaled size, so the viewport
// scrolls the scaled picture. Ctrl (Cmd) + wheel zooms in steps about the mouse, a middle-button
// drag anywhere over the rack pans.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vemla::orvek
{

class RackCanvas;

class RackViewport : public juce::Viewport
{
public:
    explicit RackViewport (RackCanvas& canvas);
    ~RackViewport() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    // Scales the canvas by the current zoom and sizes the holder to the scaled canvas.
    void applyZoom();
    // The one place the zoom changes: the content point under the anchor (view-area coordinates)
    // stays under it, as far as the content allows.
    void setZoomAround (float newZoom, juce::Point<int> anchor);
    void zoomBySteps (int count, juce::Point<int> anchor);
    void fitZoomToWidth();
    // The view centre, the anchor of the keys and buttons.
    juce::Point<int> viewCentre() const;

    class RackSizeListener : public juce::ComponentListener
    {
    public:
        explicit RackSizeListener (RackViewport& owner) : viewport (&owner) {}
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    private:
        RackViewport* viewport;
    };

    std::function<void()> onZoomChanged;
    RackCanvas* canvas;
    RackSizeListener sizeListener{ *this };
    juce::Component canvasHolder;
    float zoom = 1.0f;
    float wheelRemainder = 0.0f; // smooth-wheel travel not yet turned into steps
    bool panning = false;
    juce::Point<int> panStartMouse;
    juce::Point<int> panStartView;

private:
    bool pressStartsPan (const juce::MouseEvent& event) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackViewport)
};

} // namespace vemla::orvek
