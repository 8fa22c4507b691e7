#pragma once
// The resonant-body pool: 4 module slots of one resonator each, run at 48 kHz inside.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/resonant/ResonantBodyProcessor.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

class ResonantBodyPool
{
public:
    static constexpr int numSlots = 4;
    // Stores the rate clamped to 8,000..384,000 Hz; the slots in use stay with their modules.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed; false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // (odd, even) at the host rate; zeros for an id without a slot.
    std::array<float, 2> process (std::uint32_t moduleId, const ResonantBodyInputs& inputs);

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        ResonantBodyProcessor processor;
    };

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
