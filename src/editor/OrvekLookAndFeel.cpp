/*
 * Supplies the window's default colours and draws its buttons and rotary knobs from gradients,
 * lines and arcs. The drawing methods look colours up through findColour, so one set on a
 * component itself, such as that of the panic button, wins over the defaults set in the
 * constructor. They keep nothing between calls: toggle state, size and slider position come from
 * the component and the arguments. Layers are painted from back to front, so the order of the
 * calls is part of the picture.
 */
#include "editor/OrvekLookAndFeel.h"

#include "editor/EditorFonts.h"
#include "editor/EditorSeams.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float buttonFontHeight = 11.5f;
constexpr float minButtonFontHeight = 10.0f;

// A point at angle a (clockwise from 12 o'clock) and distance q from the centre.
juce::Point<float> onDial (float cx, float cy, float angle, float distance)
{
    // The y axis points down, hence the minus: angle 0 gives the point straight above the centre,
    // and a quarter turn the point to its right.
    return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float angle, float from, float to, float thickness)
{
    g.drawLine (juce::Line<float> (onDial (cx, cy, angle, from), onDial (cx, cy, angle, to)), thickness);
}
} // namespace

OrvekLookAndFeel::OrvekLookAndFeel()
{
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff17191b));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffe8e0ce));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff4a4034));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffc89045));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xf0222527));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xfff5ead4));
    // The knob's body and cap shades are all derived from this one colour by brightening and
    // darkening, so changing it recolours the whole knob except rim, pointer and highlights.
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff353a3d));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff858b8f));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xfff2c36d));
    // Linear sliders: JUCE's own track colours vanish on the dark workshop panel, so the track takes
    // the knob body's colour and its filled part the amber of a focused outline.
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff353a3d));
    setColour (juce::Slider::trackColourId, juce::Colour (0xffc89045));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff282b2d));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff315b45));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff1e5cf));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffc9ffe0));
}

// Shrinks the text in proportion to the room, but not below 10. Text 100 wide in an area of 92
// gets 92 * 11.5 / 100 = 10.58; text 200 wide would need 5.29 and gets 10, so it can still be too
// wide. An empty text returns at the first test, before the division.
float buttonTextHeight (float textWidthAt11_5, float areaWidth)
{
    if (textWidthAt11_5 <= areaWidth)
        return buttonFontHeight;
    return juce::jlimit (0.1f, 10000.0f,
                         juce::jmax (areaWidth * buttonFontHeight / textWidthAt11_5, minButtonFontHeight));
}

// The limits are inclusive and tested from the largest down: radius 30 gives 32 ridges, 20 gives
// 24 and 19.9 gives 16.
int knobKnurlCount (float radius)
{
    return radius >= 30.0f ? 32 : radius >= 20.0f ? 24 : 16;
}

void OrvekLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    // One pixel less than the button, because the shape starts at 0.5 and its outline is 1 wide.
    // For a width of 80, w is 79, the edge runs from 0.5 to 79.5 and the stroke fills 0 to 80
    // without being clipped.
    const float w = (float) juce::jmax (button.getWidth() - 1, 0);
    const float h = (float) juce::jmax (button.getHeight() - 1, 0);
    const bool on = button.getToggleState();

    auto base = on ? button.findColour (juce::TextButton::buttonOnColourId) : backgroundColour;
    // Pressed is tested before highlighted, since a button held down is usually under the mouse as
    // well and should get the stronger tint.
    if (down)
        base = base.brighter (0.18f);
    else if (highlighted)
        base = base.brighter (0.1f);

    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.fillRoundedRectangle (0.5f, 1.7f, w, h, 5.0f);

    juce::ColourGradient face (base.brighter (0.13f), 0.5f, 0.5f, base.darker (0.24f), 0.5f, h + 0.5f, false);
    face.addColour (0.48, base);
    g.setGradientFill (face);
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, 5.0f);

    // A switched-on button takes its outline from the tinted base, so it follows the on colour;
    // otherwise the outline is a fixed brown.
    const auto outline = on ? base.brighter (0.62f) : juce::Colour (0xff8c6d47);
    g.setColour (outline.withAlpha (highlighted ? 0.92f : 0.62f));
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 5.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (on ? 0.13f : 0.07f));
    // Inset by 1.2 from the face on every side: the origin moves from 0.5 to 1.7 and the size
    // shrinks by twice that. The clamp keeps tiny buttons from getting a negative size.
    g.drawRoundedRectangle (1.7f, 1.7f, juce::jmax (w - 2.4f, 0.0f), juce::jmax (h - 2.4f, 0.0f), 4.0f, 0.7f);
}

void OrvekLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId =
        button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withAlpha (button.isEnabled() ? 1.0f : 0.45f));

    const juce::Rectangle<int> area (3, 2, juce::jmax (button.getWidth() - 6, 0),
                                     juce::jmax (button.getHeight() - 4, 0));
    const auto text = button.getButtonText();
    // Measured at the full height in the same bold font, which is the width buttonTextHeight
    // expects.
    const auto textWidth = measureLabelWidth (text, editorFont (buttonFontHeight, true));
    g.setFont (editorFont (buttonTextHeight (textWidth, (float) area.getWidth()), true));
    // One line at a minimum scale of 1: text still too wide at the smallest height is cut short,
    // not squeezed.
    g.drawFittedText (text, area, juce::Justification::centred, 1, 1.0f);
}

// Angles are in radians clockwise from 12 o'clock, as in onDial, and position runs from 0 to 1.
// With a start of 1.2 pi and an end of 2.8 pi, position 0.5 gives 2 pi, so the pointer stands
// upright.
void OrvekLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    // Leaves 3 pixels around the knob for the scale marks and the shadow. A 60 by 60 area gives d
    // = 54 and r = 27: large enough for the marks, which reach r + 2.6, and 24 knurls.
    const float d = (float) juce::jmax (juce::jmin (width, height) - 6, 0);
    const float r = d / 2.0f;
    const float rx = (float) x + (float) width / 2.0f - r;
    const float ry = (float) y + (float) height / 2.0f - r;
    const float cx = rx + r, cy = ry + r;
    const float valueAngle = startAngle + position * (endAngle - startAngle);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);

    if (r >= 25.0f)
    {
        g.setColour (outline.withAlpha (0.72f));
        // Both ends are included, so ten equal steps make eleven marks.
        for (int i = 0; i <= 10; ++i)
            drawRadialLine (g, cx, cy, startAngle + (endAngle - startAngle) * (float) i / 10.0f, r + 0.2f, r + 2.6f,
                            1.0f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (rx + 1.5f, ry + 2.2f, d, d);
    g.setColour (juce::Colour (0xff101214));
    g.fillEllipse (rx, ry, d, d);

    const float e = juce::jmax (d - 1.8f, 0.0f);
    juce::ColourGradient body (fill.darker (0.22f), rx + 0.9f, ry + 0.9f, fill.darker (0.8f), rx + 0.9f + e,
                               ry + 0.9f + e, false);
    body.addColour (0.22, fill.brighter (0.1f));
    body.addColour (0.56, fill.darker (0.5f));
    g.setGradientFill (body);
    g.fillEllipse (rx + 0.9f, ry + 0.9f, e, e);

    // The knurling turns with the value.
    const int knurls = knobKnurlCount (r);
    for (int i = 0; i < knurls; ++i)
    {
        // Spreads the ridges evenly over the full turn; 24 of them stand 15 degrees apart. Each
        // dark line gets a faint light one about 2 degrees further clockwise, which makes it look
        // raised.
        const float a = valueAngle + juce::MathConstants<float>::twoPi * (float) i / (float) knurls;
        g.setColour (juce::Colours::black.withAlpha (0.36f));
        drawRadialLine (g, cx, cy, a, 0.84f * r, r - 1.5f, r >= 25.0f ? 1.15f : 0.8f);
        g.setColour (juce::Colours::white.withAlpha (0.11f));
        drawRadialLine (g, cx, cy, a + 0.035f, 0.85f * r, r - 1.7f, 0.65f);
    }

    // The cap's inset is 13% of the radius but at least 3: 3.51 for r = 27, and 3 instead of 2.6
    // for r = 20. For larger knobs the cap covers the inner ends of the knurls, so it must be
    // painted after them.
    const float t = juce::jmax (0.13f * r, 3.0f);
    const float c = juce::jmax (d - 2.0f * t, 0.0f);
    juce::ColourGradient cap (fill.brighter (0.42f), rx + t, ry + t, fill.darker (0.62f), rx + t + c, ry + t + c,
                              false);
    cap.addColour (0.2, fill.brighter (0.2f));
    cap.addColour (0.48, fill.brighter (0.06f));
    cap.addColour (0.76, fill.darker (0.28f));
    g.setGradientFill (cap);
    g.fillEllipse (rx + t, ry + t, c, c);

    g.setColour (fill.brighter (0.55f).withAlpha (0.42f));
    g.drawEllipse (rx + t, ry + t, c, c, 0.9f);
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.drawEllipse (rx + t + 1.4f, ry + t + 1.4f, juce::jmax (c - 2.8f, 0.0f), juce::jmax (c - 2.8f, 0.0f), 0.75f);

    // A radial gradient: the first point is its centre, up and left of the middle, and the
    // distance to the second, about 1.19 r, is the radius at which the white has faded out.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.13f), cx - 0.3f * r, cy - 0.36f * r,
                                juce::Colours::white.withAlpha (0.0f), cx + 0.48f * r, cy + 0.54f * r, true);
    g.setGradientFill (sheen);
    g.fillEllipse (rx + t + 1.7f, ry + t + 1.7f, juce::jmax (c - 3.4f, 0.0f), juce::jmax (c - 3.4f, 0.0f));

    g.setColour (outline.withAlpha (0.8f));
    g.drawEllipse (rx, ry, d, d, 1.2f);

    juce::Path reflection;
    // Runs clockwise from about 202 to 320 degrees, up the left side of the knob. It uses fixed
    // angles, so the light stays in place while knurls and pointer turn.
    reflection.addCentredArc (cx, cy, 0.72f * r, 0.72f * r, 0.0f, 1.12f * juce::MathConstants<float>::pi,
                              1.78f * juce::MathConstants<float>::pi, true);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.strokePath (reflection, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto from = onDial (cx, cy, valueAngle, 0.32f * r);
    const auto to = onDial (cx, cy, valueAngle, 0.72f * r);
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    const juce::Point<float> shadowOffset (0.8f, 1.0f);
    // The shadow is wider than the pointer and shifted down and right, and has to be drawn first
    // so that the pointer lies on top.
    g.drawLine (juce::Line<float> (from + shadowOffset, to + shadowOffset), 2.8f);
    g.setColour (thumb);
    g.drawLine (juce::Line<float> (from, to), 2.4f);
}

} // namespace vemla::orvek
