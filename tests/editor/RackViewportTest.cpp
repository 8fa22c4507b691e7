// The rack viewport: clamped, anchored zoom with its callback, fit to width, command-wheel zoom
// from synthetic wheel events and the middle-button pan.
#include "editor/RackViewport.h"
#include "editor/EditorFixtures.h"
#include "editor/RackCanvas.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Exercises zoom and pan by calling the viewport's handlers directly with synthetic events.
// ViewRig puts a canvas on a real processor inside a 600 by 400 viewport and counts zoom callbacks
// in zoomChanges. Its members are declared processor, canvas, viewport, so destruction runs the
// other way and the viewport goes before the canvas it refers to. Zoom runs from 0.75 to 2.0, and
// the canvas keeps its own size while canvasHolder takes the scaled one.
struct ViewRig
{
    ViewRig()
    {
        rig.install (oneModuleRack());
        canvas = std::make_unique<RackCanvas> (*rig.processor);
        viewport = std::make_unique<RackViewport> (*canvas);
        viewport->setScrollBarThickness (12);
        viewport->setBounds (0, 0, 600, 400);
        viewport->onZoomChanged = [this] { ++zoomChanges; };
    }

    void wheel (float deltaY, bool smooth, bool inertial, juce::ModifierKeys mods = juce::ModifierKeys::commandModifier,
                juce::Component* target = nullptr)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        details.isInertial = inertial;
        // The event names the viewport as its component unless a test passes another one, which
        // the viewport uses to tell its own events from a child's.
        auto& component = target != nullptr ? *target : (juce::Component&) *viewport;
        viewport->mouseWheelMove (mouseAt (component, { 100.0f, 100.0f }, mods), details);
    }

    ProcessorRig rig;
    std::unique_ptr<RackCanvas> canvas;
    std::unique_ptr<RackViewport> viewport;
    int zoomChanges = 0;
};
} // namespace

TEST (RackViewport, ZoomIsClampedAndUnchangedZoomIsSilent)
{
    ViewRig v;
    struct Case
    {
        float request, zoom;
        int callbacks;
    };
    // The rows share one rig, so each starts at the zoom the previous one left. NaN and infinity
    // are ignored rather than clamped, and a difference of 0.000005 counts as no change.
    for (auto c : std::vector<Case>{ { 5.0f, 2.0f, 1 },
                                     { 0.1f, 0.75f, 1 },
                                     { std::nanf (""), 0.75f, 0 },
                                     { 1.0f, 1.0f, 1 },
                                     { 1.000005f, 1.0f, 0 },
                                     { std::numeric_limits<float>::infinity(), 1.0f, 0 } })
    {
        v.zoomChanges = 0;
        v.viewport->setZoomAround (c.request, { 10, 10 });
        EXPECT_FLOAT_EQ (v.viewport->zoom, c.zoom) << c.request;
        EXPECT_EQ (v.zoomChanges, c.callbacks) << c.request;
    }
}

TEST (RackViewport, ZoomScalesTheCanvasAndKeepsTheAnchoredPoint)
{
    ViewRig v;
    const auto canvasSize = v.canvas->getLocalBounds();
    v.viewport->setViewPosition (200, 100);
    // Read back rather than assumed, since the viewport may limit the requested position.
    const auto before = v.viewport->getViewPosition();
    // The anchor is clamped into the view area: (-50, 10) acts as (0, 10).
    v.viewport->setZoomAround (1.25f, { -50, 10 });
    EXPECT_EQ (v.canvas->getLocalBounds(), canvasSize); // the canvas keeps its layout
    EXPECT_EQ (v.viewport->canvasHolder.getWidth(), (int) std::ceil (canvasSize.getWidth() * 1.25));
    EXPECT_EQ (v.viewport->canvasHolder.getHeight(), (int) std::ceil (canvasSize.getHeight() * 1.25));
    // The canvas point under the anchor stays there: new = (old + anchor) * 1.25 - anchor. From
    // (200, 100) with the anchor at (0, 10) this gives x 250 and y 127.5, rounded to 128.
    EXPECT_EQ (v.viewport->getViewPosition(),
               juce::Point<int> (juce::roundToInt (before.x * 1.25), juce::roundToInt ((before.y + 10) * 1.25 - 10)));

    // Steps about an anchor; the key and button anchor is the view centre.
    v.viewport->zoomBySteps (-10, v.viewport->viewCentre());
    // Ten steps down would pass the lower bound, so the zoom stops at 0.75.
    EXPECT_FLOAT_EQ (v.viewport->zoom, 0.75f);
    v.viewport->zoomBySteps (0, {});
    EXPECT_FLOAT_EQ (v.viewport->zoom, 0.75f);
}

TEST (RackViewport, FitToWidthScrollsToTheLeftEdge)
{
    ViewRig v;
    v.viewport->setViewPosition (300, 60);
    v.viewport->fitZoomToWidth();
    // The vertical scroll bar takes 12 px and one more is kept spare, leaving 587. A 1400 px
    // canvas would need 0.42, which is raised to 0.75.
    const float expected = std::max (0.75f, (600.0f - 12.0f - 1.0f) / (float) v.canvas->getWidth());
    EXPECT_FLOAT_EQ (v.viewport->zoom, expected);
    EXPECT_EQ (v.viewport->getViewPositionX(), 0);

    // A window wide enough zooms in, but never past 2.0.
    v.viewport->setBounds (0, 0, 5000, 400);
    v.viewport->fitZoomToWidth();
    EXPECT_FLOAT_EQ (v.viewport->zoom, 2.0f);
}

TEST (RackViewport, CommandWheelZoomsInStepsAndIgnoresInertia)
{
    ViewRig v;
    v.wheel (0.1f, true, false);
    EXPECT_FLOAT_EQ (v.viewport->zoom, 1.0f);
    v.wheel (0.1f, true, false);
    EXPECT_FLOAT_EQ (v.viewport->zoom, 1.25f);
    // One step costs 0.18 of smooth travel: two moves of 0.1 make 0.2, and the 0.02 left over
    // counts towards the next step.
    EXPECT_NEAR (v.viewport->wheelRemainder, 0.02f, 1.0e-6f);

    v.wheel (1.0f, true, true); // inertial: nothing
    EXPECT_FLOAT_EQ (v.viewport->zoom, 1.25f);
    // Measured as travel, 0.5 would be more than two steps; a notched event is one step whatever
    // its size, and it clears the remainder.
    v.wheel (-0.5f, false, false); // a notched wheel: one step
    EXPECT_FLOAT_EQ (v.viewport->zoom, 1.0f);
    EXPECT_EQ (v.viewport->wheelRemainder, 0.0f);

    // Copies from the mouse-listener registration name a child and are ignored.
    v.wheel (0.5f, false, false, juce::ModifierKeys::commandModifier, v.canvas.get());
    EXPECT_FLOAT_EQ (v.viewport->zoom, 1.0f);

    // Without the command key the wheel scrolls and forgets collected travel.
    v.wheel (0.1f, true, false);
    // 0.1 is below the cost of a step, so it is held without zooming.
    EXPECT_GT (v.viewport->wheelRemainder, 0.0f);
    v.wheel (-0.3f, true, false, juce::ModifierKeys());
    EXPECT_EQ (v.viewport->wheelRemainder, 0.0f);
    EXPECT_FLOAT_EQ (v.viewport->zoom, 1.0f);
}

TEST (RackViewport, MiddleDragPansExceptFromTextEditorsOrWithTheLeftButton)
{
    ViewRig v;
    const juce::ModifierKeys middle (juce::ModifierKeys::middleButtonModifier);
    v.viewport->setViewPosition (100, 100);

    v.viewport->mouseDown (mouseAt (*v.canvas, { 50.0f, 50.0f }, middle));
    EXPECT_TRUE (v.viewport->panning);
    v.viewport->mouseDrag (mouseAt (*v.canvas, { 20.0f, 30.0f }, middle));
    // The pointer moved by (-30, -20) and the view by (30, 20), so the canvas follows the hand.
    EXPECT_EQ (v.viewport->getViewPosition(), juce::Point<int> (130, 120));
    v.viewport->mouseUp (mouseAt (*v.canvas, { 20.0f, 30.0f }, {}));
    EXPECT_FALSE (v.viewport->panning);

    v.viewport->mouseDown (
        mouseAt (*v.canvas, { 50.0f, 50.0f }, middle.withFlags (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE (v.viewport->panning);

    juce::TextEditor editor;
    v.canvas->addAndMakeVisible (editor);
    v.viewport->mouseDown (mouseAt (editor, { 5.0f, 5.0f }, middle));
    EXPECT_FALSE (v.viewport->panning);
    v.canvas->removeChildComponent (&editor);

    // This component is not inside the viewport, so a middle press on it must not start a pan.
    juce::Component outsider;
    v.viewport->mouseDown (mouseAt (outsider, { 5.0f, 5.0f }, middle));
    EXPECT_FALSE (v.viewport->panning);
}

TEST (RackViewport, HolderFollowsTheCanvasSize)
{
    ViewRig v;
    v.viewport->setZoomAround (1.25f, {});
    v.canvas->setSize (1400, 872);
    // 1400 * 1.25 and 872 * 1.25 are whole numbers, so rounding up plays no part here.
    EXPECT_EQ (v.viewport->canvasHolder.getWidth(), 1750);
    EXPECT_EQ (v.viewport->canvasHolder.getHeight(), 1090);
}
