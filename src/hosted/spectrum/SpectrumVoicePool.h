#pragma once
// The spectrum-voice pool: 8 module slots of 4 voices each, run at 48 kHz inside and
// pulled to the host rate voice by voice.

#include "hosted/common/ModuleSlotPool.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One voice's controls for one host sample (built from channel v of every input).
struct SpectrumVoiceInputs
{
    float note = 60.0f;
    float engine = 0.0f;
    float engineCv = 0.0f;
    float frequencyCv = 0.0f;
    float harmonics = 0.5f;
    float harmonicsCv = 0.0f;
    float timbre = 0.5f;
    float timbreCv = 0.0f;
    float morph = 0.5f;
    float morphCv = 0.0f;
    float fmAmount = 0.0f;
    float timbreAmount = 0.0f;
    float morphAmount = 0.0f;
    float trigger = 0.0f;
    float levelCv = 1.0f;
    float decay = 0.5f;
    float colour = 0.5f;
    float level = 0.8f;
    bool engineCvPatched = false;
    bool frequencyCvPatched = false;
    bool harmonicsCvPatched = false;
    bool timbreCvPatched = false;
    bool morphCvPatched = false;
    bool triggerPatched = false;
    bool levelCvPatched = false;
};

class SpectrumVoicePool
{
public:
    static constexpr int numSlots = 8;
    static constexpr int voicesPerSlot = 4;

    // Stores the rate clamped to 8,000..384,000 Hz; the slots in use stay with their modules.
    void prepare (double sampleRate);
    // Frees every slot.
    void clearAll();
    // True when the id already has a slot or a free one was claimed; false when all are in use.
    bool addModule (std::uint32_t moduleId);
    // Frees the id's slot; an id without one is ignored.
    void removeModule (std::uint32_t moduleId);
    // (main, aux) of one voice; zeros for a voice index past 3 or an id without a slot.
    std::array<float, 2> processVoice (std::uint32_t moduleId, int voice, const SpectrumVoiceInputs& inputs);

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
