#include "hosted/spectrum/SpectrumVoicePool.h"

namespace vemla::orvek
{

void SpectrumVoicePool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
}

void SpectrumVoicePool::clearAll()
{
    slots.releaseAll();
}

bool SpectrumVoicePool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void SpectrumVoicePool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 2> SpectrumVoicePool::processVoice (std::uint32_t, int, const SpectrumVoiceInputs&)
{
    return {};
}

void SpectrumVoicePool::initialiseSlot (Slot& slot)
{
    slot = Slot{true, slot.moduleId};
}

} // namespace vemla::orvek
