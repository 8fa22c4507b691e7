#pragma once
// Where every child of the editor window goes for a window size: a free function, so the wide
// and narrow header layouts can be checked without a window.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vemla::orvek
{

inline constexpr int editorDefaultWidth = 1320;
inline constexpr int editorDefaultHeight = 820;
inline constexpr int editorMinWidth = 920;
inline constexpr int editorMinHeight = 620;
inline constexpr int editorMaxWidth = 8192;
inline constexpr int editorMaxHeight = 4320;
// From this width on the header holds one row.
inline constexpr int wideHeaderMinWidth = 1300;

enum class ToolbarButton
{
    narrower,
    wider,
    removeRow,
    addRow,
    undo,
    redo,
    cables,
    panic,
    patch,
    count
};

struct EditorLayout
{
    // Editor coordinates.
    juce::Rectangle<int> header, titleLabel, statsLabel;
    std::array<juce::Rectangle<int>, (size_t) ToolbarButton::count> toolbar;
    int headerLineY = 0;
    juce::Rectangle<int> workflowBar, workshopPanel, browser, rackHeader, viewport;
    // Workflow bar coordinates.
    juce::Rectangle<int> autoPatchButton, inspireButton, modeBox, guideButton, workshopButton, guideLabel;
    // Rack header coordinates.
    juce::Rectangle<int> rackTitleLabel, zoomOutButton, zoomResetButton, zoomInButton, fitWidthButton, rackHintLabel;

    juce::Rectangle<int>& operator[] (ToolbarButton b) { return toolbar[(size_t) b]; }
    const juce::Rectangle<int>& operator[] (ToolbarButton b) const { return toolbar[(size_t) b]; }
};

EditorLayout layoutEditor (int width, int height, bool workshopVisible);

// The workshop panel's height for an editor height: H / 2 within 310..410.
int workshopPanelHeight (int editorHeight);

} // namespace vemla::orvek
