#pragma once
// The performer's layer of a rack: eight macros, four scenes, module locks and the scene morph.
// It is a plain value inside RackState; RackState::normaliseWorkshop keeps it consistent with the
// rack it belongs to every time a rack is installed.

#include "core/ModuleCatalogue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace vemla::orvek
{

struct RackState;

inline constexpr int numWorkshopMacros = 8;
inline constexpr int numWorkshopScenes = 4;
inline constexpr int maxMacroTargets = 8;
inline constexpr int maxWorkshopNameBytes = 48;
inline constexpr int morphHostControl = 55; // "Rack Control 56"
inline constexpr int firstMacroHostControl = 56; // "Rack Control 57" drives macro 0

struct MacroTarget
{
    std::uint32_t module = 0;
    ModuleType type = ModuleType::midiCv;
    std::uint8_t parameter = 0;
    float low = 0.0f; // normalised value at macro 0
    float high = 1.0f; // normalised value at macro 1; below low turns the parameter down
    float curve = 1.0f; // exponent on the macro value, 0.25..4

    bool operator== (const MacroTarget&) const = default;
};

struct WorkshopMacro
{
    juce::String name;
    std::vector<MacroTarget> targets;

    bool operator== (const WorkshopMacro&) const = default;
};

struct CapturedControl
{
    std::uint32_t module = 0;
    ModuleType type = ModuleType::midiCv;
    std::uint8_t parameter = 0;
    float value = 0.0f; // in the parameter's own units

    bool operator== (const CapturedControl&) const = default;
};

struct WorkshopScene
{
    juce::String name;
    std::vector<CapturedControl> controls;
    std::array<float, numWorkshopMacros> macroValues {};

    bool operator== (const WorkshopScene&) const = default;
};

struct WorkshopState
{
    std::array<WorkshopMacro, numWorkshopMacros> macros;
    std::array<WorkshopScene, numWorkshopScenes> scenes;
    std::vector<std::uint32_t> lockedModules; // sorted, unique, present modules only
    std::int32_t sceneA = 0;
    std::int32_t sceneB = 1;
    bool morphEnabled = false;
    std::uint32_t morphCvModule = 0; // 0 = no CV source
    std::uint8_t morphCvPort = 0; // output index of the CV source
    float morphDepth = 1.0f; // -2..2

    // Whether the scene morph currently drives this parameter (the module type is not compared).
    bool isMorphControlled (std::uint32_t module, std::uint8_t parameter) const;

    bool operator== (const WorkshopState&) const = default;
};

using TakenParameters = std::set<std::pair<std::uint32_t, std::uint8_t>>;

// True when the target must be removed from the rack's workshop; otherwise the target is clamped
// and its (module, parameter) taken.
bool isInvalidMacroTarget (const RackState& rack, TakenParameters& taken, MacroTarget& target);

} // namespace vemla::orvek
