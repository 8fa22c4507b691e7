/*
 * Turns wheel, middle-button and fit-to-width input into a scale on the canvas and a scroll
 * position. Zoom requests end in setZoomAround, which stores the new factor, has applyZoom resize
 * the holder and then scrolls so that the anchor holds; a canvas resize goes straight to applyZoom
 * and keeps the factor. Panning lasts from mouseDown to mouseUp under the panning flag and moves
 * only the scroll position.
 */
#include "editor/RackViewport.h"

#include "editor/RackCanvas.h"
#include "editor/ZoomMath.h"

#include <cmath>

namespace vemla::orvek
{

RackViewport::RackViewport (RackCanvas& rackCanvas) : juce::Viewport (juce::String()), canvas (&rackCanvas)
{
    canvasHolder.addAndMakeVisible (rackCanvas);
    // The false leaves ownership here: the holder is a member, and the destructor takes it out of
    // the viewport before it is destroyed.
    setViewedComponent (&canvasHolder, false);
    rackCanvas.addComponentListener (&sizeListener);
    // Presses and drags over the canvas, its panels and their controls all reach the pan.
    canvasHolder.addMouseListener (this, true);
    applyZoom();
}

RackViewport::~RackViewport()
{
    canvasHolder.removeMouseListener (this);
    canvas->removeComponentListener (&sizeListener);
    setViewedComponent (nullptr, false);
}

void RackViewport::RackSizeListener::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // applyZoom sets a transform, which leaves the canvas's own width and height alone, so
    // reacting to resizes only keeps it from triggering itself.
    if (wasResized)
        viewport->applyZoom();
}

void RackViewport::applyZoom()
{
    canvas->setTransform (juce::AffineTransform::scale (zoom));
    const auto size = zoomedSize (canvas->getWidth(), canvas->getHeight(), zoom);
    canvasHolder.setSize (size.getWidth(), size.getHeight());
}

juce::Point<int> RackViewport::viewCentre() const
{
    return { getViewWidth() / 2, getViewHeight() / 2 };
}

void RackViewport::setZoomAround (float newZoom, juce::Point<int> anchor)
{
    // A NaN would slip through the clamp and the epsilon test below and then stay in zoom.
    if (! std::isfinite (newZoom))
        return;
    const float target = juce::jlimit (minZoom, maxZoom, newZoom);
    if (std::abs (target - zoom) < zoomEpsilon)
        return;

    anchor = { juce::jlimit (0, getViewWidth(), anchor.x), juce::jlimit (0, getViewHeight(), anchor.y) };
    const float oldZoom = zoom;
    const auto oldPosition = getViewPosition();
    zoom = target;
    applyZoom();
    // The holder must have its new size by now, because the viewport limits a scroll position to
    // the size of its content.
    setViewPosition (anchoredViewPosition (oldPosition, anchor, oldZoom, zoom));

    if (onZoomChanged)
        onZoomChanged();
}

void RackViewport::zoomBySteps (int count, juce::Point<int> anchor)
{
    if (count == 0)
        return;
    setZoomAround (zoomAfterSteps (zoom, count), anchor);
}

void RackViewport::fitZoomToWidth()
{
    setZoomAround (fitWidthZoom (getWidth(), getScrollBarThickness(), canvas->getWidth()), viewCentre());
    // Runs even when the zoom already fitted and setZoomAround returned early, so the view still
    // goes to the left edge.
    setViewPosition (0, getViewPositionY());
}

void RackViewport::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Copies that arrive through the mouse-listener registration name a child: the forwarded
    // copy, re-targeted to the viewport, is the one handled.
    if (event.eventComponent != this)
        return;

    if (! event.mods.isCommandDown())
    {
        // A plain scroll drops the part step left by smooth zooming, so that it cannot add to a
        // later zoom.
        wheelRemainder = 0.0f;
        juce::Viewport::mouseWheelMove (event, wheel);
        return;
    }
    if (wheel.isInertial || wheel.deltaY == 0.0f || ! std::isfinite (wheel.deltaY))
        return;

    const auto result = wheelZoomSteps (wheelRemainder, wheel.deltaY, wheel.isSmooth);
    wheelRemainder = result.remainder;
    zoomBySteps (result.steps, event.getPosition());
}

bool RackViewport::pressStartsPan (const juce::MouseEvent& event) const
{
    if (! event.mods.isMiddleButtonDown() || event.mods.isLeftButtonDown())
        return false;
    auto* origin = event.originalComponent;
    if (origin != this && origin != &canvasHolder && ! canvasHolder.isParentOf (origin))
        return false;
    // A press on a text editor, or on anything inside one, starts no pan.
    for (auto* c = origin; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return false;
    return true;
}

void RackViewport::mouseDown (const juce::MouseEvent& event)
{
    juce::Viewport::mouseDown (event);
    if (! pressStartsPan (event))
        return;
    panning = true;
    panStartMouse = event.getScreenPosition();
    panStartView = getViewPosition();
}

void RackViewport::mouseDrag (const juce::MouseEvent& event)
{
    // Screen positions are used because the content slides under the mouse during the pan. A mouse
    // going from x 500 to 470 raises the view's x by 30.
    if (panning)
        setViewPosition (panStartView + panStartMouse - event.getScreenPosition());
}

void RackViewport::mouseUp (const juce::MouseEvent&)
{
    panning = false;
}

} // namespace vemla::orvek
