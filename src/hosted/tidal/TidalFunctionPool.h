#pragma once
// The tidal-function pool: 64 module slots of one function generator each, at the host rate.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/tidal/TidalFunctionGenerator.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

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
        TidalFunctionGenerator generator;
    };

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
