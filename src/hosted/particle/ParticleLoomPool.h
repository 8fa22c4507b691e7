#pragma once
// The particle-loom pool: 2 module slots, each with its recording media and particle engine,
// run at 48 kHz inside.

#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct ParticleLoomInputs
{
    float left = 0.0f;
    float right = 0.0f;
    float time = 0.18f;
    float timeCv = 0.0f;
    float size = 0.62f;
    float sizeCv = 0.0f;
    float shape = 0.35f;
    float shapeCv = 0.0f;
    float pitch = 0.0f;
    float pitchCv = 0.0f;
    float density = 0.58f;
    float densityCv = 0.0f;
    float feedback = 0.12f;
    float mix = 0.9f;
    float reverb = 0.12f;
    float timeSpread = 0.0f;
    float pitchSpread = 0.0f;
    float freeze = 0.0f;
    float level = 0.8f;
    std::int32_t media = 3;
    bool timeCvPatched = false;
    bool sizeCvPatched = false;
    bool shapeCvPatched = false;
    bool pitchCvPatched = false;
};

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
