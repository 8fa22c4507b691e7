// PERFORM: eight macro knobs (Rack Controls 57 to 64) with their names, and the target editor of
// the chosen macro: module, parameter, MIN, MAX and CURVE, added, updated or removed through the
// processor.
#include "workshop/PatchWorkshopPanel.h"

#include "core/OrvekProcessor.h"

namespace vemla::orvek
{
namespace
{
// The range must be set before the value, because a slider clamps each new value to the range it
// has. A new JUCE slider runs from 0 to 10, so MAX's start of 100 would end as 10 if the order
// were swapped.
void configureMappingSlider (juce::Slider& slider, double minimum, double maximum, double step, double value,
                             const juce::String& suffix)
{
    configureSlider (slider, minimum, maximum, step);
    slider.setTextValueSuffix (suffix);
    slider.setValue (value, juce::dontSendNotification);
}
} // namespace

// Builds the controls with start texts and values only. Nothing here reads the rack: the knob
// positions, the names and the module list come from refreshPerform.
void PatchWorkshopPanel::createPerformControls()
{
    for (int i = 0; i < numWorkshopMacros; ++i)
    {
        const juce::String n (i + 1);
        // The same index is used for rackCopy.hostControls in refreshPerform and for the
        // processor's gesture and value calls, so a knob shows the very slot it writes.
        const int hostControl = firstMacroHostControl + i;
        auto& slider = macroSliders[(size_t) i];
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setRange (0.0, 1.0, 0.0);
        slider.textFromValueFunction = [] (double value) { return macroValueText (value); };
        // The knob holds 0 to 1 but its box is typed in percent: "50" gives 0.5. Text after the
        // number is ignored, and text with no number gives 0.
        slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() * 0.01; };
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 24);
        slider.updateText(); // the box was made before the text function
        // The handlers below hold references to this drag and to the slider. Both are elements of
        // fixed arrays in the panel, so they never move while the panel lives.
        auto& drag = macroDrags[(size_t) i];
        slider.onDragStart = [this, hostControl, &drag] { beginControlDrag (drag, hostControl); };
        slider.onDragEnd = [this, hostControl, &drag] { endControlDrag (drag, hostControl); };
        slider.onValueChange = [this, hostControl, &drag, &slider]
        { moveControl (drag, hostControl, slider.getValue()); };
        addToTab (slider, performTab, "Performance macro " + n);

        auto& name = macroNameEditors[(size_t) i];
        name.setInputRestrictions (workshopNameMaxCharacters);
        name.setTooltip ("Name this macro, then press Enter to save");
        name.setText ("Macro " + n, false);
        name.onReturnKey = [this, i] { saveMacroName (i); };
        addToTab (name, performTab, "Macro name " + n);
    }

    fillComboBox (macroSelectBox,
                  { "MACRO 1", "MACRO 2", "MACRO 3", "MACRO 4", "MACRO 5", "MACRO 6", "MACRO 7", "MACRO 8" });
    // A row number means something only within one macro's list, so the selection is dropped when
    // the macro changes. The buttons come last because their states depend on the cleared row.
    macroSelectBox.onChange = [this]
    {
        selectedTargetRow = -1;
        workshopList.deselectAllRows();
        workshopList.updateContent();
        updateMacroButtons();
    };
    addToTab (macroSelectBox, performTab, "Macro mapping selection");

    // The parameter list depends on the module's type. It is refilled first, since the button
    // states are worked out from the parameter then selected.
    mappingModuleBox.onChange = [this]
    {
        fillMappingParameters();
        updateMacroButtons();
    };
    addToTab (mappingModuleBox, performTab, "Mapping module");
    mappingParameterBox.onChange = [this] { updateMacroButtons(); };
    addToTab (mappingParameterBox, performTab, "Mapping parameter");

    // MIN and MAX are percentages on screen but fractions in a MacroTarget; applyMacroTarget and
    // selectMacroTarget convert between them. The curve is stored as shown.
    configureMappingSlider (minSlider, 0.0, 100.0, 0.1, 0.0, "% MIN");
    addToTab (minSlider, performTab, "Mapping minimum percent");
    configureMappingSlider (maxSlider, 0.0, 100.0, 0.1, 100.0, "% MAX");
    addToTab (maxSlider, performTab, "Mapping maximum percent");
    configureMappingSlider (curveSlider, 0.25, 4.0, 0.01, 1.0, " CURVE");
    addToTab (curveSlider, performTab, "Mapping curve");

    addTargetButton.setTooltip ("Add the chosen module parameter as a new target. Existing targets are kept.");
    addTargetButton.onClick = [this] { applyMacroTarget (false); };
    addToTab (addTargetButton, performTab, "Add macro target");
    updateTargetButton.setTooltip ("Select a target in the list, then update its MIN, MAX and CURVE settings.");
    updateTargetButton.onClick = [this] { applyMacroTarget (true); };
    addToTab (updateTargetButton, performTab, "Update macro target");
    removeTargetButton.setTooltip ("Remove the selected target and retain its current sound.");
    removeTargetButton.onClick = [this] { removeMacroTarget(); };
    addToTab (removeTargetButton, performTab, "Remove macro target");
}

// A box with nothing selected has id 0, which would give -1; the clamp turns that into macro 0, so
// the result can always index the macros. The add and remove handlers read the id themselves and
// stop when nothing is chosen.
int PatchWorkshopPanel::chosenMacro() const
{
    return juce::jlimit (0, numWorkshopMacros - 1, macroSelectBox.getSelectedId() - 1);
}

// The reference points into rackCopy, so it must not be kept across anything that may refresh the
// panel and replace that copy.
const std::vector<MacroTarget>& PatchWorkshopPanel::chosenMacroTargets() const
{
    return rackCopy.workshop.macros[(size_t) chosenMacro()].targets;
}

// Changes one name in the processor's current workshop state, not in rackCopy, so workshop changes
// the panel has not shown yet are kept. The edit spans both the read and the write, and its block
// ends before showWrite refreshes the panel.
void PatchWorkshopPanel::saveMacroName (int macro)
{
    bool saved = false;
    {
        const auto edit = processor.beginEdit();
        auto workshop = processor.getCurrentRack().workshop;
        workshop.macros[(size_t) macro].name = macroNameEditors[(size_t) macro].getText();
        saved = processor.applyWorkshopState (workshop, rackCopy.document);
    }
    showWrite (saved);
}

// Refills the box for the chosen module and keeps the chosen parameter where it can. It sends no
// notification, so a caller that needs new button states must call updateMacroButtons itself.
void PatchWorkshopPanel::fillMappingParameters()
{
    // Read before the clear, which sets the selected id back to 0.
    const int previous = mappingParameterBox.getSelectedId();
    mappingParameterBox.clear (juce::dontSendNotification);
    const int m = mappingModuleBox.getSelectedId() - 1;
    // With no module chosen the box stays empty and its id is 0, which applyMacroTarget refuses.
    if (m < 0 || m >= (int) mappingModuleIds.size())
        return;
    for (const auto& placement : rackCopy.placements)
    {
        if (placement.id != mappingModuleIds[(size_t) m])
            continue;
        for (const auto& item : mappingParameterItems (placement.type))
            mappingParameterBox.addItem (item.label, item.id);
        break;
    }
    if (mappingParameterBox.getNumItems() == 0)
        return;
    // The first item is the fallback; the earlier id then replaces it if the new list has it. Id 5
    // stays selected when the new module also lists an id 5, whatever parameter that is there.
    mappingParameterBox.setSelectedItemIndex (0, juce::dontSendNotification);
    if (previous > 0 && mappingParameterBox.indexOfItemId (previous) >= 0)
        mappingParameterBox.setSelectedId (previous, juce::dontSendNotification);
}

void PatchWorkshopPanel::updateMacroButtons()
{
    // During a refresh the boxes and the selected row may not yet match the rack copy, so states
    // worked out from them could be wrong.
    if (refreshing)
        return;
    // The fields count differently: macro and parameter are box ids starting at 1, the module is
    // its id in the rack, and the row starts at 0 with -1 for none.
    MappingChoice choice;
    choice.macroId = macroSelectBox.getSelectedId();
    const int m = mappingModuleBox.getSelectedId() - 1;
    if (m >= 0 && m < (int) mappingModuleIds.size())
        choice.module = mappingModuleIds[(size_t) m];
    choice.parameterId = mappingParameterBox.getSelectedId();
    choice.selectedRow = selectedTargetRow;
    const auto states = macroButtonStates (rackCopy.workshop, choice);
    addTargetButton.setEnabled (states.add);
    updateTargetButton.setEnabled (states.update);
    removeTargetButton.setEnabled (states.remove);
}

// Loads the target in a row into the editing controls, so that UPDATE TARGET starts from its
// stored values. A row outside the list only clears the selection and leaves the controls as they
// are.
void PatchWorkshopPanel::selectMacroTarget (int row)
{
    selectedTargetRow = -1;
    if (row >= 0 && row < getNumRows())
    {
        selectedTargetRow = row;
        const auto target = chosenMacroTargets()[(size_t) row];
        // The synchronous notification runs the module box's handler at once, so the parameter box
        // already lists this module's parameters when the next step selects one. If the module was
        // selected before, no handler runs and none is needed.
        for (size_t k = 0; k < mappingModuleIds.size(); ++k)
            if (mappingModuleIds[k] == target.module)
                mappingModuleBox.setSelectedId ((int) k + 1, juce::sendNotificationSync);
        // Parameters count from 0 and box ids from 1, so parameter 2 is id 3. A low of 0.25 shows
        // as 25 % MIN.
        mappingParameterBox.setSelectedId (target.parameter + 1, juce::dontSendNotification);
        minSlider.setValue (target.low * 100.0, juce::dontSendNotification);
        maxSlider.setValue (target.high * 100.0, juce::dontSendNotification);
        curveSlider.setValue (target.curve, juce::dontSendNotification);
    }
    updateMacroButtons();
}

// Adds or updates through the same processor call; the flag only decides which check comes first.
// An update needs the target to exist in the selected row, an add needs it to be absent from the
// macro.
void PatchWorkshopPanel::applyMacroTarget (bool update)
{
    const int m = mappingModuleBox.getSelectedId() - 1;
    const int parameterId = mappingParameterBox.getSelectedId();
    const int c = macroSelectBox.getSelectedId();
    if (m < 0 || m >= (int) mappingModuleIds.size() || parameterId <= 0 || c < 1 || c > numWorkshopMacros)
        return;
    const auto moduleId = mappingModuleIds[(size_t) m];
    // The module is taken from the rack copy, because the processor must be told which module the
    // user saw. Its type also goes into the target.
    const auto placement = std::find_if (rackCopy.placements.begin(), rackCopy.placements.end(),
                                         [&] (const ModulePlacement& p) { return p.id == moduleId; });
    if (placement == rackCopy.placements.end())
        return;

    const MacroTarget target { moduleId,
                               placement->type,
                               (std::uint8_t) (parameterId - 1),
                               (float) (minSlider.getValue() * 0.01),
                               (float) (maxSlider.getValue() * 0.01),
                               (float) curveSlider.getValue() };
    // Module and parameter alone identify a target. Range and curve are left out, so a mapping
    // with other settings still counts as the same one.
    auto isThisTarget = [&] (const MacroTarget& t) { return t.module == moduleId && t.parameter == target.parameter; };
    // The checks use the processor's rack, which may be newer than the list on screen. The copy is
    // held in a local, so the reference to its targets stays valid through the refresh below.
    const auto current = processor.getCurrentRack();
    const auto& targets = current.workshop.macros[(size_t) (c - 1)].targets;
    if (update)
    {
        // Moving the module or parameter box after selecting a row makes this check fail, so an
        // update never retargets a row; it can only change its range and curve.
        if (selectedTargetRow < 0 || selectedTargetRow >= (int) targets.size() ||
            ! isThisTarget (targets[(size_t) selectedTargetRow]))
        {
            setStatus ("Select the existing target in the list to update its range and curve.");
            updateMacroButtons();
            return;
        }
    }
    else if (std::any_of (targets.begin(), targets.end(), isThisTarget))
    {
        setStatus ("This parameter is already mapped. Select its row and use UPDATE TARGET.");
        updateMacroButtons();
        return;
    }

    // The name field's text is passed along as it stands, even if Enter was not pressed.
    const bool ok = processor.assignMacroTarget (c - 1, target, macroNameEditors[(size_t) (c - 1)].getText(),
                                                 ShownModule::of (*placement, rackCopy.document));
    // May replace rackCopy, so the placement iterator is not used after this and the stored
    // targets are looked up afresh below.
    notifyPatchChanged (false);
    juce::String message ("Mapping refused: macro host slot is already used, target invalid or eight targets reached.");
    if (ok)
    {
        message = update ? "Selected target updated." : "Target added. Drag the macro to hear the group.";
        const auto& stored = rackCopy.workshop.macros[(size_t) (c - 1)].targets;
        const auto found = std::find_if (stored.begin(), stored.end(), isThisTarget);
        if (found != stored.end())
        {
            // The row of an added target is known only from the new list. The explicit
            // selectMacroTarget call loads the controls even when the row was already selected and
            // the list box reports no change.
            const int row = (int) (found - stored.begin());
            workshopList.selectRow (row);
            selectMacroTarget (row);
        }
    }
    setStatus (message);
}

void PatchWorkshopPanel::removeMacroTarget()
{
    const auto macro = macroSelectBox.getSelectedId() - 1;
    const auto live = processor.getCurrentRack();
    // Only the target the list shows: a host's state may have put another in its row since.
    const auto shownTarget = [&] (const RackState& rack) -> const MacroTarget*
    {
        if (macro < 0 || macro >= numWorkshopMacros || selectedTargetRow < 0)
            return nullptr;
        const auto& targets = rack.workshop.macros[(size_t) macro].targets;
        return selectedTargetRow < (int) targets.size() ? &targets[(size_t) selectedTargetRow] : nullptr;
    };
    // These pointers lead into rackCopy and into the local live rack. They are used only before
    // notifyPatchChanged, which may replace the copy.
    const auto* seen = shownTarget (rackCopy);
    const auto* now = shownTarget (live);
    const auto* module = seen != nullptr ? rackCopy.findPlacement (seen->module) : nullptr;
    // The two targets are compared whole, so one whose range or curve changed since it was shown
    // is not removed either. The panel is refreshed instead.
    if (seen == nullptr || now == nullptr || *seen != *now || module == nullptr)
    {
        notifyPatchChanged (false);
        return;
    }
    const auto changed = withMacroTargetRemoved (live.workshop, macro, selectedTargetRow);
    if (! changed ||
        ! processor.applyWorkshopState (*changed, rackCopy.document, ShownModule::of (*module, rackCopy.document)))
    {
        notifyPatchChanged (false);
        return;
    }
    // Cleared before the panel is rebuilt, because later targets move up: after row 1 of three is
    // removed, the old row 2 is in row 1 and would appear selected.
    selectedTargetRow = -1;
    workshopList.deselectAllRows();
    notifyPatchChanged (false);
}

// Copies the rack into the controls without notifications; otherwise showing a value would write
// it back to the processor.
void PatchWorkshopPanel::refreshPerform()
{
    const auto& workshop = rackCopy.workshop;
    for (int v = 0; v < numWorkshopMacros; ++v)
    {
        const auto& macro = workshop.macros[(size_t) v];
        auto& name = macroNameEditors[(size_t) v];
        // A name being typed is left alone, or a refresh in the middle of a word would discard it.
        if (! name.hasKeyboardFocus (true))
            name.setText (macroNameFieldText (workshop, v), false);
        auto& slider = macroSliders[(size_t) v];
        slider.setEnabled (! macro.targets.empty() && ! workshop.morphEnabled);
        // A knob held by the mouse keeps its position, so a refresh cannot pull it away from the
        // hand.
        if (! slider.isMouseButtonDown())
            slider.setValue (rackCopy.hostControls[(size_t) (firstMacroHostControl + v)].value,
                             juce::dontSendNotification);
        slider.setTooltip (macroSliderTooltip (v, macro.targets.size()));
    }

    // What is remembered is a place in the list, not a module. It is clamped to the new length:
    // place 5 becomes 3 when three modules are left, and 0 (none) becomes 1.
    const int remembered = mappingModuleBox.getSelectedId();
    auto modules = buildMappingModules (rackCopy);
    mappingModuleBox.clear (juce::dontSendNotification);
    // The ids and the box items must stay in step: item id i + 1 stands for mappingModuleIds[i]
    // wherever the box is read.
    mappingModuleIds = std::move (modules.moduleIds);
    for (size_t i = 0; i < modules.items.size(); ++i)
        mappingModuleBox.addItem (modules.items[i], (int) i + 1);
    if (! mappingModuleIds.empty())
        mappingModuleBox.setSelectedId (juce::jlimit (1, (int) mappingModuleIds.size(), remembered),
                                        juce::dontSendNotification);
    fillMappingParameters();
}

// The row is not checked, so it must be below the chosen macro's target count. The text keeps 12
// pixels free on each side: a 200 pixel row leaves 176.
void PatchWorkshopPanel::paintTargetRow (int row, juce::Graphics& g, int width, int height)
{
    g.drawText (targetRowText (chosenMacroTargets()[(size_t) row]), 12, 0, width - 24, height,
                juce::Justification::centredLeft, true);
}

} // namespace vemla::orvek
