#pragma once
// The particle-loom pool: 2 module slots, each with its recording media and particle engine,
// run at 48 kHz inside; one allocation of about 1.7 MB when the engine is constructed.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/particle/ParticleLoomProcessor.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

class ParticleLoomPool
{
public:
    static constexpr int numSlots = 2;
    // Stores the rate clamped to 8,000..384,000 Hz; the slots in use stay with their modules.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed; false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // (left, right) at the host rate; zeros for an id without a slot.
    std::array<float, 2> process (std::uint32_t moduleId, const ParticleLoomInputs& inputs);

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }
    // The processor of the id's slot, or null.
    const ParticleLoomProcessor* processorOf (std::uint32_t moduleId) noexcept
    {
        const auto* slot = slots.find (moduleId);
        return slot != nullptr ? &slot->processor : nullptr;
    }
    static constexpr std::size_t slotBytes() noexcept { return sizeof (Slot); }

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        ParticleLoomProcessor processor;
    };

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
