/*
 * Builds, prepares, empties and tears down the rack engine, and holds the small lookups other
 * engine code leans on. Construction allocates the snapshot buffers and the hosted pools, then
 * ends in the same reset that later empties the rack. Preparing for a sample rate is the gentler
 * path: it recomputes what depends on the rate and restarts running state, while modules,
 * parameters and cables stay. Both paths write slots, port buffers and read-outs directly, without
 * locks, so neither may overlap a running block.
 */
#include "engine/RackEngine.h"

#include "hosted/chance/ChanceGardenPool.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/granular/GranularFieldPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "hosted/particle/ParticleLoomPool.h"
#include "hosted/resonant/ResonantBodyPool.h"
#include "hosted/spectrum/SpectrumVoicePool.h"
#include "hosted/tidal/TidalFunctionPool.h"
#include "modules/dsp/PrismWavetableBank.h"
#include "hosted/vectorfold/VectorFoldPool.h"
#include "modules/ModuleFrame.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Pins the size of one command ring entry, so a change to EngineCommand that alters it stops the
// build. The 16,384 entries come to 2 MiB.
static_assert (sizeof (SequencedCommand) == 128);

// Counts reach one past the highest output index, not the number of outputs: a module with outputs
// 0 and 3 gets 4, so every index below the count can be used directly. Outputs at or beyond
// maxPortsPerDirection are skipped.
std::array<std::uint8_t, numModuleTypes> computeOutputCounts()
{
    std::array<std::uint8_t, numModuleTypes> counts{};
    for (auto& descriptor : getModuleDescriptors())
    {
        // The main output has no output ports but keeps two outputs for its meters.
        int count = descriptor.type == ModuleType::audioOutput ? 2 : 0;
        for (auto& port : descriptor.ports)
            if (port.direction == PortDirection::output && port.index < maxPortsPerDirection)
                count = std::max (count, port.index + 1);
        counts[(size_t) descriptor.type] = (std::uint8_t) count;
    }
    return counts;
}

// The catalogue is constant data, so the table is complete before any engine exists.
const std::array<std::uint8_t, numModuleTypes> typeOutputCounts = computeOutputCounts();

// The types whose processing state, display record included, a preparation restarts.
bool restartsDisplayOnPreparation (ModuleType type) noexcept
{
    // The range test depends on the order of the enumerators: adding or moving one between
    // phaseCanopy and memoryTerrace changes which types restart their display.
    const int t = (int) type;
    return type == ModuleType::prismTable || type == ModuleType::harmonicBasin || type == ModuleType::spectralDelta ||
           (t >= (int) ModuleType::phaseCanopy && t <= (int) ModuleType::memoryTerrace);
}

double clampEngineSampleRate (double rate)
{
    // NaN has to be caught first, because its comparisons are all false and std::clamp would hand
    // it back unchanged. Infinity needs no such care and becomes the maximum rate.
    if (std::isnan (rate))
        return 44100.0;
    return std::clamp (rate, minEngineSampleRate, maxEngineSampleRate);
}
} // namespace

void makeBlankEngineBank (SequencerBank& bank) noexcept
{
    for (auto& pattern : bank.patterns)
        pattern = SequencerPattern{};
    bank.chain = {};
    bank.repeats = {};
    bank.sceneMasks = {};
    bank.currentPattern = 0;
    bank.chainLength = 1;
    bank.chainOn = 0;
    bank.recordOn = 0;
    bank.replace = 0;
    bank.armedTrack = 0;
    bank.fillMask = 0;
}

int RackEngine::outputCountOf (ModuleType type) noexcept
{
    // A type value past the table yields 0 outputs instead of an out-of-range read.
    return (int) type < numModuleTypes ? typeOutputCounts[(size_t) type] : 0;
}

RackEngine::RackEngine() : snapshots (std::make_unique<PatchSnapshot[]> (snapshotBufferCount))
{
    for (auto& bank : banks)
        makeBlankEngineBank (bank);
    for (auto& voice : midiVoices)
        voice = MidiVoice{};
    // The marker stands for no known count, so no slot starts out as already cleared past its
    // outputs.
    clearedPastOutputs.fill (unknownOutputCount);

    // Provisional values for 48,000 Hz, in force until prepare() supplies the real rate; the ramp
    // of 240 samples below is 5 ms at that rate.
    updateTimingConstants (48000.0);
    rateConstants = makeRateConstants (48000.0);
    tables.compute();
    rampSamples = 240;
    resetMidiState();

    wavetables = getPrismWavetableBank();

    spectrumVoicePool = std::make_unique<SpectrumVoicePool>();
    resonantBodyPool = std::make_unique<ResonantBodyPool>();
    particleLoomPool = std::make_unique<ParticleLoomPool>();
    tidalFunctionPool = std::make_unique<TidalFunctionPool>();
    chanceGardenPool = std::make_unique<ChanceGardenPool>();
    vectorFoldPool = std::make_unique<VectorFoldPool>();
    granularFieldPool = std::make_unique<GranularFieldPool>();
    grainCitadelPool = std::make_unique<GrainCitadelPool>();
    delayEffectsPool = std::make_unique<DelayEffectsPool>();
    modulationEffectsPool = std::make_unique<ModulationEffectsPool>();

    // Has to come after every pool exists, since the reset calls clearAll() on each of them.
    resetRackState();
}

RackEngine::~RackEngine()
{
    // Resetting the pools here destroys them while every other member is still alive; left to the
    // implicit destruction, the private members declared after them would go first.
    modulationEffectsPool.reset();
    delayEffectsPool.reset();
    grainCitadelPool.reset();
    granularFieldPool.reset();
    vectorFoldPool.reset();
    chanceGardenPool.reset();
    tidalFunctionPool.reset();
    particleLoomPool.reset();
    resonantBodyPool.reset();
    spectrumVoicePool.reset();
}

void RackEngine::prepare (double rate)
{
    // The clamped rate is stored first because the constants, the ramp and the pools below all
    // take it from the member, not from the argument.
    sampleRate = clampEngineSampleRate (rate);
    sampleTime = (float) (1.0 / sampleRate);
    updateTimingConstants (sampleRate);
    rateConstants = makeRateConstants (sampleRate);
    rampSamples = samplesForDuration (0.005, sampleRate);

    spectrumVoicePool->prepare (sampleRate);
    resonantBodyPool->prepare (sampleRate);
    particleLoomPool->prepare (sampleRate);
    tidalFunctionPool->prepare (sampleRate);
    chanceGardenPool->prepare (sampleRate);
    vectorFoldPool->prepare (sampleRate);
    granularFieldPool->prepare (sampleRate);
    grainCitadelPool->prepare (sampleRate);
    delayEffectsPool->prepare (sampleRate);
    modulationEffectsPool->prepare (sampleRate);

    clearClockState();

    for (int k = 0; k < maxModuleSlots; ++k)
    {
        clearModulePorts (k);
        for (auto& meter : readouts.meters[k])
            meter.store (0.0f, std::memory_order_relaxed);

        auto& slot = slots[(size_t) k];
        for (auto& channel : slot.channels)
            channel = ChannelState{};
        restartModuleStateForPreparation (slot);
        // Other types keep the display record in their slot; the published displays are cleared
        // below for every slot whatever its type.
        if (restartsDisplayOnPreparation (slot.type))
            slot.clearDisplay();

        readouts.clearDisplays (k);
    }
}

// Command rings, sequence and epoch counters and processing overrides are not touched here, so
// numbering continues across a reset.
void RackEngine::resetRackState()
{
    hostControls.fill (EngineHostControl{});
    lastAppliedHostValue.fill (0);
    resetModulation();

    for (auto& slot : slots)
        slot.makeBlank();

    for (auto& bank : banks)
        makeBlankEngineBank (bank);
    bankInUse.fill (false);
    for (auto& notes : pendingNotes)
        notes.fill (PendingRecordedNote{});

    cables.fill (EngineCable{});
    // Counts and index lists are emptied along with the cables, so no list still refers to a
    // removed cable.
    cableCount.fill (0);
    for (auto& list : cableIndex)
        list.fill (0);
    for (int k = 0; k < maxModuleSlots; ++k)
        clearModulePorts (k);

    midiVoices.fill (MidiVoice{});
    resetMidiState();

    readouts.clearAll();

    spectrumVoicePool->clearAll();
    resonantBodyPool->clearAll();
    particleLoomPool->clearAll();
    tidalFunctionPool->clearAll();
    chanceGardenPool->clearAll();
    vectorFoldPool->clearAll();
    granularFieldPool->clearAll();
    grainCitadelPool->clearAll();
    delayEffectsPool->clearAll();
    modulationEffectsPool->clearAll();
}

// In place: a default record on the stack would be large for an audio thread.
void RackEngine::resetModulation() noexcept
{
    modulation.targets.fill (ModulationTarget{});
    modulation.pairs.fill (MorphPair{});
    modulation.targetCount = 0;
    modulation.pairCount = 0;
    modulation.morphCvModule = 0;
    modulation.morphCvPort = 0;
    modulation.morphCvSlot = unresolvedSlot;
    modulation.morphDepth = 1.0f;
    modulation.sceneAMacros.fill (0.0f);
    modulation.sceneBMacros.fill (0.0f);
    modulation.morphEnabled = false;

    // The smoothed values return to zero together with the first-pass flag, leaving the same state
    // as a newly built engine.
    smoothedMacros.fill (0.0f);
    smoothedMorph = 0.0f;
    macroEvaluationCounter = 0;
    macroFirstPass = true;
}

void RackEngine::resetMidiState() noexcept
{
    midi = MidiState{};
}

void RackEngine::clearClockState() noexcept
{
    // Two counters are carried over the wipe. The voices in midiVoices are not cleared here, so
    // the note ages continue rather than restart beside them.
    const auto ageCounter = midi.noteAgeCounter;
    const auto stealRotation = midi.stealRotation;
    midi = MidiState{};
    midi.noteAgeCounter = ageCounter;
    midi.stealRotation = stealRotation;
}

// Scans the engine's own slots rather than the published ids. The active test matters because an
// id alone does not show that a slot is in use; -1 means no active slot matches.
int RackEngine::findModuleSlot (std::uint32_t moduleId) const noexcept
{
    for (int k = 0; k < maxModuleSlots; ++k)
        if (slots[(size_t) k].active && slots[(size_t) k].moduleId == moduleId)
            return k;
    return -1;
}

int RackEngine::findCableSlot (std::int32_t cableId) const noexcept
{
    for (int c = 0; c < maxCables; ++c)
        if (cables[(size_t) c].active && cables[(size_t) c].cableId == cableId)
            return c;
    return -1;
}

void RackEngine::clearModulePorts (int slotIndex) noexcept
{
    // Clears both of the slot's buffers, so it does not matter which one is current, and
    // currentPortSide can stay as it is.
    for (auto& side : portBuffers[(size_t) slotIndex])
        for (auto& port : side)
            port.clear();
}

void RackEngine::updateTimingConstants (double rate) noexcept
{
    timing = makeTimingConstants (rate);
}

void RackEngine::overrideProcessing (ModuleType type, ModuleProcessFunction function) noexcept
{
    if ((int) type < numModuleTypes)
        processingOverrides[(size_t) type] = function;
}

} // namespace vemla::orvek
