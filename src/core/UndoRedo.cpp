// Undo and redo: two lists of at most 64 whole racks, each with the document it belongs to. A
// step that crosses into another document is applied as a new document, so that the engine
// starts fresh and stale sample loads are forgotten. A sample load asked for before a snapshot
// and landing after it lands in the snapshot too: an undo or redo gives the same rack whenever
// the decode finishes.

#include "core/OrvekProcessor.h"

#include <algorithm>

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

// The snapshot holds what the rack would have held had the load landed before it was taken.
void landIn (RackState& state, const SampleLoadInFlight& load, const std::optional<SampleAssetReference>& landed)
{
    const auto waiting = std::find (state.loadsInFlight.begin(), state.loadsInFlight.end(), load);
    if (waiting == state.loadsInFlight.end())
        return;
    state.loadsInFlight.erase (waiting);
    auto* placement = state.findPlacement (load.module);
    if (landed.has_value() && placement != nullptr && isSamplePlayerType (placement->type) &&
        load.slot < numSampleSlots)
        placement->samples[load.slot] = *landed;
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
    // Loads that landed between the snapshot and now.
    for (const auto& [load, landed] : finishedLoads)
        landIn (state, load, landed);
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
    const auto loads = std::move (entry.state.loadsInFlight);
    replaceRack (std::move (entry.state), sameDocument, false, sameDocument ? &loads : nullptr);
    // The restored rack's own document, even when applying it started a new one for the engine.
    documentToken = entry.documentToken;
    // The host keeps the undone or redone rack with its project.
    reportStateChange();
}

void OrvekProcessor::landFinishedLoad (const SampleLoadInFlight& load,
                                       const std::optional<SampleAssetReference>& landed)
{
    // No scope of its own: the load's turn holds the edit lock, and the request mutex is held,
    // which comes after it in the lock order.
    for (auto* list : { &undoStack, &redoStack })
        for (auto& entry : *list)
            landIn (entry.state, load, landed);
    if (finishedLoads.size() >= (size_t) maxUndoEntries)
        finishedLoads.pop_front();
    finishedLoads.emplace_back (load, landed);
}

} // namespace vemla::orvek
