// The engine's intake: full rack images through the triple buffer, single patterns through
// their ring, and the merge that applies, after the newest image, exactly the commands and
// patterns submitted after it, in submission order.

#include "engine/RackEngine.h"

#include "hosted/grain/GrainCitadelPool.h"
#include "workshop/WorkshopState.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The exchange word carries a buffer index in its two low bits and this flag above them, so buffer
// 1 freshly submitted reads as 5.
constexpr std::uint32_t newSnapshotFlag = 4;
constexpr std::uint32_t snapshotIndexMask = 3;

std::uint8_t slotByte (int slotIndex) noexcept
{
    return slotIndex >= 0 ? (std::uint8_t) slotIndex : unresolvedSlot;
}

// A scene value in the parameter's units as a position 0..1 (computed in double precision).
float normalisedSceneValue (const ParameterDescriptor& descriptor, float value) noexcept
{
    return clamp01 ((float) descriptor.toNormalised (value));
}
} // namespace

//==============================================================================
// Message thread.

void RackEngine::submitSnapshot (bool keepState)
{
    auto& back = backSnapshot();
    back.sequence = ++publicationSequence;
    back.keepState = keepState;
    // A resetting snapshot opens a new epoch, and later keeping ones carry its number. The reset
    // then survives even if the audio thread never takes the snapshot that asked for it.
    if (! keepState)
        ++epochCounter;
    back.epoch = epochCounter;

    // The submitted buffer waits; the one that waited before (never taken) or the one the audio
    // thread released comes back for the next publication.
    const auto previous = snapshotExchange.exchange ((std::uint32_t) backIndex | newSnapshotFlag);
    backIndex = (int) (previous & snapshotIndexMask);
}

bool RackEngine::pushSequencerPattern (const SequencerPatternUpdate& update)
{
    // Snapshots are numbered from this counter too, which lets applyPendingChanges tell an update
    // made before a snapshot from one made after it. When the ring is full the number is used up
    // and the caller gets false.
    const auto sequence = ++publicationSequence;
    return patternRing.push ({sequence, update});
}

bool RackEngine::popFeedback (ParameterFeedback& feedback)
{
    return feedbackRing.pop (feedback);
}

//==============================================================================
// Audio thread.

bool RackEngine::pushFeedback (const ParameterFeedback& feedback)
{
    return feedbackRing.push (feedback);
}

void RackEngine::takeLatestSnapshot()
{
    // Without this look first, the exchange would swap the current buffer for the older one
    // released earlier.
    if ((snapshotExchange.load() & newSnapshotFlag) == 0)
        return;

    // Storing the index without the flag marks the released buffer as taken. From here on the
    // message thread may get it back and write into it, so nothing may still read the old front
    // buffer.
    const auto previous = snapshotExchange.exchange ((std::uint32_t) frontIndex);
    frontIndex = (int) (previous & snapshotIndexMask);

    const auto& snapshot = snapshots[(size_t) frontIndex];
    // Must run before lastSnapshotEpoch changes, since applySnapshot compares the new epoch with
    // the previous one.
    applySnapshot (snapshot);
    lastSnapshotSequence = snapshot.sequence;
    lastSnapshotEpoch = snapshot.epoch;
    lastSnapshotDocument = snapshot.document;
}

void RackEngine::applyPendingChanges()
{
    takeLatestSnapshot();

    // At most one command and one pattern update are held, so they merge in sequence order.
    SequencedCommand command;
    SequencedPatternUpdate update;
    bool holdingCommand = false, holdingUpdate = false;

    for (;;)
    {
        if (! holdingCommand)
            holdingCommand = commandRing.pop (command);
        if (! holdingUpdate)
            holdingUpdate = patternRing.pop (update);
        if (! holdingCommand && ! holdingUpdate)
            return;

        // A snapshot submitted meanwhile goes in before anything newer than it.
        takeLatestSnapshot();

        // The lower number goes first: with command 7 and update 5 held, the update is handled and
        // the command waits for the next pass.
        if (holdingCommand && (! holdingUpdate || command.sequence < update.sequence))
        {
            // A number at or below the last snapshot's was submitted before it, so applying the
            // command would put an older change on top of a newer image. After snapshot 9, command
            // 8 is dropped and command 10 applied.
            if (command.sequence > lastSnapshotSequence)
                applyCommand (command.command);
            holdingCommand = false;
        }
        else
        {
            if (update.sequence > lastSnapshotSequence)
                applyPatternUpdate (update.update);
            holdingUpdate = false;
        }
    }
}

void RackEngine::applyPatternUpdate (const SequencerPatternUpdate& update)
{
    const int slotIndex = findModuleSlot (update.moduleId);
    if (slotIndex < 0 || update.pattern >= sequencerPatterns)
        return;
    const auto& slot = slots[(size_t) slotIndex];
    // The slot is checked now, not when the update was queued, because the module may have been
    // replaced since. The range test must precede the bankInUse lookup.
    if (slot.type != ModuleType::matrixSequencer || slot.sequencerBankIndex >= numSequencerBanks ||
        ! bankInUse[slot.sequencerBankIndex])
        return;
    banks[slot.sequencerBankIndex].patterns[update.pattern] = update.patternData;
}

void RackEngine::applySnapshot (const PatchSnapshot& snapshot)
{
    // After epoch 3, a resetting snapshot of epoch 4 may be replaced unread by a keeping one of
    // the same epoch. 4 differs from 3, so the rack is still reset.
    const bool keep = snapshot.keepState && snapshot.epoch == lastSnapshotEpoch;
    if (keep)
        keepOrRemoveModules (snapshot);
    else
        resetRackState();

    installSnapshotModules (snapshot, ! keep);

    // The count is limited while still 64 bits wide; casting first could turn a huge one into a
    // small or negative number.
    const auto cableEntries = (int) std::min<std::uint64_t> (snapshot.cableCount, maxCables);
    for (int i = 0; i < cableEntries; ++i)
    {
        const auto& cable = snapshot.cables[(size_t) i];
        if (cable.sourcePort < maxPortsPerDirection && cable.targetPort < maxPortsPerDirection)
            placeCable (
                EngineCommand::addCable (cable.cableId, cable.source, cable.sourcePort, cable.target, cable.targetPort),
                false);
    }

    installModulation (snapshot, ! keep);

    hostControls = snapshot.hostControls;
    for (int k = 0; k < engineHostControlCount; ++k)
        lastAppliedHostValue[(size_t) k] = hostControls[(size_t) k].valueAtBinding;
}

// A kept install: modules still present with the same type stay as they are, DSP state and all;
// the others leave. Cables are all laid again from the snapshot.
void RackEngine::keepOrRemoveModules (const PatchSnapshot& snapshot)
{
    const auto entries = (size_t) std::min<std::uint64_t> (snapshot.moduleCount, maxModuleSlots);
    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;
        const auto id = slot.moduleId;
        // Finds the first usable entry for the id, the same one installSnapshotModules picks among
        // repeats.
        const auto entry = std::find_if (snapshot.modules.begin(), snapshot.modules.begin() + (std::ptrdiff_t) entries,
                                         [id] (const SnapshotModule& m)
                                         { return m.moduleId == id && id != 0 && isValidModuleType ((int) m.type); });
        // The end test comes first because the end may not be dereferenced. An id that returns
        // under another type counts as gone, and installSnapshotModules adds it afresh.
        const bool stays = entry != snapshot.modules.begin() + (std::ptrdiff_t) entries && entry->type == slot.type;
        if (! stays)
            removeModule (id);
    }

    for (auto& cable : cables)
        clearCable (cable);
    rebuildCableIndex();
}

void RackEngine::installSnapshotModules (const PatchSnapshot& snapshot, bool fullReset)
{
    const auto entries = (int) std::min<std::uint64_t> (snapshot.moduleCount, maxModuleSlots);
    const auto bankEntries = (int) std::min<std::uint64_t> (snapshot.bankCount, numSequencerBanks);
    const auto usable = [] (const SnapshotModule& m) { return m.moduleId != 0 && isValidModuleType ((int) m.type); };

    for (int i = 0; i < entries; ++i)
    {
        const auto& entry = snapshot.modules[(size_t) i];
        if (! usable (entry))
            continue;
        // The first usable entry for an id wins; a repeated one would overwrite its parameters and
        // banks.
        const auto repeated = std::any_of (snapshot.modules.begin(), snapshot.modules.begin() + i,
                                           [&entry, &usable] (const SnapshotModule& m)
                                           { return usable (m) && m.moduleId == entry.moduleId; });
        if (repeated)
            continue;

        // Asked before addModule, because afterwards a module just added looks the same as one
        // that was kept.
        const bool isNew = findModuleSlot (entry.moduleId) < 0;
        addModule (EngineCommand::addModule (entry.moduleId, entry.type));
        const int slotIndex = findModuleSlot (entry.moduleId);
        if (slotIndex < 0)
            continue;
        auto& slot = slots[(size_t) slotIndex];

        const auto parameterCount =
            std::min<int> ((int) getModuleDescriptor (slot.type).parameters.size(), maxParameters);
        // Kept modules get their parameters as well, so their controls follow the snapshot while
        // their DSP state stays.
        for (int m = 0; m < parameterCount; ++m)
            setParameter (EngineCommand::setParameter (entry.moduleId, m, entry.parameters[(size_t) m]));

        // The token comparison catches changed banks even without the flag, for instance if the
        // snapshot that carried the flag was replaced before the audio thread took it.
        if (slot.type == ModuleType::grainCitadel &&
            (isNew || fullReset || entry.grainBanksChanged || entry.grainBankToken != slot.grainBankToken))
        {
            slot.grainBankToken = entry.grainBankToken;
            grainCitadelPool->loadBanks (entry.moduleId, entry.grainBanks, entry.grainBankToken);
        }

        if (slot.type == ModuleType::matrixSequencer && slot.sequencerBankIndex < numSequencerBanks &&
            (isNew || fullReset || entry.bankChanged) && entry.bankIndex < bankEntries)
        {
            // Written only when something differs; pending recorded notes stay either way.
            auto& bank = banks[slot.sequencerBankIndex];
            // entry.bankIndex counts within the snapshot and slot.sequencerBankIndex within the
            // engine, so the two may differ for one module.
            const auto& incoming = snapshot.banks[entry.bankIndex];
            if (! (bank == incoming))
                bank = incoming;
        }
    }
}

void RackEngine::installModulation (const PatchSnapshot& snapshot, bool fullReset)
{
    // Gathered before modulation is overwritten below, since the choice between jumping and
    // gliding depends on the previous targets.
    std::array<bool, 8> hadTargets{};
    for (std::uint64_t t = 0; t < std::min<std::uint64_t> (modulation.targetCount, maxModulationTargets); ++t)
        if (modulation.targets[t].macro < 8)
            hadTargets[modulation.targets[t].macro] = true;
    const bool morphWasOn = modulation.morphEnabled;

    modulation = snapshot.modulation;
    modulation.targetCount = std::min<std::uint64_t> (modulation.targetCount, maxModulationTargets);
    modulation.pairCount = std::min<std::uint64_t> (modulation.pairCount, maxMorphPairs);

    // A macro without targets so far starts where its host control stands; one with targets
    // keeps gliding from where it is.
    for (int k = 0; k < 8; ++k)
        if (! hadTargets[(size_t) k])
            smoothedMacros[(size_t) k] = snapshot.hostControls[(size_t) (firstMacroHostControl + k)].value;
    if (! morphWasOn && modulation.morphEnabled)
        smoothedMorph = snapshot.hostControls[morphHostControl].value;

    for (std::uint64_t t = 0; t < modulation.targetCount; ++t)
    {
        auto& target = modulation.targets[t];
        const int slotIndex = findModuleSlot (target.module);
        // The type must match because a parameter number means something only within its type; on
        // another type it would move an unrelated control.
        const bool resolved = slotIndex >= 0 && slots[(size_t) slotIndex].type == target.type && target.macro < 8 &&
                              isTargetableParameter (target.type, target.parameter);
        target.slot = resolved ? slotByte (slotIndex) : unresolvedSlot;
    }

    for (std::uint64_t p = 0; p < modulation.pairCount; ++p)
    {
        auto& pair = modulation.pairs[p];
        const int slotIndex = findModuleSlot (pair.module);
        // Set before the checks, so that each early continue leaves the pair unresolved, with its
        // values still in the parameter's units.
        pair.slot = unresolvedSlot;
        if (slotIndex < 0 || slots[(size_t) slotIndex].type != pair.type ||
            ! isTargetableParameter (pair.type, pair.parameter))
            continue;
        const auto descriptor = getParameterDescriptor (pair.type, pair.parameter);
        if (! descriptor)
            continue;
        pair.slot = slotByte (slotIndex);
        // Converted in place, which is right only once per pair: modulation was copied fresh from
        // the snapshot above, and the snapshot itself stays in units.
        pair.valueA = normalisedSceneValue (*descriptor, pair.valueA);
        pair.valueB = normalisedSceneValue (*descriptor, pair.valueB);
    }

    modulation.morphCvSlot =
        modulation.morphCvModule != 0 ? slotByte (findModuleSlot (modulation.morphCvModule)) : unresolvedSlot;

    if (fullReset)
    {
        macroFirstPass = true;
        macroEvaluationCounter = 0;
    }
}

} // namespace vemla::orvek
