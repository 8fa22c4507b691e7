/*
 * Runs one function generator per module slot, finding the slot by module id and preparing its
 * generator at the pool's rate when the slot is claimed or prepare runs.
 */
#include "hosted/tidal/TidalFunctionPool.h"

namespace vemla::orvek
{

void TidalFunctionPool::prepare (double rate)
{
    // The rate is stored first because initialiseSlot reads it.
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

std::array<float, 4> TidalFunctionPool::process (std::uint32_t moduleId, const TidalFunctionInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    // An id without a slot gives four zeros.
    return slot != nullptr ? slot->generator.process (inputs) : std::array<float, 4>{};
}

void TidalFunctionPool::initialiseSlot (Slot& slot)
{
    slot.generator.prepare (sampleRate);
}

} // namespace vemla::orvek
