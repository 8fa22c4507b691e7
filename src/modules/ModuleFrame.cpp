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

void RackEngine::processModule (int slotIndex, const PortArray& inputs, PortArray& outputs)
{
    auto& slot = slots[(size_t) slotIndex];
    ModuleContext context { *this, slot, slotIndex, inputs, outputs };

    if ((int) slot.type < numModuleTypes)
    {
        if (auto replacement = processingOverrides[(size_t) slot.type])
        {
            replacement (context);
            return;
        }
    }

    // One line per type; a type without a line, and any type number past the catalogue, leaves
    // its outputs as the block loop cleared them.
    switch (slot.type)
    {
        case ModuleType::midiCv:
            processMidiCv (context);
            break;
        case ModuleType::vco:
            processVco (context);
            break;
        case ModuleType::vcf:
            processVcf (context);
            break;
        case ModuleType::vca:
            processVca (context);
            break;
        case ModuleType::lfo:
            processLfo (context);
            break;
        case ModuleType::mixer:
            processMixer (context);
            break;
        case ModuleType::adsr:
            processAdsr (context);
            break;
        case ModuleType::audioOutput:
            processAudioOutput (context);
            break;
        case ModuleType::noise:
            processNoise (context);
            break;
        case ModuleType::attenuverter:
            processAttenuverter (context);
            break;
        case ModuleType::multiple:
            processMultiple (context);
            break;
        case ModuleType::keybedBridge:
            processKeybedBridge (context);
            break;
        case ModuleType::hostInlet:
            processHostInlet (context);
            break;
        case ModuleType::midiPulseBridge:
            processMidiPulseBridge (context);
            break;
        case ModuleType::midiExpressionBridge:
            processMidiExpressionBridge (context);
            break;
        case ModuleType::midiControlBank:
            processMidiControlBank (context);
            break;
        case ModuleType::midiTriggerGrid:
            processMidiTriggerGrid (context);
            break;
        case ModuleType::matrixSequencer:
            processMatrixSequencer (context);
            break;
        case ModuleType::clipCell:
            processClipCell (context);
            break;
        case ModuleType::sliceHarbor:
            processSliceHarbor (context);
            break;
        case ModuleType::hitConstellation:
            processHitConstellation (context);
            break;
        case ModuleType::crossroadsMatrix:
            processCrossroadsMatrix (context);
            break;
        case ModuleType::stageMix:
            processStageMix (context);
            break;
        case ModuleType::pathfinder:
            processPathfinder (context);
            break;
        case ModuleType::blendArray:
            processBlendArray (context);
            break;
        case ModuleType::stereoLathe:
            processStereoLathe (context);
            break;
        case ModuleType::vectorPlane:
            processVectorPlane (context);
            break;
        case ModuleType::logicArray:
            processLogicArray (context);
            break;
        case ModuleType::memoryGates:
            processMemoryGates (context);
            break;
        case ModuleType::gateJury:
            processGateJury (context);
            break;
        case ModuleType::windowScout:
            processWindowScout (context);
            break;
        case ModuleType::edgeLantern:
            processEdgeLantern (context);
            break;
        case ModuleType::decisionMesh:
            processDecisionMesh (context);
            break;
        case ModuleType::clockwork:
            processClockwork (context);
            break;
        case ModuleType::pulseOrchestra:
            processPulseOrchestra (context);
            break;
        case ModuleType::eventOrvek:
            processEventOrvek (context);
            break;
        case ModuleType::ratioMesh:
            processRatioMesh (context);
            break;
        case ModuleType::pitchCompass:
            processPitchCompass (context);
            break;
        case ModuleType::voltagePalette:
            processVoltagePalette (context);
            break;
        case ModuleType::mirrorLab:
            processMirrorLab (context);
            break;
        case ModuleType::rhythmLattice:
            processRhythmLattice (context);
            break;
        case ModuleType::busBranch:
            processBusBranch (context);
            break;
        case ModuleType::voltageAlgebra:
            processVoltageAlgebra (context);
            break;
        case ModuleType::stateRiver:
            processStateRiver (context);
            break;
        case ModuleType::intervalLedger:
            processIntervalLedger (context);
            break;
        case ModuleType::sampleSlew:
            processSampleSlew (context);
            break;
        case ModuleType::staticEcology:
            processStaticEcology (context);
            break;
        case ModuleType::entropyAtlas:
            processEntropyAtlas (context);
            break;
        case ModuleType::dustChoir:
            processDustChoir (context);
            break;
        case ModuleType::chaosOrbit:
            processChaosOrbit (context);
            break;
        case ModuleType::phaseAtlas:
            processPhaseAtlas (context);
            break;
        case ModuleType::emberGate:
            processEmberGate (context);
            break;
        case ModuleType::foldChamber:
            processFoldChamber (context);
            break;
        case ModuleType::dynamicTrace:
            processDynamicTrace (context);
            break;
        case ModuleType::transientQuartet:
            processTransientQuartet (context);
            break;
        case ModuleType::harmonicPress:
            processHarmonicPress (context);
            break;
        case ModuleType::rasterMill:
            processRasterMill (context);
            break;
        case ModuleType::contourBank:
            processContourBank (context);
            break;
        case ModuleType::undertoneArray:
            processUndertoneArray (context);
            break;
        case ModuleType::prismTable:
            processPrismTable (context);
            break;
        case ModuleType::phaseAlloy:
            processPhaseAlloy (context);
            break;
        case ModuleType::tetraFoundry:
            processTetraFoundry (context);
            break;
        case ModuleType::swarmHelix:
            processSwarmHelix (context);
            break;
        case ModuleType::spectralDelta:
            processSpectralDelta (context);
            break;
        case ModuleType::toneHorizon:
            processToneHorizon (context);
            break;
        case ModuleType::ladderOrvek:
            processLadderOrvek (context);
            break;
        case ModuleType::diodeRidge:
            processDiodeRidge (context);
            break;
        case ModuleType::twinMorph:
            processTwinMorph (context);
            break;
        case ModuleType::formantChamber:
            processFormantChamber (context);
            break;
        case ModuleType::formantRidge:
            processFormantRidge (context);
            break;
        case ModuleType::harmonicBasin:
            processHarmonicBasin (context);
            break;
        case ModuleType::phaseCanopy:
            processPhaseCanopy (context);
            break;
        case ModuleType::memoryTerrace:
            processMemoryTerrace (context);
            break;
        case ModuleType::voltageCarousel:
            processVoltageCarousel (context);
            break;
        case ModuleType::harmonyGrid:
            processHarmonyGrid (context);
            break;
        case ModuleType::arcWeaver:
            processArcWeaver (context);
            break;
        case ModuleType::waypointFunction:
            processWaypointFunction (context);
            break;
        case ModuleType::curveAtelier:
            processCurveAtelier (context);
            break;
        case ModuleType::impulseTerrain:
            processImpulseTerrain (context);
            break;
        case ModuleType::sidebandWeave:
            processSidebandWeave (context);
            break;
        case ModuleType::impactVoice:
            processImpactVoice (context);
            break;
        case ModuleType::kineticSkin:
            processKineticSkin (context);
            break;
        case ModuleType::alloySwarm:
            processAlloySwarm (context);
            break;
        case ModuleType::spectrumVoice:
            processSpectrumVoice (context);
            break;
        case ModuleType::resonantBody:
            processResonantBody (context);
            break;
        case ModuleType::particleLoom:
            processParticleLoom (context);
            break;
        case ModuleType::tidalFunction:
            processTidalFunction (context);
            break;
        case ModuleType::chanceGarden:
            processChanceGarden (context);
            break;
        case ModuleType::vectorFold:
            processVectorFold (context);
            break;
        case ModuleType::granularField:
            processGranularField (context);
            break;
        case ModuleType::grainCitadel:
            processGrainCitadel (context);
            break;
        case ModuleType::echoAtlas:
        case ModuleType::aetherVault:
        case ModuleType::triadFurnace:
            processDelayEffect (context);
            break;
        case ModuleType::chromeCurrent:
        case ModuleType::velvetChoir:
        case ModuleType::driftEnsemble:
            processModulationEffect (context);
            break;
        default:
            break;
    }
}

void initialiseModuleState (ModuleSlot& slot) noexcept
{
    switch (slot.type)
    {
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
        case ModuleType::sidebandWeave:
            initialiseSidebandWeave (slot);
            break;
        default:
            break;
    }
}

void restartModuleStateForPreparation (ModuleSlot& slot) noexcept
{
    switch (slot.type)
    {
        case ModuleType::vcf: // its type state is only the display record
            slot.resetState<VcfDisplayRecord>();
            break;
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
            slot.clearTypeState();
            slot.resetPending = 0;
            initialiseModuleState (slot);
            break;
        default:
            break;
    }
}

} // namespace vemla::orvek
