/*
 * Shares out the mouse events of knobs and buttons between the JUCE base class, an optional
 * callback and the rack view around them. A flag set in mouseDown tells the later drag and release
 * whether the base class should see them. The round button adds a long press: mouseDown notes the
 * time and starts a timer, timerCallback runs the callback once the hold is long enough, and
 * mouseUp cancels a hold that is not.
 */
#include "editor/PanelControls.h"

#include "editor/EditorSeams.h"
#include "editor/RackViewport.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
bool middleButtonAlone (const juce::MouseEvent& event)
{
    return event.mods.isMiddleButtonDown() && ! event.mods.isLeftButtonDown();
}
} // namespace

//==============================================================================
RackKnob::RackKnob() = default;

RackKnob::~RackKnob()
{
    onRightClick = nullptr;
}

void RackKnob::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() && onRightClick)
    {
        onRightClick();
        return;
    }
    ignoreGesture = middleButtonAlone (event);
    if (! ignoreGesture)
        juce::Slider::mouseDown (event);
}

void RackKnob::mouseDrag (const juce::MouseEvent& event)
{
    // A knob disabled in mid-drag stops following the pointer, while mouseUp still lets the slider
    // finish the drag.
    if (ignoreGesture || ! isEnabled())
        return;
    juce::Slider::mouseDrag (event);
}

void RackKnob::mouseUp (const juce::MouseEvent& event)
{
    if (! ignoreGesture)
        juce::Slider::mouseUp (event);
    ignoreGesture = false;
}

void RackKnob::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown() && isEnabled())
        juce::Slider::mouseDoubleClick (event);
}

void RackKnob::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Tested before the circle, so zooming works anywhere over the knob. With no RackViewport
    // among the parents, a zoom event is dropped.
    if (! event.mods.isCommandDown())
    {
        if (isRotary())
        {
            const auto area = getLookAndFeel().getSliderLayout (*this).sliderBounds;
            // Bounds of 46 by 40 give (40 - 6) / 2 = 17, so the wheel turns the knob within 17
            // pixels of the centre. The jmax keeps the radius from going negative on a tiny knob.
            const float radius = (float) juce::jmax (juce::jmin (area.getWidth(), area.getHeight()) - 6, 0) / 2.0f;
            if (event.position.getDistanceFrom (area.getCentre().toFloat()) > radius)
            {
                // Outside the circle the wheel belongs to the rack view.
                juce::Component::mouseWheelMove (event, wheel);
                return;
            }
        }
        juce::Slider::mouseWheelMove (event, wheel);
        return;
    }

    // The same Ctrl (Cmd) + wheel zoom as on the rack's background, sharing its remainder.
    if (auto* viewport = findParentComponentOfClass<RackViewport>())
        viewport->mouseWheelMove (event.getEventRelativeTo (viewport), wheel);
}

//==============================================================================
RackButton::RackButton() = default;
RackButton::RackButton (const juce::String& text) : juce::TextButton (text) {}

RackButton::~RackButton()
{
    onRightClick = nullptr;
}

void RackButton::mouseDown (const juce::MouseEvent& event)
{
    ignoreGesture = middleButtonAlone (event);
    if (event.mods.isRightButtonDown() && onRightClick)
    {
        // Set before the callback so that the drag and release of this press do not reach
        // TextButton, which could otherwise count the release as a click.
        ignoreGesture = true;
        onRightClick();
        return;
    }
    if (! ignoreGesture)
        juce::TextButton::mouseDown (event);
}

void RackButton::mouseDrag (const juce::MouseEvent& event)
{
    if (! ignoreGesture)
        juce::TextButton::mouseDrag (event);
}

void RackButton::mouseUp (const juce::MouseEvent& event)
{
    if (! ignoreGesture)
        juce::TextButton::mouseUp (event);
    ignoreGesture = false;
}

//==============================================================================
GrainCitadelButton::GrainCitadelButton() : juce::Button ({}) {}

GrainCitadelButton::~GrainCitadelButton()
{
    stopTimer();
    onLongPress = nullptr;
    onRightClick = nullptr;
}

void GrainCitadelButton::mouseDown (const juce::MouseEvent& event)
{
    longPressFired = false;
    leftGesture = event.mods.isLeftButtonDown() && ! event.mods.isRightButtonDown();
    // A right press, alone or with the left, does not press the button, whether or not there is a
    // callback.
    if (event.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    if (! event.mods.isLeftButtonDown())
        return;
    juce::Button::mouseDown (event);
    if (onLongPress)
    {
        pressTime = editorMillisecondClock();
        startTimer ((int) longPressMs);
    }
}

void GrainCitadelButton::mouseDrag (const juce::MouseEvent& event)
{
    if (leftGesture)
        juce::Button::mouseDrag (event);
}

void GrainCitadelButton::mouseUp (const juce::MouseEvent& event)
{
    stopTimer();
    // The click reads longPressFired.
    if (leftGesture)
        juce::Button::mouseUp (event);
    leftGesture = false;
    longPressFired = false;
}

void GrainCitadelButton::timerCallback()
{
    // JUCE timers repeat, so each start is cut down to a single wake here.
    stopTimer();
    // If the pointer has left the button at this moment, the long press is given up for the rest
    // of this press.
    if (getState() != juce::Button::buttonDown || ! onLongPress)
        return;
    // A timer may wake early; the hold counts on the editor clock.
    const double remaining = pressTime + longPressMs - editorMillisecondClock();
    // Pressed at 5000 and woken at 5990.4, the button has 9.6 ms left and waits another 10.
    if (remaining > 0.0)
    {
        startTimer (juce::jmax (1, (int) std::ceil (remaining)));
        return;
    }
    longPressFired = true;
    onLongPress();
}

void GrainCitadelButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // A width of 24 gives a dark disc from x 1 to 23 and a face from 2.5 to 21.5, leaving a rim of
    // 1.5 pixels. The jmax calls keep small sizes from going negative.
    const float w = (float) juce::jmax (getWidth() - 2, 0), h = (float) juce::jmax (getHeight() - 2, 0);
    const float w2 = juce::jmax (w - 3.0f, 0.0f), h2 = juce::jmax (h - 3.0f, 0.0f);
    g.setColour (juce::Colour (0xff080a0b));
    g.fillEllipse (1.0f, 1.0f, w, h);

    // The toggled colour wins over pressed, and pressed over hovered.
    const auto base = getToggleState() ? juce::Colour (0xff658e72)
                      : down           ? juce::Colour (0xff303436)
                      : highlighted    ? juce::Colour (0xff656b6b)
                                       : juce::Colour (0xff53595b);
    g.setGradientFill (juce::ColourGradient (base, 2.5f, 2.5f, juce::Colour (0xff171a1b), w2 + 2.5f, h2 + 2.5f, false));
    g.fillEllipse (2.5f, 2.5f, w2, h2);
    g.setColour (juce::Colour (0xb28d9595));
    g.drawEllipse (2.5f, 2.5f, w2, h2, 0.8f);
}

} // namespace vemla::orvek
