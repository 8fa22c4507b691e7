#include "engine/ModuleSlot.h"

namespace vemla::orvek
{

void ModuleSlot::makeBlank() noexcept
{
    active = false;
    type = ModuleType::midiCv;
    sequencerBankIndex = noSequencerBank;
    resetPending = 0;
    moduleId = 0;
    random = blankRandomState;
    std::memset (parameters, 0, sizeof (parameters));
    for (auto& channel : channels)
        channel = ChannelState{};
    clearTypeState();
    clearDisplay();
    for (auto& sample : samples)
        sample = BoundSample{};
    play = SamplePlayState{};
    grainBankToken = 0;
    sequencerStepCount = 0;
    sequencerStepFraction = 0.0;
}

std::uint32_t seedRandomState (std::uint32_t moduleId) noexcept
{
    const auto seed = blankRandomState ^ (moduleId * 0x85EBCA6Bu);
    // xorshift never leaves 0, so the one id that hashes to 0 takes the nearest non-zero state.
    return seed != 0 ? seed : 1u;
}

} // namespace vemla::orvek
