#include "hosted/grain/GrainCitadelPool.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void GrainCitadelPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    rampSamples = (std::int32_t) std::max (1L, std::lround (0.005 * sampleRate));
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void GrainCitadelPool::clearAll()
{
    slots.releaseAll();
}

bool GrainCitadelPool::addModule (std::uint32_t moduleId)
{
    if (moduleId == 0)
        return false;
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void GrainCitadelPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

void GrainCitadelPool::queueBankCommand (std::uint32_t moduleId, int command)
{
    if (command < 0 || command > 3)
        return;
    if (auto* slot = slots.find (moduleId))
        slot->bankCommands = (std::uint8_t) (slot->bankCommands | (1u << command));
}

std::uint8_t GrainCitadelPool::pendingBankCommands (std::uint32_t moduleId) noexcept
{
    auto* slot = slots.find (moduleId);
    return slot != nullptr ? slot->bankCommands : 0;
}

GrainCitadelResult GrainCitadelPool::process (std::uint32_t, std::span<const float, 32>, const GrainCitadelInputs&)
{
    return {};
}

void GrainCitadelPool::beginBlock()
{
    slots.forEachUsed (
        [] (Slot& slot)
        {
            slot.inputPeak = 0.0f;
            slot.outputPeak = 0.0f;
        });
}

void GrainCitadelPool::publishSnapshots() {}

void GrainCitadelPool::initialiseSlot (Slot& slot)
{
    slot = Slot{true, slot.moduleId};
}

} // namespace vemla::orvek
