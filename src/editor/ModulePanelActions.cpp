// What the buttons of a module panel do: the remove button, the toggles of the harmony grid, stage
// mix, voltage carousel and pathfinder, the sampler buttons with their file dialog, and the grain
// citadel's taps, long presses and right clicks. Each handler is one undo step; the panel's copy
// of the placement follows every change so the panel shows it before the next refresh.
#include "editor/ModulePanel.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorSeams.h"
#include "editor/HostControlMenus.h"
#include "hosted/grain/GrainCitadelPool.h"

namespace vemla::orvek
{
namespace
{
// Grain citadel parameters.
constexpr std::uint8_t grainTime = 20, grainMode = 21, grainHold = 22, grainTrigger = 23, grainInputMute = 24,
                       grainOutputMute = 25, grainBank = 26, grainSave = 27, grainReload = 28, grainSaveArm = 31;
// The parameter each grain button edits, and binds on a right click.
constexpr std::array<std::uint8_t, 6> grainButtonParameters{ grainTime, grainHold,      grainTrigger,
                                                             grainBank, grainInputMute, grainOutputMute };
// A long press on the first grain button opens a window of this length. Clicks inside the window
// do not extend it.
constexpr double grainModeSelectMs = 5000.0;

// This only filters what the dialog lists; loadChosenSample checks that the file exists, not its
// extension.
constexpr const char* samplePatterns = "*.wav;*.wave;*.aif;*.aiff;*.flac";
} // namespace

// The panel's copy changes only when the write is taken, so a refused value leaves the old one on
// show. The turn is ended either way, and the edit scope closes before the repaint is requested.
void RackCanvas::ModulePanel::setParameterFromPanel (std::uint8_t index, float value)
{
    {
        // pulseGrainParameter already holds an edit when it calls this method, so the two scopes
        // nest.
        const auto edit = processor.beginEdit();
        edits.beginTurn (index);
        edits.checkpoint();
        if (edits.setParameter (index, value))
            placement.parameters[index] = value;
        edits.endTurn();
    }
    repaint();
}

// One undo step that sets a parameter to 1 when it was below 0.5, else to 0; true when the
// processor took it.
bool RackCanvas::ModulePanel::flipParameter (int index)
{
    const float value = parameterOn (index) ? 0.0f : 1.0f;
    // A refusal leaves before the copy is touched, so the button's refresh afterwards shows the
    // value that still holds.
    if (! edits.setParameterAsOneStep ((std::uint8_t) index, value))
        return false;
    placement.parameters[(size_t) index] = value;
    return true;
}

void RackCanvas::ModulePanel::cycleGrainParameter (std::uint8_t index)
{
    // Steps through 0, 1, 2, 3 and back to 0, starting from the panel's copy. Rounding comes
    // first, so a stored 2.6 counts as 3 and the next value is (3 + 1) % 4 = 0.
    setParameterFromPanel (index, (float) ((juce::roundToInt (placement.parameters[index]) + 1) % 4));
}

// One rising edge for the engine, resting at 0 afterwards: one undo step.
void RackCanvas::ModulePanel::pulseGrainParameter (std::uint8_t index)
{
    // This outer edit spans both writes, so the 1 and the 0 that follows belong together.
    const auto edit = processor.beginEdit();
    setParameterFromPanel (index, 1.0f);
    // Written without a turn or checkpoint of its own: the checkpoint taken before the 1 is the
    // one undo returns to. The repaint requested by the first write happens later on the message
    // thread, so the panel is drawn with the resting 0.
    if (edits.setParameter (index, 0.0f))
        placement.parameters[index] = 0.0f;
}

// The type is read once here to choose the handlers. That stays valid because updateFromPlacement
// only takes values of the same module type. Values such as the current parameters and
// shownModule() are read inside the handlers, at the time of the click.
void RackCanvas::ModulePanel::wireButtonActions()
{
    // Flip as one undo step, then the button's own refresh and a repaint.
    const auto flipOnClick = [this] (juce::Button& button, int index, std::function<void()> refresh)
    {
        // The index and refresh are captured by value because they are gone by the time of a
        // click. The refresh runs even after a refused flip, which brings the button back in line
        // with the copy.
        button.onClick = [this, index, refresh]
        {
            flipParameter (index);
            refresh();
            repaint();
        };
    };

    switch (placement.type)
    {
    case ModuleType::harmonyGrid:
        for (int k = 0; k < (int) scaleDegreeButtons.size(); ++k)
        {
            auto& button = scaleDegreeButtons[(size_t) k];
            // The twelve buttons map to parameters 6 to 17.
            flipOnClick (button, 6 + k,
                         [this, &button, k]
                         { button.setToggleState (parameterOn (6 + k), juce::dontSendNotification); });
        }
        break;
    case ModuleType::stageMix:
        for (int k = 0; k < (int) channelMuteButtons.size(); ++k)
        {
            auto& button = channelMuteButtons[(size_t) k];
            // The mutes lie four parameters apart: 3, 7, 11 and 15.
            flipOnClick (button, 3 + 4 * k,
                         [this, &button, k]
                         { button.setToggleState (parameterOn (3 + 4 * k), juce::dontSendNotification); });
        }
        break;
    case ModuleType::voltageCarousel:
        flipOnClick (carouselRunButton, 7, [this] { refreshRunButton(); });
        // The eight step gates are parameters 16 to 23, directly below the reset mode at 24.
        for (int k = 0; k < (int) carouselGateButtons.size(); ++k)
            flipOnClick (carouselGateButtons[(size_t) k], 16 + k, [this, k] { refreshStepGateButton (k); });
        resetModeButton.onClick = [this]
        {
            setParameterFromPanel (24, parameterOn (24) ? 0.0f : 1.0f);
            updateResetModeButton();
        };
        resetModeButton.onRightClick = [this]
        { showParameterHostControlMenu (processor, shownModule(), 24, resetModeButton, canvas.refreshCallback()); };
        break;
    case ModuleType::pathfinder:
        flipOnClick (directionButton, 0, [this] { refreshDirectionButton(); });
        break;
    case ModuleType::clipCell:
    case ModuleType::sliceHarbor:
    case ModuleType::hitConstellation:
    {
        loadSampleButton.onClick = [this] { chooseSampleFile(); };
        // Index 5 is the loop switch of the slice harbor but the reverse switch of the clip cell,
        // whose loop is at 4. The hit constellation also gets 5 here, but no loop handler is wired
        // for it.
        const int loopIndex = placement.type == ModuleType::clipCell ? 4 : 5;
        if (placement.type != ModuleType::hitConstellation)
            flipOnClick (loopButton, loopIndex,
                         [this, loopIndex] { refreshSampleToggleButton (loopButton, loopIndex, "LOOP"); });
        if (placement.type == ModuleType::clipCell)
            flipOnClick (reverseButton, 5, [this] { refreshSampleToggleButton (reverseButton, 5, "REVERSE"); });

        const bool slices = placement.type == ModuleType::sliceHarbor;
        for (int k = 0; k < (int) sampleSelectButtons.size(); ++k)
            sampleSelectButtons[(size_t) k].onClick = [this, k, slices]
            {
                // With Shift, a slice button flips its own parameter and leaves the selection
                // alone: the third button (k = 2) flips parameter 9. Without Shift it writes 2 to
                // parameter 0. The hit constellation ignores Shift.
                if (slices && currentModifierKeys().isShiftDown())
                    flipParameter (7 + k);
                else if (edits.setParameterAsOneStep (0, (float) k))
                    placement.parameters[0] = (float) k;
                if (slices)
                    refreshSliceButtons();
                else
                    refreshCellButtons();
                repaint();
            };
        break;
    }
    case ModuleType::grainCitadel:
    {
        // Button b edits grainButtonParameters[b], so the fixed positions used below (0 time, 2
        // trigger, 3 bank) must keep the order of that table.
        for (size_t b = 0; b < grainCitadelButtons.size(); ++b)
        {
            auto& button = grainCitadelButtons[b];
            const auto parameter = grainButtonParameters[b];
            button.onRightClick = [this, &button, parameter]
            { showParameterHostControlMenu (processor, shownModule(), parameter, button, canvas.refreshCallback()); };
        }
        auto& time = grainCitadelButtons[0];
        auto& trigger = grainCitadelButtons[2];
        auto& bank = grainCitadelButtons[3];
        // A click that ends a long press stands aside.
        time.onClick = [this, &time]
        {
            // Without this check, releasing the long press would step the grain mode at once,
            // since the window has just opened.
            if (time.longPressFired)
                return;
            // A long press at 10000 ms sets the deadline to 15000: a click at 14000 steps
            // grainMode, one at 15000 or later steps grainTime. The initial deadline of 0 selects
            // grainTime.
            cycleGrainParameter (grainModeSelectDeadline > editorMillisecondClock() ? grainMode : grainTime);
        };
        time.onLongPress = [this]
        {
            grainModeSelectDeadline = editorMillisecondClock() + grainModeSelectMs;
            repaint();
        };
        grainCitadelButtons[1].onClick = [this]
        { setParameterFromPanel (grainHold, parameterOn (grainHold) ? 0.0f : 1.0f); };
        trigger.onClick = [this] { pulseGrainParameter (grainTrigger); };
        bank.onClick = [this, &bank, &trigger]
        {
            if (bank.longPressFired)
                return;
            // Clicking bank while trigger is held down pulses the reload instead of moving to the
            // next bank.
            if (trigger.getState() == juce::Button::buttonDown)
                pulseGrainParameter (grainReload);
            else
                cycleGrainParameter (grainBank);
        };
        bank.onLongPress = [this]
        {
            // The armed state comes from the engine's status, not from the parameters. A read that
            // is not ready or not valid keeps the last good record, and the decision below uses
            // that one.
            const auto status = processor.engine->grainCitadelPool->readStatus (placement.id);
            if (status.ready && status.valid)
                grainStatusCache = status;
            // Saving takes two long presses: the first pulses grainSaveArm, and a later one pulses
            // grainSave once the status reports armed.
            pulseGrainParameter (grainStatusCache.armed ? grainSave : grainSaveArm);
        };
        grainCitadelButtons[4].onClick = [this]
        { setParameterFromPanel (grainInputMute, parameterOn (grainInputMute) ? 0.0f : 1.0f); };
        grainCitadelButtons[5].onClick = [this]
        { setParameterFromPanel (grainOutputMute, parameterOn (grainOutputMute) ? 0.0f : 1.0f); };
        break;
    }
    default:
        break;
    }
}

//==============================================================================
void RackCanvas::ModulePanel::refreshRunButton()
{
    carouselRunButton.setButtonText (parameterOn (7) ? "RUNNING" : "STOPPED");
    // No notification here or in the other refreshes: one would call the button's onClick and flip
    // the parameter again.
    carouselRunButton.setToggleState (parameterOn (7), juce::dontSendNotification);
}

void RackCanvas::ModulePanel::refreshStepGateButton (int step)
{
    // The step must be 0 to 7; it is not checked here.
    auto& button = carouselGateButtons[(size_t) step];
    button.setButtonText (parameterOn (16 + step) ? "GATE" : "REST");
    button.setToggleState (parameterOn (16 + step), juce::dontSendNotification);
}

void RackCanvas::ModulePanel::updateResetModeButton()
{
    resetModeButton.setButtonText (parameterOn (24) ? "RESET: NEXT CLOCK" : "RESET: IMMEDIATE");
    resetModeButton.setToggleState (parameterOn (24), juce::dontSendNotification);
}

void RackCanvas::ModulePanel::refreshDirectionButton()
{
    directionButton.setButtonText (parameterOn (0) ? "FOUR > ONE" : "ONE > FOUR");
    directionButton.setToggleState (parameterOn (0), juce::dontSendNotification);
}

void RackCanvas::ModulePanel::refreshSampleToggleButton (juce::Button& button, int parameterIndex,
                                                         const juce::String& label)
{
    button.setButtonText (label + (parameterOn (parameterIndex) ? " ON" : " OFF"));
    button.setToggleState (parameterOn (parameterIndex), juce::dontSendNotification);
}

int RackCanvas::ModulePanel::selectedSampleButton() const
{
    // The result also indexes the eight buttons and chooses the sample slot, so a stray value must
    // not leave the range: 6.6 gives 7, and 9 gives 7 too.
    return juce::jlimit (0, 7, juce::roundToInt (placement.parameters[0]));
}

void RackCanvas::ModulePanel::refreshSliceButtons()
{
    const int selected = selectedSampleButton();
    for (int k = 0; k < (int) sampleSelectButtons.size(); ++k)
    {
        auto& button = sampleSelectButtons[(size_t) k];
        // The text and the toggle state show different things: the arrow follows parameter 7 + k,
        // while the toggle marks the selected slice. With parameter 9 on, the third button reads
        // "3 <" whether or not it is selected.
        button.setButtonText (juce::String (k + 1) + (parameterOn (7 + k) ? " <" : " >"));
        button.setToggleState (k == selected, juce::dontSendNotification);
    }
}

void RackCanvas::ModulePanel::refreshCellButtons()
{
    const int selected = selectedSampleButton();
    for (int k = 0; k < (int) sampleSelectButtons.size(); ++k)
    {
        auto& button = sampleSelectButtons[(size_t) k];
        // The star means that the copy holds a location for this cell; it does not say whether the
        // file can be read.
        const bool assigned = placement.samples[(size_t) k].location.isNotEmpty();
        button.setButtonText (juce::String (k + 1) + (assigned ? " *" : ""));
        button.setToggleState (k == selected, juce::dontSendNotification);
    }
}

//==============================================================================
juce::String RackCanvas::ModulePanel::sampleDialogTitle (ModuleType type, int selectedCell)
{
    // The cell is counted from 0 and shown from 1, so cell 2 appears as "cell 3". An empty title
    // marks a type without samples, and chooseSampleFile then opens no dialog.
    switch (type)
    {
    case ModuleType::clipCell:
        return "Load sample into CLIP CELL";
    case ModuleType::sliceHarbor:
        return "Load sample into SLICE HARBOR";
    case ModuleType::hitConstellation:
        return "Load sample into HIT CONSTELLATION cell " + juce::String (selectedCell + 1);
    default:
        return {};
    }
}

void RackCanvas::ModulePanel::chooseSampleFile()
{
    const auto title = sampleDialogTitle (placement.type, selectedSampleButton());
    if (title.isEmpty())
        return;
    // Destroys an earlier chooser before the next is built; assignment alone would keep both alive
    // for a moment.
    sampleFileChooser.reset();
    // Held as a member because the chooser must outlive this call while its dialog is open. The
    // last argument asks for the system's own dialog.
    sampleFileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), samplePatterns, true);

    // The file goes to the module the panel showed when the dialog opened, if it is still that one.
    juce::Component::SafePointer<ModulePanel> panel (this);
    // The panel may be deleted while the dialog is open, so the callback holds a safe pointer that
    // then turns null. The module's identity is copied now, at opening.
    launchFileChooser (*sampleFileChooser,
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [panel, shown = shownModule()] (const juce::File& chosen)
                       {
                           if (panel != nullptr)
                               panel->loadChosenSample (chosen, shown);
                       });
}

void RackCanvas::ModulePanel::loadChosenSample (const juce::File& file, const ShownModule& shown)
{
    // A cancelled dialog gives an empty path; directories and unreadable paths request nothing.
    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.existsAsFile())
        return;
    // A cell selected while the dialog was open receives the file.
    const int slot = placement.type == ModuleType::hitConstellation ? selectedSampleButton() : 0;
    // The request names the module from the time of opening, while the slot was read just now. A
    // refusal is passed to edits as a write that was not taken.
    if (! processor.requestSampleLoad (shown, slot, file, false))
        edits.wrote (false);
}

} // namespace vemla::orvek
