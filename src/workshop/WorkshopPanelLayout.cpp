/*
 * Turns a panel or content rectangle into control positions by cutting strips off its own copy of
 * it. The tab functions peel rows from the top with takeRow and cells from the left with takeLeft,
 * then hand what remains to the list or text at the bottom. Every cut changes the remainder, so
 * the order of the calls is the order on screen and decides which controls run out of space first
 * in small bounds.
 */
#include "workshop/WorkshopPanelLayout.h"

namespace vemla::orvek
{
namespace
{
constexpr int rowGap = 6;
constexpr int controlInset = 3;

using Rect = juce::Rectangle<int>;

// A strip from the left of the row, narrowed by the inset on both sides.
Rect takeLeft (Rect& row, int width, int inset = controlInset)
{
    return row.removeFromLeft (width).reduced (inset, 0);
}

// The area shrinks by the height plus the gap, so a 32 px row moves the next one down by 38 px.
Rect takeRow (Rect& area, int height)
{
    auto row = area.removeFromTop (height);
    area.removeFromTop (rowGap);
    return row;
}
} // namespace

WorkshopFrameLayout layoutWorkshopFrame (Rect panelBounds)
{
    WorkshopFrameLayout layout;
    auto area = panelBounds.reduced (12, 8);
    auto header = area.removeFromTop (30);
    layout.title = header.removeFromLeft (160);
    for (auto& tab : layout.tabs)
        tab = header.removeFromLeft (116).reduced (2, 0);
    area.removeFromTop (8);
    // Taken off the bottom before the viewport gets the rest: an 800 x 500 panel leaves it 776 x
    // 417.
    layout.status = area.removeFromBottom (24);
    area.removeFromBottom (5);
    layout.viewport = area;
    return layout;
}

Rect workshopContentSize (int tab, int viewportWidth, int viewportHeight)
{
    // PERFORM's rows and gaps use 242 px, so its minimum leaves 88 px for the list. The scroll
    // bar's width is set aside even when the content fits.
    const int minimumHeight = tab == performTab ? 330 : 230;
    return { 0, 0, juce::jmax (0, viewportWidth - workshopScrollBarThickness), juce::jmax (viewportHeight, minimumHeight) };
}

InspireTabLayout layoutInspireTab (Rect content)
{
    InspireTabLayout layout;
    auto row = takeRow (content, 32);
    layout.goal = takeLeft (row, 190);
    layout.mode = takeLeft (row, 170);
    layout.complexity = takeLeft (row, 140);
    layout.seed = takeLeft (row, 190);
    layout.newPatch = takeLeft (row, 150);

    row = takeRow (content, 32);
    // Six equal buttons, capped at 160 px: a content width of 900 gives 150 each, while 1200 gives
    // 160 and leaves the end of the row empty.
    const int buttonWidth = juce::jmin (160, content.getWidth() / 6);
    for (auto& button : layout.variations)
        button = takeLeft (row, buttonWidth);

    layout.lockHint = takeRow (content, 22);
    layout.replaceHint = takeRow (content, 22);
    layout.list = content;
    return layout;
}

DoctorTabLayout layoutDoctorTab (Rect content)
{
    DoctorTabLayout layout;
    auto row = takeRow (content, 32);
    layout.check = takeLeft (row, 130);
    layout.autoPatch = takeLeft (row, 130);
    layout.hint = row;
    layout.list = content;
    return layout;
}

LearnTabLayout layoutLearnTab (Rect content)
{
    LearnTabLayout layout;
    auto row = takeRow (content, 32);
    layout.previous = takeLeft (row, 120);
    layout.next = takeLeft (row, 120);
    layout.live = row;
    layout.lessonText = content;
    return layout;
}

ScenesTabLayout layoutScenesTab (Rect content)
{
    ScenesTabLayout layout;
    const int quarter = content.getWidth() / 4;
    auto row = takeRow (content, 32);
    for (auto& name : layout.names)
        name = takeLeft (row, quarter);

    row = takeRow (content, 30);
    // Each cell is as wide as the name above it, so the buttons line up with their scene. With 800
    // px of content a cell has 200 px, and CLEAR gets the 52 px after the other two, less the
    // inset.
    for (size_t i = 0; i < 4; ++i)
    {
        auto cell = row.removeFromLeft (quarter);
        layout.store[i] = takeLeft (cell, 72);
        layout.recall[i] = takeLeft (cell, 76);
        layout.clear[i] = cell.reduced (controlInset, 0);
    }

    row = takeRow (content, 32);
    layout.sceneA = takeLeft (row, 160);
    layout.sceneB = takeLeft (row, 160);
    layout.morphToggle = takeLeft (row, 165);
    layout.morphSlider = row;

    row = takeRow (content, 32);
    layout.cvSource = takeLeft (row, 480);
    layout.depth = row;

    layout.morphHint = takeRow (content, 24);
    layout.undoHint = takeRow (content, 24);
    layout.captured = content;
    // The rows above use 210 px, so the summary shows from a content height of 258 px.
    layout.capturedVisible = content.getHeight() >= 48;
    return layout;
}

PerformTabLayout layoutPerformTab (Rect content)
{
    PerformTabLayout layout;
    // Names and sliders share this width, which puts each slider under its own name.
    const int eighth = content.getWidth() / 8;
    auto row = takeRow (content, 26);
    for (auto& name : layout.names)
        name = takeLeft (row, eighth);
    row = takeRow (content, 104);
    for (auto& slider : layout.sliders)
        slider = takeLeft (row, eighth);

    row = takeRow (content, 30);
    layout.macroSelect = takeLeft (row, 125);
    layout.mappingModule = takeLeft (row, 235);
    layout.mappingParameter = takeLeft (row, 200);
    layout.addTarget = takeLeft (row, 132);
    layout.updateTarget = takeLeft (row, 132);

    row = takeRow (content, 30);
    layout.minimum = takeLeft (row, 210);
    layout.maximum = takeLeft (row, 210);
    layout.curve = takeLeft (row, 210);
    layout.removeTarget = takeLeft (row, 132);

    layout.hint = takeRow (content, 22);
    layout.list = content;
    return layout;
}

} // namespace vemla::orvek
