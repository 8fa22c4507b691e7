/*
 * Drives the sequencer panel as the rack canvas builds it, through its buttons, knobs, mouse and
 * keys, and checks the outcome in the store, on the controls and in the rendered sound. Events go
 * to the panel or its controls, the editor changes the bank, and a refresh then brings texts and
 * enabled states into line. A second group of tests covers the step grid: how points map to cells,
 * and how clicks, keys and hovering use that mapping.
 */
#include "PanelFixtures.h"
#include "SequencerEditFixtures.h"
#include "editor/SequencerGrid.h"

#include <gtest/gtest.h>

namespace vemla::orvek::testing
{
namespace
{
using B = SequencerButton;
using K = SequencerKnob;

// The canvas keeps ownership of the panel. A rack without a sequencer throws, which GoogleTest
// reports as a failure of the test, so callers need no null check.
RackCanvas::ModulePanel& sequencerPanel (PanelRig& r)
{
    for (auto& panel : r.canvas->panels)
        if (panel->placement.id == sequencerId)
            return *panel;
    throw std::runtime_error ("no sequencer panel");
}

// What a click delivers (the button's own click is asynchronous).
void click (juce::Button& button)
{
    // A fatal assertion leaves only this helper: a disabled button fails the test and its handler
    // is not run, but the calling test goes on.
    ASSERT_TRUE (button.isEnabled());
    button.onClick();
}

TEST (SequencerPanel, AFreshPanelShowsItsBankWithThePastesAndUndoDisabled)
{
    PanelRig r (sequencerToOutputRack());
    auto& panel = sequencerPanel (r);
    ASSERT_NE (panel.sequencer, nullptr);
    auto& controls = *panel.sequencer;

    // CAP FILL waits for a live fill.
    for (int b = 0; b < numSequencerButtons; ++b)
        EXPECT_EQ (controls.buttons[(size_t) b].isEnabled(),
                   ! sequencerButtonSpec ((B) b).disabledAtStart && (B) b != B::captureFillButton)
            << b;
    EXPECT_EQ (controls.button (B::stepGateButton).getButtonText(), "GATE ON");
    EXPECT_EQ (controls.button (B::sequencerRunButton).getButtonText(), "RUNNING");
    EXPECT_TRUE (controls.patternButtons[0].getToggleState());
    // Patterns are numbered from 1 for the user, so index 7 is pattern 8.
    EXPECT_EQ (controls.patternButtons[7].getTooltip(), "Select sequencer pattern 8");
    EXPECT_EQ (controls.knob (K::stepPitchKnob).getValue(), 60.0);
    EXPECT_EQ (controls.knob (K::stepTimingKnob).getMinimum(), -45.0);

    auto& start = controls.knob (K::trackStartKnob);
    EXPECT_EQ (start.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The zero alpha makes the thumb fully transparent.
    EXPECT_EQ (start.findColour (juce::Slider::thumbColourId), juce::Colour (0x00000000));
    EXPECT_EQ (start.getTextFromValue (0), "1");
    EXPECT_EQ (start.getTextFromValue (15), "16");

    // The controls sit inside the panel.
    for (auto* button : controls.addedButtons())
        EXPECT_TRUE (panel.getLocalBounds().contains (button->getBounds())) << button->getButtonText();
}

TEST (SequencerPanel, ButtonsEditAndTheRefreshFollows)
{
    PanelRig r (sequencerToOutputRack());
    auto& controls = *sequencerPanel (r).sequencer;

    click (controls.button (B::copyTrackButton));
    EXPECT_TRUE (controls.button (B::pasteTrackButton).isEnabled());

    // The synchronous notification runs the knob's handler before setValue returns; an
    // asynchronous one would leave the old note in the store for the next line.
    controls.knob (K::stepPitchKnob).setValue (72.0, juce::sendNotificationSync);
    EXPECT_EQ (r.live().findPlacement (sequencerId)->sequencerBank->patterns[0].steps[0][0].note, 72);

    click (controls.button (B::loopConditionButton));
    EXPECT_EQ (controls.button (B::loopConditionButton).getButtonText(), "FIRST");
    EXPECT_TRUE (controls.button (B::patternUndoButton).isEnabled());
    click (controls.button (B::patternUndoButton));
    EXPECT_EQ (controls.button (B::loopConditionButton).getButtonText(), "ALWAYS");
    // The pitch change above pushed no pattern undo, so the loop condition was the single entry
    // and undoing it empties the list.
    EXPECT_FALSE (controls.button (B::patternUndoButton).isEnabled());

    // A refresh of the canvas keeps the controls in step with the rack.
    click (controls.button (B::recordButton));
    r.canvas->refreshFromProcessor();
    // The panel is looked up again, so the check holds whether or not the refresh replaced it.
    EXPECT_EQ (sequencerPanel (r).sequencer->button (B::recordButton).getButtonText(), "REC OVR");
}

// The gate button of the panel gates step 2 of track 1; it is heard at its sample.
TEST (SequencerPanel, AStepGatedFromThePanelIsHeardAtItsSample)
{
    PanelRig r (sequencerToOutputRack());
    auto& controls = *sequencerPanel (r).sequencer;
    controls.editor.selectedStep = 1;
    // Assigning the selection directly notifies nobody; without this call the button would still
    // show the gated first step.
    controls.refresh();
    EXPECT_EQ (controls.button (B::stepGateButton).getButtonText(), "GATE OFF");

    click (controls.button (B::stepGateButton));
    EXPECT_EQ (controls.button (B::stepGateButton).getButtonText(), "GATE ON");
    // Rendering starts at sample 0, so indices are sample positions, and 12000 samples cover
    // exactly two steps.
    const auto out = channelOf (r.rig.render (12000, 512), 0);
    // 120 BPM at 48 kHz: step 2 starts at sample 6000 and its gate lasts 80 % of the step.
    EXPECT_LT (std::abs (out[5990]), 0.01f);
    // The gate closes at 6000 + 4800 = 10800; the two checks that follow sit 100 samples before
    // and after it.
    EXPECT_GT (std::abs (out[6002]), 0.05f);
    EXPECT_GT (std::abs (out[10700]), 0.05f);
    EXPECT_LT (std::abs (out[10900]), 0.01f);
}

} // namespace
} // namespace vemla::orvek::testing

namespace vemla::orvek::testing
{
namespace
{

TEST (SequencerGrid, CellsAndTheirHitAreas)
{
    // Arguments are track, then step: the step sets x and the track y. Cells are 13 pixels wide
    // and repeat every 15, so step 15 starts at 31 + 15 * 15 = 256 and track 15 at 68 + 225 = 293.
    EXPECT_EQ (stepCellBounds (0, 0), juce::Rectangle<int> (31, 68, 13, 13));
    EXPECT_EQ (stepCellBounds (15, 15), juce::Rectangle<int> (256, 293, 13, 13));
    struct Case
    {
        juce::Point<int> at;
        int index; // -1: no cell
    };
    // A hit area is the full 15 by 15 pixels and begins one pixel before its cell, so no gaps lie
    // between neighbours: x from 30 to 44 is step 0, and 45 is already step 1. The grid ends after
    // x = 269 and y = 306. The last case is track 2, step 11, giving 2 * 16 + 11 = 43.
    const Case cases[] = {
        { { 30, 67 }, 0 },    { { 44, 81 }, 0 },    { { 45, 67 }, 1 },
        { { 29, 67 }, -1 },   { { 30, 66 }, -1 },   { { 269, 306 }, 255 },
        { { 270, 306 }, -1 }, { { 269, 307 }, -1 }, { { 31 + 11 * 15, 68 + 2 * 15 }, 2 * 16 + 11 },
    };
    for (const auto& c : cases)
    {
        const auto cell = sequencerCellAt (c.at);
        EXPECT_EQ (cell ? cell->index() : -1, c.index) << c.at.toString();
    }
    EXPECT_EQ (sequencerCellTooltip ({ 2, 11 }), "Track 03, step 12 | click: select, double-click: toggle");
}

TEST (SequencerGrid, ClickSelectsDoubleClickTogglesAndKeysMove)
{
    PanelRig r (sequencerToOutputRack());
    auto& panel = sequencerPanel (r);
    auto& editor = panel.sequencer->editor;
    const auto centre = [] (int t, int s) { return stepCellBounds (t, s).toFloat().getCentre(); };

    // The last argument is the click count: 1 only selects, which changes no gate and adds no undo
    // entry, while 2 toggles the cell.
    panel.mouseDown (mouseAt (panel, centre (3, 5), leftButton, 1));
    EXPECT_EQ (editor.selectedTrack, 3);
    EXPECT_EQ (editor.selectedStep, 5);
    EXPECT_EQ (r.undoCount(), 0u);
    EXPECT_EQ (r.live().findPlacement (sequencerId)->sequencerBank->patterns[0].steps[3][5].gate, 0);

    panel.mouseDown (mouseAt (panel, centre (3, 5), leftButton, 2));
    EXPECT_EQ (r.live().findPlacement (sequencerId)->sequencerBank->patterns[0].steps[3][5].gate, 1);
    EXPECT_EQ (editor.patternUndo.size(), 1u);
    EXPECT_EQ (r.undoCount(), 1u);
    EXPECT_EQ (panel.sequencer->button (SequencerButton::stepGateButton).getButtonText(), "GATE ON");

    // Return toggles the selected cell, so the gate that the double click set goes off again.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (r.live().findPlacement (sequencerId)->sequencerBank->patterns[0].steps[3][5].gate, 0);
    // Starts in a corner so that both arrows wrap: left from step 0 to 15, down from track 15 to
    // 0.
    panel.mouseDown (mouseAt (panel, centre (15, 0), leftButton, 1));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (editor.selectedStep, 15);
    EXPECT_EQ (editor.selectedTrack, 0);
    EXPECT_TRUE (panel.composeStatusText().contains ("T01 S16")); // the status line follows the selection
    // Returning false for a key it does not use lets JUCE offer that key to the parent components.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));

    panel.mouseMove (mouseAt (panel, centre (2, 11), {}));
    EXPECT_EQ (panel.hoveredCell, 2 * 16 + 11);
    EXPECT_EQ (panel.getTooltip(), "Track 03, step 12 | click: select, double-click: toggle");
    panel.mouseExit (mouseAt (panel, { 5.0f, 5.0f }, {}));
    // With no cell under the mouse the tooltip falls back to the module's own description.
    EXPECT_EQ (panel.hoveredCell, -1);
    EXPECT_EQ (panel.getTooltip(), juce::String (panel.descriptor.description));
}

} // namespace
} // namespace vemla::orvek::testing
