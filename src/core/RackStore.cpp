/*
 * Gives out copies of the live rack and edits it under one mutex. Fixed ranges are mostly checked
 * before the lock, while the module is looked up under it, because the rack may have been replaced
 * since the caller last saw it. An edit that does not fit returns false and changes nothing; one
 * that is made raises the revision. Sequencer edits change a copy of the bank and put it in place
 * of the old one, so earlier copies of the rack keep theirs.
 */
#include "RackStore.h"

#include "hosted/grain/GrainBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vemla::orvek
{
namespace
{
bool inRange (int value, int highest) { return value >= 0 && value <= highest; }

int numParametersOf (ModuleType type) { return std::min ((int) getModuleDescriptor (type).parameters.size(), maxParameters); }

// Parameters, host controls, workshop and guide are among what is left out, so a knob turned in
// the meantime does not refuse a commit. The sizes have to match before std::equal, which reads as
// many basis placements as the live rack has.
bool sameLayout (const RackState& live, const RackState& basis)
{
    if (live.document != basis.document || live.placements.size() != basis.placements.size() ||
        live.cables != basis.cables || live.nextCableId != basis.nextCableId)
        return false;

    return std::equal (live.placements.begin(), live.placements.end(), basis.placements.begin(), [] (auto& a, auto& b)
                       { return a.id == b.id && a.type == b.type && a.column == b.column && a.row == b.row; });
}

bool inputTaken (const std::vector<Cable>& cables, size_t count, const Cable& cable)
{
    return std::any_of (cables.begin(), cables.begin() + (std::ptrdiff_t) count,
                        [&] (auto& c) { return c.target == cable.target && c.targetPort == cable.targetPort; });
}
} // namespace

RackStore::RackStore()
{
    installDefaultPatch();
}

RackState RackStore::copyState() const
{
    const std::scoped_lock lock (mutex);
    return state;
}

std::uint64_t RackStore::currentDocument() const
{
    const std::scoped_lock lock (mutex);
    return state.document;
}

bool RackStore::holdsDocument (std::optional<std::uint64_t> document) const
{
    const std::scoped_lock lock (mutex);
    return isOfDocument (state, document);
}

bool RackStore::setHostControl (int index, HostControlSlot& slot, std::optional<std::uint64_t> document)
{
    if (! inRange (index, numHostControls - 1))
        return false;

    const std::scoped_lock lock (mutex);
    if (! isOfDocument (state, document))
        return false;
    // Module 0 unbinds the control and skips the checks; reserved then stays as the caller passed
    // it.
    if (slot.module != 0)
    {
        auto* placement = state.findPlacement (slot.module);
        if (placement == nullptr || placement->type != slot.type || slot.parameter >= numParametersOf (slot.type))
            return false;

        // A parameter may be bound to one control only. The slot being written is passed over, so
        // binding it again to the same parameter works.
        for (int i = 0; i < numHostControls; ++i)
        {
            auto& other = state.hostControls[(size_t) i];
            if (i != index && other.module == slot.module && other.parameter == slot.parameter)
                return false;
        }
        slot.reserved = true;
    }

    // The caller's slot is changed as well and so shows what was stored.
    slot.value = clamp01 (slot.value);
    state.hostControls[(size_t) index] = slot;
    ++revision;
    return true;
}

bool RackStore::commitAutoPatch (const RackState& basis, const std::vector<Cable>& addedCables, const PatchGuide& guide)
{
    if (addedCables.empty())
        return false;

    const std::scoped_lock lock (mutex);
    // The count is 64 bits wide so that the id sum below cannot wrap: near the last 32-bit id the
    // commit is refused instead.
    const auto added = (std::uint64_t) addedCables.size();
    if (! sameLayout (state, basis) || state.cables.size() + added > (std::uint64_t) maxRackCables
        || state.nextCableId + added > std::numeric_limits<std::uint32_t>::max())
        return false;

    // Every cable is checked before the first is added, so a refusal leaves the rack as it was.
    for (size_t i = 0; i < addedCables.size(); ++i)
    {
        auto& cable = addedCables[i];
        auto* source = state.findPlacement (cable.source);
        auto* target = state.findPlacement (cable.target);
        // Ids have to run on from the counter: with nextCableId 12, three cables carry 12, 13 and
        // 14, and the counter ends at 15. The second inputTaken catches two new cables meant for
        // the same input.
        if (cable.id != state.nextCableId + i || cable.source == cable.target || source == nullptr || target == nullptr
            || ! isValidCableDirection (source->type, cable.sourcePort, target->type, cable.targetPort)
            || inputTaken (state.cables, state.cables.size(), cable) || inputTaken (addedCables, i, cable))
            return false;
    }

    state.cables.insert (state.cables.end(), addedCables.begin(), addedCables.end());
    state.nextCableId += (std::uint32_t) added;
    state.guide = guide;
    ++revision;
    return true;
}

bool RackStore::setParameter (const ModuleTarget& module, std::uint8_t parameterIndex, float value)
{
    const std::scoped_lock lock (mutex);
    auto* placement = module.find (state);
    if (placement == nullptr || parameterIndex >= numParametersOf (placement->type))
        return false;

    auto descriptor = getParameterDescriptor (placement->type, parameterIndex);
    // NaN would pass through std::clamp, so anything not finite becomes the default. The stored
    // value can therefore differ from the one asked for, and setModuleParameter reads it back
    // before telling the host and the engine.
    if (! std::isfinite (value))
        value = descriptor->defaultValue;
    placement->parameters[parameterIndex] = std::clamp (value, descriptor->minimum, descriptor->maximum);
    ++revision;
    return true;
}

bool RackStore::setGrainBanks (const ModuleTarget& module, std::shared_ptr<const GrainBankSet> banks)
{
    // Null is accepted and removes the module's banks.
    if (banks != nullptr && ! areGrainBanksValid (*banks))
        return false;

    const std::scoped_lock lock (mutex);
    auto* placement = module.find (state);
    if (placement == nullptr || placement->type != ModuleType::grainCitadel)
        return false;

    // The pointers are compared, not the contents: handing in the set already held raises no
    // revision, while an equal copy does.
    if (placement->grainBanks != banks)
    {
        placement->grainBanks = std::move (banks);
        ++revision;
    }
    return true;
}

bool RackStore::setSampleSlot (const ModuleTarget& module, int slot, const SampleAssetReference& reference)
{
    if (! inRange (slot, numSampleSlots - 1))
        return false;

    auto sanitised = sanitiseSampleAssetReference (reference);
    // An empty location is refused, so this method cannot clear a slot.
    if (sanitised.location.isEmpty())
        return false;

    const std::scoped_lock lock (mutex);
    auto* placement = module.find (state);
    if (placement == nullptr)
        return false;

    placement->samples[(size_t) slot] = std::move (sanitised);
    ++revision;
    return true;
}

// The live bank is never changed: the edit works on a copy, which is then shared in its place.
template <typename Edit>
bool RackStore::editSequencerBank (const ModuleTarget& module, Edit&& edit)
{
    const std::scoped_lock lock (mutex);
    auto* placement = module.find (state);
    if (placement == nullptr || placement->type != ModuleType::matrixSequencer)
        return false;

    auto bank = placement->sequencerBank != nullptr ? *placement->sequencerBank : makeDefaultSequencerBank();
    // The callback runs under the lock and cannot refuse, so the callers test their indexes before
    // they get here.
    edit (bank);
    placement->sequencerBank = makeSharedSequencerBank (bank);
    ++revision;
    return true;
}

namespace
{
SequencerPattern& currentPatternOf (SequencerBank& bank)
{
    // A current pattern past the end edits the last one and not memory outside the array.
    return bank.patterns[std::min<size_t> (bank.currentPattern, sequencerPatterns - 1)];
}
} // namespace

bool RackStore::setSequencerStep (const ModuleTarget& module, int track, int step, SequencerStep value)
{
    if (! inRange (track, sequencerTracks - 1) || ! inRange (step, sequencerSteps - 1))
        return false;

    sanitiseSequencerStep (value);
    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        currentPatternOf (bank).steps[(size_t) track][(size_t) step] = value;
    });
}

// The recorded step names its own pattern, since the current one may have been switched between
// recording and storing.
bool RackStore::setRecordedSequencerStep (const ModuleTarget& module, int pattern, int track, int step, SequencerStep value)
{
    if (! inRange (pattern, sequencerPatterns - 1) || ! inRange (track, sequencerTracks - 1) || ! inRange (step, sequencerSteps - 1))
        return false;

    sanitiseSequencerStep (value);
    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        bank.patterns[(size_t) pattern].steps[(size_t) track][(size_t) step] = value;
    });
}

bool RackStore::setSequencerModLaneValue (const ModuleTarget& module, int lane, int step, std::uint8_t value)
{
    if (! inRange (lane, sequencerLanes - 1) || ! inRange (step, sequencerSteps - 1))
        return false;

    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        // Values above 127 are cut, not refused: 200 is stored as 127. The engine command in
        // applySequencerLaneEdit makes the same cut, so both get the same value.
        currentPatternOf (bank).laneValues[(size_t) lane][(size_t) step] = std::min<std::uint8_t> (value, 127);
    });
}

bool RackStore::setSequencerTrack (const ModuleTarget& module, int track, SequencerTrackSettings settings)
{
    if (! inRange (track, sequencerTracks - 1))
        return false;

    sanitiseSequencerTrack (settings);
    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        currentPatternOf (bank).tracks[(size_t) track] = settings;
    });
}

bool RackStore::setSequencerPattern (const ModuleTarget& module, int pattern, SequencerPattern value)
{
    if (! inRange (pattern, sequencerPatterns - 1))
        return false;

    sanitiseSequencerPattern (value);
    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        bank.patterns[(size_t) pattern] = value;
    });
}

bool RackStore::setSequencerCurrentPattern (const ModuleTarget& module, int pattern)
{
    if (! inRange (pattern, sequencerPatterns - 1))
        return false;

    // Not done through editSequencerBank, which would replace the bank and raise the revision even
    // for the pattern already current.
    const std::scoped_lock lock (mutex);
    auto* placement = module.find (state);
    if (placement == nullptr || placement->type != ModuleType::matrixSequencer)
        return false;

    auto bank = placement->sequencerBank != nullptr ? *placement->sequencerBank : makeDefaultSequencerBank();
    if (bank.currentPattern == pattern)
        return true; // already current: accepted, nothing changes

    bank.currentPattern = (std::uint8_t) pattern;
    placement->sequencerBank = makeSharedSequencerBank (bank);
    ++revision;
    return true;
}

bool RackStore::setSequencerChain (const ModuleTarget& module, int length, bool on)
{
    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        // An out-of-range length is moved to the nearest limit, so 0 becomes 1; an index out of
        // range is refused in the other setters.
        bank.chainLength = (std::uint8_t) std::clamp (length, 1, sequencerChainPositions);
        bank.chainOn = on ? 1 : 0;
    });
}

bool RackStore::setSequencerChainEntry (const ModuleTarget& module, int position, int pattern)
{
    if (! inRange (position, sequencerChainPositions - 1) || ! inRange (pattern, sequencerPatterns - 1))
        return false;

    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        bank.chain[(size_t) position] = (std::uint8_t) pattern;
    });
}

bool RackStore::setSequencerSceneMute (const ModuleTarget& module, int scene, std::uint16_t mask)
{
    if (! inRange (scene, sequencerChainPositions - 1))
        return false;

    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        bank.sceneMasks[(size_t) scene] = mask;
    });
}

bool RackStore::setSequencerPatternRepeats (const ModuleTarget& module, int pattern, int count)
{
    if (! inRange (pattern, sequencerPatterns - 1))
        return false;

    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        bank.repeats[(size_t) pattern] = (std::uint8_t) std::clamp (count, 1, 16);
    });
}

bool RackStore::setSequencerRecordArm (const ModuleTarget& module, bool recordOn, int track, bool replace)
{
    // The track must be valid even when recording is being switched off, as it is stored either
    // way.
    if (! inRange (track, sequencerTracks - 1))
        return false;

    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        bank.recordOn = recordOn ? 1 : 0;
        bank.armedTrack = (std::uint8_t) track;
        // Replace holds only together with recording: switching recording off clears it even when
        // the caller asks for it.
        bank.replace = replace && recordOn ? 1 : 0;
    });
}

bool RackStore::setSequencerTrackFill (const ModuleTarget& module, int track, bool on)
{
    if (! inRange (track, sequencerTracks - 1))
        return false;

    return editSequencerBank (module, [&] (SequencerBank& bank)
    {
        // One bit for each track: track 3 has the bit value 8, so a mask of 5 becomes 13 when it
        // is switched on, and 13 returns to 5 when it is switched off.
        const auto bit = (std::uint16_t) (1u << track);
        bank.fillMask = (std::uint16_t) (on ? (bank.fillMask | bit) : (bank.fillMask & ~bit));
    });
}

bool RackStore::holds (const ModuleTarget& module) const
{
    const std::scoped_lock lock (mutex);
    // The answer can be outdated once the lock is released, so the edits look the module up again
    // under their own lock.
    return module.find (state) != nullptr;
}

std::shared_ptr<const SequencerBank> RackStore::getSequencerBank (const ModuleTarget& module) const
{
    const std::scoped_lock lock (mutex);
    auto* placement = module.find (state);
    // The caller shares ownership, so the bank stays alive after the lock is gone, even if an edit
    // puts another in its place. Null means a missing module or one without a bank.
    return placement != nullptr ? placement->sequencerBank : nullptr;
}

std::optional<std::uint8_t> RackStore::getSequencerCurrentPattern (std::uint32_t moduleId) const
{
    const std::scoped_lock lock (mutex);
    auto* placement = state.findPlacement (moduleId);
    if (placement == nullptr || placement->type != ModuleType::matrixSequencer || placement->sequencerBank == nullptr)
        return std::nullopt;
    return placement->sequencerBank->currentPattern;
}

} // namespace vemla::orvek
