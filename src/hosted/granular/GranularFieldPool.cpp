/*
 * Keeps one granular processor per module id in a set of slots and routes each module's inputs to
 * its own.
 */
#include "hosted/granular/GranularFieldPool.h"

namespace vemla::orvek
{

void GranularFieldPool::prepare (double rate)
{
    // Must be stored first, because initialiseSlot() reads it for each used slot.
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

std::array<float, 2> GranularFieldPool::process (std::uint32_t moduleId, const GranularFieldInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    // An id without a slot yields two zeros.
    return slot != nullptr ? slot->processor.process (inputs) : std::array<float, 2>{};
}

void GranularFieldPool::initialiseSlot (Slot& slot)
{
    slot.processor.prepare (sampleRate);
}

} // namespace vemla::orvek
