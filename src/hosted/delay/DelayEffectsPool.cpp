#include "hosted/delay/DelayEffectsPool.h"

#include "hosted/common/ModuleSlotPool.h"

namespace vemla::orvek
{

DelayEffectsPool::DelayEffectsPool()
{
    prepare (44100.0);
}

void DelayEffectsPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 44100.0);
    resetAll();
}

void DelayEffectsPool::clearAll()
{
    resetAll();
}

bool DelayEffectsPool::addModule (ModuleType type, std::uint32_t moduleId)
{
    auto* typeSlots = slotsOf (*this, type);
    if (moduleId == 0 || typeSlots == nullptr)
        return false;

    for (auto& slot : *typeSlots)
        if (slot.moduleId == moduleId)
            return true;

    for (auto& slot : *typeSlots)
    {
        if (slot.moduleId == 0)
        {
            resetSlot (slot);
            slot.moduleId = moduleId;
            return true;
        }
    }
    return false;
}

void DelayEffectsPool::removeModule (std::uint32_t moduleId)
{
    if (moduleId == 0)
        return;
    for (auto* typeSlots : {&echoAtlas, &aetherVault, &triadFurnace})
        for (auto& slot : *typeSlots)
            if (slot.moduleId == moduleId)
                resetSlot (slot);
}

std::array<float, 8> DelayEffectsPool::process (ModuleType, std::uint32_t, std::span<const float, 32>,
                                                const EffectInputs&)
{
    return {};
}

void DelayEffectsPool::beginBlock()
{
    for (auto* typeSlots : {&echoAtlas, &aetherVault, &triadFurnace})
    {
        for (auto& slot : *typeSlots)
        {
            if (slot.moduleId == 0)
                continue;
            slot.blockFlag = false;
            slot.blockWord = 0;
        }
    }
}

void DelayEffectsPool::publishSnapshots() {}

int DelayEffectsPool::usedSlotCount (ModuleType type) const noexcept
{
    auto* typeSlots = slotsOf (*this, type);
    int count = 0;
    if (typeSlots != nullptr)
        for (auto& slot : *typeSlots)
            count += slot.moduleId != 0 ? 1 : 0;
    return count;
}

void DelayEffectsPool::resetSlot (Slot& slot)
{
    slot = Slot{};
}

void DelayEffectsPool::resetAll()
{
    for (auto* typeSlots : {&echoAtlas, &aetherVault, &triadFurnace})
        for (auto& slot : *typeSlots)
            resetSlot (slot);
}

} // namespace vemla::orvek
