#pragma once
// The modulation-effects pool: 12 slots shared by chrome-current, velvet-choir and
// drift-ensemble, at most four of each type, at the host rate. A slot is free while its id is 0.

#include "core/ModuleCatalogue.h"
#include "hosted/common/EffectInputs.h"

#include <array>
#include <cstdint>
#include <span>

namespace vemla::orvek
{

class ModulationEffectsPool
{
public:
    static constexpr int numSlots = 12;
    static constexpr int maxPerType = 4;

    // Stores the rate (a non-finite one counts as 44,100 Hz) and frees every slot.
    void prepare (double sampleRate);
    void clearAll();
    // Refuses id 0, a type other than 94..96, an id held under another type and a fifth of a type.
    bool addModule (ModuleType type, std::uint32_t moduleId);
    void removeModule (std::uint32_t moduleId);
    // The outputs in port order; zeros when no slot holds the id with that type.
    std::array<float, 5> process (ModuleType type, std::uint32_t moduleId, std::span<const float, 32> parameters,
                                  const EffectInputs& inputs);

    void beginBlock();
    void publishSnapshots();

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept;

private:
    static constexpr std::uint8_t noType = numModuleTypes;

    struct Slot
    {
        std::uint32_t moduleId = 0;
        std::uint8_t type = noType;
        bool blockFlag = false;
    };

    void resetAll();

    std::array<Slot, numSlots> slots{};
    double sampleRate = 44100.0;
};

} // namespace vemla::orvek
