/*
 * Routes calls from a module id and voice number to the channel that does the resampling and
 * rendering. The stored sample rate links the calls: slots claimed later start at the rate set by
 * the latest prepare.
 */
#include "hosted/spectrum/SpectrumVoicePool.h"

namespace vemla::orvek
{

void SpectrumVoicePool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    slots.forEachUsed (
        [this] (SpectrumVoiceSlot& slot)
        {
            // restart drops the resampler's frames but leaves the voice's state alone, so held
            // notes survive a rate change.
            for (auto& channel : slot.channels)
                channel.restart (sampleRate);
        });
}

void SpectrumVoicePool::clearAll()
{
    slots.releaseAll();
}

bool SpectrumVoicePool::addModule (std::uint32_t moduleId)
{
    return slots.claim (moduleId,
                        [this] (SpectrumVoiceSlot& slot)
                        {
                            // Unlike restart, start also initialises the voice, so nothing from
                            // the slot's previous owner is heard.
                            for (auto& channel : slot.channels)
                                channel.start (sampleRate);
                        });
}

void SpectrumVoicePool::removeModule (std::uint32_t moduleId)
{
    slots.release (moduleId);
}

std::array<float, 2> SpectrumVoicePool::processVoice (std::uint32_t moduleId, int voice,
                                                      const SpectrumVoiceInputs& inputs)
{
    // The range check must precede the cast to size_t, which would turn -1 into a huge index.
    if (voice < 0 || voice >= voicesPerSlot)
        return {};
    auto* slot = slots.find (moduleId);
    if (slot == nullptr)
        return {};
    return slot->channels[(size_t) voice].nextFrame (inputs);
}

const SpectrumVoiceChannel* SpectrumVoicePool::findChannel (std::uint32_t moduleId, int voice) noexcept
{
    auto* slot = slots.find (moduleId);
    if (slot == nullptr || voice < 0 || voice >= voicesPerSlot)
        return nullptr;
    return &slot->channels[(size_t) voice];
}

} // namespace vemla::orvek
