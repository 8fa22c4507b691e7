#pragma once
// Synthesized percussion, one voice per channel, each struck by its own trigger edge:
// impact-voice plays six drum models from two sines and filtered noise, kinetic-skin two
// coupled membranes that trade energy, alloy-swarm a struck metal of cross-modulated sines.

#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

// The three types share this record; entry n belongs to voice n.
struct PercussionState
{
    float previousTrigger[maxChannels]{};
    double phase1[maxChannels]{}; // 0..1
    double phase2[maxChannels]{};
    float envelope1[maxChannels]{}; // kinetic-skin: the energy of skin A
    float envelope2[maxChannels]{}; // kinetic-skin: the energy of skin B
    float noiseLowPass[maxChannels]{};
    float accent[maxChannels]{};                      // latched at the strike (impact-voice)
    std::uint32_t samplesSinceTrigger[maxChannels]{}; // saturates
    std::uint32_t endSamplesLeft[maxChannels]{};      // of the END pulse
    std::uint8_t active[maxChannels]{};
};

// A 2.5 ms decay starting s seconds after the strike; 0 before it. t is the time since the strike.
float burstEnvelope (float t, float s) noexcept;

void processImpactVoice (ModuleContext& m) noexcept;
void processKineticSkin (ModuleContext& m) noexcept;
void processAlloySwarm (ModuleContext& m) noexcept;

} // namespace vemla::orvek
