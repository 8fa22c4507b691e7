// The palette, the button and knob drawing (checked by sampling pixels), the font helper: the face
// the tests measure text with, and the face the plug-in itself draws with.
#include "editor/EditorFonts.h"
#include "editor/EditorSeams.h"
#include "editor/OrvekLookAndFeel.h"
#include "support/MeasuredFace.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
juce::Image render (juce::Component& component, int width, int height)
{
    component.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    component.paintEntireComponent (g, true);
    return image;
}

// The outline a font gives a line of text, at the origin's baseline.
juce::Rectangle<float> inkBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}
} // namespace

TEST (EditorFonts, TestsMeasureTextWithThePinnedFaceWhateverFontsTheMachineHas)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Another name: the program's main did not pin the face (a machine with Liberation Sans
    // resolves to that). An empty one: fonts-dejavu-core is missing (scripts/setup installs it).
    ASSERT_EQ (resolvedDefaultSansFamily(), measuredFaceFamily);
    // The framework's own widgets ask for the default face too; a combo box's text is one.
    juce::ComboBox box;
    box.setSize (120, 24);
    EXPECT_EQ (box.getLookAndFeel().getComboBoxFont (box).getTypefacePtr()->getName(), measuredFaceFamily);
    // Bold text is the face's own bold cut, not the regular one standing in for a missing file.
    const juce::String text ("ORVEK VCO");
    EXPECT_GT (editorFont (12.0f, true).getStringWidthFloat (text),
               editorFont (12.0f).getStringWidthFloat (text) + 1.0f);
    EXPECT_EQ (editorFont (11.5f, true).getHeight(), 11.5f);
    EXPECT_TRUE (editorFont (11.5f, true).isBold());
    EXPECT_FALSE (editorFont (10.0f).isBold());
}

TEST (EditorFonts, ThePlugInDrawsWithAnInstalledFaceThatHasOutlines)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const ScopedUnpinnedSansFace machineDefault;
    const auto family = resolvedDefaultSansFamily();
    ASSERT_TRUE (family.isNotEmpty()) << "no installed face answers for the default sans face";
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (family)) << family;

    // A face with bitmaps only resolves as well but draws nothing: the text must have ink, capitals
    // standing on the baseline and no taller than the font.
    for (const bool bold : { false, true })
    {
        const auto font = editorFont (12.0f, bold);
        const auto ink = inkBounds (font, "ORVEK VCO");
        EXPECT_GT (ink.getWidth(), 30.0f) << family << (bold ? " bold" : "");
        EXPECT_GT (ink.getHeight(), 6.0f) << family << (bold ? " bold" : "");
        EXPECT_LE (ink.getHeight(), font.getHeight()) << family << (bold ? " bold" : "");
        EXPECT_NEAR (ink.getBottom(), 0.0f, 1.0f) << family << (bold ? " bold" : "");
    }
}

TEST (EditorSeams, LabelWidthCanBeReplacedAndComesBack)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto font = editorFont (12.0f);
    const float real = measureLabelWidth ("RACK VIEW", font);
    EXPECT_NEAR (real, font.getStringWidthFloat ("RACK VIEW"), 0.01f);
    {
        ScopedEditorSeam<LabelWidthFunction> fixed (&EditorSeams::labelWidth,
                                                    [] (const juce::String& t, const juce::Font&)
                                                    { return 7.0f * (float) t.length(); });
        EXPECT_EQ (measureLabelWidth ("RACK VIEW", font), 63.0f);
    }
    EXPECT_NEAR (measureLabelWidth ("RACK VIEW", font), real, 0.01f);
}

TEST (OrvekLookAndFeel, PaletteAndButtonTextSizes)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekLookAndFeel laf;
    EXPECT_EQ (laf.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff17191b));
    EXPECT_EQ (laf.findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xf0222527));
    EXPECT_EQ (laf.findColour (juce::Slider::thumbColourId), juce::Colour (0xfff2c36d));
    EXPECT_EQ (laf.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff282b2d));
    EXPECT_EQ (laf.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff315b45));
    EXPECT_EQ (laf.findColour (juce::TextButton::textColourOnId), juce::Colour (0xffc9ffe0));

    EXPECT_EQ (buttonTextHeight (50.0f, 60.0f), 11.5f);
    EXPECT_FLOAT_EQ (buttonTextHeight (115.0f, 110.0f), 11.0f); // shrinks in proportion
    EXPECT_EQ (buttonTextHeight (300.0f, 60.0f), 10.0f);        // but never below 10
    EXPECT_EQ (knobKnurlCount (30.0f), 32);
    EXPECT_EQ (knobKnurlCount (20.0f), 24);
    EXPECT_EQ (knobKnurlCount (19.9f), 16);
}

TEST (OrvekLookAndFeel, ButtonFaceUsesTheOnColourWhenToggled)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekLookAndFeel laf;
    juce::TextButton button;
    button.setLookAndFeel (&laf);
    const auto offFace = render (button, 80, 30).getPixelAt (4, 15);
    button.setToggleState (true, juce::dontSendNotification);
    const auto onFace = render (button, 80, 30).getPixelAt (4, 15);
    // Off: near 0xff282b2d, a neutral grey; on: the green 0xff315b45.
    EXPECT_NEAR (offFace.getRed(), 0x28, 8);
    EXPECT_NEAR (offFace.getGreen(), 0x2b, 8);
    EXPECT_GT (onFace.getGreen(), onFace.getRed() + 25);
    EXPECT_NEAR (onFace.getGreen(), 0x5b, 10);
    button.setLookAndFeel (nullptr);
}

TEST (OrvekLookAndFeel, DisabledButtonTextIsFaint)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekLookAndFeel laf;
    juce::Component parent;
    juce::TextButton button ("MMMMMMMM");
    parent.addAndMakeVisible (button);
    button.setLookAndFeel (&laf);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    auto brightest = [&]
    {
        const auto image = render (button, 120, 30);
        float best = 0.0f;
        for (int x = 10; x < 110; ++x)
            for (int y = 8; y < 22; ++y)
                best = std::max (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    const float enabled = brightest();
    parent.setEnabled (false); // a disabled parent disables the text too
    const float disabled = brightest();
    EXPECT_GT (enabled, 0.8f);
    EXPECT_LT (disabled, 0.55f);
    button.setLookAndFeel (nullptr);
}

TEST (OrvekLookAndFeel, KnobPointerFollowsTheValueAndTinyKnobsDrawSafely)
{
    juce::ScopedJuceInitialiser_GUI juce;
    OrvekLookAndFeel laf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&laf);
    knob.setRange (0.0, 1.0);

    // At the midpoint the pointer stands at 12 o'clock in the thumb colour, between 0.32 r and 0.72 r.
    knob.setValue (0.5, juce::dontSendNotification);
    auto image = render (knob, 60, 60);
    const auto up = image.getPixelAt (30, 30 - 12); // r = 27: 0.44 r above the centre
    EXPECT_GT (up.getRed(), 0xc0);
    EXPECT_GT (up.getGreen(), 0x90);
    EXPECT_LT (up.getBlue(), 0x90);
    // Turned fully left the same spot is the dark cap, not the thumb.
    knob.setValue (0.0, juce::dontSendNotification);
    image = render (knob, 60, 60);
    EXPECT_LT (image.getPixelAt (30, 30 - 12).getRed(), 0x90);

    for (int size : { 0, 3, 6, 7 })
        render (knob, size, size);
    knob.setLookAndFeel (nullptr);
}
