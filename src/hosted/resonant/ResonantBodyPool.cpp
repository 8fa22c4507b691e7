/*
 * Maps module ids to resonator slots and passes each host sample to the matching processor; an id
 * without a slot yields zero on both outputs.
 */
#include "hosted/resonant/ResonantBodyPool.h"

namespace vemla::orvek
{

void ResonantBodyPool::prepare (double rate)
{
    // Stored first because initialiseSlot reads it; used slots then start over, losing whatever
    // was still ringing.
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void ResonantBodyPool::clearAll()
{
    slots.releaseAll();
}

bool ResonantBodyPool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void ResonantBodyPool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 2> ResonantBodyPool::process (std::uint32_t moduleId, const ResonantBodyInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    return slot != nullptr ? slot->processor.process (inputs) : std::array<float, 2>{};
}

void ResonantBodyPool::initialiseSlot (Slot& slot)
{
    slot.processor.prepare (sampleRate);
}

} // namespace vemla::orvek
