#include "hosted/modulation/ModulationEffectsPool.h"

#include "hosted/common/ModuleSlotPool.h"

namespace vemla::orvek
{
namespace
{
bool isModulationEffect (ModuleType type)
{
    return type == ModuleType::chromeCurrent || type == ModuleType::velvetChoir || type == ModuleType::driftEnsemble;
}
} // namespace

void ModulationEffectsPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 44100.0);
    resetAll();
}

void ModulationEffectsPool::clearAll()
{
    resetAll();
}

bool ModulationEffectsPool::addModule (ModuleType type, std::uint32_t moduleId)
{
    if (moduleId == 0 || ! isModulationEffect (type))
        return false;

    int sameType = 0;
    for (auto& slot : slots)
    {
        if (slot.moduleId == moduleId)
            return slot.type == (std::uint8_t) type;
        if (slot.moduleId != 0 && slot.type == (std::uint8_t) type)
            ++sameType;
    }
    if (sameType >= maxPerType)
        return false;

    for (auto& slot : slots)
    {
        if (slot.moduleId == 0)
        {
            slot = Slot{moduleId, (std::uint8_t) type, false};
            return true;
        }
    }
    return false;
}

void ModulationEffectsPool::removeModule (std::uint32_t moduleId)
{
    if (moduleId == 0)
        return;
    for (auto& slot : slots)
        if (slot.moduleId == moduleId)
            slot = Slot{};
}

std::array<float, 5> ModulationEffectsPool::process (ModuleType, std::uint32_t, std::span<const float, 32>,
                                                     const EffectInputs&)
{
    return {};
}

void ModulationEffectsPool::beginBlock()
{
    for (auto& slot : slots)
        if (slot.moduleId != 0)
            slot.blockFlag = false;
}

void ModulationEffectsPool::publishSnapshots() {}

int ModulationEffectsPool::usedSlotCount() const noexcept
{
    int count = 0;
    for (auto& slot : slots)
        count += slot.moduleId != 0 ? 1 : 0;
    return count;
}

void ModulationEffectsPool::resetAll()
{
    for (auto& slot : slots)
        slot = Slot{};
}

} // namespace vemla::orvek
