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
#include "engine/PortValue.h"
#include "engine/SampleSlotView.h"
#include "engine/SignalTables.h"
#include "engine/SpscRing.h"
#include "engine/TimingConstants.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace vemla::orvek
{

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
struct ModuleContext;

using ModuleProcessFunction = void (*) (ModuleContext&);

struct SequencedCommand
{
    std::uint64_t sequence = 0;
    EngineCommand command{};
};

inline constexpr std::uint32_t commandRingSize = 16384;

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
    void applyPendingChanges();
    void applyCommand (const EngineCommand& command);
    void handleMidiEvent (const RackMidiEvent& event);
    void processModule (int slotIndex, const PortArray& inputs, PortArray& outputs);

    //==============================================================================
    // Message thread: appends one command; false when the ring is full (the sequence number
    // is used up even then).
    bool pushCommand (const EngineCommand& command);

    //==============================================================================
    int findModuleSlot (std::uint32_t moduleId) const noexcept;
    int findCableSlot (std::int32_t cableId) const noexcept;
    void clearModulePorts (int slotIndex) noexcept;
    void rebuildCableIndex() noexcept;
    void updateTimingConstants (double rate) noexcept;

    const PortValue& currentOutput (int slotIndex, int port) const noexcept
    {
        return currentPorts[(size_t) slotIndex][(size_t) port];
    }
    const PortValue& previousOutput (int slotIndex, int port) const noexcept
    {
        return previousPorts[(size_t) slotIndex][(size_t) port];
    }

    // Outputs a type keeps in the port buffers: one past its highest output index.
    static int outputCountOf (ModuleType type) noexcept;

    // Runs the given function in place of a type's own processing (none restores it). For
    // exercising the frame and the block loop with types whose processing does not exist yet.
    void overrideProcessing (ModuleType type, ModuleProcessFunction function) noexcept;

    //==============================================================================
    // Engine data that module processing and the read-out readers use.

    double sampleRate = 44100.0;
    float sampleTime = 1.0f / 44100.0f;

    std::array<EngineHostControl, engineHostControlCount> hostControls{};
    std::array<std::uint64_t, engineHostControlCount> lastAppliedHostValue{};

    // Intake counters: one sequence shared by every producer, and the last applied snapshot's.
    std::uint64_t publicationSequence = 0;
    std::uint64_t lastSnapshotSequence = 0;
    std::uint64_t epochCounter = 0;
    std::uint64_t lastSnapshotEpoch = 0;

    std::array<ModuleSlot, maxModuleSlots> slots{};

    std::array<SequencerBank, numSequencerBanks> banks{};
    std::array<bool, numSequencerBanks> bankInUse{};
    std::array<std::array<PendingRecordedNote, 128>, numSequencerBanks> pendingNotes{};

    std::array<EngineCable, maxCables> cables{};
    std::array<std::array<std::uint16_t, maxCables>, maxModuleSlots> cableIndex{};
    std::array<std::uint16_t, maxModuleSlots> cableCount{};

    std::array<PortArray, maxModuleSlots> currentPorts{};
    std::array<PortArray, maxModuleSlots> previousPorts{};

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
    void clearClockState() noexcept;
    void applyHostControls (const HostControlValue* values) noexcept;
    void prepareBlockOutputs() noexcept;
    void refreshActiveSlots() noexcept;
    void runSlot (int slotIndex) noexcept;
    void gatherInputs (int slotIndex) noexcept;
    void releaseInputs (int slotIndex) noexcept;
    void updateMeters (int slotIndex) noexcept;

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

    // Per-block working values: bit k of the mask is set while slot k is active.
    std::uint64_t activeSlotMask = 0;
    std::array<std::uint8_t, maxModuleSlots> blockOutputCount{};
    PortArray gatheredInputs{}; // kept cleared between slots

    std::array<ModuleProcessFunction, numModuleTypes> processingOverrides{};
};

// A blank engine bank: eight default patterns, chain, repeats and scene masks 0, chain length 1.
void makeBlankEngineBank (SequencerBank& bank) noexcept;

} // namespace vemla::orvek
