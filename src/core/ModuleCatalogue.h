/*
 * Declares the lookup tables that turn a module type into its fixed description. A ModuleType
 * picks a ModuleDescriptor, whose spans lead on to its ports and parameters. A parameter is
 * addressed by its position in the list, a port by its direction and index through findPort. The
 * descriptors hold only pointers and spans, so the text and arrays behind them must outlive every
 * descriptor. A raw number should pass isValidModuleType before it is cast to a type.
 */
#pragma once
// The constant description of every module type: ports, parameters, limits and panel widths.
// Every subsystem indexes into it; it never changes at run time.

#include <cstdint>
#include <optional>
#include <span>

namespace vemla::orvek
{

// One more than the last enumerator, driftEnsemble = 96; isValidModuleType takes its upper bound
// from here, so a type added to the enum needs this raised too.
inline constexpr int numModuleTypes = 97;
inline constexpr int maxParameters = 32;

// The values run from 0 to 96 without a gap, which lets a plain range check stand for membership.
enum class ModuleType : std::uint8_t
{
    midiCv = 0,
    vco = 1,
    vcf = 2,
    vca = 3,
    lfo = 4,
    mixer = 5,
    adsr = 6,
    audioOutput = 7,
    noise = 8,
    attenuverter = 9,
    multiple = 10,
    spectrumVoice = 11,
    resonantBody = 12,
    particleLoom = 13,
    tidalFunction = 14,
    chanceGarden = 15,
    vectorFold = 16,
    granularField = 17,
    matrixSequencer = 18,
    sampleSlew = 19,
    logicArray = 20,
    pitchCompass = 21,
    clockwork = 22,
    pulseOrchestra = 23,
    arcWeaver = 24,
    prismTable = 25,
    impactVoice = 26,
    harmonyGrid = 27,
    crossroadsMatrix = 28,
    voltagePalette = 29,
    stageMix = 30,
    pathfinder = 31,
    mirrorLab = 32,
    clipCell = 33,
    memoryGates = 34,
    eventOrvek = 35,
    phaseAlloy = 36,
    gateJury = 37,
    windowScout = 38,
    tetraFoundry = 39,
    kineticSkin = 40,
    ratioMesh = 41,
    sliceHarbor = 42,
    rhythmLattice = 43,
    harmonicBasin = 44,
    blendArray = 45,
    staticEcology = 46,
    formantRidge = 47,
    emberGate = 48,
    hitConstellation = 49,
    waypointFunction = 50,
    busBranch = 51,
    edgeLantern = 52,
    stereoLathe = 53,
    foldChamber = 54,
    voltageAlgebra = 55,
    dynamicTrace = 56,
    transientQuartet = 57,
    decisionMesh = 58,
    stateRiver = 59,
    swarmHelix = 60,
    harmonicPress = 61,
    vectorPlane = 62,
    rasterMill = 63,
    keybedBridge = 64,
    entropyAtlas = 65,
    contourBank = 66,
    hostInlet = 67,
    midiPulseBridge = 68,
    midiExpressionBridge = 69,
    dustChoir = 70,
    chaosOrbit = 71,
    intervalLedger = 72,
    spectralDelta = 73,
    midiControlBank = 74,
    midiTriggerGrid = 75,
    alloySwarm = 76,
    undertoneArray = 77,
    phaseCanopy = 78,
    toneHorizon = 79,
    ladderOrvek = 80,
    diodeRidge = 81,
    twinMorph = 82,
    formantChamber = 83,
    voltageCarousel = 84,
    phaseAtlas = 85,
    curveAtelier = 86,
    impulseTerrain = 87,
    sidebandWeave = 88,
    memoryTerrace = 89,
    grainCitadel = 90,
    echoAtlas = 91,
    aetherVault = 92,
    triadFurnace = 93,
    chromeCurrent = 94,
    velvetChoir = 95,
    driftEnsemble = 96,
};

enum class PortKind : std::uint8_t
{
    audio = 0,
    pitch = 1,
    cv = 2,
    gate = 3,
};

enum class PortDirection : std::uint8_t
{
    input = 0,
    output = 1,
};

struct PortDescriptor
{
    const char* id;
    const char* label;
    PortDirection direction;
    PortKind kind;
    std::uint8_t index; // number among the ports of its direction
};

struct ParameterDescriptor
{
    const char* id;
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    const char* unit; // empty when the value has no unit
    bool logarithmic;

    double fromNormalised (double normalised) const;
    double toNormalised (double value) const;
    float fromNormalisedClamped (float normalised) const;
};

struct ModuleDescriptor
{
    ModuleType type;
    const char* id;
    const char* displayName;
    const char* category;
    const char* description;
    unsigned widthHp;
    std::span<const PortDescriptor> ports; // inputs first
    std::span<const ParameterDescriptor> parameters; // list position = parameter index

    // As inputs come first in ports, the outputs start at list position numInputs().
    int numInputs() const;
    int numOutputs() const;
    // Ports are found by (direction, index), never by list position.
    const PortDescriptor* findPort (PortDirection direction, int index) const;
};

std::span<const ModuleDescriptor> getModuleDescriptors();
// The reference cannot report a failure: a bad type quietly yields the midiCv entry, so check the
// number beforehand where that matters.
const ModuleDescriptor& getModuleDescriptor (ModuleType type); // a type above 96 reads as type 0
// Returns a copy, but its id, label and unit still point at the shared text. Test the optional
// before reading it.
std::optional<ParameterDescriptor> getParameterDescriptor (ModuleType type, int parameterIndex);
int getMaxInstances (ModuleType type);
const char* getPortKindName (PortKind kind);
float clamp01 (float value);
bool isTargetableParameter (ModuleType type, int parameterIndex);

// Takes an int so that the test can come before the cast to the 8-bit enum. Cast first, 256 would
// wrap to 0 and pass for midiCv; here 256 and -1 are both refused, and 96 is the highest number
// accepted.
inline bool isValidModuleType (int typeNumber) { return typeNumber >= 0 && typeNumber < numModuleTypes; }

} // namespace vemla::orvek
