#pragma once
// The chance-garden pool: 64 module slots of one seeded random generator each, at the host rate.

#include "hosted/chance/GateGenerator.h"
#include "hosted/chance/VoltageGenerator.h"
#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct ChanceGardenInputs
{
    float tClock = 0.0f;
    float xClock = 0.0f;
    float reset = 0.0f;
    float rate = 0.0f;
    float rateCv = 0.0f;
    float bias = 0.5f;
    float biasCv = 0.0f;
    float jitter = 0.0f;
    float jitterCv = 0.0f;
    float pulseWidth = 0.5f;
    float spread = 0.5f;
    float spreadCv = 0.0f;
    float steps = 0.5f;
    float stepsCv = 0.0f;
    float dejaVu = 0.0f;
    float level = 0.8f;
    std::int32_t length = 8;
    std::int32_t model = 0;
    std::int32_t range = 1;
    std::int32_t scale = 0;
    bool tClockPatched = false;
    bool xClockPatched = false;
    bool resetPatched = false;
};

class ChanceGardenPool
{
public:
    static constexpr int numSlots = 64;
    // Builds the shared distribution tables here, off the audio thread.
    ChanceGardenPool();
    // Stores the rate clamped to 8,000..384,000 Hz; the slots in use stay with their modules.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed; false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // T 1, T 2, T 3, X 1, X 2, X 3 and Y of this sample; zeros for an id without a slot.
    std::array<float, 7> process (std::uint32_t moduleId, const ChanceGardenInputs& inputs);

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        // The module's own random word: its whole sequence follows from the module id.
        std::uint32_t randomState = 0;
        float sampleRate = 48000.0f;
        GateGenerator gates;
        VoltageGenerator voltages;
        std::array<std::uint8_t, 3> edges {}; // T CLOCK, X CLOCK, RESET
    };

    static std::array<float, 7> processSlot (Slot& slot, const ChanceGardenInputs& inputs) noexcept;

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
