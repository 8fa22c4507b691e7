#pragma once
// Where the workshop panel's controls go: the frame (title, tab bar, content, status line) and
// the rows of each tab inside the scrolling content. Free functions of the bounds only, so the
// layouts are checked without building a panel.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vemla::orvek
{

inline constexpr int numWorkshopTabs = 5;
inline constexpr int workshopScrollBarThickness = 12;

enum WorkshopTab : int
{
    inspireLabTab = 0,
    patchDoctorTab = 1,
    learnTab = 2,
    scenesTab = 3,
    performTab = 4,
};

struct WorkshopFrameLayout
{
    juce::Rectangle<int> title;
    std::array<juce::Rectangle<int>, numWorkshopTabs> tabs;
    juce::Rectangle<int> status, viewport;
};

WorkshopFrameLayout layoutWorkshopFrame (juce::Rectangle<int> panelBounds);
// The content's size inside a viewport of this size: room for the vertical scroll bar, and never
// lower than the tab's minimum (330 px on PERFORM, 230 px elsewhere).
juce::Rectangle<int> workshopContentSize (int tab, int viewportWidth, int viewportHeight);

struct InspireTabLayout
{
    juce::Rectangle<int> goal, mode, complexity, seed, newPatch;
    std::array<juce::Rectangle<int>, 6> variations;
    juce::Rectangle<int> lockHint, replaceHint, list;
};

struct DoctorTabLayout
{
    juce::Rectangle<int> check, autoPatch, hint, list;
};

struct LearnTabLayout
{
    juce::Rectangle<int> previous, next, live, lessonText;
};

struct ScenesTabLayout
{
    std::array<juce::Rectangle<int>, 4> names, store, recall, clear;
    juce::Rectangle<int> sceneA, sceneB, morphToggle, morphSlider, cvSource, depth, morphHint, undoHint, captured;
    bool capturedVisible = false; // only when at least 48 px are left for it
};

struct PerformTabLayout
{
    std::array<juce::Rectangle<int>, 8> names, sliders;
    juce::Rectangle<int> macroSelect, mappingModule, mappingParameter, addTarget, updateTarget;
    juce::Rectangle<int> minimum, maximum, curve, removeTarget, hint, list;
};

InspireTabLayout layoutInspireTab (juce::Rectangle<int> content);
DoctorTabLayout layoutDoctorTab (juce::Rectangle<int> content);
LearnTabLayout layoutLearnTab (juce::Rectangle<int> content);
ScenesTabLayout layoutScenesTab (juce::Rectangle<int> content);
PerformTabLayout layoutPerformTab (juce::Rectangle<int> content);

} // namespace vemla::orvek
