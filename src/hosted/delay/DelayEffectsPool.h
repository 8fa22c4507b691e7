#pragma once
// The delay-effects pool: echo-atlas, aether-vault and triad-furnace, four fixed slots per type,
// at the host rate. A slot is free while its module id is 0.

#include "core/ModuleCatalogue.h"
#include "hosted/common/EffectInputs.h"

#include <array>
#include <cstdint>
#include <span>

namespace vemla::orvek
{

class DelayEffectsPool
{
public:
    static constexpr int slotsPerType = 4;

    DelayEffectsPool();

    // Stores the rate (a non-finite one counts as 44,100 Hz) and frees every slot.
    void prepare (double sampleRate);
    void clearAll();
    // Refuses id 0, a type other than 91..93 and a fifth module of one type.
    bool addModule (ModuleType type, std::uint32_t moduleId);
    void removeModule (std::uint32_t moduleId);
    // The outputs in port order; zeros when no slot of that type holds the id.
    std::array<float, 8> process (ModuleType type, std::uint32_t moduleId, std::span<const float, 32> parameters,
                                  const EffectInputs& inputs);

    void beginBlock();
    void publishSnapshots();

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount (ModuleType type) const noexcept;

private:
    struct Slot
    {
        std::uint32_t moduleId = 0;
        bool blockFlag = false;
        std::uint32_t blockWord = 0; // triad-furnace only
    };

    using TypeSlots = std::array<Slot, slotsPerType>;

    template <typename Self> static auto* slotsOf (Self& self, ModuleType type) noexcept
    {
        switch (type)
        {
        case ModuleType::echoAtlas:
            return &self.echoAtlas;
        case ModuleType::aetherVault:
            return &self.aetherVault;
        case ModuleType::triadFurnace:
            return &self.triadFurnace;
        default:
            return decltype (&self.echoAtlas){};
        }
    }

    void resetSlot (Slot& slot);
    void resetAll();

    TypeSlots echoAtlas{}, aetherVault{}, triadFurnace{};
    double sampleRate = 44100.0;
};

} // namespace vemla::orvek
