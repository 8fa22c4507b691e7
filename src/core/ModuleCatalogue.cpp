/*
 * Holds the fixed table of module types and answers questions about it: a type's ports and
 * parameters, how many instances it may have, how a parameter's value maps to 0..1 and back, and
 * which parameters may be targeted. A type's numeric value is its row in the table, and the
 * lookups by type go through getModuleDescriptor, which turns an invalid type into row 0. The
 * instance limits and part of the targeting rules use the same numbers directly, so they have to
 * move along with the table. Nothing here changes at run time, so the functions share no mutable
 * state.
 */
#include "ModuleCatalogue.h"

#include "catalogue/ControlTypes.h"
#include "catalogue/CoreTypes.h"
#include "catalogue/HostedTypes.h"
#include "catalogue/SoundTypes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vemla::orvek
{
namespace
{
using namespace catalogue;

// Row k must describe the type whose numeric value is k, because getModuleDescriptor indexes by
// that value and does not compare the type stored in the row. Counting from 0, midi-cv is row 0,
// spectrum-voice row 11 and drift-ensemble row 96. A row put in the middle shifts the later ones
// away from the numbers used in getMaxInstances and isTargetableParameter. The last two entries
// are the ports and parameters; {} means the module has no parameters, as for multiple and
// bus-branch, so each parameter lookup on it comes back empty.
constexpr ModuleDescriptor moduleRows[numModuleTypes] = {
    { ModuleType::midiCv, "midi-cv", "MIDI POLY CV", "INPUT / MIDI", "Sixteen-channel MIDI pitch, gate and velocity", 10, midiCvPorts, midiCvParameters },
    { ModuleType::vco, "vco", "ORVEK VCO", "VCO / SYNTH", "Polyphonic multi-wave oscillator foundation", 16, vcoPorts, vcoParameters },
    { ModuleType::vcf, "vcf", "CASCADE VCF", "VCF", "Driveable state-variable multimode filter", 18, vcfPorts, vcfParameters },
    { ModuleType::vca, "vca", "CURVE VCA", "VCA / LPG", "Voltage-controlled amplifier with response shaping", 10, vcaPorts, vcaParameters },
    { ModuleType::lfo, "lfo", "ORBIT LFO", "LFO / MODULATION", "Wide-range quadrature modulation source", 12, lfoPorts, lfoParameters },
    { ModuleType::mixer, "mixer", "QUAD MIX", "MIXER / ROUTER", "Four-channel polyphonic mixer", 16, mixerPorts, mixerParameters },
    { ModuleType::adsr, "adsr", "CONTOUR", "ENVELOPE / FUNCTION", "Polyphonic voltage envelope", 12, adsrPorts, adsrParameters },
    { ModuleType::audioOutput, "audio-output", "MAIN OUTPUT", "OUTPUT", "Stereo DAW output with soft protection", 10, audioOutputPorts, audioOutputParameters },
    { ModuleType::noise, "noise", "NOISE LAB", "RANDOM / NOISE", "White, pink and slow random voltages", 8, noisePorts, noiseParameters },
    { ModuleType::attenuverter, "attenuverter", "POLARIZER", "UTILITY", "Attenuvert and offset any voltage", 8, attenuverterPorts, attenuverterParameters },
    { ModuleType::multiple, "multiple", "MULTIPLE", "UTILITY", "Buffered four-way signal multiple", 8, multiplePorts, {} },
    { ModuleType::spectrumVoice, "spectrum-voice", "SPECTRUM VOICE", "VCO / SYNTH", "Twenty-four-engine macro voice with main and auxiliary outputs", 28, spectrumVoicePorts, spectrumVoiceParameters },
    { ModuleType::resonantBody, "resonant-body", "RESONANT BODY", "VCO / SYNTH", "Six-model modal, string and FM resonator with stereo pickups", 28, resonantBodyPorts, resonantBodyParameters },
    { ModuleType::particleLoom, "particle-loom", "PARTICLE LOOM", "EFFECTS", "Stereo granular texture processor with four recording media", 28, particleLoomPorts, particleLoomParameters },
    { ModuleType::tidalFunction, "tidal-function", "TIDAL FUNCTION", "ENVELOPE / FUNCTION", "Four-output looping, triggered and gated slope generator", 28, tidalFunctionPorts, tidalFunctionParameters },
    { ModuleType::chanceGarden, "chance-garden", "CHANCE GARDEN", "RANDOM / NOISE", "Clockable generative gates and repeatable quantized random voltages", 30, chanceGardenPorts, chanceGardenParameters },
    { ModuleType::vectorFold, "vector-fold", "VECTOR FOLD", "EFFECTS", "Continuous cross-modulation, folding, ring, spectral and vocoder processor", 20, vectorFoldPorts, vectorFoldParameters },
    { ModuleType::granularField, "granular-field", "GRANULAR FIELD", "EFFECTS", "Classic granular, stretch, looping delay and spectral texture processor", 28, granularFieldPorts, granularFieldParameters },
    { ModuleType::matrixSequencer, "matrix-sequencer", "MATRIX SEQUENCER", "SEQUENCER", "Sixteen-track sequencer with pattern bank, chain, four modulation lanes and dedicated pitch and gate outputs", 104, matrixSequencerPorts, matrixSequencerParameters },
    { ModuleType::sampleSlew, "sample-slew", "SAMPLE GLIDE", "RANDOM / NOISE", "Polyphonic sample-and-hold with asymmetric voltage slew", 14, sampleSlewPorts, sampleSlewParameters },
    { ModuleType::logicArray, "logic-array", "LOGIC ARRAY", "CLOCK / LOGIC", "Polyphonic Schmitt comparator with AND, OR, XOR and inverted gate outputs", 14, logicArrayPorts, logicArrayParameters },
    { ModuleType::pitchCompass, "pitch-compass", "PITCH COMPASS", "UTILITY", "Polyphonic scale quantizer with transpose CV and note-change gate", 14, pitchCompassPorts, pitchCompassParameters },
    { ModuleType::clockwork, "clockwork", "CLOCKWORK", "CLOCK / LOGIC", "Polyphonic resettable clock divider with measured BPM and pulse or square gates", 14, clockworkPorts, clockworkParameters },
    { ModuleType::pulseOrchestra, "pulse-orchestra", "PULSE ORCHESTRA", "CLOCK / LOGIC", "Four-channel clocked modulation with direct 16-cycle Euclidean layers", 60, pulseOrchestraPorts, pulseOrchestraParameters },
    { ModuleType::arcWeaver, "arc-weaver", "ARC WEAVER", "ENVELOPE / FUNCTION", "Dual rise-fall, slew and envelope-following functions with continuous logic", 40, arcWeaverPorts, arcWeaverParameters },
    { ModuleType::prismTable, "prism-table", "PRISM TABLE", "VCO / SYNTH", "Procedural two-dimensional mipmapped wavetable oscillator with phase terrain", 44, prismTablePorts, prismTableParameters },
    { ModuleType::impactVoice, "impact-voice", "IMPACT VOICE", "SAMPLER / PERCUSSION", "Six-model synthesized percussion voice with accent, choke and split outputs", 24, impactVoicePorts, impactVoiceParameters },
    { ModuleType::harmonyGrid, "harmony-grid", "HARMONY GRID", "SEQUENCER", "Four-channel mask quantizer with sample, glide, direction and change gates", 36, harmonyGridPorts, harmonyGridParameters },
    { ModuleType::crossroadsMatrix, "crossroads-matrix", "CROSSROADS", "MIXER / ROUTER", "Four-by-four bipolar polyphonic audio and CV matrix", 28, crossroadsMatrixPorts, crossroadsMatrixParameters },
    { ModuleType::voltagePalette, "voltage-palette", "VOLTAGE PALETTE", "UTILITY", "Four attenuvert and offset channels with sum, minimum and maximum buses", 24, voltagePalettePorts, voltagePaletteParameters },
    { ModuleType::stageMix, "stage-mix", "STAGE MIX", "MIXER / ROUTER", "Four-channel performance mixer with level CV, pan, aux send and stereo return", 40, stageMixPorts, stageMixParameters },
    { ModuleType::pathfinder, "pathfinder", "PATHFINDER", "MIXER / ROUTER", "Clocked or voltage-addressed one-to-four and four-to-one signal router", 28, pathfinderPorts, pathfinderParameters },
    { ModuleType::mirrorLab, "mirror-lab", "MIRROR LAB", "UTILITY", "Four gain and bias lanes with positive, negative, absolute and sign outputs", 36, mirrorLabPorts, mirrorLabParameters },
    { ModuleType::clipCell, "clip-cell", "CLIP CELL", "SAMPLER / PERCUSSION", "Stereo triggerable sample cell with voltage-addressed window and direction", 30, clipCellPorts, clipCellParameters },
    { ModuleType::memoryGates, "memory-gates", "MEMORY GATES", "CLOCK / LOGIC", "Dual toggle, set-reset and clocked-data logic memory", 22, memoryGatesPorts, memoryGatesParameters },
    { ModuleType::eventOrvek, "event-orvek", "EVENT ORVEK", "CLOCK / LOGIC", "Dual voltage-timed trigger delay, gate and probability burst shaper", 26, eventOrvekPorts, eventOrvekParameters },
    { ModuleType::phaseAlloy, "phase-alloy", "PHASE ALLOY", "VCO / SYNTH", "Polyphonic two-operator phase-modulation oscillator with feedback and folding", 28, phaseAlloyPorts, phaseAlloyParameters },
    { ModuleType::gateJury, "gate-jury", "GATE JURY", "CLOCK / LOGIC", "Four-input Schmitt vote, count and parity logic", 22, gateJuryPorts, gateJuryParameters },
    { ModuleType::windowScout, "window-scout", "WINDOW SCOUT", "CLOCK / LOGIC", "Sampled or continuous dual-boundary CV classifier with transition pulses", 22, windowScoutPorts, windowScoutParameters },
    { ModuleType::tetraFoundry, "tetra-foundry", "TETRA FOUNDRY", "VCO / SYNTH", "Four-core polyphonic interval oscillator with cyclic voltage scanning", 28, tetraFoundryPorts, tetraFoundryParameters },
    { ModuleType::kineticSkin, "kinetic-skin", "KINETIC SKIN", "SAMPLER / PERCUSSION", "Coupled-membrane percussion voice with continuous material and strike", 34, kineticSkinPorts, kineticSkinParameters },
    { ModuleType::ratioMesh, "ratio-mesh", "RATIO MESH", "CLOCK / LOGIC", "Four-lane phase-locked clock multiplier and divider", 26, ratioMeshPorts, ratioMeshParameters },
    { ModuleType::sliceHarbor, "slice-harbor", "SLICE HARBOR", "SAMPLER / PERCUSSION", "Eight-slice stereo sample voice with direct direction and CV indexing", 36, sliceHarborPorts, sliceHarborParameters },
    { ModuleType::rhythmLattice, "rhythm-lattice", "RHYTHM LATTICE", "SEQUENCER", "Four-lane clocked event lattice with direct density and rotation", 44, rhythmLatticePorts, rhythmLatticeParameters },
    { ModuleType::harmonicBasin, "harmonic-basin", "HARMONIC BASIN", "VCO / SYNTH", "Sixteen-partial additive and inharmonic spectral oscillator", 40, harmonicBasinPorts, harmonicBasinParameters },
    { ModuleType::blendArray, "blend-array", "BLEND ARRAY", "MIXER / ROUTER", "Four complementary voltage-controlled crossfade distributors", 28, blendArrayPorts, blendArrayParameters },
    { ModuleType::staticEcology, "static-ecology", "STATIC ECOLOGY", "RANDOM / NOISE", "Coloured noise, dust events, random drift and held voltage", 22, staticEcologyPorts, staticEcologyParameters },
    { ModuleType::formantRidge, "formant-ridge", "FORMANT RIDGE", "VCO / SYNTH", "Three-ridge terrain oscillator with raw, body and sub outputs", 28, formantRidgePorts, formantRidgeParameters },
    { ModuleType::emberGate, "ember-gate", "EMBER GATE", "VCA / LPG", "Dual strikeable low-pass dynamics gate", 24, emberGatePorts, emberGateParameters },
    { ModuleType::hitConstellation, "hit-constellation", "HIT CONSTELLATION", "SAMPLER / PERCUSSION", "Eight-cell one-shot sample bank with completion gates", 48, hitConstellationPorts, hitConstellationParameters },
    { ModuleType::waypointFunction, "waypoint-function", "WAYPOINT FUNCTION", "ENVELOPE / FUNCTION", "Four-segment bipolar voltage journey with stage gates", 40, waypointFunctionPorts, waypointFunctionParameters },
    { ModuleType::busBranch, "bus-branch", "BUS BRANCH", "UTILITY", "Four cascaded buffered multiples with twelve outputs", 20, busBranchPorts, {} },
    { ModuleType::edgeLantern, "edge-lantern", "EDGE LANTERN", "CLOCK / LOGIC", "Four-lane rise, fall and change event extractor", 28, edgeLanternPorts, edgeLanternParameters },
    { ModuleType::stereoLathe, "stereo-lathe", "STEREO LATHE", "MIXER / ROUTER", "Voltage-controlled width, balance and mid-side utility", 22, stereoLathePorts, stereoLatheParameters },
    { ModuleType::foldChamber, "fold-chamber", "FOLD CHAMBER", "EFFECTS", "Asymmetric voltage-controlled reflective wavefolder", 20, foldChamberPorts, foldChamberParameters },
    { ModuleType::voltageAlgebra, "voltage-algebra", "VOLTAGE ALGEBRA", "UTILITY", "Six simultaneous arithmetic and analog-logic relationships", 22, voltageAlgebraPorts, voltageAlgebraParameters },
    { ModuleType::dynamicTrace, "dynamic-trace", "DYNAMIC TRACE", "ENVELOPE / FUNCTION", "Envelope follower, Schmitt gate and inverse contour", 18, dynamicTracePorts, dynamicTraceParameters },
    { ModuleType::transientQuartet, "transient-quartet", "TRANSIENT QUARTET", "ENVELOPE / FUNCTION", "Four triggerable AD contours with normalized VCAs", 44, transientQuartetPorts, transientQuartetParameters },
    { ModuleType::decisionMesh, "decision-mesh", "DECISION MESH", "CLOCK / LOGIC", "Four correlated probability routers with complementary gate paths", 40, decisionMeshPorts, decisionMeshParameters },
    { ModuleType::stateRiver, "state-river", "STATE RIVER", "SEQUENCER", "Eight-stage bidirectional gate shift register with feedback", 24, stateRiverPorts, stateRiverParameters },
    { ModuleType::swarmHelix, "swarm-helix", "SWARM HELIX", "VCO / SYNTH", "Seven-strand detuned oscillator with voltage-controlled stereo spread", 30, swarmHelixPorts, swarmHelixParameters },
    { ModuleType::harmonicPress, "harmonic-press", "HARMONIC PRESS", "EFFECTS", "Asymmetric odd-even harmonic press with separate component outputs", 20, harmonicPressPorts, harmonicPressParameters },
    { ModuleType::vectorPlane, "vector-plane", "VECTOR PLANE", "MIXER / ROUTER", "Four-corner voltage-controlled vector mixer with mirrored output", 24, vectorPlanePorts, vectorPlaneParameters },
    { ModuleType::rasterMill, "raster-mill", "RASTER MILL", "EFFECTS", "Voltage-controlled bit depth and sample-rate reduction", 22, rasterMillPorts, rasterMillParameters },
    { ModuleType::keybedBridge, "keybed-bridge", "KEYBED BRIDGE", "INPUT / MIDI", "Keyboard MIDI to four-voice polyphonic and dedicated pitch, gate and velocity CV", 28, keybedBridgePorts, keybedBridgeParameters },
    { ModuleType::entropyAtlas, "entropy-atlas", "ENTROPY ATLAS", "RANDOM / NOISE", "Clocked random voltage laboratory with white, pink, brown, stepped and slewed outputs", 24, entropyAtlasPorts, entropyAtlasParameters },
    { ModuleType::contourBank, "contour-bank", "CONTOUR BANK", "ENVELOPE / FUNCTION", "Four independent polyphonic ADSR envelopes with retrigger and inverse outputs", 48, contourBankPorts, contourBankParameters },
    { ModuleType::hostInlet, "host-inlet", "HOST INLET", "INPUT / MIDI", "Stereo DAW audio entrance with direct left, right, mid and side outputs", 14, hostInletPorts, hostInletParameters },
    { ModuleType::midiPulseBridge, "midi-pulse-bridge", "MIDI PULSE BRIDGE", "INPUT / MIDI", "MIDI or DAW-host transport to rack clock, step, run, event and phase signals", 22, midiPulseBridgePorts, midiPulseBridgeParameters },
    { ModuleType::midiExpressionBridge, "midi-expression-bridge", "MIDI EXPRESSION", "INPUT / MIDI", "Pitch bend, mod wheel, pressure, sustain, expression and breath to rack signals", 20, midiExpressionBridgePorts, midiExpressionBridgeParameters },
    { ModuleType::dustChoir, "dust-choir", "DUST CHOIR", "RANDOM / NOISE", "Stereo particulate resonant-noise voice with internal density or external triggering", 26, dustChoirPorts, dustChoirParameters },
    { ModuleType::chaosOrbit, "chaos-orbit", "CHAOS ORBIT", "RANDOM / NOISE", "Three-axis nonlinear CV trajectory with resettable state and threshold gate", 24, chaosOrbitPorts, chaosOrbitParameters },
    { ModuleType::intervalLedger, "interval-ledger", "INTERVAL LEDGER", "UTILITY", "Polyphonic precision pitch fan-out with three voltage-spread intervals", 26, intervalLedgerPorts, intervalLedgerParameters },
    { ModuleType::spectralDelta, "spectral-delta", "SPECTRAL DELTA", "VCF", "Three parallel voltage-spread resonant ridges with spectral tilt", 36, spectralDeltaPorts, spectralDeltaParameters },
    { ModuleType::midiControlBank, "midi-control-bank", "MIDI CONTROL BANK", "INPUT / MIDI", "Eight freely assignable MIDI controllers to smoothed rack voltages", 40, midiControlBankPorts, midiControlBankParameters },
    { ModuleType::midiTriggerGrid, "midi-trigger-grid", "MIDI TRIGGER GRID", "INPUT / MIDI", "Eight assignable MIDI notes with dedicated gate and velocity outputs", 48, midiTriggerGridPorts, midiTriggerGridParameters },
    { ModuleType::alloySwarm, "alloy-swarm", "ALLOY SWARM", "SAMPLER / PERCUSSION", "Inharmonic struck-metal voice with split alloy and noise paths", 28, alloySwarmPorts, alloySwarmParameters },
    { ModuleType::undertoneArray, "undertone-array", "UNDERTONE ARRAY", "EFFECTS", "Schmitt-tracked audio divider with four subharmonics and mix", 24, undertoneArrayPorts, undertoneArrayParameters },
    { ModuleType::phaseCanopy, "phase-canopy", "PHASE CANOPY", "EFFECTS", "Six-stage stereo all-pass phaser with voltage-controlled motion", 48, phaseCanopyPorts, phaseCanopyParameters },
    { ModuleType::toneHorizon, "tone-horizon", "TONE HORIZON", "VCF", "Stereo voltage-controlled spectral tilt and drive processor", 36, toneHorizonPorts, toneHorizonParameters },
    { ModuleType::ladderOrvek, "ladder-orvek", "LADDER ORVEK VCF", "VCF", "Four-stage saturated low-pass ladder with two-pole and four-pole taps", 24, ladderOrvekPorts, ladderOrvekParameters },
    { ModuleType::diodeRidge, "diode-ridge", "DIODE RIDGE VCF", "VCF", "Asymmetric nonlinear multimode filter with voltage-controlled character", 32, diodeRidgePorts, diodeRidgeParameters },
    { ModuleType::twinMorph, "twin-morph", "TWIN MORPH VCF", "VCF", "Dual spread multimode filter with complementary response morphing", 32, twinMorphPorts, twinMorphParameters },
    { ModuleType::formantChamber, "formant-chamber", "FORMANT CHAMBER", "VCF", "Three-ridge vowel filter with voltage-controlled focus and pitch", 36, formantChamberPorts, formantChamberParameters },
    { ModuleType::voltageCarousel, "voltage-carousel", "VOLTAGE CAROUSEL", "SEQUENCER", "Eight-step analog CV and gate sequencer with addressable direction, slew and variable range", 72, voltageCarouselPorts, voltageCarouselParameters },
    { ModuleType::phaseAtlas, "phase-atlas", "PHASE ATLAS", "LFO / MODULATION", "Four-channel voltage-controlled modulation atlas with free, phase, divide and multiply relationships", 48, phaseAtlasPorts, phaseAtlasParameters },
    { ModuleType::curveAtelier, "curve-atelier", "CURVE ATELIER", "ENVELOPE / FUNCTION", "Four independent morphing function contours with time/warp CV, cycle, inverse and end outputs", 64, curveAtelierPorts, curveAtelierParameters },
    { ModuleType::impulseTerrain, "impulse-terrain", "IMPULSE TERRAIN", "VCO / SYNTH", "Dual-contour stereo spectral-interference voice with pitch strike and phase travel", 64, impulseTerrainPorts, impulseTerrainParameters },
    { ModuleType::sidebandWeave, "sideband-weave", "SIDEBAND WEAVE", "EFFECTS", "Stereo signed-Hz sideband processor with counter-routed regeneration and matched mix", 44, sidebandWeavePorts, sidebandWeaveParameters },
    { ModuleType::memoryTerrace, "memory-terrace", "MEMORY TERRACE", "UTILITY", "Eight-cell polyphonic CV memory with independent clocked writing and continuous interpolating read head", 40, memoryTerracePorts, memoryTerraceParameters },
    { ModuleType::grainCitadel, "grain-citadel", "GRAIN CITADEL", "EFFECTS", "Stereo granular, stretch, looping delay and spectral processor; nine attenuverters, random/AUX normalisation and four audio banks", 34, grainCitadelPorts, grainCitadelParameters },
    { ModuleType::echoAtlas, "echo-atlas", "ECHO ATLAS", "EFFECTS", "Four-head stereo echo, clock timing, tape motion and captured-loop hold", 64, echoAtlasPorts, echoAtlasParameters },
    { ModuleType::aetherVault, "aether-vault", "AETHER VAULT", "EFFECTS", "Eight-line modulated stereo space with diffusion and lossless-state freeze", 48, aetherVaultPorts, aetherVaultParameters },
    { ModuleType::triadFurnace, "triad-furnace", "TRIAD FURNACE", "EFFECTS", "Four-times oversampled three-band stereo drive with band-envelope CV", 48, triadFurnacePorts, triadFurnaceParameters },
    { ModuleType::chromeCurrent, "chrome-current", "CHROME CURRENT", "EFFECTS", "Stereo short-delay flanger with signed feedback and wet polarity", 40, chromeCurrentPorts, chromeCurrentParameters },
    { ModuleType::velvetChoir, "velvet-choir", "VELVET CHOIR", "EFFECTS", "Four-voice stereo chorus with gradual voice changes and organic motion", 44, velvetChoirPorts, velvetChoirParameters },
    { ModuleType::driftEnsemble, "drift-ensemble", "DRIFT ENSEMBLE", "EFFECTS", "Pitch vibrato to three-head ensemble with blended LFO shape and wander", 40, driftEnsemblePorts, driftEnsembleParameters },
};

// Ids refused as targets. isTargetableParameter asks this list before targetableIds, so an id
// entered in both would be refused.
constexpr std::string_view nonTargetableIds[] = {
    "voices", "mode", "engine", "quality", "run", "reset", "trigger", "freeze", "hold", "mute", "muteIn", "muteOut",
    "save", "reload", "arm", "bank", "record", "pattern", "direction", "length", "first", "range", "polarity",
    "division", "sync", "link", "order", "scale", "root", "gate", "clear", "algorithm", "wave", "shapeMode",
};

// Ids accepted as targets, compared whole and case-sensitively: "level" does not cover "level1",
// which is why the numbered and lettered variants are spelled out. The order has no meaning. The
// types with numbers 91 to 96 are decided by parameter index instead and do not consult this list.
constexpr std::string_view targetableIds[] = {
    "coarse", "fine", "cutoff", "resonance", "drive", "cvDepth", "level", "bias", "response", "rate", "depth",
    "attack", "decay", "sustain", "release", "attackA", "decayA", "sustainA", "releaseA", "attackB", "decayB",
    "sustainB", "releaseB", "attackC", "decayC", "sustainC", "releaseC", "attackD", "decayD", "sustainD",
    "releaseD", "index", "fold", "x", "y", "terrain", "colour", "tilt", "span", "vowel", "mix", "feedback", "space",
    "position", "size", "density", "pitch", "spread", "texture", "harmonics", "timbre", "morph", "fmAmount",
    "timbreMod", "morphMod", "focus", "stretch", "balance", "detune", "pulseWidth", "fmDepth", "ratio", "curve",
    "rotate", "damping", "structure", "brightness", "masterRate", "level1", "level2", "level3", "level4",
    "softClip", "amount", "offset", "rise", "fall", "speed", "wet", "gain", "decayTime", "tune", "tone", "body",
    "noise", "impact", "inharmonicity", "material",
};

// Compares the characters, not the pointers, so an id matches wherever its text is stored. The
// search is linear, and a prefix is no match.
bool contains (std::span<const std::string_view> list, std::string_view id)
{
    return std::find (list.begin(), list.end(), id) != list.end();
}
} // namespace

// Counted from the ports on each call, so the number cannot drift from the table when a port is
// added.
int ModuleDescriptor::numInputs() const
{
    return (int) std::count_if (ports.begin(), ports.end(), [] (auto& p) { return p.direction == PortDirection::input; });
}

// Whatever is not an input counts as an output, which holds as long as ports have just these two
// directions.
int ModuleDescriptor::numOutputs() const { return (int) ports.size() - numInputs(); }

// Direction and index together identify a port: an input and an output may share an index, so the
// index alone would be ambiguous. The result points into the constant table and stays valid for
// the whole run; it is null when no port matches, which callers have to check.
const PortDescriptor* ModuleDescriptor::findPort (PortDirection direction, int index) const
{
    for (auto& port : ports)
        if (port.direction == direction && port.index == index)
            return &port;
    return nullptr;
}

// A view of the constant table, not a copy, in row order: entry k belongs to the type with the
// numeric value k.
std::span<const ModuleDescriptor> getModuleDescriptors() { return moduleRows; }

// Always returns a row, so callers need no null check, but an invalid type yields row 0, midi-cv,
// instead of an error. A caller that has to tell the two apart must check the type itself, as
// isTargetableParameter does.
const ModuleDescriptor& getModuleDescriptor (ModuleType type)
{
    auto index = (int) type;
    return moduleRows[isValidModuleType (index) ? index : 0];
}

// Returns a copy of the parameter's descriptor, or nothing when the index is negative or past the
// end of the row. With 3 parameters, 0 to 2 are found and 3 is not. An invalid type is not
// reported here: its index is looked up among the parameters of row 0.
std::optional<ParameterDescriptor> getParameterDescriptor (ModuleType type, int parameterIndex)
{
    auto& row = getModuleDescriptor (type);
    if (parameterIndex < 0 || parameterIndex >= (int) row.parameters.size())
        return std::nullopt;
    return row.parameters[(size_t) parameterIndex];
}

// The numbers are row positions in moduleRows, counted from 0, and must be adapted if rows move. A
// type not named here, including one without a row, gets 64.
int getMaxInstances (ModuleType type)
{
    switch ((int) type)
    {
        // spectrum-voice and vector-fold.
        case 11: case 16: return 8;
        // resonant-body and matrix-sequencer, then the six rows from echo-atlas to drift-ensemble.
        case 12: case 18: case 91: case 92: case 93: case 94: case 95: case 96: return 4;
        // particle-loom, granular-field and grain-citadel.
        case 13: case 17: case 90: return 2;
        default: return 64;
    }
}

const char* getPortKindName (PortKind kind)
{
    switch (kind)
    {
        case PortKind::audio: return "AUDIO";
        case PortKind::pitch: return "PITCH";
        case PortKind::cv: return "CV";
        case PortKind::gate: return "GATE";
    }
    // Reached only for a value outside the named kinds. With no default label in the switch, a
    // compiler can warn when a new kind is left without a name.
    return "SIGNAL";
}

// Non-finite input becomes 0, and that includes positive infinity, which a plain clamp would turn
// into 1. NaN has to be caught beforehand because std::clamp would hand it back unchanged.
float clamp01 (float value)
{
    if (! std::isfinite (value))
        return 0.0f;
    return std::clamp (value, 0.0f, 1.0f);
}

// Maps 0..1 to the parameter's own range, along a logarithmic curve if the descriptor asks for it
// and the range allows it, otherwise in a straight line. Input outside 0..1 is clamped, and
// non-finite input gives the minimum. toNormalised is the way back, but there a non-finite value
// stands for the default.
double ParameterDescriptor::fromNormalised (double normalised) const
{
    const double a = minimum, b = maximum;
    if (! std::isfinite (normalised))
        return a;
    normalised = std::clamp (normalised, 0.0, 1.0);
    // The two ends return the stored limits themselves. Computed through pow or the span, the
    // maximum could come out slightly off through rounding.
    if (normalised == 0.0)
        return a;
    if (normalised == 1.0)
        return b;
    // Equal steps of the input multiply the value by equal factors. With a range of 20 to 20000,
    // 0.5 gives 20 * 1000^0.5, about 632.5, where a straight line would give 10010. The ratio
    // needs a minimum above 0, so a logarithmic parameter that starts at 0 or below is mapped
    // linearly.
    if (logarithmic && a > 0.0 && b > a)
        return a * std::pow (b / a, normalised);
    const float span = maximum - minimum; // the span is taken in single precision
    // A range of -5 to 5 at 0.75 has a span of 10 and gives -5 + 7.5 = 2.5. Taking the span in
    // double precision instead could change the last digits of the result.
    return a + (double) span * normalised;
}

// The inverse of fromNormalised: it uses the logarithmic curve under the same conditions, so that
// a value converted there and back returns to its place apart from rounding. Both branches must be
// changed together with their counterparts.
double ParameterDescriptor::toNormalised (double value) const
{
    const double a = minimum, b = maximum;
    // An empty or reversed range has no position to report. Leaving here keeps the divisions below
    // from dividing by zero and std::clamp from getting its limits in the wrong order.
    if (a >= b)
        return 0.0;
    // Replaced before the clamp, so the default is itself held to the range.
    if (! std::isfinite (value))
        value = defaultValue;
    value = std::clamp (value, a, b);
    // The clamp has made value at least a, and b is greater than a here, so both logarithms are
    // defined and the divisor is above 0. In a range of 20 to 20000, 200 gives log 10 / log 1000,
    // a third.
    if (logarithmic && a > 0.0)
        return std::log (value / a) / std::log (b / a);
    // With a range of -5 to 5, 2.5 gives 7.5 / 10 = 0.75.
    return (value - a) / (b - a);
}

// Clamped again after the narrowing to float, since rounding can carry a double just inside a
// limit to a float beyond it. rebuildHostControls stores the result directly as the parameter's
// value, so it has to lie within the range.
float ParameterDescriptor::fromNormalisedClamped (float normalised) const
{
    return std::clamp ((float) fromNormalised (normalised), minimum, maximum);
}

// Decides in three stages. Types 94 to 96 go by parameter index before a descriptor is looked up;
// types 91 to 93 go by index after the lookup has confirmed that the parameter exists; the other
// types go by the parameter's id. For the six types decided by index, reordering their parameters
// changes which ones can be targeted, without an id list showing it.
bool isTargetableParameter (ModuleType type, int parameterIndex)
{
    const int t = (int) type;
    // chrome-current: indexes 0 to 8 and 10. Index 9 is left out, so inserting a parameter before
    // it would exclude a different one.
    if (t == 94)
        return parameterIndex >= 0 && parameterIndex < 11 && parameterIndex != 9;
    // velvet-choir: the same bounds, but here index 3 is the exception, so 0 to 2 and 4 to 10 are
    // accepted.
    if (t == 95)
        return parameterIndex >= 0 && parameterIndex < 11 && parameterIndex != 3;
    // drift-ensemble: an unbroken run, indexes 0 to 9.
    if (t == 96)
        return parameterIndex >= 0 && parameterIndex < 10;

    auto parameter = getParameterDescriptor (type, parameterIndex);
    // The type needs its own check because the lookup succeeds for an invalid type with the
    // parameters of row 0. Without it, such a type would be judged by the ids of midi-cv.
    if (! parameter || ! isValidModuleType (t))
        return false;
    // echo-atlas, and below it aether-vault and triad-furnace. The lookup has already ruled out
    // negative indexes and those past the end, so an upper limit is enough: here 0 to 13 pass and
    // 14 does not.
    if (t == 91)
        return parameterIndex < 14;
    if (t == 92)
        return parameterIndex < 11;
    if (t == 93)
        return parameterIndex < 12;

    const std::string_view id = parameter->id;
    if (contains (nonTargetableIds, id))
        return false;
    // Whole families are refused by their first four letters, so "gate2" or "step12" need no entry
    // in the list above. This comes before the list of accepted ids, so adding such an id there
    // would have no effect.
    if (id.size() >= 4 && (id.starts_with ("gate") || id.starts_with ("step") || id.starts_with ("mute")))
        return false;
    // An id found in neither list is refused, so a new parameter of these types cannot be targeted
    // until its id is added to targetableIds. "cutoff" ends here with true, while "wave" has
    // already been turned away by the first list.
    return contains (targetableIds, id);
}

} // namespace vemla::orvek
