/*
 * Tells the automatic wiring how it may use a module type: a role with the ids of the ports for
 * audio, pitch, gate and modulation, or a reason why the module is left to the user. The table is
 * built at compile time and read by type value, so its order has to follow the type numbers.
 * getWiringProfile hands out one entry, and findPortIndex turns a port id from it into the index
 * that a cable stores. An empty id stands for a port the profile does not offer, and the lookup
 * answers it with -1.
 */
#include "workshop/WiringProfiles.h"

#include "core/ModuleCatalogue.h"

#include <juce_core/juce_core.h>

#include <array>

namespace vemla::orvek
{
namespace
{
using R = WiringRole;

// The profiles name only the fields they have; every other field is meant to stay empty.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

// A profile built by manual carries one of these texts instead of port ids. They are string
// literals, so a view of one stays valid for the whole run, however far the profile is passed on.
constexpr std::string_view utilityReason = "Utility routing depends on the intended modulation and gain.";
constexpr std::string_view splitterReason = "Splitters are optional: outputs already support cable fan-out.";
constexpr std::string_view crossModReason = "Cross-modulation needs a deliberate carrier/modulator pairing.";
constexpr std::string_view sampleHoldReason = "Sample/hold needs both a signal and a sampling trigger.";
constexpr std::string_view logicReason = "Logic needs a deliberate gate/clock relationship.";
constexpr std::string_view clockReason =
    "Clock routing is left explicit so external clocking cannot stop a working sequence.";
constexpr std::string_view switchReason = "Switch/matrix routes depend on their current settings.";
constexpr std::string_view midiMapReason = "MIDI expression/drum maps are performance-specific.";
constexpr std::string_view memoryReason = "Memory needs separate writing and reading timing.";
// No table entry uses this one; getWiringProfile returns it for a type value beyond the table.
constexpr std::string_view unknownReason = "Unknown module: connect it manually.";

// With no port ids set, resolveAudioOutputs gives an empty chain for such a module, and
// insertIntoChain refuses it unless the caller names an input itself. followAudioChain stops in
// front of it too, because the manual role does not continue an audio path.
constexpr WiringProfile manual (std::string_view reason)
{
    return { .role = R::manual, .manualReason = reason };
}

// The ten stereo effects with left/right in and leftOut/rightOut out.
constexpr WiringProfile stereoEffect (std::string_view modulationCvIn)
{
    // Only for modules with exactly these port ids. A particle-loom, whose outputs are called left
    // and right like its inputs, has to spell out its own profile. An empty argument means no
    // modulation input, as for the grain-citadel.
    return { .role = R::stereoEffect,
             .audioInLeft = "left",
             .audioInRight = "right",
             .audioOutLeft = "leftOut",
             .audioOutRight = "rightOut",
             .modulationCvIn = modulationCvIn };
}

// No right input is named, so a stereo chain can enter such a filter only through its third
// output. A chain from a stereo-lathe fits by way of midOutput, while one from an echo-atlas,
// which has no third output, is refused.
constexpr WiringProfile monoFilter (std::string_view out, std::string_view modulationCvIn)
{
    return { .role = R::filter, .audioInLeft = "audio", .audioOutLeft = out, .modulationCvIn = modulationCvIn };
}

// Without a second argument the gate id stays empty, as for the vco, and looking it up gives -1.
// The spectrum-voice passes its trigger input here, since gate and trigger inputs share one field.
constexpr WiringProfile pitchedSource (std::string_view out, std::string_view gateIn = {})
{
    return { .role = R::soundSource, .audioOutLeft = out, .pitchIn = "pitch", .gateIn = gateIn };
}

// Stereo voices and sample players played by pitch and trigger.
constexpr WiringProfile stereoPlayer (WiringRole role)
{
    // The role is passed in because the same four ports serve both kinds: clip-cell and
    // slice-harbor are sample sources, dust-choir and impulse-terrain sound sources.
    return { .role = role, .audioOutLeft = "left", .audioOutRight = "right", .pitchIn = "pitch", .gateIn = "trigger" };
}

// The input id comes first and the output id second. Both are plain text, so swapped arguments
// still compile, and the lookups would then search each id in the wrong direction.
constexpr WiringProfile envelope (std::string_view gateIn, std::string_view out)
{
    return { .role = R::envelopeOrFunction, .gateIn = gateIn, .modulationOut = out };
}

// Indexed by type value.
constexpr std::array<WiringProfile, numModuleTypes> profiles{
    /* 0 midi-cv */ WiringProfile{ .role = R::midiNoteSource, .pitchOut = "pitch", .gateOut = "gate" },
    /* 1 vco */ pitchedSource ("saw"),
    /* 2 vcf */ monoFilter ("lowpass", "cutoffCv"),
    /* 3 vca */ WiringProfile{ .role = R::vca, .audioInLeft = "audio", .audioOutLeft = "audio", .cvIn = "cv" },
    /* 4 lfo */ WiringProfile{ .role = R::modulator, .modulationOut = "sine" },
    /* 5 mixer */ WiringProfile{ .role = R::mixer, .audioInLeft = "in1", .audioOutLeft = "mix" },
    /* 6 adsr */ envelope ("gate", "envelope"),
    /* 7 audio-output */ WiringProfile{ .role = R::mainOutput, .audioInLeft = "left", .audioInRight = "right" },
    /* 8 noise */ WiringProfile{ .role = R::soundSource, .audioOutLeft = "pink" },
    /* 9 attenuverter */ manual (utilityReason),
    /* 10 multiple */ manual (splitterReason),
    /* 11 spectrum-voice */ pitchedSource ("main", "trigger"),
    /* 12 resonant-body */ pitchedSource ("main", "strum"),
    /* 13 particle-loom */
    WiringProfile{ .role = R::stereoEffect,
                   .audioInLeft = "left",
                   .audioInRight = "right",
                   .audioOutLeft = "left",
                   .audioOutRight = "right",
                   .modulationCvIn = "timeCv" },
    /* 14 tidal-function */ envelope ("trigger", "out1"),
    /* 15 chance-garden */
    WiringProfile{ .role = R::sequencer, .pitchOut = "x1", .gateOut = "t1", .modulationOut = "y" },
    /* 16 vector-fold */ manual (crossModReason),
    /* 17 granular-field */
    WiringProfile{ .role = R::stereoEffect,
                   .audioInLeft = "left",
                   .audioInRight = "right",
                   .audioOutLeft = "leftOut",
                   .audioOutRight = "rightOut",
                   .modulationCvIn = "positionCv" },
    /* 18 matrix-sequencer */ WiringProfile{ .role = R::sequencer, .pitchOut = "pitch01", .gateOut = "gate01" },
    /* 19 sample-slew */ manual (sampleHoldReason),
    /* 20 logic-array */ manual (logicReason),
    /* 21 pitch-compass */ WiringProfile{ .role = R::pitchProcessor, .pitchIn = "pitch", .pitchOut = "pitch" },
    /* 22 clockwork */ manual (clockReason),
    /* 23 pulse-orchestra */ manual (clockReason),
    /* 24 arc-weaver */ envelope ("triggerA", "functionA"),
    /* 25 prism-table */ pitchedSource ("main"),
    /* 26 impact-voice */ pitchedSource ("main", "trigger"),
    /* 27 harmony-grid */ WiringProfile{ .role = R::pitchProcessor, .pitchIn = "pitchA", .pitchOut = "quantizedA" },
    /* 28 crossroads-matrix */ manual (switchReason),
    /* 29 voltage-palette */ manual (utilityReason),
    /* 30 stage-mix */
    WiringProfile{
        .role = R::stereoEffect, .audioInLeft = "inputA", .audioOutLeft = "mainLeft", .audioOutRight = "mainRight" },
    /* 31 pathfinder */ manual (switchReason),
    /* 32 mirror-lab */ manual (utilityReason),
    /* 33 clip-cell */ stereoPlayer (R::sampleSource),
    /* 34 memory-gates */ manual (logicReason),
    /* 35 event-orvek */ manual (logicReason),
    /* 36 phase-alloy */ pitchedSource ("main"),
    /* 37 gate-jury */ manual (logicReason),
    /* 38 window-scout */ manual (logicReason),
    /* 39 tetra-foundry */ pitchedSource ("scan"),
    /* 40 kinetic-skin */ pitchedSource ("main", "trigger"),
    /* 41 ratio-mesh */ manual (clockReason),
    /* 42 slice-harbor */ stereoPlayer (R::sampleSource),
    /* 43 rhythm-lattice */ manual (clockReason),
    /* 44 harmonic-basin */ pitchedSource ("main"),
    /* 45 blend-array */
    WiringProfile{ .role = R::mixer,
                   .audioInLeft = "a",
                   .audioInRight = "b",
                   .audioOutLeft = "xA",
                   .audioOutRight = "yA",
                   .modulationCvIn = "positionCvA" },
    /* 46 static-ecology */ WiringProfile{ .role = R::soundSource, .audioOutLeft = "texture" },
    /* 47 formant-ridge */ pitchedSource ("main"),
    /* 48 ember-gate */
    WiringProfile{ .role = R::vca,
                   .audioInLeft = "inputA",
                   .audioInRight = "inputB",
                   .audioOutLeft = "outputA",
                   .audioOutRight = "outputB",
                   .gateIn = "strikeA",
                   .cvIn = "cvA" },
    /* 49 hit-constellation: no pitch input */
    WiringProfile{ .role = R::sampleSource, .audioOutLeft = "left", .audioOutRight = "right", .gateIn = "trigger1" },
    /* 50 waypoint-function */ envelope ("gate", "output"),
    /* 51 bus-branch */ manual (splitterReason),
    /* 52 edge-lantern */ manual (logicReason),
    /* 53 stereo-lathe */
    WiringProfile{ .role = R::stereoEffect,
                   .audioInLeft = "leftInput",
                   .audioInRight = "rightInput",
                   .audioOutLeft = "leftOutput",
                   .audioOutRight = "rightOutput",
                   .audioOutThird = "midOutput",
                   .modulationCvIn = "widthCv" },
    /* 54 fold-chamber */
    WiringProfile{
        .role = R::stereoEffect, .audioInLeft = "signal", .audioOutLeft = "main", .modulationCvIn = "foldCv" },
    /* 55 voltage-algebra */ manual (utilityReason),
    /* 56 dynamic-trace */
    WiringProfile{ .role = R::envelopeFollower, .audioInLeft = "signal", .modulationOut = "envelope" },
    /* 57 transient-quartet */
    WiringProfile{ .role = R::vca, .audioInLeft = "signalA", .audioOutLeft = "outputA", .gateIn = "triggerA" },
    /* 58 decision-mesh */ manual (logicReason),
    /* 59 state-river */ manual (logicReason),
    /* 60 swarm-helix */
    WiringProfile{ .role = R::soundSource,
                   .audioOutLeft = "left",
                   .audioOutRight = "right",
                   .audioOutThird = "mono",
                   .pitchIn = "pitch" },
    /* 61 harmonic-press */
    WiringProfile{
        .role = R::stereoEffect, .audioInLeft = "signal", .audioOutLeft = "main", .modulationCvIn = "driveCv" },
    /* 62 vector-plane */
    WiringProfile{ .role = R::mixer, .audioInLeft = "a", .audioOutLeft = "mix", .modulationCvIn = "xCv" },
    /* 63 raster-mill */
    WiringProfile{
        .role = R::stereoEffect, .audioInLeft = "signal", .audioOutLeft = "main", .modulationCvIn = "bitsCv" },
    /* 64 keybed-bridge */ WiringProfile{ .role = R::midiNoteSource, .pitchOut = "polyPitch", .gateOut = "polyGate" },
    /* 65 entropy-atlas */ WiringProfile{ .role = R::soundSource, .audioOutLeft = "pink", .modulationOut = "slewed" },
    /* 66 contour-bank */ envelope ("gateA", "envelopeA"),
    /* 67 host-inlet */
    WiringProfile{ .role = R::soundSource, .audioOutLeft = "left", .audioOutRight = "right", .audioOutThird = "mid" },
    /* 68 midi-pulse-bridge */ manual (clockReason),
    /* 69 midi-expression-bridge */ manual (midiMapReason),
    /* 70 dust-choir */ stereoPlayer (R::soundSource),
    /* 71 chaos-orbit */ WiringProfile{ .role = R::modulator, .modulationOut = "x" },
    /* 72 interval-ledger */ WiringProfile{ .role = R::pitchProcessor, .pitchIn = "pitch", .pitchOut = "root" },
    /* 73 spectral-delta */
    WiringProfile{ .role = R::filter, .audioInLeft = "signal", .audioOutLeft = "mix", .modulationCvIn = "cutoffCv" },
    /* 74 midi-control-bank */ manual (midiMapReason),
    /* 75 midi-trigger-grid */ manual (midiMapReason),
    /* 76 alloy-swarm */ pitchedSource ("main", "trigger"),
    /* 77 undertone-array */ WiringProfile{ .role = R::stereoEffect, .audioInLeft = "signal", .audioOutLeft = "mix" },
    /* 78 phase-canopy */
    WiringProfile{ .role = R::stereoEffect,
                   .audioInLeft = "left",
                   .audioInRight = "right",
                   .audioOutLeft = "leftOut",
                   .audioOutRight = "rightOut",
                   .modulationCvIn = "depthCv" },
    /* 79 tone-horizon */
    WiringProfile{ .role = R::filter,
                   .audioInLeft = "left",
                   .audioInRight = "right",
                   .audioOutLeft = "leftOut",
                   .audioOutRight = "rightOut",
                   .modulationCvIn = "tiltCv" },
    /* 80 ladder-orvek */ monoFilter ("fourPole", "cutoffCv"),
    /* 81 diode-ridge */ monoFilter ("lowpass", "cutoffCv"),
    /* 82 twin-morph */ monoFilter ("mix", "cutoffCv"),
    /* 83 formant-chamber */ monoFilter ("formant", "vowelCv"),
    /* 84 voltage-carousel: its note voltage leaves through the CV output */
    WiringProfile{ .role = R::sequencer, .pitchOut = "cv", .gateOut = "gate" },
    /* 85 phase-atlas */ WiringProfile{ .role = R::modulator, .modulationOut = "wave1" },
    /* 86 curve-atelier */ envelope ("triggerA", "envA"),
    /* 87 impulse-terrain */ stereoPlayer (R::soundSource),
    /* 88 sideband-weave */
    WiringProfile{ .role = R::stereoEffect,
                   .audioInLeft = "left",
                   .audioInRight = "right",
                   .audioOutLeft = "leftPlus",
                   .audioOutRight = "rightPlus",
                   .modulationCvIn = "shiftCv" },
    /* 89 memory-terrace */ manual (memoryReason),
    /* 90 grain-citadel */ stereoEffect ({}),
    /* 91 echo-atlas */ stereoEffect ("mixCv"),
    /* 92 aether-vault */ stereoEffect ("mixCv"),
    /* 93 triad-furnace */ stereoEffect ("mixCv"),
    /* 94 chrome-current */ stereoEffect ("mixCv"),
    /* 95 velvet-choir */ stereoEffect ("mixCv"),
    /* 96 drift-ensemble */ stereoEffect ("mixCv"),
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
} // namespace

// Gives code outside this file the same kind of profile as the table's manual entries. The reason
// is only a view, so pass a literal or text that outlives the profile.
WiringProfile manualWiringProfile (std::string_view reason)
{
    return manual (reason);
}

// Accepts any type value and always returns a usable profile; a value beyond the table gets the
// manual role and no port ids. A new module type needs its entry at the position of its type
// value. The array takes its size from numModuleTypes, so a forgotten last entry still compiles
// and yields a profile with nothing but its member defaults, without a reason text.
WiringProfile getWiringProfile (ModuleType type)
{
    // The index is unsigned, so a negative value would turn into a very large one and the single
    // upper bound below covers both ends.
    const auto index = (size_t) type;
    return index < profiles.size() ? profiles[index] : manual (unknownReason);
}

// Translates a port id into the index within its direction, the number PortRef and the cables work
// with. The answer is -1 for an empty id, a type that is not valid or a name the module does not
// have, and PortRef treats that as no port. Callers can therefore pass profile fields on without
// testing them first.
std::int32_t findPortIndex (ModuleType type, PortDirection direction, std::string_view portId)
{
    // The type is tested before the descriptor is fetched, so the catalogue is not asked about a
    // type value it does not list.
    if (portId.empty() || ! isValidModuleType ((int) type))
        return -1;

    // The direction has to match as well, because an id may occur once on each side: the vca calls
    // both its input and its output audio. The result is the port's own index, not its position in
    // this list, which holds inputs and outputs together.
    for (const auto& port : getModuleDescriptor (type).ports)
        if (port.direction == direction && portId == port.id)
            return port.index;
    return -1;
}

// The placement plays no part in the name; only the index does. Indexes start at 0 and names at 1,
// so 0 gives in1, the input the mixer's profile names, and 3 gives in4. The index is not checked
// against the number of inputs, so the caller keeps it in range.
juce::String mixerInputPortName (const ModulePlacement&, int index)
{
    return "in" + juce::String (index + 1);
}

// True for the types 91 to 93: echo-atlas, aether-vault and triad-furnace.
bool isStudioEffectType (ModuleType type)
{
    // The cast to an unsigned byte lets one comparison test both ends of the range. Type 91 gives
    // 0 and 93 gives 2, which pass; 94 gives 3 and fails; 90 gives -1, which wraps to 255 and
    // fails as well. The three types must keep consecutive values for this to hold.
    return (std::uint8_t) ((int) type - 91) < 3;
}

// True for the types 94 to 96: chrome-current, velvet-choir and drift-ensemble. The range starts
// right after the one above, so no type belongs to both.
bool isModulationEffectType (ModuleType type)
{
    // Same wrap as above: 94 gives 0 and 96 gives 2, while 93 becomes 255 and is rejected.
    return (std::uint8_t) ((int) type - 94) < 3;
}

} // namespace vemla::orvek
