// INSPIRE LAB: a new rack from goal, mode, complexity and seed; six Lab variations of the
// current rack; module locks against those variations in the list.
#include "workshop/PatchWorkshopPanel.h"

#include "core/OrvekProcessor.h"

namespace vemla::orvek
{
void PatchWorkshopPanel::createInspireControls()
{
    // Item ids start at 1, so runNewPatch subtracts 1 to get the goal: BASS has id 2 and becomes
    // goal 1.
    fillComboBox (goalBox,
                  { "ANY CHARACTER", "BASS", "PAD", "MELODY", "PERCUSSION", "AMBIENT TEXTURE", "GENERATIVE RHYTHM" });
    addToTab (goalBox, inspireLabTab, "Inspire goal");

    modeBox.addItem ("SELF-PLAYING", 1);
    modeBox.addItem ("MIDI KEYBOARD", 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    addToTab (modeBox, inspireLabTab, "Inspire mode");

    fillComboBox (complexityBox, { "SIMPLE", "BALANCED", "RICH" });
    complexityBox.setSelectedId (2, juce::dontSendNotification);
    addToTab (complexityBox, inspireLabTab, "Inspire complexity");

    seedEditor.setTextToShowWhenEmpty ("Random seed (hex)", juce::Colour (workshopColours::seedPlaceholder));
    // Sixteen hex digits are 64 bits, the width of the seed.
    seedEditor.setInputRestrictions (16, "0123456789abcdefABCDEF");
    addToTab (seedEditor, inspireLabTab, "Variation seed");

    newPatchButton.onClick = [this] { runNewPatch(); };
    addToTab (newPatchButton, inspireLabTab, "New inspiration patch");

    // The order must follow LabVariationMode, because a button's index is cast to the mode: index
    // 3, NEW MELODY, is newMelody.
    static constexpr const char* texts[] = { "NEW TIMBRE", "NEW FILTER", "NEW MODULATION",
                                             "NEW MELODY", "NEW RHYTHM", "SUBTLE VARIATION" };
    for (int i = 0; i < (int) variationButtons.size(); ++i)
    {
        auto& button = variationButtons[(size_t) i];
        button.setButtonText (texts[i]);
        button.onClick = [this, i] { runVariation (i); };
        addToTab (button, inspireLabTab, texts[i]);
    }
}

// The typed text wins when parseSeedText yields a value; otherwise each call draws a new random
// seed.
std::uint64_t PatchWorkshopPanel::parseSeed() const
{
    if (const auto typed = parseSeedText (seedEditor.getText()))
        return *typed;
    return (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
}

void PatchWorkshopPanel::runNewPatch()
{
    InspireOptions options;
    options.mode = modeBox.getSelectedId() == 1 ? inspireSelfPlaying : 0;
    options.goal = goalBox.getSelectedId() - 1;
    options.complexity = complexityBox.getSelectedId() - 1;
    const auto result = processor.applyInspireLab (options, parseSeed());
    // Refreshed first, so the panel already holds the new rack when the listener runs. The
    // listener is told of a replacement only if the patch was accepted.
    refresh (true);
    if (onPatchChanged)
        onPatchChanged (result.accepted);
    setStatus (result.message);
}

// The mode is the button index from createInspireControls. A variation edits the current rack, so
// the listener gets false for replaced, whether or not it was accepted.
void PatchWorkshopPanel::runVariation (int mode)
{
    const auto result = processor.applyLabVariation ((LabVariationMode) mode, parseSeed());
    notifyPatchChanged (false);
    setStatus (result.message);
}

void PatchWorkshopPanel::toggleLock (int row)
{
    // The module as the list shows it: a host's state may have given its id to another since.
    const auto shown = ShownModule::of (rackCopy.placements[(size_t) row], rackCopy.document);
    // The toggle is applied to the processor's current workshop state, not to the copy, so
    // workshop changes made since the last refresh are kept. The document and module come from the
    // copy, to name what the user clicked.
    processor.applyWorkshopState (withLockToggled (processor.getCurrentRack().workshop, shown.id), rackCopy.document,
                                  shown);
    notifyPatchChanged (false);
}

void PatchWorkshopPanel::paintLockRow (int row, juce::Graphics& g, int width, int height)
{
    g.drawText (lockRowText (rackCopy.workshop, rackCopy.placements[(size_t) row]), 12, 0, width - 24, height,
                juce::Justification::centredLeft, true);
}

} // namespace vemla::orvek
