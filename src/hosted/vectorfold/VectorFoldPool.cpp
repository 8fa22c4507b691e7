/*
 * Keeps one vector-fold processor per module id: claiming a slot readies its processor at the
 * stored host rate, and prepare readies the used ones afresh at a new rate.
 */
#include "hosted/vectorfold/VectorFoldPool.h"

namespace vemla::orvek
{

void VectorFoldPool::prepare (double rate)
{
    // Stored before the loop because initialiseSlot reads it.
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void VectorFoldPool::clearAll()
{
    slots.releaseAll();
}

bool VectorFoldPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void VectorFoldPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 2> VectorFoldPool::process (std::uint32_t moduleId, const VectorFoldInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    // An id without a slot gives 0 V on both outputs.
    return slot != nullptr ? slot->processor.process (inputs) : std::array<float, 2>{};
}

void VectorFoldPool::initialiseSlot (Slot& slot)
{
    slot.processor.prepare (sampleRate);
}

} // namespace vemla::orvek
