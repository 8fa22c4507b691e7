#pragma once
// The tidal-function pool: 64 module slots of one function generator each, at the host rate.

#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct TidalFunctionInputs
{
    float trigger = 0.0f;
    float clock = 0.0f;
    float pitch = 0.0f;
    float slope = 0.5f;
    float slopeCv = 0.0f;
    float shape = 0.5f;
    float shapeCv = 0.0f;
    float smoothness = 0.5f;
    float smoothCv = 0.0f;
    float shift = 0.5f;
    float shiftCv = 0.0f;
    float rate = 1.0f;
    float pitchAmount = 1.0f;
    float level = 0.8f;
    float levelCv = 1.0f;
    std::int32_t mode = 1;
    std::int32_t outputMode = 2;
    std::int32_t range = 0;
    std::int32_t clockRatio = 8;
    bool triggerPatched = false;
    bool clockPatched = false;
    bool levelCvPatched = false;
};

class TidalFunctionPool
{
public:
    static constexpr int numSlots = 64;
    // Stores the rate clamped to 8,000..384,000 Hz; the slots in use stay with their modules.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed; false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // The four outputs of this sample; zeros for an id without a slot.
    std::array<float, 4> process (std::uint32_t moduleId, const TidalFunctionInputs& inputs);

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
    };

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
