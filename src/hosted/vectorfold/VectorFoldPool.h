#pragma once
// The vector-fold pool: 8 module slots of one cross-modulator each, run at 96 kHz inside.

#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct VectorFoldInputs
{
    float carrier = 0.0f;
    float modulator = 0.0f;
    float algorithm = 0.0f;
    float algorithmCv = 0.0f;
    float timbre = 0.5f;
    float timbreCv = 0.0f;
    float carrierDrive = 0.65f;
    float modulatorDrive = 0.65f;
    float transpose = 0.0f; // semitones
    float pitch = 0.0f;
    float level = 0.8f;
    std::int32_t carrierShape = 1;
};

class VectorFoldPool
{
public:
    static constexpr int numSlots = 8;
    // Stores the rate clamped to 8,000..384,000 Hz; the slots in use stay with their modules.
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
    };

    // A claimed slot starts from scratch at the pool's rate.
    void initialiseSlot (Slot& slot);

    ModuleSlotPool<Slot, numSlots> slots;
    double sampleRate = 48000.0;
};

} // namespace vemla::orvek
