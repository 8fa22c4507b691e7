#pragma once
// The fourteen types whose signal processing lives in the engine's hosted pools. Each sample
// builds the type's input record from the slot's parameters and inputs, calls its pool once
// (spectrum-voice once per voice), copies the result into the outputs and marks them written.
// The record builders are separate so that what reaches each field can be checked on its own.

#include "hosted/chance/ChanceGardenPool.h"
#include "hosted/common/EffectInputs.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/granular/GranularFieldPool.h"
#include "hosted/particle/ParticleLoomPool.h"
#include "hosted/resonant/ResonantBodyPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "hosted/tidal/TidalFunctionPool.h"
#include "hosted/vectorfold/VectorFoldPool.h"
#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

// The record of spectrum-voice voice v: channel v of every input.
SpectrumVoiceInputs makeSpectrumVoiceInputs (const float* parameters, const PortArray& inputs, int voice) noexcept;
// Voices = channel count of the pitch input clamped to 1..4.
int spectrumVoiceCount (const PortArray& inputs) noexcept;
// The record's trigger and level for voice v: all that a sample needs unless a block is rendered.
float spectrumVoiceTrigger (const PortArray& inputs, int voice) noexcept;
float spectrumVoiceLevel (const float* parameters) noexcept;
ResonantBodyInputs makeResonantBodyInputs (const float* parameters, const PortArray& inputs) noexcept;
ParticleLoomInputs makeParticleLoomInputs (const float* parameters, const PortArray& inputs) noexcept;
TidalFunctionInputs makeTidalFunctionInputs (const float* parameters, const PortArray& inputs) noexcept;
ChanceGardenInputs makeChanceGardenInputs (const float* parameters, const PortArray& inputs) noexcept;
VectorFoldInputs makeVectorFoldInputs (const float* parameters, const PortArray& inputs) noexcept;
GranularFieldInputs makeGranularFieldInputs (const float* parameters, const PortArray& inputs) noexcept;
GrainCitadelInputs makeGrainCitadelInputs (const PortArray& inputs) noexcept;
EffectInputs makeEffectInputs (const PortArray& inputs) noexcept;

// For the types whose processing (below) reads its inputs on channel 0 alone (value and flag)
// and writes channel 0 and the flag of every one of its outputs on every call, leaving their
// widths alone (all but spectrum-voice): how many outputs it writes; 0 for the others. The block
// loop hands their ports over on channel 0.
constexpr int outputsWrittenOnChannelZero (ModuleType type) noexcept
{
    switch (type)
    {
    case ModuleType::resonantBody:
    case ModuleType::particleLoom:
    case ModuleType::vectorFold:
    case ModuleType::granularField:
    case ModuleType::grainCitadel:
        return 2;
    case ModuleType::tidalFunction:
    case ModuleType::aetherVault:
        return 4;
    case ModuleType::triadFurnace:
    case ModuleType::chromeCurrent:
    case ModuleType::velvetChoir:
    case ModuleType::driftEnsemble:
        return 5;
    case ModuleType::chanceGarden:
        return 7;
    case ModuleType::echoAtlas:
        return 8;
    default: // spectrum-voice reads and writes a channel per voice
        return 0;
    }
}
// Spectrum-voice's processing runs a voice per channel of its pitch input, at most
// `firstLanesRead`: it reads its inputs in their first lanes alone (channel min (v, width - 1)
// for voice v, the width and the flag) and writes the first lanes (one per voice), the width and
// the flag of its two outputs on every call. How many outputs such a type writes; 0 for the
// others. The block loop hands its ports over in those first lanes.
inline constexpr int firstLanesRead = SpectrumVoicePool::voicesPerSlot;
constexpr int outputsWrittenInFirstLanes (ModuleType type) noexcept
{
    return type == ModuleType::spectrumVoice ? 2 : 0;
}
bool handsOverOnChannelZero (ModuleType type) noexcept;
// True for all fourteen types: their processing reads an input only within its width (channels
// below its count, the count, the flag), so the lanes past it may hold what an earlier sample left.
bool readsInputsWithinWidth (ModuleType type) noexcept;

void processSpectrumVoice (ModuleContext& m) noexcept;
void processResonantBody (ModuleContext& m) noexcept;
void processParticleLoom (ModuleContext& m) noexcept;
void processTidalFunction (ModuleContext& m) noexcept;
void processChanceGarden (ModuleContext& m) noexcept;
void processVectorFold (ModuleContext& m) noexcept;
void processGranularField (ModuleContext& m) noexcept;
void processGrainCitadel (ModuleContext& m) noexcept;
// Echo-atlas, aether-vault and triad-furnace.
void processDelayEffect (ModuleContext& m) noexcept;
// Chrome-current, velvet-choir and drift-ensemble.
void processModulationEffect (ModuleContext& m) noexcept;

} // namespace vemla::orvek
