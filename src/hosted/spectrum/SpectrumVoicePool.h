#pragma once
// The spectrum-voice pool: 8 module slots of 4 voices each, run at 48 kHz inside and
// pulled to the host rate voice by voice.

#include "hosted/common/HostedProcessorPool.h"
#include "hosted/spectrum/MacroVoice.h"
#include "hosted/spectrum/SpectrumVoiceChannel.h"
#include "hosted/spectrum/SpectrumVoiceInputs.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

using SpectrumVoiceChannel = BasicSpectrumVoiceChannel<macro::MacroVoice>;

// What one module's slot holds: its 4 voices, 0..3.
struct SpectrumVoiceSlot
{
    std::array<SpectrumVoiceChannel, 4> channels;

    // A module claims the slot: its 4 voices start afresh.
    void prepare (double rate) noexcept
    {
        for (auto& channel : channels)
            channel.start (rate);
    }

    // A new host rate restarts the resamplers only; the voices go on sounding.
    void restart (double rate) noexcept
    {
        for (auto& channel : channels)
            channel.restart (rate);
    }
};

// Driven voice by voice through processVoice rather than process.
class SpectrumVoicePool : public HostedProcessorPool<SpectrumVoiceSlot, SpectrumVoiceInputs, 2, 8>
{
public:
    static constexpr int voicesPerSlot = 4;
    static_assert (voicesPerSlot == std::tuple_size_v<decltype (SpectrumVoiceSlot::channels)>);

    // (main, aux) of one voice; zeros for a voice index outside 0..3 or an id without a slot.
    std::array<float, 2> processVoice (std::uint32_t moduleId, int voice, const SpectrumVoiceInputs& inputs) noexcept
    {
        auto* channel = channelOf (moduleId, voice);
        return channel != nullptr ? channel->nextFrame (inputs) : std::array<float, 2>{};
    }

    // The voices of the id's slot, nullptr when it has none.
    SpectrumVoiceSlot* slotOf (std::uint32_t moduleId) noexcept { return find (moduleId); }

    // The channel of a used slot's voice, nullptr when there is none.
    const SpectrumVoiceChannel* findChannel (std::uint32_t moduleId, int voice) noexcept
    {
        return channelOf (moduleId, voice);
    }

private:
    SpectrumVoiceChannel* channelOf (std::uint32_t moduleId, int voice) noexcept
    {
        if (voice < 0 || voice >= voicesPerSlot)
            return nullptr;
        auto* slot = find (moduleId);
        return slot != nullptr ? &slot->channels[(size_t) voice] : nullptr;
    }
};

} // namespace vemla::orvek
