/*
 * Lends a fixed set of processors to modules by id and passes each sample to the one holding the
 * id. addModule claims a processor, and removal, clearing and a rate change all give it back
 * through free. Within a block, beginBlock clears the overload bits, process gathers new ones, and
 * publishSnapshots makes the result available to readSnapshot.
 */
#include "hosted/modulation/ModulationEffectsPool.h"

#include "hosted/common/EffectProcessorSlots.h"
#include "hosted/common/PoolSampleRate.h"

namespace vemla::orvek
{
namespace
{
bool isModulationEffect (ModuleType type)
{
    return type == ModuleType::chromeCurrent || type == ModuleType::velvetChoir || type == ModuleType::driftEnsemble;
}
} // namespace

ModulationEffectsPool::ModulationEffectsPool()
{
    setSampleRate (44100.0);
}

void ModulationEffectsPool::free (ModulationEffectProcessor& processor) noexcept
{
    processor.reset();
    // Set here because reset leaves the type alone.
    processor.type = ModulationEffectProcessor::noType;
    processor.header.release();
}

void ModulationEffectsPool::setSampleRate (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 44100.0);
    for (auto& processor : processors)
    {
        processor.setSampleRate (sampleRate);
        // Modules lose their processors on a rate change and have to be added again.
        free (processor);
    }
}

void ModulationEffectsPool::prepare (double rate)
{
    setSampleRate (rate);
}

void ModulationEffectsPool::clearAll()
{
    for (auto& processor : processors)
        free (processor);
}

bool ModulationEffectsPool::addModule (ModuleType type, std::uint32_t moduleId)
{
    if (moduleId == 0 || ! isModulationEffect (type))
        return false;

    int sameType = 0;
    for (auto& processor : processors)
    {
        // Adding a held id again succeeds without a reset, so its sound runs on. The whole array
        // is searched before claiming, since the id may sit behind a free slot.
        if (processor.header.moduleId == moduleId)
            return processor.type == type;
        if (processor.header.moduleId != 0 && processor.type == type)
            ++sameType;
    }
    // Three types of at most four fill the 12 slots exactly, so a type below its limit finds a
    // free one.
    if (sameType >= maxPerType)
        return false;

    for (auto& processor : processors)
    {
        if (processor.header.moduleId == 0)
        {
            processor.reset();
            processor.type = type;
            processor.header.claim (moduleId, type);
            return true;
        }
    }
    return false;
}

void ModulationEffectsPool::removeModule (std::uint32_t moduleId)
{
    if (moduleId == 0)
        return;
    for (auto& processor : processors)
        if (processor.header.moduleId == moduleId)
            free (processor);
}

std::array<float, 5> ModulationEffectsPool::process (ModuleType type, std::uint32_t moduleId,
                                                     std::span<const float, 32> parameters, const EffectInputs& inputs)
{
    // Id 0 marks free processors and must not be looked up.
    if (moduleId == 0)
        return {};
    // An id is held by one processor at most.
    auto* processor = holderHints.find (processors, moduleId);
    if (processor == nullptr || processor->type != type)
        return {};
    return processor->process (parameters, clampEffectInputs (inputs), sampleRate);
}

void ModulationEffectsPool::beginBlock()
{
    for (auto& processor : processors)
        processor.header.statusFlags &= ~effectOverloadFlag;
}

void ModulationEffectsPool::publishSnapshots()
{
    // A processor that has run no sample since its reset has nothing to show yet.
    for (auto& processor : processors)
        if (processor.header.moduleId != 0 && processor.processed)
            processor.header.publish();
}

ModulationEffectSnapshot ModulationEffectsPool::readSnapshot (std::uint32_t moduleId) const noexcept
{
    return readSnapshotAmong (processors, moduleId);
}

int ModulationEffectsPool::usedSlotCount() const noexcept
{
    return heldCount (processors);
}

} // namespace vemla::orvek
