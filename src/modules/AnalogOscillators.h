#pragma once
// The analog oscillators: phase-alloy (two-operator phase modulation with feedback, a folder and
// a sub-octave), tetra-foundry (four cores spread over a pitch interval, with a scanning output)
// and swarm-helix (up to seven detuned saw/pulse strands panned into a stereo pair). All three are
// polyphonic, read their parameters raw and publish the frequency of voice 0 as their readout.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

// The carrier phase sits in ChannelState::phase, the previous folded output in stateA.
struct PhaseAlloyState
{
    double modulatorPhase[maxChannels]{};
    double subPhase[maxChannels]{};
};

// Core A's phase sits in ChannelState::phase; these are cores B, C and D.
struct TetraFoundryState
{
    double corePhase[3][maxChannels]{};
};

void processPhaseAlloy (ModuleContext& m) noexcept;
void processTetraFoundry (ModuleContext& m) noexcept;
// Keeps its one unwrapped base phase per voice in ChannelState::phase; no type state.
void processSwarmHelix (ModuleContext& m) noexcept;

} // namespace vemla::orvek
