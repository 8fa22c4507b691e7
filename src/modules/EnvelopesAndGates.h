#pragma once
// Envelopes and the low-pass gate: an envelope follower with a Schmitt gate, four triggered
// attack-decay contours with amplifiers, four gated ADSRs, and two struck low-pass gates whose
// envelope opens a filter and an amplifier together. All are polyphonic.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

// contour-bank: one envelope of one channel.
struct ContourVoice
{
    float level = 0.0f; // 0..1
    float lastGate = 0.0f;
    float lastRetrigger = 0.0f;
    std::uint8_t stage = 0; // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
};

struct ContourBankState
{
    ContourVoice envelopes[4][maxChannels]{};
};

// ember-gate: side B's voices (side A keeps its own in the ChannelStates).
struct EmberGateState
{
    float strikeEnvelopeB[maxChannels]{};
    float lastStrikeB[maxChannels]{};
    float ic1B[maxChannels]{};
    float ic2B[maxChannels]{};
};

void processDynamicTrace (ModuleContext& m) noexcept;
void processTransientQuartet (ModuleContext& m) noexcept;
void processContourBank (ModuleContext& m) noexcept;
void processEmberGate (ModuleContext& m) noexcept;

} // namespace vemla::orvek
