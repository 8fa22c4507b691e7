// The rack's knob and button conventions: middle button left to the view, right-click callbacks,
// the wheel over or beside a knob's circle, Ctrl+wheel zoom, and the grain button's long press on
// a stepped clock.
#include "editor/PanelControls.h"
#include "editor/EditorSeams.h"
#include "editor/PanelFixtures.h"
#include "editor/RackViewport.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// A 60 x 60 knob resting at 0.5 of 0 to 1, so a drag has room both ways. The gestures count tells
// a drag that never started from one that left the value as it was.
struct KnobRig
{
    KnobRig()
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5, juce::dontSendNotification);
        knob.setBounds (0, 0, 60, 60);
        // The callback holds this rig's address, so a rig must stay where it was built.
        knob.onDragStart = [this] { ++gestures; };
    }

    // Presses at the centre, moves 40 pixels up in one step to (30, -10), above the knob's bounds,
    // and lets go there. The release carries no buttons.
    void drag (juce::ModifierKeys mods)
    {
        const juce::Point<float> c (30.0f, 30.0f);
        knob.mouseDown (mouseAt (knob, c, mods));
        knob.mouseDrag (mouseAt (knob, c.translated (0.0f, -40.0f), mods, 1, c));
        knob.mouseUp (mouseAt (knob, c.translated (0.0f, -40.0f), {}, 1, c));
    }

    RackKnob knob;
    int gestures = 0;
};

juce::MouseWheelDetails wheelOf (float deltaY, bool smooth = false)
{
    // The braces zero the fields not set below, so a wheel has no sideways travel and is not
    // reversed.
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = deltaY;
    wheel.isSmooth = smooth;
    return wheel;
}
} // namespace

TEST (PanelControls, KnobIgnoresTheMiddleButtonAndRunsItsRightClick)
{
    KnobRig k;
    k.drag (middleButton);
    EXPECT_EQ (k.knob.getValue(), 0.5);
    EXPECT_EQ (k.gestures, 0);

    int menus = 0;
    k.knob.onRightClick = [&] { ++menus; };
    k.drag (rightButton);
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (k.knob.getValue(), 0.5);

    k.drag (leftButton);
    EXPECT_GT (k.knob.getValue(), 0.5);
    // The count runs over all three drags, so 1 also shows that the right-button drag began no
    // gesture.
    EXPECT_EQ (k.gestures, 1);
}

TEST (PanelControls, DisabledKnobNeitherDragsNorResets)
{
    KnobRig k;
    // The return value differs from the resting 0.5, otherwise a reset would go unseen.
    k.knob.setDoubleClickReturnValue (true, 0.1);
    k.knob.setEnabled (false);
    k.drag (leftButton);
    k.knob.mouseDoubleClick (mouseAt (k.knob, { 30.0f, 30.0f }, leftButton, 2));
    EXPECT_EQ (k.knob.getValue(), 0.5);
    // Enabled again, so that only the button can be why the next double click is ignored.
    k.knob.setEnabled (true);
    k.knob.mouseDoubleClick (mouseAt (k.knob, { 30.0f, 30.0f }, rightButton, 2));
    EXPECT_EQ (k.knob.getValue(), 0.5);
    // The same double click with the left button does reset, which proves the return value was
    // armed during the checks above.
    k.knob.mouseDoubleClick (mouseAt (k.knob, { 30.0f, 30.0f }, leftButton, 2));
    EXPECT_EQ (k.knob.getValue(), 0.1);
}

TEST (PanelControls, WheelTurnsOnlyOverTheCircleAndCtrlWheelZoomsTheRack)
{
    PanelRig r;
    RackViewport viewport (*r.canvas);
    viewport.setBounds (0, 0, 800, 600);
    auto& knob = *r.panel (0).knobs[0];
    const auto start = knob.getValue();
    const auto area = knob.getLookAndFeel().getSliderLayout (knob).sliderBounds;

    // The corner of the knob's bounds lies outside its circle: the view scrolls instead.
    knob.mouseWheelMove (mouseAt (knob, area.getTopLeft().toFloat(), {}), wheelOf (0.5f));
    EXPECT_EQ (knob.getValue(), start);
    knob.mouseWheelMove (mouseAt (knob, area.getCentre().toFloat(), {}), wheelOf (0.5f));
    EXPECT_NE (knob.getValue(), start);

    // Ctrl (Cmd) + wheel: one step per notch of a normal wheel; smooth travel adds up by 0.18.
    const auto zoom = viewport.zoom;
    // Read after the plain wheel has turned the knob, so the check below sees only what Ctrl+wheel
    // does.
    const auto turned = knob.getValue();
    const juce::ModifierKeys command (juce::ModifierKeys::commandModifier);
    // A notch counts whole however small its delta: 0.05 is below 0.18 and still zooms.
    knob.mouseWheelMove (mouseAt (knob, area.getCentre().toFloat(), command), wheelOf (0.05f));
    EXPECT_GT (viewport.zoom, zoom);
    EXPECT_EQ (knob.getValue(), turned);
    const auto oneStep = viewport.zoom;
    knob.mouseWheelMove (mouseAt (knob, area.getCentre().toFloat(), command), wheelOf (0.1f, true));
    EXPECT_EQ (viewport.zoom, oneStep);
    // Exactly 0.1 is held over, so the notch before it left nothing in the remainder.
    EXPECT_FLOAT_EQ (viewport.wheelRemainder, 0.1f);
    // 0.1 held over and 0.1 more make 0.2, which passes 0.18 and zooms.
    knob.mouseWheelMove (mouseAt (knob, area.getCentre().toFloat(), command), wheelOf (0.1f, true));
    EXPECT_GT (viewport.zoom, oneStep);
}

TEST (PanelControls, ButtonRightClickRunsItsCallbackOrClicks)
{
    RackButton button ("GO");
    button.setBounds (0, 0, 40, 20);
    button.setVisible (true); // an invisible button never goes down
    int clicks = 0, menus = 0;
    button.onClick = [&] { ++clicks; };
    // The release has no modifiers, so the press alone tells the button which mouse button was
    // used.
    const auto press = [&] (juce::ModifierKeys mods)
    {
        button.mouseDown (mouseAt (button, { 10.0f, 10.0f }, mods));
        button.mouseUp (mouseAt (button, { 10.0f, 10.0f }, {}));
    };

    press (middleButton);
    EXPECT_EQ (clicks, 0);
    press (rightButton); // no right-click callback: a click
    EXPECT_EQ (clicks, 1);
    button.onRightClick = [&] { ++menus; };
    press (rightButton);
    // Still 1: once a right-click callback is set, it runs in place of the click.
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (menus, 1);
    press (leftButton);
    EXPECT_EQ (clicks, 2);
}

TEST (PanelControls, GrainButtonLongPressFiresOnceAndItsClickStandsAside)
{
    // The seam's clock reads this variable by reference, so it is declared first and outlives both
    // the clock and the button.
    double now = 1000.0;
    const ScopedEditorSeam clock (&EditorSeams::millisecondClock, MillisecondClock ([&] { return now; }));
    GrainCitadelButton button;
    button.setBounds (0, 0, 30, 30);
    int longPresses = 0, plainClicks = 0;
    button.onLongPress = [&] { ++longPresses; };
    // A click that arrives while longPressFired is set adds nothing, so a long press cannot pass
    // for a plain click.
    button.onClick = [&] { plainClicks += button.longPressFired ? 0 : 1; };

    // Held down: the button's state is down while the pointer stays over it.
    const auto hold = [&] (double ms)
    {
        button.mouseDown (mouseAt (button, { 15.0f, 15.0f }, leftButton));
        button.setState (juce::Button::buttonDown);
        // Time moves on while the button is down, and the timer is then called by hand, so the
        // test neither waits nor needs a message loop.
        now += ms;
        button.timerCallback();
        button.mouseUp (mouseAt (button, { 15.0f, 15.0f }, {}));
    };

    hold (900.0);
    EXPECT_EQ (longPresses, 0);
    EXPECT_EQ (plainClicks, 1);
    // Runs from 1900 to 2900 on the stepped clock. With the 900 ms hold above, this places the
    // threshold over 900 and at most 1000 ms.
    hold (1000.0);
    EXPECT_EQ (longPresses, 1);
    EXPECT_EQ (plainClicks, 1);
    // The release has cleared the flag, or the next plain click would be lost.
    EXPECT_FALSE (button.longPressFired);

    int menus = 0;
    button.onRightClick = [&] { ++menus; };
    button.mouseDown (mouseAt (button, { 15.0f, 15.0f }, rightButton));
    button.mouseUp (mouseAt (button, { 15.0f, 15.0f }, {}));
    EXPECT_EQ (menus, 1);
    // With the flag down a click would have counted, so the right button ran its callback alone.
    EXPECT_EQ (plainClicks, 1);
}
