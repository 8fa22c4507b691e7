#pragma once
// The workshop's macros and scene morph flattened for the audio thread: fixed capacity, no heap
// storage, so it is copied whole into the engine's publication buffers and read there without
// allocation. The slot fields belong to the engine, which resolves them when it installs a copy.

#include "core/ModuleCatalogue.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct RackState;

inline constexpr int maxModulationTargets = 64;
inline constexpr int maxMorphPairs = 2048;
inline constexpr std::uint8_t unresolvedSlot = 255;

// One macro target: the target's six fields, the macro that owns it and its engine slot.
struct ModulationTarget
{
    std::uint32_t module = 0;
    ModuleType type = ModuleType::midiCv;
    std::uint8_t parameter = 0;
    float low = 0.0f;       // normalised value at macro 0
    float high = 1.0f;      // normalised value at macro 1
    float curve = 1.0f;     // exponent on the macro value; clamped to 0.25..4 when evaluated
    std::uint8_t macro = 0; // 0..7
    std::uint8_t slot = unresolvedSlot;
};

// One parameter captured in both morph scenes. The builder gives the values in the parameter's
// own units; the engine's copy holds them normalised 0..1.
struct MorphPair
{
    std::uint32_t module = 0;
    ModuleType type = ModuleType::midiCv;
    std::uint8_t parameter = 0;
    std::uint8_t slot = unresolvedSlot;
    float valueA = 0.0f;
    float valueB = 0.0f;
};

struct ModulationSnapshot
{
    std::array<ModulationTarget, maxModulationTargets> targets{}; // macro 0's first, in list order
    std::array<MorphPair, maxMorphPairs> pairs{};                 // only while the morph is on
    std::uint64_t targetCount = 0;
    std::uint64_t pairCount = 0;
    std::uint32_t morphCvModule = 0; // 0 = none
    std::uint8_t morphCvPort = 0;    // output index of the CV source
    std::uint8_t morphCvSlot = unresolvedSlot;
    float morphDepth = 1.0f;
    std::array<float, 8> sceneAMacros{};
    std::array<float, 8> sceneBMacros{};
    bool morphEnabled = false;

    bool isEmpty() const noexcept { return targetCount == 0 && pairCount == 0; }
};

// The snapshot of a normalised rack's workshop; every slot is left unresolved.
ModulationSnapshot buildModulationSnapshot (const RackState& rack);

} // namespace vemla::orvek
