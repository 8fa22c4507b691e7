#pragma once
// The pool shape of the hosted families whose slots carry a used flag and a module id: a fixed
// number of slots, each holding one module's processor in place, driven one host sample per call.
// A family's pool is this template over its processor, input record, output count and slot
// count; the family's own header says what runs inside and at what rate.
//
// What the pool asks of a processor:
//   void prepare (double hostRate)                           starts from scratch at the rate
//   std::array<float, outputCount> process (const Inputs&)   one host sample
// A processor whose start follows from its module id (a seed) has prepare (hostRate, moduleId)
// instead. One that goes on sounding across a new host rate has restart (hostRate), which the
// pool's prepare calls in place of a fresh start.

#include "hosted/common/ModuleSlotPool.h"
#include "hosted/common/PoolSampleRate.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vemla::orvek
{

template <typename Processor, typename Inputs, int outputCount, int slotCount> class HostedProcessorPool
{
public:
    using Outputs = std::array<float, outputCount>;
    static constexpr int numSlots = slotCount;

    // Stores the rate clamped to 8,000..384,000 Hz (a non-finite one becomes 48,000 Hz); every
    // slot in use starts again at it (or restarts, see above) and stays with its module.
    void prepare (double rate)
    {
        sampleRate = clampPoolSampleRate (rate);
        slots.forEachUsed (
            [this] (Slot& slot)
            {
                if constexpr (requires (Processor & p) { p.restart (0.0); })
                    slot.processor.restart (sampleRate);
                else
                    start (slot);
            });
    }

    // Frees every slot.
    void clearAll() noexcept { slots.releaseAll(); }

    // True when the id already has a slot (kept untouched) or a free one was claimed (its
    // processor starts from scratch at the pool's rate); false when all are in use.
    bool addModule (std::uint32_t moduleId)
    {
        return slots.claim (moduleId, [this] (Slot& slot) { start (slot); });
    }

    // Frees the id's slot; an id without one is ignored. The processor is rebuilt by the next claim.
    void removeModule (std::uint32_t moduleId) noexcept { slots.release (moduleId); }

    // One host sample of the id's processor; zeros for an id without a slot.
    Outputs process (std::uint32_t moduleId, const Inputs& inputs) noexcept
    {
        auto* processor = find (moduleId);
        return processor != nullptr ? processor->process (inputs) : Outputs{};
    }

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept { return slots.usedCount(); }
    // The processor of the id's slot, or null.
    const Processor* processorOf (std::uint32_t moduleId) noexcept { return find (moduleId); }
    static constexpr std::size_t slotBytes() noexcept { return sizeof (Slot); }

protected:
    Processor* find (std::uint32_t moduleId) noexcept
    {
        auto* slot = slots.find (moduleId);
        return slot != nullptr ? &slot->processor : nullptr;
    }

private:
    struct Slot
    {
        bool used = false;
        std::uint32_t moduleId = 0;
        Processor processor;
    };

    void start (Slot& slot) noexcept
    {
        if constexpr (requires (Processor & p) { p.prepare (0.0, std::uint32_t{}); })
            slot.processor.prepare (sampleRate, slot.moduleId);
        else
            slot.processor.prepare (sampleRate);
    }

    ModuleSlotPool<Slot, slotCount> slots;
    double sampleRate = defaultPoolSampleRate;
};

} // namespace vemla::orvek
