#pragma once
// The vector-fold pool: 8 module slots of one cross-modulator each, run at 96 kHz inside.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/vectorfold/VectorFoldProcessor.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

class VectorFoldPool
{
public:
    static constexpr int numSlots = 8;
    // Stores the rate clamped to 8,000..384,000 Hz; every slot in use starts again at it.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed; false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // (main, aux) at the host rate; zeros for an id without a slot.
    std::array<float, 2> process (std::uint32_t moduleId, const VectorFoldInputs& inputs);

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        VectorFoldProcessor processor;
    };

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
