/*
 * Builds the panel of one rack module out of its descriptor: a knob for each parameter that gets
 * one, a jack per port, and the extra buttons or sequencer controls of its type. The placement is
 * the state these controls display. Turning a knob goes through edits, which can refuse the
 * change, and the knob then falls back to the placement's value. In the other direction,
 * updateFromPlacement stores a new placement and pushes it into knobs, buttons and sequencer
 * without notifications, so that a refresh is not taken for an edit.
 */
#include "editor/ModulePanel.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorFonts.h"
#include "editor/HostControlMenus.h"
#include "editor/KnobValueRules.h"
#include "editor/PanelImageCache.h"
#include "editor/PanelKnobRules.h"
#include "editor/PanelSkin.h"

namespace vemla::orvek
{
namespace
{
// What one grain citadel button is called and what its tooltip says.
struct GrainButtonInfo
{
    const char* name;
    const char* tooltip;
};
// Matched by position with grainCitadelButtons, which may not be longer than this table. The last
// two share the name MUTE and differ only in their tooltips, so their order matters.
constexpr std::array<GrainButtonInfo, 6> grainButtonInfo{ {
    { "TIME", "TIME: tap selects 1/2/4/8 s quality. Hold selects playback mode for five seconds." },
    { "HOLD", "HOLD: freeze the recording buffer." },
    { "TRIG", "TRIG: launch a grain / retrigger the selected playback mode." },
    { "BANK", "BANK: tap recalls A-D. Hold to arm saving, tap to select destination, hold again to save. "
              "Right-click for host automation." },
    { "MUTE", "Mute input with a short fade." },
    { "MUTE", "Mute before SPACE; the reverb tail continues." },
} };

// One text per semitone above the root; entry k belongs to the switch at parameter 6 + k, so "5"
// at position 7 is parameter 13.
constexpr std::array<const char*, 12> scaleDegreeTexts{
    "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7"
};

// Counts from A: 0 gives "A" and 3 gives "D".
juce::String letter (int index)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + index));
}
} // namespace

RackCanvas::ModulePanel::ModulePanel (RackCanvas& owner, OrvekProcessor& orvekProcessor, const ModulePlacement& p)
    : canvas (owner), processor (orvekProcessor), placement (p), descriptor (getModuleDescriptor (p.type)),
      edits (orvekProcessor, placement, owner.rack.document)
{
    // A refused edit makes the canvas refresh, since the panel may then be showing something
    // outdated.
    edits.onRefused = canvas.refreshCallback();
    // An opaque component has to fill its whole bounds, because JUCE does not paint what lies
    // behind it.
    setOpaque (true);
    // The component takes ownership of the cache, hence the bare new. The callbacks capture this
    // panel, which owns the cache in turn. Adding getPosition() moves an area from the panel's
    // coordinates into those of its parent.
    setCachedComponentImage (new PanelImageCache (
        *this, { [this] { return liveAreas(); }, [this] (juce::Graphics& g) { paintUnderLayer (g, true); },
                 [this] (bool shown) { underLayerShown = shown; },
                 [this] (juce::Rectangle<int> area) { canvas.repaintBelowOverlay (area + getPosition()); } }));
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus (true);
    setTooltip (descriptor.description);

    removeButton.setTooltip ("Remove module and its cables");
    removeButton.onClick = [this]
    {
        // Only the module this panel shows: a host's state may have given its id to another.
        canvas.removeModuleAsOneStep (shownModule());
        canvas.refreshFromControl();
    };
    addAndMakeVisible (removeButton);

    // Parameters without a knob are skipped, so a knob's position is not its parameter index;
    // knobParameterIndices holds the link.
    for (int i = 0; i < (int) descriptor.parameters.size(); ++i)
        if (parameterHasKnob (placement.type, i))
            addKnob (i);

    // These buttons do not go through addTypeButton, so they join shownTypeButtons here by hand.
    if (placement.type == ModuleType::grainCitadel)
        for (size_t b = 0; b < grainCitadelButtons.size(); ++b)
        {
            grainCitadelButtons[b].setName (grainButtonInfo[b].name);
            grainCitadelButtons[b].setTooltip (grainButtonInfo[b].tooltip);
            addAndMakeVisible (grainCitadelButtons[b]);
            shownTypeButtons.push_back (&grainCitadelButtons[b]);
        }

    // The last part of the address is 1 for an output and 0 for an input, which keeps an input and
    // an output with the same index apart.
    for (const auto& port : descriptor.ports)
    {
        const PortAddress address{ placement.id, port.index, (std::uint8_t) (port.direction == PortDirection::output) };
        auto jack = std::make_unique<PortJack> (canvas, address, port);
        addAndMakeVisible (*jack);
        jacks.push_back (std::move (jack));
    }

    if (placement.type == ModuleType::matrixSequencer)
    {
        // The sequencer's editor has edits of its own and needs the refusal callback separately.
        // Its buttons are only listed here, not added as children again.
        sequencer = std::make_unique<SequencerPanelControls> (*this, processor, placement, canvas.rack.document);
        sequencer->editor.edits.onRefused = canvas.refreshCallback();
        for (auto* button : sequencer->addedButtons())
            shownTypeButtons.push_back (button);
    }

    // The buttons are members of every panel, but only those added here for the module's type
    // become visible children.
    switch (placement.type)
    {
    case ModuleType::harmonyGrid:
        for (size_t k = 0; k < scaleDegreeButtons.size(); ++k)
            addTypeButton (scaleDegreeButtons[k], scaleDegreeTexts[k],
                           juce::String ("Toggle scale degree ") + scaleDegreeTexts[k], 0xff3d7c6d);
        break;
    case ModuleType::stageMix:
        for (int k = 0; k < 4; ++k)
            addTypeButton (channelMuteButtons[(size_t) k], "MUTE " + letter (k), "Mute channel " + letter (k),
                           0xff8e403f);
        break;
    case ModuleType::voltageCarousel:
        addTypeButton (carouselRunButton, {}, "Start or stop the internal sequencer clock", 0xff39765a);
        addTypeButton (resetModeButton, {},
                       "Reset timing: immediately select the first window step, or wait for the next running "
                       "clock. In ADDRESS mode, clocked reset retriggers the addressed step. Right-click for "
                       "host automation.",
                       0xff6b6740);
        for (int k = 0; k < 8; ++k)
            addTypeButton (carouselGateButtons[(size_t) k], {},
                           "Enable the gate for analog step " + juce::String (k + 1), 0xff8a583b);
        break;
    case ModuleType::pathfinder:
        addTypeButton (directionButton, {}, "Switch between one-to-four distribution and four-to-one selection",
                       0xff3f7771);
        break;
    case ModuleType::clipCell:
    case ModuleType::sliceHarbor:
    case ModuleType::hitConstellation:
    {
        // Three sample modules share this case. All get LOAD SAMPLE; clipCell adds LOOP and
        // REVERSE, sliceHarbor adds LOOP and eight slice buttons, and hitConstellation adds eight
        // cell buttons.
        const bool cells = placement.type == ModuleType::hitConstellation;
        addTypeButton (
            loadSampleButton, "LOAD SAMPLE",
            cells ? "Load WAV, AIFF or FLAC into the selected cell" : "Load WAV, AIFF or FLAC into sample slot 1", 0);
        loadSampleButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff28363d));
        if (placement.type != ModuleType::hitConstellation)
            addTypeButton (loopButton, "LOOP", "LOOP sample playback", 0xff3c7f78);
        if (placement.type == ModuleType::clipCell)
            addTypeButton (reverseButton, "REVERSE", "REVERSE sample playback", 0xff3c7f78);
        if (placement.type != ModuleType::clipCell)
            for (int k = 0; k < 8; ++k)
                addTypeButton (sampleSelectButtons[(size_t) k], {},
                               cells ? "Select sample cell " + juce::String (k + 1)
                                     : juce::String ("Select slice; Shift-click toggles its direction"),
                               cells ? 0xff8b6750 : 0xff3f7f89);
        break;
    }
    default:
        break;
    }
    // Actions and states come last, once the buttons for this type have been set up.
    wireButtonActions();
    refreshButtons();
}

RackCanvas::ModulePanel::~ModulePanel() = default;

// Makes the knob for parameter i. The range and text rules are set before the value, so that the
// value is limited and written by the right ones, and the callbacks are attached after it.
void RackCanvas::ModulePanel::addKnob (int i)
{
    const auto& parameter = descriptor.parameters[(size_t) i];
    auto knob = std::make_unique<RackKnob>();
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 17);
    if (placement.type == ModuleType::grainCitadel)
    {
        // Replaces the text box set above. The value appears in a popup instead, during a drag or
        // while hovering, as a child of this panel.
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setPopupDisplayEnabled (true, true, this, 2000);
    }
    // An interval of 0 lets the knob move continuously, without snapping to steps.
    knob->setRange (parameter.minimum, parameter.maximum, 0.0);
    knob->setNumDecimalPlacesToDisplay (knobDecimalPlaces (parameter.maximum));
    configureNamedParameter (*knob, placement.type, parameter.id);
    if (std::string_view (parameter.unit) == "s")
        setTimeValue (*knob);
    if (knobTurnsLogarithmically (parameter))
    {
        // The conversions keep a pointer into the descriptor's parameter list, so that list has to
        // stay in place for as long as the knob exists. This range replaces the linear one set
        // above.
        const auto* p = &parameter;
        knob->setNormalisableRange (juce::NormalisableRange<double> (
            parameter.minimum, parameter.maximum,
            [p] (double, double, double normalised) { return p->fromNormalised (normalised); },
            [p] (double, double, double value) { return p->toNormalised (value); }));
    }
    // Besides a double-click, a single click with Alt held resets the knob too.
    knob->setDoubleClickReturnValue (true, parameter.defaultValue, juce::ModifierKeys::altModifier);
    knob->setValue (placement.parameters[(size_t) i], juce::dontSendNotification);
    // Setting a value equal to the current one leaves the text alone, so the text is rebuilt here
    // with the format chosen above.
    knob->updateText();
    knob->setTooltip (knobTooltip (parameter));

    const auto colours = knobColoursFor (placement.type);
    knob->setColour (juce::Slider::textBoxTextColourId, colours.text);
    knob->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    knob->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    knob->setColour (juce::Slider::rotarySliderFillColourId, colours.fill);
    knob->setColour (juce::Slider::rotarySliderOutlineColourId, colours.outline);
    knob->setColour (juce::Slider::thumbColourId, colours.thumb);

    // One turn (drag, wheel, typed value or reset) is one undo step and one host gesture. A value
    // refused (the module is no longer the one this panel shows) puts the knob back.
    const auto index = (std::uint8_t) i;
    // The unique_ptr is moved into knobs below, so the callbacks keep a plain pointer. They belong
    // to the knob itself and cannot outlast it.
    auto* k = knob.get();
    knob->onDragStart = [this, index]
    {
        edits.beginTurn (index);
        edits.checkpoint();
    };
    knob->onValueChange = [this, index, k]
    {
        // Putting the old value back must not notify, or it would run this handler again.
        if (! edits.setParameter (index, (float) k->getValue()))
            k->setValue (placement.parameters[index], juce::dontSendNotification);
    };
    knob->onDragEnd = [this] { edits.endTurn(); };
    // shownModule() is called at the click, so the menu gets the module as shown then and not as
    // it was when the knob was made.
    knob->onRightClick = [this, index, k]
    { showParameterHostControlMenu (processor, shownModule(), index, *k, canvas.refreshCallback()); };

    addAndMakeVisible (*knob);
    // Both lists grow together; updateFromPlacement pairs them by position.
    knobs.push_back (std::move (knob));
    knobParameterIndices.push_back (index);
}

void RackCanvas::ModulePanel::addTypeButton (RackButton& button, const juce::String& text, const juce::String& tooltip,
                                             juce::uint32 onColour)
{
    button.setButtonText (text);
    button.setTooltip (tooltip);
    // A click does not switch the light by itself: refreshButtons sets it from the parameter, so
    // the button cannot show a state the placement lacks.
    button.setClickingTogglesState (false);
    // 0 means no colour of its own, as for LOAD SAMPLE, which has no on state.
    if (onColour != 0)
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (onColour));
    addAndMakeVisible (button);
    shownTypeButtons.push_back (&button);
}

bool RackCanvas::ModulePanel::parameterOn (int index) const
{
    // Parameters are floats, so a switch counts as on from 0.5. An index outside the list reads as
    // off.
    return index >= 0 && index < (int) placement.parameters.size() && placement.parameters[(size_t) index] >= 0.5f;
}

void RackCanvas::ModulePanel::refreshButtons()
{
    switch (placement.type)
    {
    case ModuleType::harmonyGrid:
        for (size_t k = 0; k < scaleDegreeButtons.size(); ++k)
            scaleDegreeButtons[k].setToggleState (parameterOn (6 + (int) k), juce::dontSendNotification);
        break;
    case ModuleType::stageMix:
        // Each channel's mute lies four parameters after the previous one: channel A is 3, B is 7,
        // C is 11 and D is 15.
        for (size_t k = 0; k < channelMuteButtons.size(); ++k)
            channelMuteButtons[k].setToggleState (parameterOn (3 + 4 * (int) k), juce::dontSendNotification);
        break;
    case ModuleType::voltageCarousel:
        refreshRunButton();
        updateResetModeButton();
        for (int k = 0; k < (int) carouselGateButtons.size(); ++k)
            refreshStepGateButton (k);
        break;
    case ModuleType::pathfinder:
        refreshDirectionButton();
        break;
    case ModuleType::clipCell:
        // The indices depend on the type: parameter 5 is REVERSE here but LOOP in sliceHarbor.
        refreshSampleToggleButton (loopButton, 4, "LOOP");
        refreshSampleToggleButton (reverseButton, 5, "REVERSE");
        break;
    case ModuleType::sliceHarbor:
        refreshSampleToggleButton (loopButton, 5, "LOOP");
        refreshSliceButtons();
        break;
    case ModuleType::hitConstellation:
        refreshCellButtons();
        break;
    default:
        break;
    }
}

std::vector<juce::Button*> RackCanvas::ModulePanel::typeButtons()
{
    return shownTypeButtons;
}

// Takes over a new state of the same panel without rebuilding its controls. The placement is
// stored first because the steps after it read from it.
void RackCanvas::ModulePanel::updateFromPlacement (const ModulePlacement& newPlacement)
{
    placement = newPlacement;
    // The canvas's rack, which the new placement comes from, may be of a new document.
    edits.showDocument (canvas.rack.document);
    if (sequencer != nullptr)
        sequencer->editor.showDocument (canvas.rack.document);
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        // With a notification, each refresh would come back through onValueChange as an edit.
        knobs[k]->setValue (placement.parameters[(size_t) knobParameterIndices[k]], juce::dontSendNotification);
        knobs[k]->updateText();
    }
    refreshButtons();
    refreshSequencerControls();
    repaint();
}

// Joins the placement with the document that edits currently shows, so an id used again in another
// document can be told from this module.
ShownModule RackCanvas::ModulePanel::shownModule() const
{
    return ShownModule::of (placement, edits.shownDocument());
}

void RackCanvas::ModulePanel::refreshSequencerControls()
{
    // Only matrixSequencer panels create these controls; for the others this does nothing.
    if (sequencer != nullptr)
        sequencer->refresh();
}

// Lists the parts of the panel that show changing engine state, for the image cache made in the
// constructor. Inputs and audio outputs add no area of their own, as only the other outputs carry
// a meter lamp.
juce::RectangleList<int> RackCanvas::ModulePanel::liveAreas() const
{
    // These three draw engine state across the whole panel.
    const auto type = placement.type;
    if (type == ModuleType::matrixSequencer || type == ModuleType::voltageCarousel || type == ModuleType::grainCitadel)
        return getLocalBounds();

    juce::RectangleList<int> areas;
    // Displays that a panel lacks have empty bounds and are skipped, since expanding them would
    // create a small area where nothing is shown. A box of 100 by 40 becomes 108 by 48.
    for (const auto& display : { informationBounds, sampleDisplayBounds, filterOutputBounds })
        if (! display.isEmpty())
            areas.add (display.expanded (4)); // the box's shadow and lamp reach past it
    for (const auto& display : functionDisplayBounds)
        if (! display.isEmpty())
            areas.add (display.expanded (4));
    // Output jacks show their meter in a lamp.
    for (const auto& jack : jacks)
        if (jack->getJackAddress().isOutput != 0 && jack->getPortDescriptor().kind != PortKind::audio)
            areas.add (jack->getBounds());
    return areas;
}

// resized() lives with the panel layouts, paint() with the panel painter.

} // namespace vemla::orvek
