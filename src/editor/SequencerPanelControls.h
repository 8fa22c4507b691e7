#pragma once
// The matrix sequencer panel's own controls: RUN, eight pattern buttons, twelve editing knobs
// and thirty-seven buttons for steps, tracks, lanes, arrangement, recording and tools. They are
// children of the panel; each acts through the panel's sequencer editing state.

#include "editor/PanelControls.h"
#include "editor/SequencerControlModel.h"
#include "panels/layout/PanelLayout.h"

#include <array>
#include <memory>
#include <vector>

namespace vemla::orvek
{

class SequencerPanelControls
{
public:
    // Creates the controls as children of the panel, in the panel's creation order, and gives them
    // their first texts and values.
    SequencerPanelControls (juce::Component& panel, OrvekProcessor& processor, ModulePlacement& placement,
                            std::uint64_t document);

    RackButton& button (SequencerButton b) { return buttons[(size_t) b]; }
    RackKnob& knob (SequencerKnob k) { return *knobs[(size_t) k]; }

    // Every control's value, text, toggle and enabled state from the panel bank and state.
    void refresh();
    void setBounds (const SequencerControlBounds& bounds);
    // The buttons in the order they were added to the panel.
    const std::vector<juce::Button*>& addedButtons() const { return added; }

    SequencerPanelEditor editor;
    std::array<RackButton, sequencerPatterns> patternButtons;
    std::array<RackButton, numSequencerButtons> buttons;
    std::array<std::unique_ptr<RackKnob>, numSequencerKnobs> knobs;

private:
    void createKnob (SequencerKnob k);
    void wire();

    juce::Component& panel;
    ModulePlacement& placement;
    std::vector<juce::Button*> added;
};

} // namespace vemla::orvek
