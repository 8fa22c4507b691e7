#pragma once
// The engines of one macro voice and the table that maps the 24 slots onto them.
//
// To add an engine: give it a member here (a class may serve several slots through a variant,
// as FmEngine does, but each slot gets its own instance so a crossfade between two slots has two
// states), point its slot at it in EngineSet::EngineSet with its traits, and add its arena bytes
// to arenaBytes. Engines live inside the voice; only their large buffers come from the arena.

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/engines/DrumEngines.h"
#include "hosted/spectrum/engines/EnsembleEngines.h"
#include "hosted/spectrum/engines/FmEngines.h"
#include "hosted/spectrum/engines/FormantNoiseEngines.h"
#include "hosted/spectrum/engines/HarmonicEngines.h"
#include "hosted/spectrum/engines/PhaseShapingEngines.h"
#include "hosted/spectrum/engines/ResonatorEngines.h"
#include "hosted/spectrum/engines/VirtualAnalogEngines.h"

#include <array>

namespace vemla::orvek::macro
{

class EngineSet
{
public:
    // The arena bytes all engines of one voice take at init, alignment included.
    static constexpr std::size_t arenaBytes = PluckedStringEngine::delayLength * sizeof (float);
    static_assert (arenaBytes <= voiceArenaBytes, "the engines of one voice must fit in its arena");

    EngineSet() noexcept;
    EngineSet (const EngineSet&) = delete;
    EngineSet& operator= (const EngineSet&) = delete;

    // Carves every engine's buffers from the arena and resets every engine.
    void init (VoiceArena& arena) noexcept;

    Engine& engine (int slot) noexcept { return *slots[(size_t) slot]; }
    EngineTraits traits (int slot) const noexcept { return slotTraits[(size_t) slot]; }

private:
    FilteredOscillatorEngine vaFilter;
    PhaseDistortionEngine phaseDistortion;
    FmEngine fmIntegerPair{ FmVariant::integerPair };
    FmEngine fmBellStack{ FmVariant::bellStack };
    FmEngine fmFallingBass{ FmVariant::fallingBass };
    WaveTerrainEngine terrain;
    StringEnsembleEngine strings;
    ChipEngine chip;
    SyncedPairEngine va;
    WaveShaperEngine waveShaper;
    FmEngine fmContinuousPair{ FmVariant::continuousPair };
    FormantGrainEngine grain;
    AdditiveEngine additive;
    WavetableEngine wavetable;
    ChordEngine chord;
    SpeechEngine speech;
    SwarmEngine swarm;
    NoiseEngine noise;
    ParticleEngine particle;
    PluckedStringEngine string;
    ModalEngine modal;
    KickEngine kick;
    SnareEngine snare;
    HiHatEngine hiHat;

    std::array<Engine*, engineCount> slots{};
    std::array<EngineTraits, engineCount> slotTraits{};
};

} // namespace vemla::orvek::macro
