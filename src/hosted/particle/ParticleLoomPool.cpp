/*
 * Keeps one processor per module id in a slot table and routes each sample to it.
 */
#include "hosted/particle/ParticleLoomPool.h"

namespace vemla::orvek
{

void ParticleLoomPool::prepare (double rate)
{
    // Stored before the loop because initialiseSlot reads it, as do slots claimed later.
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void ParticleLoomPool::clearAll()
{
    slots.releaseAll();
}

bool ParticleLoomPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void ParticleLoomPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 2> ParticleLoomPool::process (std::uint32_t moduleId, const ParticleLoomInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    // An id without a slot gives silence on both channels.
    return slot != nullptr ? slot->processor.process (inputs) : std::array<float, 2>{};
}

void ParticleLoomPool::initialiseSlot (Slot& slot)
{
    slot.processor.prepare (sampleRate);
}

} // namespace vemla::orvek
