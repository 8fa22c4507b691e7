/*
 * Builds the panel's knobs and buttons, turns their gestures into calls on the
 * SequencerPanelEditor, and shows the result again. Control runs in a circle: a callback set in
 * wire() calls the editor, the editor changes the bank and calls back through refreshControls and
 * repaint, and refresh() pulls every text, value and toggle state from a freshly made model. The
 * controls hold no sequencer state of their own. The circle ends at refresh() because it sets
 * knobs and toggles without notifications.
 */
#include "SequencerPanelControls.h"

namespace vemla::orvek
{
namespace
{
using B = SequencerButton;
using K = SequencerKnob;

constexpr juce::uint32 knobValueText = 0xffe9dfcb;
} // namespace

// The order matters: the knobs must exist before wire(), since knob() dereferences their pointers,
// and the callbacks must be in place before the panel is used. The panel and the placement are
// held by reference and must outlive this object. The callbacks capture this, so the object must
// also stay at its address.
SequencerPanelControls::SequencerPanelControls (juce::Component& owner, OrvekProcessor& processor,
                                                ModulePlacement& placementCopy, std::uint64_t document)
    : editor (processor, placementCopy, document), panel (owner), placement (placementCopy)
{
    for (int p = 0; p < sequencerPatterns; ++p)
    {
        auto& b = patternButtons[(size_t) p];
        b.setButtonText ("P" + juce::String (p + 1));
        b.setTooltip ("Select sequencer pattern " + juce::String (p + 1));
        // A click does not flip the lamp by itself; refresh() sets it from the model, so it shows
        // what the bank holds and not what was pressed.
        b.setClickingTogglesState (false);
        // The index is captured by value because the handler outlives the loop. In chain edit mode
        // the same click writes a chain entry instead of switching the pattern.
        b.onClick = [this, p] { editor.selectPattern (p); };
        panel.addAndMakeVisible (b);
        // The pointer leads into a member array, so it stays valid for as long as this object
        // lives.
        added.push_back (&b);
    }

    for (int k = 0; k < numSequencerKnobs; ++k)
        createKnob ((K) k);

    // The start knob is an invisible strip over the painted start cells.
    auto& start = knob (K::trackStartKnob);
    // Replaces the rotary style and the text box that createKnob() gave every knob.
    start.setSliderStyle (juce::Slider::LinearHorizontal);
    start.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    for (auto id : { juce::Slider::backgroundColourId, juce::Slider::trackColourId, juce::Slider::thumbColourId })
        start.setColour (id, juce::Colour (0x00000000));
    // The slider itself keeps the start counted from zero; only its text counts from one, so both
    // conversions must stay a matching pair.
    start.textFromValueFunction = [] (double value) { return trackStartText (value); };
    start.valueFromTextFunction = [] (const juce::String& text) { return trackStartFromText (text); };

    // Texts and colours are set in enum order here, while the buttons join the panel further down
    // in an order of their own.
    for (int b = 0; b < numSequencerButtons; ++b)
    {
        const auto& spec = sequencerButtonSpec ((B) b);
        auto& button = buttons[(size_t) b];
        button.setButtonText (spec.name);
        button.setTooltip (spec.tooltip);
        button.setClickingTogglesState (false);
        if (spec.onColour != 0)
            button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (spec.onColour));
        button.setEnabled (! spec.disabledAtStart);
    }
    // Comes before refresh(), which fills in the first values without notifying, so building the
    // panel writes nothing to the bank through these callbacks.
    wire();

    panel.addAndMakeVisible (button (B::sequencerRunButton));
    added.push_back (&button (B::sequencerRunButton));
    // RUN was added just before, so the added list holds the eight pattern buttons, RUN, and then
    // the others in this table's order.
    for (auto b : sequencerButtonAddOrder())
    {
        panel.addAndMakeVisible (button (b));
        added.push_back (&button (b));
    }
    refresh();
}

// The array owns the knob and the panel only refers to it as a child. Moving the unique_ptr into
// the array does not move the knob, so the child stays valid.
void SequencerPanelControls::createKnob (K k)
{
    const auto& spec = sequencerKnobSpec (k);
    auto knob = std::make_unique<RackKnob>();
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 17);
    // An interval of 1 keeps the values whole, which is why wire() can read them with roundToInt.
    knob->setRange (spec.minimum, spec.maximum, 1.0);
    knob->setNumDecimalPlacesToDisplay (0);
    knob->setTooltip (spec.label);
    knob->setColour (juce::Slider::textBoxTextColourId, juce::Colour (knobValueText));
    knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    panel.addAndMakeVisible (*knob);
    knobs[(size_t) k] = std::move (knob);
}

// Connects each control to one editor call. Values are read from the knob when the event fires,
// and the editor looks up the selected step, track or lane at that same moment, so nothing needs
// rewiring when the selection moves.
void SequencerPanelControls::wire()
{
    // The handlers below take this helper by copy, as they run long after wire() has returned.
    const auto value = [this] (K k) { return juce::roundToInt (knob (k).getValue()); };
    const auto stepKnob = [this, value] (K k, SelectedStepField field)
    { knob (k).onValueChange = [this, value, k, field] { editor.setSelectedStepField (field, value (k)); }; };
    const auto trackKnob = [this, value] (K k, SelectedTrackField field)
    { knob (k).onValueChange = [this, value, k, field] { editor.setSelectedTrackField (field, value (k)); }; };
    stepKnob (K::stepPitchKnob, SelectedStepField::note);
    stepKnob (K::stepGateKnob, SelectedStepField::gateLength);
    stepKnob (K::stepVelocityKnob, SelectedStepField::velocity);
    stepKnob (K::stepProbabilityKnob, SelectedStepField::probability);
    stepKnob (K::stepRatchetKnob, SelectedStepField::ratchet);
    stepKnob (K::stepTimingKnob, SelectedStepField::timingOffset);
    trackKnob (K::trackLengthKnob, SelectedTrackField::length);
    trackKnob (K::trackStartKnob, SelectedTrackField::start);
    trackKnob (K::trackDivisionKnob, SelectedTrackField::division);
    knob (K::modLaneValueKnob).onValueChange = [this, value] { editor.setModLaneStep (value (K::modLaneValueKnob)); };
    // A knob's turn is one undo step, naming the module as the panel showed it when it began.
    for (int k = 0; k <= (int) K::modLaneValueKnob; ++k)
        knob ((K) k).onDragStart = [this]
        {
            editor.edits.beginTurn();
            editor.pushPatternUndo();
        };
    // These two change the bank's arrangement and not a pattern's contents, so they take a plain
    // checkpoint and leave the pattern undo list alone.
    for (auto k : { K::patternRepeatsKnob, K::chainLengthKnob })
        knob (k).onDragStart = [this]
        {
            editor.edits.beginTurn();
            editor.edits.checkpoint();
        };
    // Every knob's drag start opens a turn, so every knob has to close it here.
    for (int k = 0; k < numSequencerKnobs; ++k)
        knob ((K) k).onDragEnd = [this] { editor.edits.endTurn(); };
    knob (K::patternRepeatsKnob).onValueChange = [this, value]
    { editor.setPatternRepeats (value (K::patternRepeatsKnob)); };
    knob (K::chainLengthKnob).onValueChange = [this, value]
    {
        // The chain's on state is passed back as it is, so turning the length does not switch the
        // chain. Without a bank it counts as off.
        editor.setChainLength (value (K::chainLengthKnob),
                               placement.sequencerBank != nullptr && placement.sequencerBank->chainOn != 0);
    };

    const auto on = [this] (B b, std::function<void()> action) { button (b).onClick = std::move (action); };
    // Capturing this reference by reference binds to the editor member itself and not to the local
    // name, so the handlers remain valid after wire() returns.
    auto& e = editor;
    on (B::sequencerRunButton, [&e] { e.toggleRun(); });
    on (B::recordButton, [&e] { e.cycleRecord(); });
    // Needs this as well as the editor, because the length comes from the chain length knob.
    on (B::chainButton, [this, value] { editor.toggleChain (value (K::chainLengthKnob)); });
    on (B::chainOrderButton, [&e] { e.toggleChainOrder(); });
    on (B::copyPatternButton, [&e] { e.copyPattern(); });
    on (B::pastePatternButton, [&e] { e.pastePattern(); });
    on (B::mutateButton, [&e] { e.mutate(); });
    on (B::patternUndoButton, [&e] { e.undoPatternEdit(); });
    on (B::shiftEarlierButton, [&e] { e.shiftEarlier(); });
    on (B::shiftLaterButton, [&e] { e.shiftLater(); });
    on (B::modLaneButton, [&e] { e.cycleModLane(); });
    on (B::modSlewButton, [&e] { e.toggleModLaneSlew(); });
    on (B::modLengthButton, [&e] { e.cycleModLaneLength(); });
    on (B::modDivisionButton, [&e] { e.cycleModLaneDivision(); });
    on (B::sceneButton, [&e] { e.nextScene(); });
    on (B::sceneMuteButton, [&e] { e.toggleSceneMute(); });
    on (B::modCurveButton, [&e] { e.cycleModLaneCurve(); });
    on (B::modDirectionButton, [&e] { e.cycleModLaneDirection(); });
    on (B::modCopyButton, [&e] { e.copyModLane(); });
    on (B::modPasteButton, [&e] { e.pasteModLane(); });
    on (B::liveFillButton, [&e] { e.toggleLiveFill(); });
    on (B::captureFillButton, [&e] { e.captureFill(); });
    on (B::rampUpButton, [&e] { e.fillModLane (LaneShape::rampUp); });
    on (B::rampDownButton, [&e] { e.fillModLane (LaneShape::rampDown); });
    on (B::triangleButton, [&e] { e.fillModLane (LaneShape::triangle); });
    on (B::randomShapeButton, [&e] { e.fillModLane (LaneShape::random); });
    on (B::fillFourButton, [&e] { e.fillFour(); });
    on (B::clearTrackButton, [&e] { e.clearTrack(); });
    on (B::copyTrackButton, [&e] { e.copyTrack(); });
    on (B::pasteTrackButton, [&e] { e.pasteTrack(); });
    on (B::stepGateButton, [&e] { e.toggleStepGate(); });
    on (B::slideButton, [&e] { e.toggleStepSlide(); });
    on (B::skipButton, [&e] { e.toggleStepSkip(); });
    on (B::trackMuteButton, [&e] { e.toggleTrackMute(); });
    on (B::trackSoloButton, [&e] { e.toggleTrackSolo(); });
    on (B::trackDirectionButton, [&e] { e.cycleTrackDirection(); });
    on (B::cvLinkButton, [&e] { e.toggleCvLink(); });
    on (B::loopConditionButton, [&e] { e.cycleLoopCondition(); });

    // The editor's way back to the controls: changed() calls these after an edit. Until they are
    // set it skips them.
    editor.refreshControls = [this] { refresh(); };
    editor.repaint = [this] { panel.repaint(); };
}

// Copies the model into the controls in one direction. The scene index goes the other way, since
// the model corrects it to the chain length and the editor's next scene edit must start from the
// corrected value.
void SequencerPanelControls::refresh()
{
    const auto model = makeSequencerControls (editor, placement.parameters[2]);
    editor.sceneIndex = model.sceneIndex;
    // With a notification, setValue would fire onValueChange and write the shown value back as a
    // new edit, for example when another step is selected.
    for (int k = 0; k < numSequencerKnobs; ++k)
        knobs[(size_t) k]->setValue (model.knobValues[(size_t) k], juce::dontSendNotification);
    for (int b = 0; b < numSequencerButtons; ++b)
    {
        auto& button = buttons[(size_t) b];
        const auto& state = model.buttons[(size_t) b];
        // Only a changed text is set, as this runs after every edit that ends in changed (true).
        if (button.getButtonText() != state.text)
            button.setButtonText (state.text);
        button.setToggleState (state.toggled, juce::dontSendNotification);
        button.setEnabled (state.enabled);
    }
    for (int p = 0; p < sequencerPatterns; ++p)
        patternButtons[(size_t) p].setToggleState (model.patternToggled[(size_t) p], juce::dontSendNotification);
}

// Places each control by its own named rectangle, so neither the enum order nor the creation order
// matters here.
void SequencerPanelControls::setBounds (const SequencerControlBounds& c)
{
    for (int p = 0; p < sequencerPatterns; ++p)
        patternButtons[(size_t) p].setBounds (c.patternButtons[(size_t) p]);

    // A knob without a row here would keep its empty bounds and could be neither seen nor turned.
    const std::pair<K, PanelRect> knobBounds[] = {
        { K::stepPitchKnob, c.stepPitchKnob },           { K::stepGateKnob, c.stepGateKnob },
        { K::trackLengthKnob, c.trackLengthKnob },       { K::trackStartKnob, c.trackStartKnob },
        { K::stepVelocityKnob, c.stepVelocityKnob },     { K::stepProbabilityKnob, c.stepProbabilityKnob },
        { K::stepRatchetKnob, c.stepRatchetKnob },       { K::trackDivisionKnob, c.trackDivisionKnob },
        { K::stepTimingKnob, c.stepTimingKnob },         { K::modLaneValueKnob, c.modLaneValueKnob },
        { K::patternRepeatsKnob, c.patternRepeatsKnob }, { K::chainLengthKnob, c.chainLengthKnob },
    };
    for (const auto& [k, r] : knobBounds)
        knob (k).setBounds (r);

    // The same holds for buttons: a new SequencerButton needs a row here besides its handler in
    // wire().
    const std::pair<B, PanelRect> buttonBounds[] = {
        { B::sequencerRunButton, c.sequencerRunButton },
        { B::recordButton, c.recordButton },
        { B::chainButton, c.chainButton },
        { B::chainOrderButton, c.chainOrderButton },
        { B::copyPatternButton, c.copyPatternButton },
        { B::pastePatternButton, c.pastePatternButton },
        { B::mutateButton, c.mutateButton },
        { B::patternUndoButton, c.patternUndoButton },
        { B::shiftEarlierButton, c.shiftEarlierButton },
        { B::shiftLaterButton, c.shiftLaterButton },
        { B::modLaneButton, c.modLaneButton },
        { B::modSlewButton, c.modSlewButton },
        { B::modLengthButton, c.modLengthButton },
        { B::modDivisionButton, c.modDivisionButton },
        { B::sceneButton, c.sceneButton },
        { B::sceneMuteButton, c.sceneMuteButton },
        { B::modCurveButton, c.modCurveButton },
        { B::modDirectionButton, c.modDirectionButton },
        { B::modCopyButton, c.modCopyButton },
        { B::modPasteButton, c.modPasteButton },
        { B::liveFillButton, c.liveFillButton },
        { B::captureFillButton, c.captureFillButton },
        { B::rampUpButton, c.rampUpButton },
        { B::rampDownButton, c.rampDownButton },
        { B::triangleButton, c.triangleButton },
        { B::randomShapeButton, c.randomShapeButton },
        { B::fillFourButton, c.fillFourButton },
        { B::clearTrackButton, c.clearTrackButton },
        { B::copyTrackButton, c.copyTrackButton },
        { B::pasteTrackButton, c.pasteTrackButton },
        { B::stepGateButton, c.stepGateButton },
        { B::slideButton, c.slideButton },
        { B::skipButton, c.skipButton },
        { B::trackMuteButton, c.trackMuteButton },
        { B::trackSoloButton, c.trackSoloButton },
        { B::trackDirectionButton, c.trackDirectionButton },
        { B::cvLinkButton, c.cvLinkButton },
        { B::loopConditionButton, c.loopConditionButton },
    };
    for (const auto& [b, r] : buttonBounds)
        button (b).setBounds (r);
}

} // namespace vemla::orvek
