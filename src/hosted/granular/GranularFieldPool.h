#pragma once
// The granular-field pool: 2 module slots of one granular core each, run at 32 kHz inside.

#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct GranularFieldInputs
{
    float left = 0.0f;
    float right = 0.0f;
    float position = 0.35f;
    float positionCv = 0.0f;
    float size = 0.5f;
    float sizeCv = 0.0f;
    float pitch = 0.0f;
    float pitchCv = 0.0f;
    float density = 0.55f;
    float densityCv = 0.0f;
    float texture = 0.45f;
    float dryWet = 0.8f;
    float spread = 0.5f;
    float feedback = 0.1f;
    float reverb = 0.15f;
    float freeze = 0.0f;
    float trigger = 0.0f;
    std::int32_t mode = 0;
    std::int32_t quality = 0;
    float outputGain = 1.0f;
};

class GranularFieldPool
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
    std::array<float, 2> process (std::uint32_t moduleId, const GranularFieldInputs& inputs);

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
