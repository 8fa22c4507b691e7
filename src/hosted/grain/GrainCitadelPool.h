#pragma once
// The grain-citadel pool: 2 module slots, each a granular core with four audio bank stores,
// run at 32 kHz inside. Bank commands queued from parameter edits run at the module's next sample.

#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>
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

    // Stores the rate (a non-finite one counts as 48,000 Hz) and its 5 ms parameter ramp.
    void prepare (double sampleRate);
    void clearAll();
    // Refuses id 0 and a third module.
    bool addModule (std::uint32_t moduleId);
    void removeModule (std::uint32_t moduleId);
    // Sets the command's bit in the module's slot; an id without a slot is ignored.
    void queueBankCommand (std::uint32_t moduleId, int command);
    GrainCitadelResult process (std::uint32_t moduleId, std::span<const float, 32> parameters,
                                const GrainCitadelInputs& inputs);

    void beginBlock();
    void publishSnapshots();

    double getSampleRate() const noexcept { return sampleRate; }
    std::int32_t getRampSamples() const noexcept { return rampSamples; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }
    // The bank command bits waiting in the module's slot (bit n = command n); 0 without a slot.
    std::uint8_t pendingBankCommands (std::uint32_t moduleId) noexcept;

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        std::uint8_t bankCommands = 0;
        float inputPeak = 0.0f;
        float outputPeak = 0.0f;
    };

    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
    std::int32_t rampSamples = 240;
};

} // namespace vemla::orvek
