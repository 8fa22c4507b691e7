#include "hosted/tidal/TidalFunctionPool.h"

namespace vemla::orvek
{

void TidalFunctionPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void TidalFunctionPool::clearAll()
{
    slots.releaseAll();
}

bool TidalFunctionPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void TidalFunctionPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 4> TidalFunctionPool::process (std::uint32_t, const TidalFunctionInputs&)
{
    return {};
}

void TidalFunctionPool::initialiseSlot (Slot& slot)
{
    slot = Slot{true, slot.moduleId};
}

} // namespace vemla::orvek
