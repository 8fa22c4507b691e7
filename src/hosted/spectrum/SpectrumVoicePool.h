#pragma once
// The spectrum-voice pool: 8 module slots of 4 voices each, run at 48 kHz inside and
// pulled to the host rate voice by voice.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/spectrum/MacroVoice.h"
#include "hosted/spectrum/SpectrumVoiceChannel.h"
#include "hosted/spectrum/SpectrumVoiceInputs.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

using SpectrumVoiceChannel = BasicSpectrumVoiceChannel<macro::MacroVoice>;

// One module's slot: its 4 voices, 0..3.
struct SpectrumVoiceSlot
{
    bool used = false;
    std::uint32_t moduleId = 0;
    std::array<SpectrumVoiceChannel, 4> channels;
};

class SpectrumVoicePool
{
public:
    static constexpr int numSlots = 8;
    static constexpr int voicesPerSlot = 4;
    static_assert (voicesPerSlot == std::tuple_size_v<decltype (SpectrumVoiceSlot::channels)>);

    // Stores the rate clamped to 8,000..384,000 Hz and restarts the used slots' resamplers; their
    // voices go on sounding.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed (its 4 voices start afresh);
    // false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // (main, aux) of one voice; zeros for a voice index outside 0..3 or an id without a slot.
    std::array<float, 2> processVoice (std::uint32_t moduleId, int voice, const SpectrumVoiceInputs& inputs);

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }
    // The channel of a used slot's voice, nullptr when there is none.
    const SpectrumVoiceChannel* findChannel (std::uint32_t moduleId, int voice) noexcept;

private:
    ModuleSlotPool<SpectrumVoiceSlot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
