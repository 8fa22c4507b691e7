#pragma once
// The editor's dark, warm palette, and the drawing of every text button and rotary knob of the
// editor and the module panels. Colours are always read from the component being drawn, so a
// component's own colour overrides take effect.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vemla::orvek
{

class OrvekLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrvekLookAndFeel();
    ~OrvekLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;
};

// The font height a button text is drawn at: 11.5, or smaller (never below 10) when the text is
// wider than the area.
float buttonTextHeight (float textWidthAt11_5, float areaWidth);

// How many knurl lines a knob of radius r carries: 32 from r = 30, 24 from r = 20, else 16.
int knobKnurlCount (float radius);

} // namespace vemla::orvek
