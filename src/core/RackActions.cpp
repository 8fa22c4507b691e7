// Actions on the whole rack and on whole modules: replacing the rack (every load, undo, redo,
// Inspire and workshop action ends here), duplicating and removing a module. Lock order: the
// sample request lock first; under it the store's mutex, the publication mutex and the engine
// mutex, each taken and released in turn.

#include "core/OrvekProcessor.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vemla::orvek
{
namespace
{
// A rack is wider than the usual maximum only as far as its modules need (2 HP past the
// rightmost), so removing the rightmost module gives the extra width back.
void fitColumnsToPlacements (RackState& rack)
{
    std::int64_t columns = std::clamp (rack.columns, minRackColumns, maxRackColumns);
    for (const auto& placement : rack.placements)
        columns =
            std::max (columns, (std::int64_t) placement.column + getModuleDescriptor (placement.type).widthHp + 2);
    rack.columns = (std::int32_t) std::min (columns, (std::int64_t) std::numeric_limits<std::int32_t>::max());
}

// Hands out the next id and moves it on. Ids are never reused: after the last 32-bit id the next
// id stays on it, which is then in use, so none is left.
template <typename Records> std::optional<std::uint32_t> takeNextId (std::uint32_t& nextId, const Records& inUse)
{
    const auto id = nextId;
    if (id == 0 || std::any_of (inUse.begin(), inUse.end(), [id] (const auto& r) { return r.id == id; }))
        return std::nullopt;
    if (id < std::numeric_limits<std::uint32_t>::max())
        ++nextId;
    return id;
}

// The module at a copied cable's other end is, in this rack, still the one copied: the same
// document, id and type (it may have moved).
bool isCopiedEnd (const std::vector<ShownModule>& ends, const RackState& rack, std::uint32_t moduleId)
{
    const auto* live = rack.findPlacement (moduleId);
    return live != nullptr &&
           std::any_of (ends.begin(), ends.end(),
                        [&] (const ShownModule& end)
                        { return end.id == moduleId && end.type == live->type && end.document == rack.document; });
}

// A slot of a saved rack whose file was still being asked for: the files asked for, oldest first,
// the one the slot names last.
struct AskedAgain
{
    std::uint32_t module = 0;
    std::uint8_t slot = 0;
    std::vector<SampleAssetReference> files;
};

// Each such slot holds what it held before the files were asked for, as when the rack was saved.
// A slot is taken once, from the first placement of its module (the one the store keeps), however
// often a rack from outside repeats the module.
std::vector<AskedAgain> takeSavedRequests (RackState& rack)
{
    std::unordered_map<std::uint32_t, ModulePlacement*> firstPlacements;
    for (auto& placement : rack.placements)
        firstPlacements.try_emplace (placement.id, &placement);
    std::set<std::pair<std::uint32_t, std::uint8_t>> slotsTaken;

    std::vector<AskedAgain> asked;
    for (const auto& fallbacks : rack.sampleFallbacks)
    {
        const auto found = firstPlacements.find (fallbacks.module);
        auto* placement = found != firstPlacements.end() ? found->second : nullptr;
        if (placement == nullptr || ! isSamplePlayerType (placement->type) || fallbacks.slot >= numSampleSlots ||
            fallbacks.references.empty() || ! slotsTaken.insert ({ fallbacks.module, fallbacks.slot }).second)
            continue;
        auto& named = placement->samples[fallbacks.slot];
        if (named.isEmpty())
            continue;
        AskedAgain again{ fallbacks.module,
                          fallbacks.slot,
                          { std::next (fallbacks.references.rbegin()), fallbacks.references.rend() } };
        again.files.push_back (named);
        named = fallbacks.references.back();
        asked.push_back (std::move (again));
    }
    rack.sampleFallbacks.clear();
    return asked;
}

juce::File linkedFileAt (const juce::String& location)
{
    // Any other location gives no file, which the request reports as missing.
    return isAbsoluteOnThisPlatform (location) ? juce::File (location) : juce::File();
}

std::optional<std::uint32_t> refuse (juce::String* refusal, const juce::String& message)
{
    if (refusal != nullptr)
        *refusal = message;
    return std::nullopt;
}
} // namespace

bool OrvekProcessor::applyRackState (RackState state, bool sameDocument, bool keepHostValues)
{
    return replaceRack (std::move (state), sameDocument, keepHostValues, false);
}

void OrvekProcessor::startDefaultRack()
{
    RackState defaultRack;
    {
        const RackStore fresh;
        const std::scoped_lock lock (fresh.mutex);
        defaultRack = fresh.state;
    }
    const auto edit = beginEdit();
    pushUndoCheckpoint();
    applyRackState (std::move (defaultRack), false, false);
}

bool OrvekProcessor::replaceRack (RackState state, bool sameDocument, bool keepHostValues, bool historyStep)
{
    const auto edit = beginEdit();
    const auto askedAgain = takeSavedRequests (state);
    {
        // Every replacement holds this lock, so the document checked here stays until the rack is in.
        auto held = sampleAssets.lockRequests();
        const auto previous = rackStore.copyState();

        // A rack computed from a copy of the live one would bring an older document back.
        const bool fromCopy = sameDocument && state.document != 0;
        if (fromCopy && state.document != previous.document)
            return false;

        if (! sameDocument)
            documentToken = ++nextDocumentToken;
        if (historyStep)
        {
            // The entry gets the loads it waits for, landed or still under way; the others go on
            // for the copies that wait for them.
            sampleAssets.followHistoryStep (held, previous, state, sameDocument);
        }
        else if (sameDocument)
        {
            // A load in progress survives an edit that does not touch its slot.
            sampleAssets.dropRequestsChangedBetween (held, previous, state);
        }
        else
        {
            sampleAssets.startNewDocument (held);
        }

        // An edit whose undo step told the host of a change tells it again for the new document:
        // the first was news of the older one, which is no longer the host's.
        const bool toldOlderDocument = ! sameDocument && editToldStateChange();

        using Replace = RackStore::Replace;
        if (! rackStore.replaceState (std::move (state), ! sameDocument ? Replace::newDocument
                                                         : fromCopy     ? Replace::ifDocumentUnchanged
                                                                        : Replace::keepDocument))
            return false;
        if (toldOlderDocument)
            reportStateChange();
        rebuildHostControls (sameDocument ? &previous : nullptr, keepHostValues);
        sampleAssets.clearSlotsChangedBetween (previous, rackStore.copyState(), sameDocument);
        publishRackToEngine (sameDocument, &previous, 0);
    }

    // Requests take the request lock again. A saved slot's files still asked for come after the
    // file it held, each falling back to the one before should it fail.
    requestLinkedSamples();
    if (askedAgain.empty())
        return true;
    // Only for the modules the store kept: the others are not asked for at all.
    std::unordered_set<std::uint32_t> kept;
    for (const auto& placement : rackStore.copyState().placements)
        kept.insert (placement.id);
    for (const auto& again : askedAgain)
    {
        if (! kept.contains (again.module))
            continue;
        for (const auto& file : again.files)
            if (file.storage == 0 && ! file.isEmpty())
                sampleAssets.requestSavedSampleLoad (again.module, again.slot, linkedFileAt (file.location), file.hash);
    }
    return true;
}

void OrvekProcessor::requestLinkedSamples()
{
    const auto edit = beginEdit();
    const auto rack = rackStore.copyState();
    for (const auto& placement : rack.placements)
    {
        if (! isSamplePlayerType (placement.type))
            continue;

        for (int slot = 0; slot < numSampleSlots; ++slot)
        {
            const auto& reference = placement.samples[(size_t) slot];
            // Managed-folder files (storage 1) are not requested here.
            if (reference.location.isEmpty() || reference.storage != 0)
                continue;

            SampleOverview overview;
            if (getSampleOverview (placement.id, slot, overview))
                continue;
            // A load the user asked for in this document is never replaced by the saved file, but
            // should every load under way fail, the slot plays the file it names.
            if (sampleAssets.hasLoadUnderWay (placement.id, slot))
                sampleAssets.requestNamedFileFallback (placement.id, slot, linkedFileAt (reference.location),
                                                       reference.hash);
            else
                sampleAssets.requestSampleLoad (placement.id, slot, linkedFileAt (reference.location),
                                                reference.hash.isNotEmpty());
        }
    }
}

std::optional<std::uint32_t> OrvekProcessor::duplicateModule (const ModulePlacement& source,
                                                              const std::vector<Cable>& cables, std::int32_t column,
                                                              std::int32_t row, bool withCables, juce::String* refusal,
                                                              const std::vector<ShownModule>* cableEnds)
{
    const auto edit = beginEdit();
    auto before = makeUndoSnapshot();

    if (before.placements.size() >= (size_t) maxRackModules)
        return refuse (refusal, "The rack already holds " + juce::String (maxRackModules) + " modules.");
    if (! isValidModuleType ((int) source.type))
        return refuse (refusal, "This module type is unknown.");
    const auto sameType = std::count_if (before.placements.begin(), before.placements.end(),
                                         [&source] (const ModulePlacement& p) { return p.type == source.type; });
    if (sameType >= getMaxInstances (source.type))
        return refuse (refusal, "The rack already holds " + juce::String (getMaxInstances (source.type)) + " " +
                                    getModuleDescriptor (source.type).displayName + " modules.");

    auto next = before;
    const auto newId = takeNextId (next.nextModuleId, next.placements);
    if (! newId)
        return refuse (refusal, "No module id is left in this rack.");

    // Parameters, samples and the same shared banks as the source.
    auto copy = source;
    copy.id = *newId;
    copy.column = std::max (column, 0);
    copy.row = std::clamp (row, 0, std::max (next.rows - 1, 0));
    next.placements.push_back (copy);

    if (withCables)
    {
        for (const auto& cable : cables)
        {
            if (next.cables.size() >= (size_t) maxRackCables)
                break;
            if (cable.source != source.id && cable.target != source.id)
                continue;
            if (cableEnds != nullptr &&
                ! isCopiedEnd (*cableEnds, next, cable.source == source.id ? cable.target : cable.source))
                continue;

            const auto cableId = takeNextId (next.nextCableId, next.cables);
            if (! cableId)
                break;
            auto duplicate = cable;
            duplicate.id = *cableId;
            if (duplicate.source == source.id)
                duplicate.source = copy.id;
            if (duplicate.target == source.id)
                duplicate.target = copy.id;
            next.cables.push_back (duplicate);
        }
    }

    // The store may have refused the placement, or a state set meanwhile the whole rack; then
    // nothing happened worth an undo step.
    if (! applyRackState (std::move (next), true, true) || rackStore.copyState().findPlacement (copy.id) == nullptr)
        return refuse (refusal, "The module could not be added to the rack.");
    pushUndoSnapshot (std::move (before));
    return copy.id;
}

bool OrvekProcessor::removeModule (const ModuleTarget& module)
{
    const auto edit = beginEdit();
    const auto moduleId = module.id;
    if (moduleId == 0)
        return false;
    const auto isShownModule = [&] (const RackState& state) { return module.find (state) != nullptr; };

    // A host value must never reach the parameter of a module that is gone.
    const auto rack = rackStore.copyState();
    if (! isShownModule (rack))
        return false;
    for (int k = 0; k < numHostControls; ++k)
    {
        if (rack.hostControls[(size_t) k].module != moduleId)
            continue;
        hostControlValues[(size_t) k].bindingGeneration.fetch_add (1);
        endOpenGesture (k);
    }

    auto held = sampleAssets.lockRequests();
    sampleAssets.dropModuleRequests (held, moduleId);

    {
        const std::scoped_lock lock (rackStore.mutex);
        auto& live = rackStore.state;
        // A host may have set a state from its own thread since the copy above.
        if (! isShownModule (live))
            return false;
        const auto removed =
            std::erase_if (live.placements, [moduleId] (const ModulePlacement& p) { return p.id == moduleId; });
        if (removed == 0)
            return false;

        for (auto& slot : live.hostControls)
        {
            if (slot.module != moduleId)
                continue;
            slot.module = 0;
            slot.reserved = true;
        }
        std::erase_if (live.cables,
                       [moduleId] (const Cable& c) { return c.source == moduleId || c.target == moduleId; });
        live.normaliseWorkshop();
        fitColumnsToPlacements (live);
        ++rackStore.revision;
    }

    // A removal always travels whole; it also retires the module's sample publication.
    publishRackToEngine (true, nullptr, 0);
    return true;
}

} // namespace vemla::orvek
