// Title, caption colour, category line, screws and information-box geometry of module panels.

#include "panels/painting/PanelFace.h"

#include "editor/EditorFonts.h"
#include "editor/ModuleFunctionText.h"
#include "editor/PanelSkin.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
// Used both to measure the title and to draw it; separate values would make the boxes too narrow
// or too wide.
constexpr float titleFontHeight = 13.0f, functionFontHeight = 11.0f;

juce::Colour withAlphaTimes (juce::Colour colour, float factor)
{
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}
} // namespace

// Tries one line first and stacks only when title, 12 px gap and function text exceed the room
// before the remove button. With widths 60 and 90 and the button at 200, avail is 180 and need is
// 162: the title starts at 16, the dot at 81 and the function text at 88. The grain type starts at
// 96 and is centred in its room.
ModuleTitleLayout layoutModuleTitle (ModuleType type, const juce::String& title, const juce::String& functionText,
                                     int removeButtonX, const LabelWidthFunction& labelWidth)
{
    // Widths are rounded up so that a fraction of a pixel does not cut off the last letter.
    const int tw = (int) std::ceil (labelWidth (title, editorFont (titleFontHeight, true)));
    const int fw = (int) std::ceil (labelWidth (functionText, editorFont (functionFontHeight)));
    const bool grain = type == ModuleType::grainCitadel;
    const bool hasFunction = functionText.isNotEmpty();
    const int left = grain ? 96 : 16;
    const int avail = juce::jmax (1, removeButtonX - left - 4);
    const int need = hasFunction ? tw + 12 + fw : tw;

    ModuleTitleLayout layout;
    if (need <= avail)
    {
        const int x = left + (grain ? (avail - need) / 2 : 0);
        layout.titleBounds = { x, 5, tw, 20 };
        if (hasFunction)
        {
            layout.functionBounds = { x + tw + 12, 5, fw, 20 };
            layout.separatorDot = { x + tw + 5, 14, 2, 2 };
        }
        return layout;
    }
    // A title without function text that is too wide also lands here. It moves up to y 3 but does
    // not count as stacked, so the category line may still appear. The dot's rectangle stays empty
    // in this layout.
    layout.titleBounds = { grain ? left + (avail - tw) / 2 : left, 3, tw, 15 };
    if (hasFunction)
    {
        layout.functionBounds = { grain ? left + (avail - fw) / 2 : left, 18, fw, 13 };
        layout.stacked = true;
    }
    return layout;
}

// Takes the function text from the same call drawModuleTitle uses, so the measured text is the one
// drawn.
ModuleTitleLayout layoutModuleTitle (const ModuleDescriptor& descriptor, int removeButtonX)
{
    return layoutModuleTitle (descriptor.type, descriptor.displayName, moduleFunctionTextFor (descriptor.type),
                              removeButtonX, measureLabelWidth);
}

void drawModuleTitle (juce::Graphics& g, const ModuleDescriptor& descriptor, const ModuleTitleLayout& layout,
                      juce::Colour caption)
{
    g.setColour (caption);
    g.setFont (editorFont (titleFontHeight, true));
    g.drawText (descriptor.displayName, layout.titleBounds, juce::Justification::centredLeft, false);
    // An empty function box means there is no function text, and then no dot either. In the
    // stacked layout the dot's ellipse has no size and leaves no mark.
    if (layout.functionBounds.getWidth() < 1 || layout.functionBounds.getHeight() < 1)
        return;
    g.setColour (withAlphaTimes (caption, 0.76f));
    g.setFont (editorFont (functionFontHeight));
    g.drawText (moduleFunctionTextFor (descriptor.type), layout.functionBounds, juce::Justification::centredLeft,
                false);
    g.setColour (withAlphaTimes (caption, 0.45f));
    g.fillEllipse (layout.separatorDot.toFloat());
}

juce::Colour panelCaptionColour (ModuleType type)
{
    return juce::Colour (isLightColour (moduleFaceColour (type)) ? lightFaceCaption : darkFaceCaption);
}

std::optional<juce::Rectangle<int>> categoryLineBounds (ModuleType type, int width, bool titleStacked,
                                                        juce::Rectangle<int> information)
{
    // The line takes the place of an information box that starts further down the panel.
    if (titleStacked || type == ModuleType::matrixSequencer || information.getY() <= 60)
        return std::nullopt;
    // A 240 px panel gets a line of 220 px, 108 px for the types with a shortened header, or 160
    // px for edgeLantern. The shortened widths are held at 1 px or more on narrow panels.
    int lineWidth = width - 20;
    if (shortensCategoryHeader (type))
        lineWidth = juce::jmax (1, width - 132);
    else if (type == ModuleType::edgeLantern)
        lineWidth = juce::jmax (1, width - 80);
    return juce::Rectangle<int> (10, 28, lineWidth, 15);
}

// The order is top left, top right, bottom left, bottom right. Only the right pair follows the
// width; the rows at 12 and 396 are fixed, so another panel height needs new values here.
std::array<juce::Point<float>, 4> panelScrewPositions (int width)
{
    const auto w = (float) width;
    return { juce::Point<float> (8.0f, 12.0f), { w - 8.0f, 12.0f }, { 8.0f, 396.0f }, { w - 8.0f, 396.0f } };
}

// The lamp covers 6 to 11 px from the box's left side. statusTextBounds starts its text at 14 px,
// so moving or enlarging the lamp affects that indent.
juce::Rectangle<float> activityLampBounds (juce::Rectangle<float> information)
{
    return { information.getX() + 6.0f, information.getY() + 7.0f, 5.0f, 5.0f };
}

// For a box at y 50 with height 40 the inner area is 52 to 88, and the rows are 55, 58 and so on
// to 85. The end is exclusive, and a very low box gives an empty list.
std::vector<int> informationScanLines (juce::Rectangle<float> information)
{
    const auto inner = information.reduced (2.0f);
    std::vector<int> ys;
    const int end = juce::roundToInt (inner.getBottom()) - 2;
    for (int y = juce::roundToInt (inner.getY()) + 3; y < end; y += 3)
        ys.push_back (y);
    return ys;
}

// A box of 200 by 40 gives text 14 px in and 3 px down, 181 wide and 16 high. In boxes wider than
// 339 the text is held to 190 px, which leaves the right part free. The limit of 35 also appears
// in statusTextHeight and has to change with it, or the font no longer suits the row.
juce::Rectangle<int> statusTextBounds (juce::Rectangle<int> information)
{
    const bool tall = information.getHeight() > 35;
    auto box = information.reduced (5, tall ? 3 : 2);
    box = box.removeFromTop (tall ? 16 : 12).withTrimmedLeft (9);
    if (information.getWidth() > 339)
        box = box.removeFromLeft (190);
    return box;
}

float statusTextHeight (juce::Rectangle<int> information)
{
    return information.getHeight() > 35 ? 12.0f : 10.0f;
}

} // namespace vemla::orvek
