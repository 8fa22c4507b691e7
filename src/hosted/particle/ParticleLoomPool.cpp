#include "hosted/particle/ParticleLoomPool.h"

namespace vemla::orvek
{

void ParticleLoomPool::prepare (double rate)
{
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

std::array<float, 2> ParticleLoomPool::process (std::uint32_t, const ParticleLoomInputs&)
{
    return {};
}

void ParticleLoomPool::initialiseSlot (Slot& slot)
{
    slot = Slot{true, slot.moduleId};
}

} // namespace vemla::orvek
