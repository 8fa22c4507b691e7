// SCENES: four stored sets of the rack's continuous controls, recalled or cleared as undo steps,
// and the scene morph: scenes A and B, the switch, a CV source with its depth, and the morph
// position, which is Rack Control 56.
#include "workshop/PatchWorkshopPanel.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorFonts.h"

#include <utility>

namespace vemla::orvek
{

// The names set here are only start texts; refreshScenes replaces them with the rack's and sets
// which buttons can be used.
void PatchWorkshopPanel::createScenesControls()
{
    for (int i = 0; i < numWorkshopScenes; ++i)
    {
        const juce::String n (i + 1);
        auto& name = sceneNameEditors[(size_t) i];
        name.setText ("Scene " + n, false);
        name.setInputRestrictions (workshopNameMaxCharacters);
        addToTab (name, scenesTab, "Scene name " + n);

        auto& store = storeButtons[(size_t) i];
        store.setButtonText ("STORE");
        store.onClick = [this, i] { storeScene (i); };
        addToTab (store, scenesTab, "Store scene " + n);

        auto& recall = recallButtons[(size_t) i];
        recall.setButtonText ("RECALL");
        recall.onClick = [this, i] { recallScene (i); };
        addToTab (recall, scenesTab, "Recall scene " + n);

        auto& clear = clearButtons[(size_t) i];
        clear.setButtonText ("CLEAR");
        clear.onClick = [this, i] { clearScene (i); };
        addToTab (clear, scenesTab, "Clear scene " + n);
    }

    fillComboBox (sceneABox, { "A: SCENE 1", "A: SCENE 2", "A: SCENE 3", "A: SCENE 4" });
    sceneABox.onChange = [this] { applyMorphSettings(); };
    addToTab (sceneABox, scenesTab, "Morph scene A");
    fillComboBox (sceneBBox, { "B: SCENE 1", "B: SCENE 2", "B: SCENE 3", "B: SCENE 4" });
    // fillComboBox has selected scene 1 in both boxes, so B is moved to scene 2 to start with two
    // different scenes.
    sceneBBox.setSelectedId (2, juce::dontSendNotification);
    sceneBBox.onChange = [this] { applyMorphSettings(); };
    addToTab (sceneBBox, scenesTab, "Morph scene B");

    morphToggle.onClick = [this] { applyMorphSettings(); };
    addToTab (morphToggle, scenesTab, "Enable scene morph");

    capturedControlsText.setReadOnly (true);
    capturedControlsText.setMultiLine (true);
    capturedControlsText.setFont (editorFont (13.0f));
    addToTab (capturedControlsText, scenesTab, "Scene captured controls");

    // The position runs continuously from 0 to 1, while its box is typed in percent: "35" gives
    // 0.35.
    configureSlider (morphSlider, 0.0, 1.0, 0.0);
    morphSlider.textFromValueFunction = [] (double value) { return morphPositionText (value); };
    morphSlider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() * 0.01; };
    morphSlider.updateText(); // the box was made before the text function
    morphSlider.onDragStart = [this] { beginControlDrag (morphDrag, morphHostControl); };
    morphSlider.onDragEnd = [this] { endControlDrag (morphDrag, morphHostControl); };
    morphSlider.onValueChange = [this] { moveControl (morphDrag, morphHostControl, morphSlider.getValue()); };
    addToTab (morphSlider, scenesTab, "Scene morph");

    cvSourceBox.onChange = [this] { applyMorphSettings(); };
    addToTab (cvSourceBox, scenesTab, "Morph CV source");

    configureSlider (depthSlider, -2.0, 2.0, 0.01);
    depthSlider.setValue (1.0, juce::dontSendNotification);
    // A drag stores its depth once, at its end, in the document shown when it began.
    depthSlider.onDragStart = [this] { depthDrag.document = rackCopy.document; };
    // The exchange empties the remembered document before the write, so later changes name the
    // document then shown. An end without a start uses the shown document too.
    depthSlider.onDragEnd = [this]
    { applyMorphSettings (std::exchange (depthDrag.document, std::nullopt).value_or (rackCopy.document)); };
    // Moves with the button held are left to onDragEnd, since each write is an undo step of its
    // own. A change made with the button up is stored at once.
    depthSlider.onValueChange = [this]
    {
        if (! refreshing && ! depthSlider.isMouseButtonDown())
            applyMorphSettings (depthDrag.document.value_or (rackCopy.document));
    };
    addToTab (depthSlider, scenesTab, "Morph CV depth");
}

// The document is kept even when the gesture is refused, so the moves that follow still name the
// rack the drag began on and not one that a refresh has shown since.
void PatchWorkshopPanel::beginControlDrag (SliderDrag& drag, int hostControl)
{
    drag.document = rackCopy.document;
    drag.gestureOpen = processor.beginHostControlGesture (hostControl, drag.document);
    if (! drag.gestureOpen)
        showWrite (false);
}

// An accepted move does not refresh the panel, so the controls are not rebuilt at every step of a
// drag. Only a refused one does, to show the rack that is there.
void PatchWorkshopPanel::moveControl (SliderDrag& drag, int hostControl, double value)
{
    if (refreshing)
        return;
    // A refresh during the drag may show a newer rack: the drag still writes only where it began.
    if (! processor.setReservedHostControlValue (hostControl, (float) value,
                                                 drag.document.value_or (rackCopy.document)))
        showWrite (false);
}

// The flag is cleared as it is read, so a second end cannot close the gesture twice. With the
// document reset, a later move outside a drag names the document then shown.
void PatchWorkshopPanel::endControlDrag (SliderDrag& drag, int hostControl)
{
    // A gesture refused at its start has nothing to end; one that a new document ended, neither.
    if (std::exchange (drag.gestureOpen, false))
        processor.endHostControlGesture (hostControl);
    drag.document.reset();
}

void PatchWorkshopPanel::showWrite (bool applied)
{
    if (applied)
        notifyPatchChanged (false);
    else
        refresh (false);
}

// Captures the processor's current control values under the name in the field and replaces what
// the scene held. The edit's block closes before showWrite, which refreshes the panel.
void PatchWorkshopPanel::storeScene (int scene)
{
    bool stored = false;
    {
        // The values read are those of the document shown, or nothing is stored.
        const auto edit = processor.beginEdit();
        auto state = processor.getCurrentRack();
        // The scene is captured from the same copy it is put into, so its values and the rest of
        // the workshop state belong to one moment.
        state.workshop.scenes[(size_t) scene] = captureScene (state, sceneNameEditors[(size_t) scene].getText());
        stored = processor.applyWorkshopState (state.workshop, rackCopy.document);
    }
    showWrite (stored);
    if (stored)
        setStatus ("Scene stored. Undo restores the previous scene.");
}

// The processor does the whole recall in one call; the panel only names the document it shows and
// reports success.
void PatchWorkshopPanel::recallScene (int scene)
{
    const bool recalled = processor.recallScene (scene, rackCopy.document);
    showWrite (recalled);
    if (recalled)
        setStatus ("Scene recalled. Morph disabled; Undo returns to your previous sound.");
}

// Works on the current workshop state, so the other scenes and the macros are written back as they
// were.
void PatchWorkshopPanel::clearScene (int scene)
{
    bool cleared = false;
    {
        const auto edit = processor.beginEdit();
        const auto workshop = withSceneCleared (processor.getCurrentRack().workshop, scene);
        cleared = processor.applyWorkshopState (workshop, rackCopy.document);
    }
    showWrite (cleared);
}

// For the boxes and the switch, which have no drag: the document they mean is the one shown at the
// moment of the change.
void PatchWorkshopPanel::applyMorphSettings()
{
    applyMorphSettings (rackCopy.document);
}

// Every morph control ends here, and all their settings are written together as one undo step,
// whichever of them changed.
void PatchWorkshopPanel::applyMorphSettings (std::uint64_t document)
{
    // Values that a refresh puts into the controls must not be written back as if the user had
    // chosen them.
    if (refreshing)
        return;
    const auto state = processor.getCurrentRack();
    // The scenes checked below are those of the document shown, or none are.
    if (state.document != document)
    {
        showWrite (false);
        return;
    }
    auto workshop = state.workshop;
    // Box ids 1 to 4 become scenes 0 to 3. An empty selection becomes -1, which hasControls
    // rejects before it is used as an index.
    const int a = sceneABox.getSelectedId() - 1;
    const int b = sceneBBox.getSelectedId() - 1;
    auto hasControls = [&] (int scene)
    { return scene >= 0 && scene < numWorkshopScenes && ! workshop.scenes[(size_t) scene].controls.empty(); };
    // A host control with module 0 is bound to nothing. Morph needs its slot unbound, because the
    // morph position itself is stored there.
    const bool morphSlotBound = state.hostControls[(size_t) morphHostControl].module != 0;
    // The scenes are checked only while the switch is on, so with morph off an empty scene can be
    // chosen ahead of storing it. A refusal turns the switch off and returns before anything is
    // written.
    if (morphToggle.getToggleState() && (! hasControls (a) || ! hasControls (b) || morphSlotBound))
    {
        morphToggle.setToggleState (false, juce::dontSendNotification);
        setStatus ("Store two scenes first. DAW Rack Control 56 must be free for morph.");
        return;
    }

    workshop.sceneA = a;
    workshop.sceneB = b;
    workshop.morphEnabled = morphToggle.getToggleState();
    const int source = cvSourceBox.getSelectedId() - 1;
    // The CV source as the list shows it: a host's state may have given its id to another module.
    ModuleTarget sourceModule (0u);
    // With no valid choice the stored source and port stay as they are, and sourceModule stays 0.
    if (source >= 0 && source < (int) morphCvSources.size())
    {
        workshop.morphCvModule = morphCvSources[(size_t) source].module;
        workshop.morphCvPort = morphCvSources[(size_t) source].port;
        if (const auto* shown = rackCopy.findPlacement (workshop.morphCvModule))
            sourceModule = ShownModule::of (*shown, rackCopy.document);
    }
    workshop.morphDepth = (float) depthSlider.getValue();
    // The document passed is the caller's, which for a depth drag is the one shown at its start,
    // not necessarily the one shown now.
    showWrite (processor.applyWorkshopState (workshop, document, sourceModule));
}

// Everything is set without notifications, so showing the stored settings does not run
// applyMorphSettings.
void PatchWorkshopPanel::refreshScenes()
{
    const auto& workshop = rackCopy.workshop;
    for (int i = 0; i < numWorkshopScenes; ++i)
    {
        auto& name = sceneNameEditors[(size_t) i];
        if (! name.hasKeyboardFocus (true))
            name.setText (sceneNameFieldText (workshop, i), false);
        // A scene counts as stored when it holds controls; a name alone does not enable RECALL or
        // CLEAR.
        const bool stored = ! workshop.scenes[(size_t) i].controls.empty();
        recallButtons[(size_t) i].setEnabled (stored);
        clearButtons[(size_t) i].setEnabled (stored);
    }
    capturedControlsText.setText (capturedControlsSummary (workshop), false);

    sceneABox.setSelectedId (workshop.sceneA + 1, juce::dontSendNotification);
    sceneBBox.setSelectedId (workshop.sceneB + 1, juce::dontSendNotification);
    morphToggle.setToggleState (workshop.morphEnabled, juce::dontSendNotification);
    morphSlider.setEnabled (workshop.morphEnabled);
    // A slider being dragged keeps its position instead of jumping to the value in the copy.
    if (! morphSlider.isMouseButtonDown())
        morphSlider.setValue (rackCopy.hostControls[(size_t) morphHostControl].value, juce::dontSendNotification);
}

// Replaces the sources and the box items together: item id i + 1 must stand for morphCvSources[i],
// which is how applyMorphSettings finds the module and port.
void PatchWorkshopPanel::refreshMorphCv()
{
    auto choices = buildMorphCvChoices (rackCopy);
    morphCvSources = std::move (choices.sources);
    cvSourceBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < choices.items.size(); ++i)
        cvSourceBox.addItem (choices.items[i], (int) i + 1);
    cvSourceBox.setSelectedId (choices.selectedId, juce::dontSendNotification);
    depthSlider.setValue (rackCopy.workshop.morphDepth, juce::dontSendNotification);
}

} // namespace vemla::orvek
