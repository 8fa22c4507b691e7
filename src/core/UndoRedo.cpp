// Undo and redo: two lists of at most 64 whole racks, each with the document it belongs to. A
// step that crosses into another document is applied as a new document, so that the engine
// starts fresh. A sample load asked for before a snapshot and landing after it lands in the
// snapshot too, in this document or another: an undo or redo gives the same rack whenever the
// decode finishes.

#include "core/OrvekProcessor.h"

namespace vemla::orvek
{
namespace
{
void appendDroppingOldest (std::vector<UndoEntry>& list, UndoEntry entry)
{
    if (list.size() >= (size_t) maxUndoEntries)
        list.erase (list.begin());
    list.push_back (std::move (entry));
}
} // namespace

RackState OrvekProcessor::makeUndoSnapshot()
{
    const auto edit = beginEdit();
    auto state = getCurrentRack();
    state.loadsInFlight = sampleAssets.loadsInFlight();
    // An undo entry never shares a bank with the live rack.
    for (auto& placement : state.placements)
        if (placement.sequencerBank != nullptr)
            placement.sequencerBank = makeSharedSequencerBank (*placement.sequencerBank);
    return state;
}

void OrvekProcessor::pushUndoSnapshot (RackState state)
{
    const auto edit = beginEdit();
    // A copy of an older document never becomes a step of this one's history.
    if (state.document != 0 && state.document != rackStore.currentDocument())
        return;
    appendDroppingOldest (undoStack, { std::move (state), documentToken });
    redoStack.clear();
    reportStateChange();
}

void OrvekProcessor::pushUndoCheckpoint()
{
    const auto edit = beginEdit();
    pushUndoSnapshot (makeUndoSnapshot());
}

void OrvekProcessor::undo()
{
    const auto edit = beginEdit();
    stepThroughHistory (undoStack, redoStack);
}

void OrvekProcessor::redo()
{
    const auto edit = beginEdit();
    stepThroughHistory (redoStack, undoStack);
}

// The current rack goes onto one list and the newest entry of the other comes back.
void OrvekProcessor::stepThroughHistory (std::vector<UndoEntry>& from, std::vector<UndoEntry>& to)
{
    if (from.empty())
        return;

    appendDroppingOldest (to, { makeUndoSnapshot(), documentToken });
    auto entry = std::move (from.back());
    from.pop_back();
    // A step replaces the rack on purpose, whatever document its copy was taken in.
    entry.state.document = 0;

    const bool sameDocument = entry.documentToken == documentToken;
    replaceRack (std::move (entry.state), sameDocument, false, true);
    // The restored rack's own document, even when applying it started a new one for the engine.
    documentToken = entry.documentToken;
    // The host keeps the undone or redone rack with its project.
    reportStateChange();
}

} // namespace vemla::orvek
