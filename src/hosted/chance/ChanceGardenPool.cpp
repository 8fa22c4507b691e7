#include "hosted/chance/ChanceGardenPool.h"

namespace vemla::orvek
{

void ChanceGardenPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void ChanceGardenPool::clearAll()
{
    slots.releaseAll();
}

bool ChanceGardenPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void ChanceGardenPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 7> ChanceGardenPool::process (std::uint32_t, const ChanceGardenInputs&)
{
    return {};
}

void ChanceGardenPool::initialiseSlot (Slot& slot)
{
    slot = Slot{true, slot.moduleId};
}

} // namespace vemla::orvek
