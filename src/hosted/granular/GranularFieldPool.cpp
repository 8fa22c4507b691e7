#include "hosted/granular/GranularFieldPool.h"

namespace vemla::orvek
{

void GranularFieldPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void GranularFieldPool::clearAll()
{
    slots.releaseAll();
}

bool GranularFieldPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void GranularFieldPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 2> GranularFieldPool::process (std::uint32_t, const GranularFieldInputs&)
{
    return {};
}

void GranularFieldPool::initialiseSlot (Slot& slot)
{
    slot = Slot{true, slot.moduleId};
}

} // namespace vemla::orvek
