#pragma once
// The grain-citadel pool: 2 module slots, each a granular core with four audio bank stores,
// run at 32 kHz inside. Bank commands queued from parameter edits run at the module's next sample.
// The banks travel with the patch: the engine loads them into a slot's stores, and the slot
// publishes its stores for the processor to copy back into the rack model.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/grain/GrainBankSnapshot.h"
#include "hosted/grain/GrainCitadelStatus.h"
#include "hosted/granular/GranularFieldProcessor.h"
#include "modules/dsp/ParameterSmoother.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace vemla::orvek
{

struct GrainCitadelInputs
{
    float left = 0.0f;
    float right = 0.0f;
    float inVca = 0.0f;
    float outVca = 0.0f;
    float hold = 0.0f;
    float trigger = 0.0f;
    float vOct = 0.0f;
    float aux = 0.0f;
    bool rightPatched = false;
    bool auxPatched = false;
    std::array<float, 9> cvs{}; // position, size, pitch, density, shape, feedback, pan, mix, space
    std::array<bool, 9> cvPatched{};
};

struct GrainCitadelResult
{
    float left = 0.0f;
    float right = 0.0f;
    bool bankReloaded = false;
    std::int32_t reloadedMode = 0;
    std::int32_t reloadedTime = 0;
};

enum class GrainBankCommand : std::uint8_t
{
    trigger = 0,
    save = 1,
    reload = 2,
    saveArm = 3,
};

class GrainCitadelPool
{
public:
    static constexpr int numSlots = 2;

    GrainCitadelPool();

    // Stores the rate (a non-finite one counts as 48,000 Hz) and its 5 ms parameter ramp, and
    // starts every used slot afresh: its banks are emptied.
    void prepare (double sampleRate);
    // Frees every slot as removeModule does.
    void clearAll();
    // Refuses id 0 and a third module. A new slot starts with empty banks, published.
    bool addModule (std::uint32_t moduleId);
    // Frees the slot and publishes its emptied banks and a blank status under module id 0.
    void removeModule (std::uint32_t moduleId);
    // Sets the command's bit in the module's slot; an id without a slot is ignored.
    void queueBankCommand (std::uint32_t moduleId, int command);
    // Audio thread: copies each valid bank of the set into the slot (a missing or invalid one
    // leaves that bank empty), keeps the token, publishes the banks and recalls the current
    // bank at the next sample. Nothing happens for an id without a slot.
    void loadBanks (std::uint32_t moduleId, const GrainBankSet* banks, std::uint64_t bankToken) noexcept;
    GrainCitadelResult process (std::uint32_t moduleId, std::span<const float, 32> parameters,
                                const GrainCitadelInputs& inputs);

    void beginBlock();
    void publishSnapshots();

    // Message thread, lock-free: the banks of the module loaded under that token, when the slot
    // has published since lastPublishCount.
    GrainBankExport exportBanks (std::uint32_t moduleId, std::uint64_t bankToken, std::uint64_t lastPublishCount) const;
    // Message thread, lock-free: the module's last published status; a zero record when no slot
    // holds the module, not ready when the writer kept interrupting the read.
    GrainCitadelStatus readStatus (std::uint32_t moduleId) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getRampSamples() const noexcept { return rampSamples; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }
    // The bank command bits waiting in the module's slot (bit n = command n); 0 without a slot.
    std::uint8_t pendingBankCommands (std::uint32_t moduleId) noexcept;

private:
    // What the message thread reads and the stores it is published from. Bound to a slot the
    // first time the slot is claimed and kept with it, so the counts only grow.
    struct SlotMemory
    {
        GrainBankStores stores;
        GrainBankSnapshot bankSnapshot;
        GrainCitadelStatusRecord statusRecord;
        std::uint64_t publishCount = 0; // audio thread
        GranularFieldProcessor processor;
    };

    // The part of a slot that a new owner starts from scratch.
    struct ControlState
    {
        std::uint8_t bankCommands = 0;     // bit n = command n
        std::array<bool, 4> commandHigh{}; // edge latches of TRIG, SAVE, RELOAD, SAVE ARM
        bool reloadPending = false;
        bool failed = false;
        double armTimer = 0.0;      // seconds in which a BANK change does not recall
        std::int32_t lastBank = -1; // none before the first sample
        std::int32_t lastQuality = -1;
        std::int32_t lastMode = 0;
        std::array<ParameterSmoother, 32> smoothers{};
        std::array<ParameterSmoother, 2> muteSmoothers{}; // input, output
        // The random sample-and-hold: an xorshift word gliding from one held value to the next.
        std::uint32_t randomState = 1;
        double randomPhase = 0.0;
        float randomPrevious = 0.0f;
        float randomNext = 0.0f;
        double recordedTime = 0.0; // seconds of audio in the recording, for the fill
        GrainCitadelStatus status;
    };

    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        std::uint64_t bankToken = 0;
        SlotMemory* memory = nullptr;
        ControlState control;
    };

    void initialiseSlot (Slot& slot) noexcept;
    void freeSlot (Slot& slot) noexcept;
    // Empties the four stores and publishes them with the slot's owner and token.
    void emptyBanks (Slot& slot) noexcept;
    // A new publish count and all four banks under the slot's owner and token.
    void publishBanks (Slot& slot) noexcept;
    std::uint8_t occupancyOf (const Slot& slot) const noexcept;
    // The recording into bank b: the failed flag, a publication of bank b alone, SAVE ARM closed.
    void saveBank (Slot& slot, std::int32_t bank) noexcept;
    // The nine modulated values, the gains and the core's one host sample; fills the status.
    std::array<float, 2> render (Slot& slot, std::span<const float, 32> parameters, const GrainCitadelInputs& inputs,
                                 std::int32_t mode, std::int32_t quality, bool hold, bool trigger) noexcept;
    float nextRandomOutput (ControlState& control, bool enabled, float rate) const noexcept;

    ModuleSlotPool<Slot, numSlots> slots;
    std::unique_ptr<SlotMemory[]> memory;
    int boundMemory = 0;
    double sampleRate = 48000.0;
    std::int32_t rampSamples = 240;
};

} // namespace vemla::orvek
