/*
 * Connects a module type's number to the code that runs it and to the state it keeps. For
 * processing, processModule asks processingFor for a function, which prefers an engine override
 * over the built-in table, and then calls it with a context for that slot. The state side runs
 * apart from this: a full initialisation builds the state struct when a module takes a slot, and a
 * preparation rebuilds it for a shorter list of types. A processing function reads its state by
 * struct type, so the struct reset here must be the one that function asks for.
 */
#include "modules/ModuleFrame.h"

#include "modules/AnalogOscillators.h"
#include "modules/MemoryTerrace.h"
#include "modules/PhaseCanopy.h"
#include "modules/PrismTable.h"
#include "modules/FormantRidge.h"
#include "modules/HarmonicBasin.h"
#include "modules/ChaoticSources.h"
#include "modules/CoreUtilities.h"
#include "modules/ClocksAndDividers.h"
#include "modules/CoreVoices.h"
#include "modules/LadderDiodeTwinFilters.h"
#include "modules/EnvelopesAndGates.h"
#include "modules/FunctionGenerators.h"
#include "modules/HostedHandOver.h"
#include "modules/InlineEffects.h"
#include "modules/MatrixSequencer.h"
#include "modules/MidiBridges.h"
#include "modules/PercussionVoices.h"
#include "modules/RandomTextures.h"
#include "modules/SamplePlayers.h"
#include "modules/SpectralFilters.h"
#include "modules/RhythmLatticeAndStateRiver.h"
#include "modules/VoltageUtilities.h"
#include "modules/MixersAndRouters.h"
#include "modules/LogicAndGates.h"
#include "modules/ImpulseTerrain.h"
#include "modules/SidebandWeave.h"
#include "modules/VoltageCarouselAndHarmonyGrid.h"

namespace vemla::orvek
{

// One line per type; a type without a line, and any type number past the catalogue, has no
// processing and leaves its outputs as the block loop cleared them.
ModuleProcessFunction processingFunctionOf (ModuleType type) noexcept
{
    // Only a function pointer is chosen here; nothing runs and no slot is touched, so the lookup
    // depends on the type alone.
    switch (type)
    {
        case ModuleType::midiCv:
            return processMidiCv;
        case ModuleType::vco:
            return processVco;
        case ModuleType::vcf:
            return processVcf;
        case ModuleType::vca:
            return processVca;
        case ModuleType::lfo:
            return processLfo;
        case ModuleType::mixer:
            return processMixer;
        case ModuleType::adsr:
            return processAdsr;
        case ModuleType::audioOutput:
            return processAudioOutput;
        case ModuleType::noise:
            return processNoise;
        case ModuleType::attenuverter:
            return processAttenuverter;
        case ModuleType::multiple:
            return processMultiple;
        case ModuleType::keybedBridge:
            return processKeybedBridge;
        case ModuleType::hostInlet:
            return processHostInlet;
        case ModuleType::midiPulseBridge:
            return processMidiPulseBridge;
        case ModuleType::midiExpressionBridge:
            return processMidiExpressionBridge;
        case ModuleType::midiControlBank:
            return processMidiControlBank;
        case ModuleType::midiTriggerGrid:
            return processMidiTriggerGrid;
        case ModuleType::matrixSequencer:
            return processMatrixSequencer;
        case ModuleType::clipCell:
            return processClipCell;
        case ModuleType::sliceHarbor:
            return processSliceHarbor;
        case ModuleType::hitConstellation:
            return processHitConstellation;
        case ModuleType::crossroadsMatrix:
            return processCrossroadsMatrix;
        case ModuleType::stageMix:
            return processStageMix;
        case ModuleType::pathfinder:
            return processPathfinder;
        case ModuleType::blendArray:
            return processBlendArray;
        case ModuleType::stereoLathe:
            return processStereoLathe;
        case ModuleType::vectorPlane:
            return processVectorPlane;
        case ModuleType::logicArray:
            return processLogicArray;
        case ModuleType::memoryGates:
            return processMemoryGates;
        case ModuleType::gateJury:
            return processGateJury;
        case ModuleType::windowScout:
            return processWindowScout;
        case ModuleType::edgeLantern:
            return processEdgeLantern;
        case ModuleType::decisionMesh:
            return processDecisionMesh;
        case ModuleType::clockwork:
            return processClockwork;
        case ModuleType::pulseOrchestra:
            return processPulseOrchestra;
        case ModuleType::eventOrvek:
            return processEventOrvek;
        case ModuleType::ratioMesh:
            return processRatioMesh;
        case ModuleType::pitchCompass:
            return processPitchCompass;
        case ModuleType::voltagePalette:
            return processVoltagePalette;
        case ModuleType::mirrorLab:
            return processMirrorLab;
        case ModuleType::rhythmLattice:
            return processRhythmLattice;
        case ModuleType::busBranch:
            return processBusBranch;
        case ModuleType::voltageAlgebra:
            return processVoltageAlgebra;
        case ModuleType::stateRiver:
            return processStateRiver;
        case ModuleType::intervalLedger:
            return processIntervalLedger;
        case ModuleType::sampleSlew:
            return processSampleSlew;
        case ModuleType::staticEcology:
            return processStaticEcology;
        case ModuleType::entropyAtlas:
            return processEntropyAtlas;
        case ModuleType::dustChoir:
            return processDustChoir;
        case ModuleType::chaosOrbit:
            return processChaosOrbit;
        case ModuleType::phaseAtlas:
            return processPhaseAtlas;
        case ModuleType::emberGate:
            return processEmberGate;
        case ModuleType::foldChamber:
            return processFoldChamber;
        case ModuleType::dynamicTrace:
            return processDynamicTrace;
        case ModuleType::transientQuartet:
            return processTransientQuartet;
        case ModuleType::harmonicPress:
            return processHarmonicPress;
        case ModuleType::rasterMill:
            return processRasterMill;
        case ModuleType::contourBank:
            return processContourBank;
        case ModuleType::undertoneArray:
            return processUndertoneArray;
        case ModuleType::prismTable:
            return processPrismTable;
        case ModuleType::phaseAlloy:
            return processPhaseAlloy;
        case ModuleType::tetraFoundry:
            return processTetraFoundry;
        case ModuleType::swarmHelix:
            return processSwarmHelix;
        case ModuleType::spectralDelta:
            return processSpectralDelta;
        case ModuleType::toneHorizon:
            return processToneHorizon;
        case ModuleType::ladderOrvek:
            return processLadderOrvek;
        case ModuleType::diodeRidge:
            return processDiodeRidge;
        case ModuleType::twinMorph:
            return processTwinMorph;
        case ModuleType::formantChamber:
            return processFormantChamber;
        case ModuleType::formantRidge:
            return processFormantRidge;
        case ModuleType::harmonicBasin:
            return processHarmonicBasin;
        case ModuleType::phaseCanopy:
            return processPhaseCanopy;
        case ModuleType::memoryTerrace:
            return processMemoryTerrace;
        case ModuleType::voltageCarousel:
            return processVoltageCarousel;
        case ModuleType::harmonyGrid:
            return processHarmonyGrid;
        case ModuleType::arcWeaver:
            return processArcWeaver;
        case ModuleType::waypointFunction:
            return processWaypointFunction;
        case ModuleType::curveAtelier:
            return processCurveAtelier;
        case ModuleType::impulseTerrain:
            return processImpulseTerrain;
        case ModuleType::sidebandWeave:
            return processSidebandWeave;
        case ModuleType::impactVoice:
            return processImpactVoice;
        case ModuleType::kineticSkin:
            return processKineticSkin;
        case ModuleType::alloySwarm:
            return processAlloySwarm;
        case ModuleType::spectrumVoice:
            return processSpectrumVoice;
        case ModuleType::resonantBody:
            return processResonantBody;
        case ModuleType::particleLoom:
            return processParticleLoom;
        case ModuleType::tidalFunction:
            return processTidalFunction;
        case ModuleType::chanceGarden:
            return processChanceGarden;
        case ModuleType::vectorFold:
            return processVectorFold;
        case ModuleType::granularField:
            return processGranularField;
        case ModuleType::grainCitadel:
            return processGrainCitadel;
        // These three types share one function. It is handed the slot through its context, so
        // slot.type is still there for it to read; a change to that function reaches all three.
        case ModuleType::echoAtlas:
        case ModuleType::aetherVault:
        case ModuleType::triadFurnace:
            return processDelayEffect;
        // As above, three types run through a single function, with the slot in the context
        // telling which of them is being processed.
        case ModuleType::chromeCurrent:
        case ModuleType::velvetChoir:
        case ModuleType::driftEnsemble:
            return processModulationEffect;
        // The null result is a normal answer and callers have to test for it. Because a default
        // exists, a compiler's check for unhandled enumerators normally stays quiet, so a new type
        // without a case here simply produces no output.
        default:
            return nullptr;
    }
}

// An override replaces the built-in function for a type as a whole, in whichever slots of this
// engine hold that type. An empty table entry means no override, and the built-in choice then
// applies.
ModuleProcessFunction RackEngine::processingFor (ModuleType type) const noexcept
{
    // The bound has to be tested before the table is indexed. A type equal to numModuleTypes would
    // read one entry past the last catalogued type; with the test it skips the table, falls to the
    // default case below and ends up with no processing.
    if ((int) type < numModuleTypes)
        if (auto replacement = processingOverrides[(size_t) type])
            return replacement;
    return processingFunctionOf (type);
}

// Runs one slot for one step: the percussion functions, for example, write a single voltage per
// channel and output on each call. slotIndex is used as an index without a check here, so the
// caller must pass a valid one.
void RackEngine::processModule (int slotIndex, const PortArray& inputs, PortArray& outputs)
{
    auto& slot = slots[(size_t) slotIndex];
    // The function is looked up on every call, so a changed slot type or override takes effect at
    // the next one. With a null result the outputs are not written at all.
    if (auto process = processingFor (slot.type))
    {
        // The context is a local object that ends with this call, so a processing function must
        // not keep a pointer to it. What has to last until the next call belongs in the slot.
        ModuleContext context { *this, slot, slotIndex, inputs, outputs };
        process (context);
    }
}

// The choice rests on slot.type alone, so the new type must be stored in the slot before this is
// called. Calling it for a module that is already running discards what its state had built up.
void initialiseModuleState (ModuleSlot& slot) noexcept
{
    switch (slot.type)
    {
        // The three percussion types read the same PercussionState, though each uses its fields in
        // its own way. Kinetic-skin's exciter level and alloy-swarm's metal low-pass are kept in
        // the slot's channel states instead, outside the struct reset here.
        case ModuleType::impactVoice:
        case ModuleType::kineticSkin:
        case ModuleType::alloySwarm:
            slot.resetState<PercussionState>();
            break;
        case ModuleType::vcf:
            slot.resetState<VcfDisplayRecord>();
            break;
        case ModuleType::prismTable:
            slot.resetState<PrismTableState>();
            break;
        case ModuleType::phaseAlloy:
            slot.resetState<PhaseAlloyState>();
            break;
        case ModuleType::tetraFoundry:
            slot.resetState<TetraFoundryState>();
            break;
        case ModuleType::noise:
            slot.resetState<NoiseState>();
            break;
        case ModuleType::midiPulseBridge:
            slot.resetState<PulseBridgeState>();
            break;
        case ModuleType::midiExpressionBridge:
            slot.resetState<ExpressionBridgeState>();
            break;
        case ModuleType::midiControlBank:
            slot.resetState<ControlBankState>();
            break;
        case ModuleType::matrixSequencer:
            slot.resetState<MatrixSequencerState>();
            break;
        case ModuleType::spectralDelta:
            slot.resetState<SpectralDeltaState>();
            break;
        case ModuleType::toneHorizon:
            slot.resetState<ToneHorizonState>();
            break;
        case ModuleType::ladderOrvek:
            slot.resetState<LadderState>();
            break;
        case ModuleType::diodeRidge:
            slot.resetState<DiodeRidgeState>();
            break;
        case ModuleType::twinMorph:
            slot.resetState<TwinMorphState>();
            break;
        case ModuleType::formantChamber:
            slot.resetState<FormantChamberState>();
            break;
        case ModuleType::formantRidge:
            slot.resetState<FormantRidgeState>();
            break;
        case ModuleType::harmonicBasin:
            slot.resetState<HarmonicBasinState>();
            break;
        case ModuleType::pulseOrchestra:
            slot.resetState<PulseOrchestraState>();
            break;
        case ModuleType::pathfinder:
            slot.resetState<PathfinderState>();
            break;
        case ModuleType::memoryGates:
            slot.resetState<MemoryGatesState>();
            break;
        case ModuleType::gateJury:
            slot.resetState<GateJuryState>();
            break;
        case ModuleType::edgeLantern:
            slot.resetState<EdgeLanternState>();
            break;
        case ModuleType::rhythmLattice:
            slot.resetState<RhythmLatticeState>();
            break;
        case ModuleType::dustChoir:
            slot.resetState<DustChoirState>();
            break;
        case ModuleType::chaosOrbit:
            slot.resetState<ChaosOrbitState>();
            break;
        case ModuleType::phaseAtlas:
            slot.resetState<PhaseAtlasState>();
            break;
        case ModuleType::emberGate:
            slot.resetState<EmberGateState>();
            break;
        case ModuleType::contourBank:
            slot.resetState<ContourBankState>();
            break;
        case ModuleType::phaseCanopy:
            slot.resetState<PhaseCanopyState>();
            break;
        // The struct for this type is called MemoryTerrace, without the State ending that most of
        // its neighbours carry.
        case ModuleType::memoryTerrace:
            slot.resetState<MemoryTerrace>();
            break;
        case ModuleType::voltageCarousel:
            slot.resetState<CarouselState>();
            break;
        case ModuleType::harmonyGrid:
            slot.resetState<HarmonyGridState>();
            break;
        case ModuleType::arcWeaver:
            slot.resetState<ArcWeaverState>();
            break;
        case ModuleType::curveAtelier:
            slot.resetState<CurveAtelierState>();
            break;
        case ModuleType::impulseTerrain:
            slot.resetState<ImpulseTerrainState>();
            break;
        // This type starts through its own function rather than a plain reset here. The
        // preparation path below comes through this case too, so both ways of starting share that
        // one function.
        case ModuleType::sidebandWeave:
            initialiseSidebandWeave (slot);
            break;
        // A type without a case gets no state struct from this function. If its processing starts
        // to call slot.state for a struct, a case has to be added above, or it would read whatever
        // the slot holds.
        default:
            break;
    }
}

// Covers fewer types than initialiseModuleState does. Formant-ridge and dust-choir, for instance,
// are initialised above but are not listed here, so a preparation leaves their state as it was;
// the same holds for the percussion voices, which can go on ringing across it.
void restartModuleStateForPreparation (ModuleSlot& slot) noexcept
{
    switch (slot.type)
    {
        case ModuleType::vcf: // its type state is only the display record
            slot.resetState<VcfDisplayRecord>();
            break;
        // Each type in this list also has a case in initialiseModuleState, and that pairing must
        // hold. A type added only here would have its state cleared and then never given its
        // starting values.
        case ModuleType::prismTable:
        case ModuleType::harmonicBasin:
        case ModuleType::spectralDelta:
        case ModuleType::phaseCanopy:
        case ModuleType::toneHorizon:
        case ModuleType::ladderOrvek:
        case ModuleType::diodeRidge:
        case ModuleType::twinMorph:
        case ModuleType::formantChamber:
        case ModuleType::voltageCarousel:
        case ModuleType::phaseAtlas:
        case ModuleType::curveAtelier:
        case ModuleType::impulseTerrain:
        case ModuleType::sidebandWeave:
        case ModuleType::memoryTerrace:
            // The clearing must come before the initialisation, since the other order would wipe
            // the starting values just set.
            slot.clearTypeState();
            // Drops a reset that was still waiting, as the state is being rebuilt here anyway.
            slot.resetPending = 0;
            // Going through the common initialiser keeps one definition of each type's starting
            // state, so a preparation and a newly placed module begin alike.
            initialiseModuleState (slot);
            break;
        // Types outside the lists above are left entirely alone, including any reset still pending
        // on them.
        default:
            break;
    }
}

} // namespace vemla::orvek
