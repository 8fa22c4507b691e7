// Keeping the engine's rack in step with the store without blocking the audio thread: small edits
// travel as commands, everything else (and every edit the command ring refuses) as a full image
// written into the engine's back snapshot. The way back: the rack as heard, with host values and
// the morph folded in, and what only the engine produces.

#include "core/OrvekProcessor.h"

#include "engine/PatchSnapshot.h"
#include "hosted/grain/GrainBank.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "workshop/ModulationSnapshot.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
bool isSequencerCommand (EngineCommandType type)
{
    return type == EngineCommandType::setSequencerStep || type == EngineCommandType::setModLaneValue ||
           type == EngineCommandType::setSequencerTrack || type == EngineCommandType::setSequencerPattern;
}

// The morph position and the macro values it gives, written into slots 55..63 so that the
// stored macro positions match what is heard.
void foldMorphIntoMacroSlots (RackState& rack, float morphCv)
{
    const auto& workshop = rack.workshop;
    if (! workshop.morphEnabled)
        return;

    auto& slots = rack.hostControls;
    const float position = clamp01 (slots[(size_t) morphHostControl].value + morphCv * 0.1f * workshop.morphDepth);
    const auto& sceneA = workshop.scenes[(size_t) std::clamp (workshop.sceneA, 0, numWorkshopScenes - 1)];
    const auto& sceneB = workshop.scenes[(size_t) std::clamp (workshop.sceneB, 0, numWorkshopScenes - 1)];
    for (size_t i = 0; i < (size_t) numWorkshopMacros; ++i)
        slots[(size_t) firstMacroHostControl + i].value =
            sceneA.macroValues[i] + (sceneB.macroValues[i] - sceneA.macroValues[i]) * position;
}
} // namespace

RackCapture OrvekProcessor::captureRackSnapshot()
{
    const auto edit = beginEdit();
    RackCapture capture{ rackStore.copyState(), {} };
    auto& rack = capture.state;

    for (int k = 0; k < numHostControls; ++k)
    {
        const auto& hostValue = hostControlValues[(size_t) k];
        const auto word = hostValue.valueWord.load();
        const auto generation = hostValue.bindingGeneration.load();
        capture.hostValueWords[(size_t) k] = word;

        auto& slot = rack.hostControls[(size_t) k];
        if (slot.module == 0)
        {
            slot.value = HostControlValue::valueOf (word);
            continue;
        }

        auto* placement = rack.findPlacement (slot.module);
        const auto descriptor = getParameterDescriptor (slot.type, slot.parameter);
        if (placement == nullptr || placement->type != slot.type || ! descriptor)
        {
            slot.module = 0;
            continue;
        }

        auto& parameter = placement->parameters[slot.parameter];
        if (slot.bindingGeneration == generation)
        {
            slot.value = HostControlValue::valueOf (word);
            parameter = descriptor->fromNormalisedClamped (slot.value);
        }
        else
        {
            // The host value belongs to an older binding: the parameter stays.
            slot.value = clamp01 ((float) descriptor->toNormalised (parameter));
        }
    }

    float morphCv = 0.0f;
    if (rack.workshop.morphCvModule != 0)
        morphCv = engine->readOutput (rack.workshop.morphCvModule, rack.workshop.morphCvPort).volts;

    rack.applyMacrosAndMorph (morphCv);
    foldMorphIntoMacroSlots (rack, morphCv);
    return capture;
}

RackState OrvekProcessor::getCurrentRack()
{
    const auto edit = beginEdit();
    pullEngineFeedback();
    return captureRackSnapshot().state;
}

void OrvekProcessor::pullEngineFeedback()
{
    const auto edit = beginEdit();
    std::vector<ParameterFeedback> kept;
    {
        const std::lock_guard lock (engineMutex);

        // Banks the audio thread published since the last copy come back into the rack model.
        const auto rack = rackStore.copyState();
        for (const auto& placement : rack.placements)
        {
            if (placement.type != ModuleType::grainCitadel)
                continue;
            auto version = grainBankVersions.find (placement.id);
            if (version == grainBankVersions.end())
                continue;
            auto exported = engine->grainCitadelPool->exportBanks (placement.id, version->second.version,
                                                                   version->second.exportedRevision);
            if (! exported.present)
                continue;
            auto banks = std::make_shared<GrainBankSet>();
            banks->banks = std::move (exported.banks);
            rackStore.setGrainBanks (placement.id, std::move (banks));
            version->second.exportedRevision = exported.publishCount;
        }

        ParameterFeedback feedback;
        while (engine->popFeedback (feedback))
        {
            // Feedback made for an older bank set is stale.
            auto entry = grainBankVersions.find (feedback.moduleId);
            if (entry != grainBankVersions.end() && entry->second.version == feedback.grainBankToken)
                kept.push_back (feedback);
        }
    }

    // Applying can publish, which takes engineMutex again.
    for (auto& feedback : kept)
    {
        const auto rack = captureRackSnapshot().state;
        const auto* placement = rack.findPlacement (feedback.moduleId);
        if (placement == nullptr || placement->type != ModuleType::grainCitadel)
            continue;
        // Parameters 20..22 ("time", "mode", "hold") that the user changed meanwhile stay.
        for (size_t i = 0; i < feedback.values.size(); ++i)
            if (placement->parameters[20 + i] == feedback.expected[i])
                setModuleParameter (feedback.moduleId, (std::uint8_t) (20 + i), feedback.values[i]);
    }
}

void OrvekProcessor::publishRackToEngine (bool keepState, const RackState* previous, std::uint32_t changedModule)
{
    const auto edit = beginEdit();
    const auto capture = captureRackSnapshot();
    const auto& rack = capture.state;

    sampleAssets.retireModulesMissingFrom (rack);

    const std::lock_guard lock (engineMutex);
    auto& back = engine->backSnapshot();

    // The keep-alive list of this buffer: what it pointed to before is released now.
    auto slotEntry = std::find (snapshotSlotAddresses.begin(), snapshotSlotAddresses.end(), &back);
    if (slotEntry == snapshotSlotAddresses.end())
        slotEntry = std::find (snapshotSlotAddresses.begin(), snapshotSlotAddresses.end(), nullptr);
    jassert (slotEntry != snapshotSlotAddresses.end());
    *slotEntry = &back;
    auto& keepAlive = snapshotKeepAlive[(size_t) std::distance (snapshotSlotAddresses.begin(), slotEntry)];
    keepAlive.fill (nullptr);

    std::erase_if (grainBankVersions,
                   [&rack] (const auto& entry)
                   {
                       const auto* placement = rack.findPlacement (entry.first);
                       return placement == nullptr || placement->type != ModuleType::grainCitadel;
                   });

    back.document = rack.document;
    back.modulation = buildModulationSnapshot (rack);
    back.moduleCount = 0;
    back.cableCount = 0;
    back.bankCount = 0;

    for (size_t k = 0; k < (size_t) numHostControls; ++k)
    {
        const auto& slot = rack.hostControls[k];
        // The engine starts from the values already folded in and applies only later changes.
        back.hostControls[k] = { slot.module,
                                 slot.type,
                                 slot.parameter,
                                 slot.reserved,
                                 slot.value,
                                 slot.bindingGeneration,
                                 capture.hostValueWords[k] };
    }

    for (const auto& placement : rack.placements)
    {
        if (back.moduleCount >= (std::uint64_t) maxModuleSlots)
            break;
        const auto index = (size_t) back.moduleCount++;
        auto& module = back.modules[index];
        module.moduleId = placement.id;
        module.type = placement.type;
        std::copy (placement.parameters.begin(), placement.parameters.end(), module.parameters.begin());
        module.grainBanks = nullptr;
        module.grainBankToken = 0;
        module.grainBanksChanged = false;

        const auto* before = previous != nullptr ? previous->findPlacement (placement.id) : nullptr;
        const bool sameTypeBefore = before != nullptr && before->type == placement.type;

        if (placement.type == ModuleType::grainCitadel)
        {
            auto version = grainBankVersions.find (placement.id);
            const bool reuseToken =
                keepState && version != grainBankVersions.end() &&
                (previous == nullptr || (sameTypeBefore && before->grainBanks == placement.grainBanks));
            if (reuseToken)
            {
                module.grainBanksChanged = false;
            }
            else
            {
                grainBankVersions[placement.id] = { ++grainBankVersionCounter, 0 };
                module.grainBanksChanged = true;
            }
            module.grainBankToken = grainBankVersions[placement.id].version;
            keepAlive[index] = placement.grainBanks;
            module.grainBanks = placement.grainBanks.get();
        }

        module.bankIndex = noSnapshotBank;
        module.bankChanged = ! (keepState && placement.id != changedModule);
        if (keepState && previous != nullptr && placement.sequencerBank != nullptr)
            module.bankChanged = ! (sameTypeBefore && before->sequencerBank != nullptr &&
                                    *before->sequencerBank == *placement.sequencerBank);

        // Only four matrix sequencers get a bank; a fifth plays none.
        if (placement.type == ModuleType::matrixSequencer && placement.sequencerBank != nullptr &&
            back.bankCount < (std::uint64_t) numSequencerBanks)
        {
            module.bankIndex = (std::uint8_t) back.bankCount;
            back.banks[(size_t) back.bankCount++] = *placement.sequencerBank;
        }
    }

    for (const auto& cable : rack.cables)
    {
        if (back.cableCount >= (std::uint64_t) maxCables)
            break;
        back.cables[(size_t) back.cableCount++] = { cable.id, cable.source, cable.target, cable.sourcePort,
                                                    cable.targetPort };
    }

    engine->submitSnapshot (keepState);
}

void OrvekProcessor::sendEngineCommand (const EngineCommand& command)
{
    const auto edit = beginEdit();
    bool pushed;
    {
        // The producers share one sequence counter; a rack restored on a host thread publishes
        // under the same mutex.
        const std::lock_guard lock (engineMutex);
        pushed = engine->pushCommand (command);
    }
    if (! pushed)
        publishRackToEngine (true, nullptr, isSequencerCommand (command.type) ? command.moduleId : 0);
}

} // namespace vemla::orvek
