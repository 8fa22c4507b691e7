/*
 * Applies editing commands to the rack: modules, cables, parameters, sequencer data and
 * host-control bindings. pushCommand numbers a command and queues it in commandRing, and
 * applyCommand routes a command to the method that does the work. Modules live in a fixed slot
 * table and cables refer to slots by index, so adding or removing a module must keep slots, pools,
 * sequencer banks, published ids and the cable index in step. Code that changes the cable table
 * calls rebuildCableIndex once its edits are done. Commands that name an absent module or find no
 * room are dropped without a report.
 */
#include "engine/RackEngine.h"

#include "hosted/chance/ChanceGardenPool.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/granular/GranularFieldPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "hosted/particle/ParticleLoomPool.h"
#include "hosted/resonant/ResonantBodyPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "hosted/tidal/TidalFunctionPool.h"
#include "hosted/vectorfold/VectorFoldPool.h"
#include "modules/ModuleFrame.h"
#include "modules/dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

// The sequence number is taken before the push, so a command that the ring refuses still uses one
// up and the numbers that get through can have gaps.
bool RackEngine::pushCommand (const EngineCommand& command)
{
    const auto sequence = ++publicationSequence;
    return commandRing.push ({sequence, command});
}

void RackEngine::applyCommand (const EngineCommand& command)
{
    switch (command.type)
    {
    case EngineCommandType::clearRack:
        resetRackState();
        break;
    case EngineCommandType::addModule:
        addModule (command);
        break;
    case EngineCommandType::removeModule:
        removeModule (command.moduleId);
        break;
    case EngineCommandType::connectCable:
        // The flag is the sole difference between connecting and adding: true first clears
        // whatever feeds the target input, false lets several cables share that input.
        placeCable (command, true);
        break;
    case EngineCommandType::addCable:
        placeCable (command, false);
        break;
    case EngineCommandType::setParameter:
        setParameter (command);
        break;

    case EngineCommandType::removeCable:
    {
        // Removal goes by cable id alone, without the modules at its ends. An unknown id leaves
        // the table and its index untouched.
        const int c = findCableSlot ((std::int32_t) command.cableId);
        if (c >= 0)
        {
            clearCable (cables[(size_t) c]);
            rebuildCableIndex();
        }
        break;
    }

    case EngineCommandType::setSequencerStep:
    case EngineCommandType::setModLaneValue:
    case EngineCommandType::setSequencerTrack:
    case EngineCommandType::setSequencerPattern:
        applySequencerCommand (command);
        break;

    case EngineCommandType::setHostControl:
        if (command.index < engineHostControlCount)
        {
            // The binding and its baseline are replaced together. Storing the binding alone would
            // leave the new one paired with the host value of the binding that held this index
            // before.
            hostControls[command.index] = command.hostControl;
            lastAppliedHostValue[command.index] = command.hostControl.valueAtBinding;
        }
        break;

    default:
        break;
    }
}

// Fills a free slot completely, then asks for the bank or pool entry the type needs, and publishes
// the id last, so the editor cannot find a module that is half built or about to be refused.
void RackEngine::addModule (const EngineCommand& command)
{
    const auto moduleId = command.moduleId;
    const auto type = command.moduleType;
    // Id 0 marks an empty slot in the published table, so no module may carry it. A duplicate id
    // is refused because commands find their module by id alone.
    if (moduleId == 0 || ! isValidModuleType ((int) type) || findModuleSlot (moduleId) >= 0)
        return;

    // The lowest free slot wins, so a slot freed earlier is reused before higher ones. With all 64
    // taken the command has no effect.
    const auto free = std::find_if (slots.begin(), slots.end(), [] (auto& slot) { return ! slot.active; });
    if (free == slots.end())
        return;
    const int slotIndex = (int) (free - slots.begin());
    auto& slot = *free;

    clearModulePorts (slotIndex);
    slot.makeBlank();
    slot.active = true;
    slot.moduleId = moduleId;
    slot.type = type;
    slot.random = seedRandomState (moduleId);
    const auto& parameters = getModuleDescriptor (type).parameters;
    // Parameter storage is fixed, so a longer descriptor list is cut at maxParameters. The
    // defaults go in before initialiseModuleState receives the slot.
    for (size_t p = 0; p < std::min (parameters.size(), (size_t) maxParameters); ++p)
        slot.parameters[p] = parameters[p].defaultValue;
    initialiseModuleState (slot);

    bool accepted = true;
    if (type == ModuleType::matrixSequencer)
        accepted = claimSequencerBank (slot);
    else
        accepted = addToPool (type, moduleId);

    // The id has not been published and no cable can refer to the module yet, so blanking the slot
    // is enough to take it out again.
    if (! accepted)
    {
        slot.makeBlank();
        return;
    }

    // The release store pairs with the acquire load in findPublishedSlot: an editor that sees this
    // id also sees what was written before it.
    readouts.publishedModuleId[slotIndex].store ((std::int32_t) moduleId, std::memory_order_release);
    rebuildCableIndex();
}

// Returns false when a pool refuses the module. Types without a pool return true, since there is
// nothing to refuse them. The delay and modulation pools serve three types each and so are also
// told the type.
bool RackEngine::addToPool (ModuleType type, std::uint32_t moduleId)
{
    switch (type)
    {
    case ModuleType::spectrumVoice:
        return spectrumVoicePool->addModule (moduleId);
    case ModuleType::resonantBody:
        return resonantBodyPool->addModule (moduleId);
    case ModuleType::particleLoom:
        return particleLoomPool->addModule (moduleId);
    case ModuleType::tidalFunction:
        return tidalFunctionPool->addModule (moduleId);
    case ModuleType::chanceGarden:
        return chanceGardenPool->addModule (moduleId);
    case ModuleType::vectorFold:
        return vectorFoldPool->addModule (moduleId);
    case ModuleType::granularField:
        return granularFieldPool->addModule (moduleId);
    case ModuleType::grainCitadel:
        return grainCitadelPool->addModule (moduleId);
    case ModuleType::echoAtlas:
    case ModuleType::aetherVault:
    case ModuleType::triadFurnace:
        return delayEffectsPool->addModule (type, moduleId);
    case ModuleType::chromeCurrent:
    case ModuleType::velvetChoir:
    case ModuleType::driftEnsemble:
        return modulationEffectsPool->addModule (type, moduleId);
    default:
        return true;
    }
}

// Asks every pool without looking at the module's type, so a pool's removeModule must accept an id
// it never took in.
void RackEngine::removeFromPools (std::uint32_t moduleId)
{
    spectrumVoicePool->removeModule (moduleId);
    resonantBodyPool->removeModule (moduleId);
    particleLoomPool->removeModule (moduleId);
    tidalFunctionPool->removeModule (moduleId);
    chanceGardenPool->removeModule (moduleId);
    vectorFoldPool->removeModule (moduleId);
    granularFieldPool->removeModule (moduleId);
    grainCitadelPool->removeModule (moduleId);
    delayEffectsPool->removeModule (moduleId);
    modulationEffectsPool->removeModule (moduleId);
}

// Takes the lowest free bank and resets it to defaults before the slot can use it. With four
// banks, a fifth sequencer gets false and addModule then drops it. If bank 1 is released while
// bank 3 is also free, bank 1 goes to the next claimant.
bool RackEngine::claimSequencerBank (ModuleSlot& slot)
{
    for (int b = 0; b < numSequencerBanks; ++b)
    {
        if (! bankInUse[(size_t) b])
        {
            bankInUse[(size_t) b] = true;
            banks[(size_t) b] = makeDefaultSequencerBank();
            slot.sequencerBankIndex = (std::uint8_t) b;
            return true;
        }
    }
    return false;
}

// The caller must have checked the index. Pending notes are kept outside the bank, so they are
// emptied separately; otherwise the next owner would inherit them.
void RackEngine::releaseSequencerBank (int bankIndex)
{
    bankInUse[(size_t) bankIndex] = false;
    makeBlankEngineBank (banks[(size_t) bankIndex]);
    pendingNotes[(size_t) bankIndex].fill (PendingRecordedNote{});
}

void RackEngine::removeModule (std::uint32_t moduleId)
{
    const int slotIndex = findModuleSlot (moduleId);
    if (slotIndex < 0)
        return;
    auto& slot = slots[(size_t) slotIndex];

    removeFromPools (moduleId);

    // An index of 4 or more means that the slot owns no bank. This has to be read before makeBlank
    // wipes the slot.
    if (slot.sequencerBankIndex < numSequencerBanks)
        releaseSequencerBank (slot.sequencerBankIndex);

    // The id is withdrawn before the read-outs are cleared, so a lookup that sees the zero treats
    // the module as absent rather than showing a slot being emptied.
    readouts.publishedModuleId[slotIndex].store (0, std::memory_order_release);
    clearModulePorts (slotIndex);
    readouts.clearSlot (slotIndex);
    slot.makeBlank();

    // Cables hold slot numbers, not module ids. One left behind would attach itself to whichever
    // module is put in this slot next.
    for (auto& cable : cables)
        if (cable.active && (cable.sourceSlot == slotIndex || cable.destinationSlot == slotIndex))
            clearCable (cable);
    rebuildCableIndex();
}

// Leaves the cable index stale on purpose of batching: callers clear as many entries as they need
// and then rebuild it once.
void RackEngine::clearCable (EngineCable& cable) noexcept
{
    cable = EngineCable{};
}

void RackEngine::placeCable (const EngineCommand& command, bool replaceTargetInput)
{
    const int sourceSlot = findModuleSlot (command.moduleId);
    const int targetSlot = findModuleSlot (command.targetModuleId);
    if (sourceSlot < 0 || targetSlot < 0)
        return;

    // Clearing comes before the search for a free entry, so connecting to an occupied input works
    // even when all 256 entries are in use: the replaced cable gives up its place.
    if (replaceTargetInput)
        for (auto& cable : cables)
            if (cable.active && cable.destinationSlot == targetSlot && cable.destinationPort == command.targetPort)
                clearCable (cable);

    const auto cableId = (std::int32_t) command.cableId;
    // A cable id already in the table keeps its entry and is overwritten, so sending the same id
    // again moves the cable instead of duplicating it.
    int entry = findCableSlot (cableId);
    if (entry < 0)
    {
        const auto free = std::find_if (cables.begin(), cables.end(), [] (auto& cable) { return ! cable.active; });
        if (free != cables.end())
            entry = (int) (free - cables.begin());
    }

    if (entry >= 0)
        cables[(size_t) entry] = EngineCable{
            true, cableId, (std::uint8_t) sourceSlot, command.index, (std::uint8_t) targetSlot, command.targetPort};
    // The index is rebuilt even when no entry was free: a connect may have removed cables.
    rebuildCableIndex();
}

void RackEngine::setParameter (const EngineCommand& command)
{
    const int slotIndex = findModuleSlot (command.moduleId);
    if (slotIndex < 0 || command.index >= maxParameters)
        return;
    auto& slot = slots[(size_t) slotIndex];
    const auto descriptor = getParameterDescriptor (slot.type, command.index);
    if (! descriptor)
        return;

    // Limits come from the module's own type, so the same index can have a different range in
    // another module.
    const float value = clampFinite (command.value, descriptor->minimum, descriptor->maximum);
    auto& stored = slot.parameters[command.index];

    // Compares the new value with the stored one to catch the rise. Going from 0.2 to 0.7 queues a
    // command, going on from 0.7 to 1.0 does not, and the value must drop below 0.5 before it can
    // fire again.
    if (slot.type == ModuleType::grainCitadel && value >= 0.5f && stored < 0.5f)
    {
        // trigger, save, reload and save-arm queue their bank command as they rise through 0.5
        switch (command.index)
        {
        case 23:
            grainCitadelPool->queueBankCommand (command.moduleId, 0);
            break;
        case 27:
            grainCitadelPool->queueBankCommand (command.moduleId, 1);
            break;
        case 28:
            grainCitadelPool->queueBankCommand (command.moduleId, 2);
            break;
        case 31:
            grainCitadelPool->queueBankCommand (command.moduleId, 3);
            break;
        default:
            break;
        }
    }
    // The store has to follow the rise test; done earlier, the old value would be lost and no rise
    // could be seen.
    stored = value;
}

void RackEngine::applySequencerCommand (const EngineCommand& command)
{
    const int slotIndex = findModuleSlot (command.moduleId);
    if (slotIndex < 0)
        return;
    const auto& slot = slots[(size_t) slotIndex];
    if (slot.type != ModuleType::matrixSequencer || slot.sequencerBankIndex >= numSequencerBanks ||
        ! bankInUse[slot.sequencerBankIndex])
        return;

    auto& bank = banks[slot.sequencerBankIndex];
    // A pattern number at or beyond sequencerPatterns stands for the bank's current pattern, so a
    // sender can edit that one without knowing its number.
    const int patternIndex =
        command.pattern < sequencerPatterns ? command.pattern : std::min<int> (bank.currentPattern, 7);
    auto& pattern = bank.patterns[(size_t) patternIndex];

    switch (command.type)
    {
    case EngineCommandType::setSequencerStep:
        // Positions outside the grid are dropped rather than clamped, so a bad index cannot
        // overwrite an edge step.
        if (command.track < sequencerTracks && command.step < sequencerSteps)
            pattern.steps[command.track][command.step] = command.stepData;
        break;

    case EngineCommandType::setModLaneValue:
        if (command.track < sequencerLanes && command.step < sequencerSteps)
        {
            // NaN is caught first because std::clamp would let it through and lround has no
            // defined result for it. Otherwise 63.5 is stored as 64 and 200 as 127.
            const float value = std::isnan (command.value) ? 0.0f : std::clamp (command.value, 0.0f, 127.0f);
            pattern.laneValues[command.track][command.step] = (std::uint8_t) std::lround (value);
        }
        break;

    case EngineCommandType::setSequencerTrack:
        if (command.track < sequencerTracks)
            pattern.tracks[command.track] = command.trackSettings;
        break;

    case EngineCommandType::setSequencerPattern:
        // Here an oversized pattern number is clamped to 7 rather than read as the current
        // pattern. The limits below keep later lookups in range: a chain length of 0 becomes 1,
        // repeats run from 1 to 16, and chain entries from 0 to 7.
        bank.currentPattern = std::min<std::uint8_t> (command.pattern, 7);
        bank.chainLength = std::clamp<std::uint8_t> (command.chainLength, 1, 8);
        bank.chainOn = command.chainOn;
        bank.recordOn = command.recordOn;
        bank.replace = command.replace;
        bank.fillMask = command.fillMask;
        bank.sceneMasks = command.sceneMasks;
        bank.armedTrack = std::min<std::uint8_t> (command.armedTrack, 15);
        for (size_t i = 0; i < 8; ++i)
        {
            bank.repeats[i] = std::clamp<std::uint8_t> (command.repeats[i], 1, 16);
            bank.chain[i] = std::min<std::uint8_t> (command.chain[i], 7);
        }
        // With recording off, notes still waiting in this bank are discarded so that they cannot
        // carry over into a later recording.
        if (command.recordOn == 0)
            pendingNotes[slot.sequencerBankIndex].fill (PendingRecordedNote{});
        break;

    default:
        break;
    }
}

} // namespace vemla::orvek
