#pragma once
// Random textures built on the slot's own xorshift state: static-ecology's coloured noise with
// dust bursts, drift and held voltage; entropy-atlas's clocked random voltages and noises; and
// dust-choir's stereo resonant grains. All channels share the slot's generator, advanced channel
// by channel in order.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

struct DustChoirState
{
    double partialPhase1[maxChannels]{}; // 0..1, at f
    double partialPhase2[maxChannels]{}; // 0..1, at 1.497 f
    float envelope[maxChannels]{};
    float detuneOctaves[maxChannels]{};
    float pan[maxChannels]{}; // -1..1
    float previousTrigger[maxChannels]{};
};

void processStaticEcology (ModuleContext& m) noexcept;
void processEntropyAtlas (ModuleContext& m) noexcept;
void processDustChoir (ModuleContext& m) noexcept;

} // namespace vemla::orvek
