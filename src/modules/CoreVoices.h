#pragma once
// The core voice: MIDI to CV, oscillator, state-variable filter, amplifier, LFO, envelope and
// the main output. All but the MIDI to CV and the main output are polyphonic and keep their
// per-voice state in the slot's ChannelStates; only the vcf keeps a per-type record.

#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

// The vcf's channel 0 as its panel draws it; the engine packs it into the filter display word.
struct VcfDisplayRecord
{
    float cutoffHz = 0.0f; // after the clamp
    float resonanceFactor = 0.0f; // 1 / k
    float driveFactor = 0.0f; // 1..9
    float sampleRate = 0.0f;
    std::uint8_t channelCount = 0;
    std::uint8_t valid = 0;
};

void processMidiCv (ModuleContext& m) noexcept;
void processVco (ModuleContext& m) noexcept;
void processVcf (ModuleContext& m) noexcept;
void processVca (ModuleContext& m) noexcept;
void processLfo (ModuleContext& m) noexcept;
void processAdsr (ModuleContext& m) noexcept;
void processAudioOutput (ModuleContext& m) noexcept;

} // namespace vemla::orvek
