#pragma once
// What each module type does in a patch, and which of its ports the assistants may use for that.
// Auto Patch, Inspire, the Lab variations and Patch Doctor read the roles and ports from here and
// never guess them from the catalogue's port lists. Types whose wiring depends on the user's
// intention (utilities, logic, clocks, switches, MIDI maps) are Manual and never wired by them.

#include "core/ModuleCatalogue.h"

#include <cstdint>
#include <string_view>

namespace juce
{
class String;
}

namespace vemla::orvek
{

struct ModulePlacement;

enum class WiringRole : std::uint8_t
{
    manual = 0,
    midiNoteSource = 1,
    soundSource = 2,
    sampleSource = 3, // a sound source only while one of its sample slots holds a sample
    filter = 4,
    vca = 5,
    mixer = 6,
    stereoEffect = 7,
    envelopeOrFunction = 8,
    modulator = 9,
    sequencer = 10,
    pitchProcessor = 11,
    envelopeFollower = 12,
    mainOutput = 13,
};

// Port ids are the catalogue's; an empty id means the type has no such port.
struct WiringProfile
{
    WiringRole role = WiringRole::manual;
    std::string_view audioInLeft;
    std::string_view audioInRight;
    std::string_view audioOutLeft;
    std::string_view audioOutRight;
    std::string_view audioOutThird; // mono sum or mid output that feeds a mono input from a stereo chain
    std::string_view pitchIn;
    std::string_view pitchOut;
    std::string_view gateIn;
    std::string_view gateOut;
    std::string_view cvIn;           // the level CV input an envelope opens
    std::string_view modulationCvIn; // the CV input a modulator drives
    std::string_view modulationOut;
    std::string_view manualReason; // Manual types only: why they are left to the user
};

WiringProfile manualWiringProfile (std::string_view reason);

// Type values of 97 and above give a Manual profile with the reason "Unknown module: connect it manually.".
WiringProfile getWiringProfile (ModuleType type);

// The catalogue index of the first port of the type with this direction and id; -1 for an empty
// id, an unknown type or an id the type does not have in that direction.
std::int32_t findPortIndex (ModuleType type, PortDirection direction, std::string_view portId);

// "in1".."in4": the QUAD MIX input with this index (0..3).
juce::String mixerInputPortName (const ModulePlacement& mixer, int index);

// echo-atlas, aether-vault, triad-furnace.
bool isStudioEffectType (ModuleType type);
// chrome-current, velvet-choir, drift-ensemble.
bool isModulationEffectType (ModuleType type);

} // namespace vemla::orvek
