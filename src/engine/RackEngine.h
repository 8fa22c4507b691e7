#pragma once
// The audio-thread half of the plug-in: 64 module slots joined by 256 cables, run one sample at
// a time in slot order. Everything it touches is allocated when it is constructed; the message
// thread reaches it only through the command ring and the read-out tables.

#include "core/SequencerBank.h"
#include "engine/ChannelState.h"
#include "engine/EngineCable.h"
#include "engine/EngineCommand.h"
#include "engine/EngineHostControl.h"
#include "engine/EngineLimits.h"
#include "engine/EngineReadouts.h"
#include "engine/HostControlValue.h"
#include "engine/MidiTypes.h"
#include "engine/ModuleSlot.h"
#include "engine/ModuleSnapshots.h"
#include "engine/PatchSnapshot.h"
#include "engine/PortValue.h"
#include "engine/SampleSlotView.h"
#include "engine/SignalTables.h"
#include "engine/SlotRuns.h"
#include "engine/SpscRing.h"
#include "engine/TimingConstants.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace vemla::orvek
{

struct PrismWavetableBank;
class SpectrumVoicePool;
class ResonantBodyPool;
class ParticleLoomPool;
class TidalFunctionPool;
class ChanceGardenPool;
class VectorFoldPool;
class GranularFieldPool;
class GrainCitadelPool;
class DelayEffectsPool;
class ModulationEffectsPool;
struct SequencedCommand
{
    std::uint64_t sequence = 0;
    EngineCommand command{};
};

struct SequencedPatternUpdate
{
    std::uint64_t sequence = 0;
    SequencerPatternUpdate update{};
};

inline constexpr std::uint32_t commandRingSize = 16384;
inline constexpr std::uint32_t patternRingSize = 16;
inline constexpr std::uint32_t feedbackRingSize = 256;
inline constexpr std::uint32_t recordedStepRingSize = 512;
inline constexpr int snapshotBufferCount = 3;

// Macros and the morph are evaluated once every this many samples.
inline constexpr std::uint32_t macroEvaluationInterval = 16;

class RackEngine
{
public:
    RackEngine();
    ~RackEngine();

    RackEngine (const RackEngine&) = delete;
    RackEngine& operator= (const RackEngine&) = delete;

    //==============================================================================
    // Life: message thread, while no block runs.

    // Clamps the rate to 8,000..384,000 Hz, recomputes the rate-dependent values and restarts
    // every channel state; the modules, their parameters and the cables stay.
    void prepare (double sampleRate);

    // Empties the rack: no module, cable, binding or bank; the rate and the transport stay.
    void resetRackState();

    //==============================================================================
    // Audio thread.

    // Either output may be absent; so may the 64 host-control values and either input.
    void processBlock (float* outputLeft, float* outputRight, int numSamples, std::span<const RackMidiEvent> midiEvents,
                       const HostControlValue* hostControlValues, std::span<const SampleSlotView> sampleViews,
                       const float* inputLeft, const float* inputRight);

    void setHostTempo (double bpm, bool playing, double positionQuarterNotes, bool positionValid);
    bool assignSampleToModule (std::uint32_t moduleId, int sampleSlot, const BoundSample& binding);
    // A module keeps its sample bindings from block to block until a view replaces them. When the
    // audio behind views that no longer come may be gone (their publication was freed while no
    // block ran), every sample slot no view names is let go of before the block plays.
    void forgetSamplesWithoutViews (std::span<const SampleSlotView> views) noexcept;
    void applyPendingChanges();
    void applyCommand (const EngineCommand& command);
    // Installs the newest submitted snapshot, when one waits.
    void takeLatestSnapshot();
    void applySnapshot (const PatchSnapshot& snapshot);
    // False when the feedback ring is full (nothing stored).
    bool pushFeedback (const ParameterFeedback& feedback);

    void handleMidiEvent (const RackMidiEvent& event);
    // Ends the recording of a held note: its gate length goes into the step it started on.
    void finishRecordedNote (int note);

    // One evaluation of the macros and the morph; the host values may be absent.
    void applyMacrosAndMorph (const HostControlValue* hostControlValues, bool firstPass);
    void processModule (int slotIndex, const PortArray& inputs, PortArray& outputs);

    //==============================================================================
    // Message thread: appends one command; false when the ring is full (the sequence number
    // is used up even then).
    bool pushCommand (const EngineCommand& command);

    // The snapshot the message thread fills in place before it submits it. Only publications
    // serialised with the other producers may touch it.
    PatchSnapshot& backSnapshot() noexcept { return snapshots[(size_t) backIndex]; }
    // Stamps the back snapshot and hands it over; never fails, never blocks. Without the keep
    // flag a new epoch starts, so the reset it asks for cannot be skipped.
    void submitSnapshot (bool keepState);
    // False when the pattern ring is full (the sequence number is used up even then).
    bool pushSequencerPattern (const SequencerPatternUpdate& update);
    // The consumers of what the audio thread sends back; false when nothing waits.
    bool popFeedback (ParameterFeedback& feedback);
    bool popRecordedStep (RecordedStep& step);

    //==============================================================================
    // Message thread: the editor's read-outs. Every reader finds the module through the
    // published ids and gives its defaults for an absent module; none waits for the audio thread.
    OutputReading readOutput (std::uint32_t moduleId, int outputPort) const noexcept;
    float readPortMeter (std::uint32_t moduleId, int outputPort) const noexcept;
    float readModuleReadout (std::uint32_t moduleId) const noexcept;
    std::int32_t readSequencerTrackStep (std::uint32_t moduleId, int track) const noexcept;
    std::int32_t readSequencerPlayingPattern (std::uint32_t moduleId) const noexcept;
    bool readResetPending (std::uint32_t moduleId) const noexcept;
    FilterDisplay readFilterDisplay (std::uint32_t moduleId) const noexcept;
    EnvelopeDisplay readEnvelopeDisplay (std::uint32_t moduleId, int word) const noexcept;
    TerrainDisplay readTerrainDisplay (std::uint32_t moduleId, int lane) const noexcept;
    SnapshotReading<CarouselSnapshot> readCarouselSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<SaturatingFilterSnapshot> readLadderFilterSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<SaturatingFilterSnapshot> readDiodeFilterSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<TwinFilterSnapshot> readTwinFilterSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<RidgeFilterSnapshot> readFormantFilterSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<RidgeFilterSnapshot> readSpectralFilterSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<ToneFilterSnapshot> readToneFilterSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<PhaseCanopySnapshot> readPhaseCanopySnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<HarmonicSnapshot> readHarmonicSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<PrismSnapshot> readPrismSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<SidebandSnapshot> readSidebandSnapshot (std::uint32_t moduleId) const noexcept;
    SnapshotReading<MemorySnapshot> readMemorySnapshot (std::uint32_t moduleId) const noexcept;
    // The slot whose published id is the module's, -1 when none (or for id 0).
    int findPublishedSlot (std::uint32_t moduleId) const noexcept;

    //==============================================================================
    int findModuleSlot (std::uint32_t moduleId) const noexcept;
    int findCableSlot (std::int32_t cableId) const noexcept;
    void clearModulePorts (int slotIndex) noexcept;
    void rebuildCableIndex() noexcept;
    void updateTimingConstants (double rate) noexcept;

    const PortValue& currentOutput (int slotIndex, int port) const noexcept
    {
        return currentPortsOf (slotIndex)[(size_t) port];
    }
    const PortValue& previousOutput (int slotIndex, int port) const noexcept
    {
        return previousPortsOf (slotIndex)[(size_t) port];
    }

    // A slot's outputs of this sample and of the previous one: two buffers that swap roles each
    // time the slot runs, so its outputs never need copying.
    PortArray& currentPortsOf (int slotIndex) noexcept
    {
        return portBuffers[(size_t) slotIndex][currentPortSide[(size_t) slotIndex]];
    }
    const PortArray& currentPortsOf (int slotIndex) const noexcept
    {
        return portBuffers[(size_t) slotIndex][currentPortSide[(size_t) slotIndex]];
    }
    PortArray& previousPortsOf (int slotIndex) noexcept
    {
        return portBuffers[(size_t) slotIndex][currentPortSide[(size_t) slotIndex] ^ 1u];
    }
    const PortArray& previousPortsOf (int slotIndex) const noexcept
    {
        return portBuffers[(size_t) slotIndex][currentPortSide[(size_t) slotIndex] ^ 1u];
    }

    // Outputs a type keeps in the port buffers: one past its highest output index.
    static int outputCountOf (ModuleType type) noexcept;

    // Runs the given function in place of a type's own processing (none restores it). For
    // exercising the frame and the block loop with types whose processing does not exist yet.
    void overrideProcessing (ModuleType type, ModuleProcessFunction function) noexcept;
    // What runs for a type: its override, else its own processing; none for a type without one.
    ModuleProcessFunction processingFor (ModuleType type) const noexcept;

    //==============================================================================
    // Engine data that module processing and the read-out readers use.

    double sampleRate = 44100.0;
    float sampleTime = 1.0f / 44100.0f;

    // The installed macros and morph, and their evaluation state.
    ModulationSnapshot modulation;
    std::array<float, 8> smoothedMacros{};
    float smoothedMorph = 0.0f;
    std::uint32_t macroEvaluationCounter = 0;
    bool macroFirstPass = true;

    std::array<EngineHostControl, engineHostControlCount> hostControls{};
    std::array<std::uint64_t, engineHostControlCount> lastAppliedHostValue{};

    // Intake counters: one sequence shared by every producer, and the last applied snapshot's.
    std::uint64_t publicationSequence = 0;
    std::uint64_t lastSnapshotSequence = 0;
    std::uint64_t epochCounter = 0;
    std::uint64_t lastSnapshotEpoch = 0;
    std::uint64_t lastSnapshotDocument = 0; // carried by every step recorded since

    std::array<ModuleSlot, maxModuleSlots> slots{};

    std::array<SequencerBank, numSequencerBanks> banks{};
    // Moves at every block start and with every bank change inside a block, so what a module
    // derives from a bank can be kept while it holds.
    std::uint64_t sequencerBankRevision = 1;
    std::array<bool, numSequencerBanks> bankInUse{};
    std::array<std::array<PendingRecordedNote, 128>, numSequencerBanks> pendingNotes{};

    std::array<EngineCable, maxCables> cables{};
    std::array<std::array<std::uint16_t, maxCables>, maxModuleSlots> cableIndex{};
    std::array<std::uint16_t, maxModuleSlots> cableCount{};

    std::array<std::array<PortArray, 2>, maxModuleSlots> portBuffers{};
    std::array<std::uint8_t, maxModuleSlots> currentPortSide{};

    std::array<MidiVoice, numMidiVoices> midiVoices{};

    EngineReadouts readouts;

    TimingConstants timing = makeTimingConstants (48000.0);
    RateConstants rateConstants;
    SignalTables tables;
    std::int32_t rampSamples = 240; // the 5 ms smoothing ramp

    MidiState midi;

    float hostOutputLeft = 0.0f;
    float hostOutputRight = 0.0f;
    float hostInputLeft = 0.0f;
    float hostInputRight = 0.0f;

    TransportState transport;

    // The shared wavetable bank, taken when the engine is built so the audio thread only reads it;
    // released after the pools.
    std::shared_ptr<const PrismWavetableBank> wavetables;

    // The hosted pools, in the order they are built (and the reverse of their destruction).
    std::unique_ptr<SpectrumVoicePool> spectrumVoicePool;
    std::unique_ptr<ResonantBodyPool> resonantBodyPool;
    std::unique_ptr<ParticleLoomPool> particleLoomPool;
    std::unique_ptr<TidalFunctionPool> tidalFunctionPool;
    std::unique_ptr<ChanceGardenPool> chanceGardenPool;
    std::unique_ptr<VectorFoldPool> vectorFoldPool;
    std::unique_ptr<GranularFieldPool> granularFieldPool;
    std::unique_ptr<GrainCitadelPool> grainCitadelPool;
    std::unique_ptr<DelayEffectsPool> delayEffectsPool;
    std::unique_ptr<ModulationEffectsPool> modulationEffectsPool;

private:
    void resetMidiState() noexcept;
    void resetModulation() noexcept;
    void recordSequencerNote (const RackMidiEvent& event);
    void queueRecordedStep (const RecordedStep& step) noexcept;
    void keepOrRemoveModules (const PatchSnapshot& snapshot);
    void installSnapshotModules (const PatchSnapshot& snapshot, bool fullReset);
    void installModulation (const PatchSnapshot& snapshot, bool fullReset);
    void applyPatternUpdate (const SequencerPatternUpdate& update);
    void publishReadouts() noexcept;
    void publishSlotReadouts (int slotIndex) noexcept;
    void publishEnvelopeWords (int slotIndex) noexcept;

    void clearClockState() noexcept;
    void applyHostControls (const HostControlValue* values) noexcept;
    void prepareBlockOutputs() noexcept;
    void refreshActiveSlots() noexcept;
    void planSlotRuns() noexcept;
    void runSlots (int parity) noexcept;
    // A hosted type's processing with the gathering of its own inputs before it: over their
    // widths, or, where its processing is to clear (if need be) and meter its outputs, on channel 0
    // alone or in their first lanes.
    static ModuleProcessFunction hostedProcessingOf (ModuleType type, bool ownOutputs) noexcept;
    template <ModuleProcessFunction process, int channelZeroOutputs>
    static void processHosted (ModuleContext& m) noexcept;
    template <ModuleProcessFunction process, int outputs>
    static void processHostedInFirstLanes (ModuleContext& m) noexcept;
    void takeMeters() noexcept;
    void publishMeters() noexcept;

    void addModule (const EngineCommand& command);
    void removeModule (std::uint32_t moduleId);
    void placeCable (const EngineCommand& command, bool replaceTargetInput);
    void clearCable (EngineCable& cable) noexcept;
    void setParameter (const EngineCommand& command);
    void applySequencerCommand (const EngineCommand& command);
    bool claimSequencerBank (ModuleSlot& slot);
    void releaseSequencerBank (int bankIndex);
    bool addToPool (ModuleType type, std::uint32_t moduleId);
    void removeFromPools (std::uint32_t moduleId);

    SpscRing<SequencedCommand, commandRingSize> commandRing;
    SpscRing<SequencedPatternUpdate, patternRingSize> patternRing;
    SpscRing<ParameterFeedback, feedbackRingSize> feedbackRing;
    SpscRing<RecordedStep, recordedStepRingSize> recordedStepRing;

    // The triple buffer: the back index belongs to the message thread, the front index to the
    // audio thread; the exchange word holds the third index (bits 0-1) and the new-data flag (bit 2).
    std::unique_ptr<PatchSnapshot[]> snapshots;
    int backIndex = 2;
    int frontIndex = 0;
    std::atomic<std::uint32_t> snapshotExchange{ 1 };

    // Per-block working values: bit k of the mask is set while slot k is active.
    std::uint64_t activeSlotMask = 0;
    std::array<std::uint8_t, maxModuleSlots> blockOutputCount{};
    // The output count each slot's ports past its outputs were last all cleared for.
    static constexpr std::uint8_t unknownOutputCount = 0xFF;
    std::array<std::uint8_t, maxModuleSlots> clearedPastOutputs{};
    PortArray gatheredInputs{}; // kept cleared between slots
    // Per slot, the inputs of a hosted slot: through a block its connected ports keep their flag
    // and are gathered each sample; the others stay clear.
    std::unique_ptr<PortArray[]> ownInputs = std::make_unique<PortArray[]> (maxModuleSlots);
    std::array<std::array<float, maxPortsPerDirection>, maxModuleSlots> meterLevels{};

    std::array<ModuleProcessFunction, numModuleTypes> processingOverrides{};

    // The block's running order (see planSlotRuns).
    std::array<SlotRun, maxModuleSlots> slotRuns{};
    std::array<InputRun, maxCables> inputRuns{};
    std::array<ExtraSource, maxCables> extraSources{};
    std::array<OutputRun, maxModuleSlots * maxPortsPerDirection> outputRuns{};
    std::array<HostedInputRuns, maxModuleSlots> hostedInputRuns{}; // per slot
    // The channel-0 takes of hosted slots (a slot's last group may end in up to three spare ones).
    std::array<ChannelZeroTake, maxCables + 3 * maxModuleSlots> channelZeroTakes{};
    float spareTake[2]{}; // [0] is read by spare takes and stays 0, [1] written
    int slotRunCount = 0;
    int outputRunCount = 0;
    std::array<std::uint8_t, maxModuleSlots> activeSideFlip{}; // 1 for every active slot: its buffers swap
};

// The memory-terrace reader's inner step: the retrying copy of one record and its decode.
SnapshotReading<MemorySnapshot> readMemorySnapshotRecord (const SequenceLockedRecord<memoryWords>& record,
                                                          std::uint32_t moduleId) noexcept;

// A blank engine bank: eight default patterns, chain, repeats and scene masks 0, chain length 1.
void makeBlankEngineBank (SequencerBank& bank) noexcept;

} // namespace vemla::orvek
