// The toolbar's rack commands: the patch assistants, whole-rack undo and redo, the rack's width
// and rows, cable dimming. Each runs on the message thread and changes the rack through the
// processor, except the width/row edit, which rewrites the live store under its mutex.

#include "editor/OrvekEditor.h"

#include "editor/EditorFonts.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "workshop/Inspire.h"
#include "workshop/SplitMix64.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
// Seeds are told apart only by their remainder by this count: 7 and 13 both leave 1, so they count
// as the same recipe.
constexpr std::uint64_t inspireRecipeCount = 6;
}

// Draws until the remainder differs from that of the guide's seed, so two inspired patches in a
// row do not share one. With a current seed of 14 (remainder 2), a draw of 20 is rejected and 21
// (remainder 3) is kept. Rejected draws advance the state too. A guide that is not inspired sets
// no condition, and the first draw stands.
std::uint64_t drawInspireSeed (std::uint64_t& state, const PatchGuide& current)
{
    auto seed = nextSplitMix64 (state);
    if (current.inspired)
        while (seed % inspireRecipeCount == current.seed % inspireRecipeCount)
            seed = nextSplitMix64 (state);
    return seed;
}

// Sets the new size and puts the modules back one at a time, in their old order, each resolved
// against a rack that holds only those before it. The order of placements therefore decides who
// keeps a contested place. rows must be at least 1, or the clamp below has its bounds reversed.
// For the live rack, the caller holds the store's mutex.
void relayoutRack (RackState& rack, int columns, int rows)
{
    rack.columns = columns;
    rack.rows = rows;
    auto pending = std::move (rack.placements);
    rack.placements.clear();
    for (auto& placement : pending)
    {
        // A module in a removed row moves to the last one left: row 3 becomes row 1 when two rows
        // remain.
        placement.row = std::clamp (placement.row, 0, rows - 1);
        resolvePlacementColumn (placement, rack);
        // Added in 64 bits, so a huge column cannot overflow. The rack widens where a module needs
        // it and never narrows here: at 84 columns, a module 10 wide at column 80 ends at 92 with
        // the two spare columns, and the rack becomes 92 wide. The next module is resolved in that
        // wider rack.
        const auto end =
            (std::int64_t) placement.column + (std::int64_t) getModuleDescriptor (placement.type).widthHp + 2;
        rack.columns = (std::int32_t) std::max<std::int64_t> (rack.columns, end);
        rack.placements.push_back (std::move (placement));
    }
}

// An empty title selects the general help; otherwise the tips are numbered from 1, and the seed is
// added in hexadecimal for an inspired guide only.
juce::String patchGuideText (const PatchGuide& guide)
{
    if (guide.title.isEmpty())
        return "PATCH GUIDE\n\n"
               "Auto Patch connects the placed modules and preserves existing cables/settings.\n\n"
               "Inspire Patch creates a complete MIDI or self-playing rack. Undo restores your previous patch.\n\n"
               "Begin with VCO > VCF > VCA > MAIN OUTPUT. Pitch tunes the VCO; gate triggers an envelope; the "
               "envelope opens the VCA. A slow LFO adds movement.";

    auto text = guide.title + "\n\nStarting signal path: " + guide.route + "\n\n";
    for (size_t i = 0; i < guide.tips.size(); ++i)
        text << juce::String ((int) i + 1) << ". " << guide.tips[i] << "\n\n";
    if (guide.inspired)
        text << "Variation: " << juce::String::toHexString ((juce::int64) guide.seed) << "\n"
             << "This guide describes the starting patch. Explore freely and save your own version.";
    return text;
}

void OrvekEditor::showPatchGuide()
{
    const auto guide = processor.getCurrentRack().guide;
    auto text = std::make_unique<juce::TextEditor>();
    text->setMultiLine (true, true);
    text->setReadOnly (true);
    text->setScrollbarsShown (true);
    text->setFont (editorFont (13.0f, false));
    text->setText (patchGuideText (guide), false);
    text->setCaretPosition (0);
    text->setSize (std::min (getWidth() - 40, 640), 310);

    // The button's bounds are relative to the bar, so the bar's position brings them into the
    // editor's coordinates. The intersection keeps the call-out pointing at a part of the button
    // inside the bar.
    const auto target = (guideButton.getBounds() + workflowBar.getPosition()).getIntersection (workflowBar.getBounds());
    launchCallOut (std::move (text), target);
}

void OrvekEditor::runAutoPatch()
{
    const auto result = processor.applyAutoPatch();
    canvas.refreshFromProcessor();
    lastChangeSum = changeSum();
    guideLabel.setText (result.message, juce::dontSendNotification);
    guideLabel.setTooltip (result.message);
}

// The seed state lives in the processor, so the sequence carries on when the editor is closed and
// opened again.
void OrvekEditor::runInspirePatch()
{
    const bool keyboard = modeBox.getSelectedId() == 1;
    const auto current = processor.getCurrentRack();
    const auto seed = drawInspireSeed (processor.inspireSeedState, current.guide);
    const auto result = processor.applyInspirePatch (keyboard ? std::uint8_t{ 0 } : inspireSelfPlaying, seed);
    // A refused patch keeps the remembered file and the zoom; its message is shown all the same.
    if (result.accepted)
    {
        lastPatchFile = juce::File();
        canvas.refreshFromProcessor();
        viewport.fitZoomToWidth();
    }
    lastChangeSum = changeSum();
    guideLabel.setText (result.message, juce::dontSendNotification);
    guideLabel.setTooltip (result.state.guide.route);
}

void OrvekEditor::undoRack()
{
    if (! processor.canUndo())
        return;
    processor.undo();
    canvas.refreshFromProcessor();
}

void OrvekEditor::redoRack()
{
    if (! processor.canRedo())
        return;
    processor.redo();
    canvas.refreshFromProcessor();
}

// The edit object lives to the end of the inner block, so snapshot, change and undo entry all fall
// within it, and it is gone before the last refresh.
void OrvekEditor::resizeRack (int columnDelta, int rowDelta)
{
    {
        const auto edit = processor.beginEdit();
        auto before = processor.makeUndoSnapshot();
        // The size the user saw, in the document the canvas showed: a host's state set since then
        // keeps its own.
        if (before.document != canvas.rack.document)
        {
            canvas.refreshFromProcessor();
            return;
        }
        // Summed in 64 bits before clamping, so no delta can overflow. A step past a limit gives
        // the old size, as from 1 row down to 0 and back to 1, and returns without an undo entry.
        const int columns = (int) std::clamp<std::int64_t> ((std::int64_t) before.columns + columnDelta, minRackColumns,
                                                            maxRackColumns);
        const int rows = (int) std::clamp<std::int64_t> ((std::int64_t) before.rows + rowDelta, 1, maxRackRows);
        if (columns == before.columns && rows == before.rows)
            return;

        bool resized = false;
        {
            const std::scoped_lock lock (processor.rackStore.mutex);
            auto& live = processor.rackStore.state;
            // Checked again under the lock, since the live rack may have been replaced after the
            // snapshot was taken.
            if (live.document == before.document && (live.columns != columns || live.rows != rows))
            {
                relayoutRack (live, columns, rows);
                // Raised under the same lock as the layout, so whoever holds the mutex sees the
                // two agree.
                ++processor.rackStore.revision;
                resized = true;
            }
        }
        // Pushed once the store's mutex is released, and only after a real change, so no undo step
        // leads back to an identical rack.
        if (resized)
            processor.pushUndoSnapshot (std::move (before));
    }
    canvas.refreshFromProcessor();
}

void OrvekEditor::toggleCablesDimmed()
{
    cablesDimmed = ! cablesDimmed;
    const juce::String text = cablesDimmed ? "CABLES DIM" : "CABLES FULL";
    if (cablesButton.getButtonText() != text)
        cablesButton.setButtonText (text);
    canvas.setCablesDimmed (cablesDimmed);
}

} // namespace vemla::orvek
