#pragma once
// The delay-effects pool: echo-atlas, aether-vault and triad-furnace, four fixed processors per
// type, at the host rate. A processor is free while its module id is 0. The delay lines are
// sized here at construction and in prepare, never on the audio thread.

#include "core/ModuleCatalogue.h"
#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectProcessorSlots.h"
#include "hosted/common/EffectSlotHeader.h"
#include "hosted/delay/AetherVault.h"
#include "hosted/delay/EchoAtlas.h"
#include "hosted/delay/HalfBandFir.h"
#include "hosted/delay/TriadFurnace.h"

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

    // Sizes the lines for the rate (a non-finite one counts as 44,100 Hz, others are held to
    // 8,000..384,000 Hz) and frees every processor; the modules come back with the full
    // publication that follows every preparation.
    void prepare (double sampleRate);
    // Frees every processor.
    void clearAll();
    // Refuses id 0, a type other than 91..93 and a fifth module of one type.
    bool addModule (ModuleType type, std::uint32_t moduleId);
    void removeModule (std::uint32_t moduleId);
    // One sample; the outputs in port order, zeros when no processor of that type holds the id.
    std::array<float, 8> process (ModuleType type, std::uint32_t moduleId, std::span<const float, 32> parameters,
                                  const EffectInputs& inputs);

    void beginBlock();
    void publishSnapshots();

    // Message thread, lock-free: the module's last published snapshot; not valid when no
    // processor holds it, it has not processed a sample yet, or the writer kept interrupting.
    DelayEffectSnapshot readSnapshot (std::uint32_t moduleId) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount (ModuleType type) const noexcept;
    const HalfBandFir& getHalfBandFir() const noexcept { return halfBandFir; }
    // The bytes one processor of the type holds, its delay lines included.
    std::size_t processorBytes (ModuleType type) const noexcept;

private:
    void setSampleRate (double rate);
    template <typename Visit> void forEachProcessor (Visit&& visit);
    template <typename Processor> void free (Processor& processor) noexcept;

    std::array<EchoAtlasProcessor, slotsPerType> echoAtlas;
    std::array<AetherVaultProcessor, slotsPerType> aetherVault;
    std::array<TriadFurnaceProcessor, slotsPerType> triadFurnace;
    // Audio thread: where process last found each module.
    HolderHints echoAtlasHints, aetherVaultHints, triadFurnaceHints;
    HalfBandFir halfBandFir;
    double sampleRate = 44100.0;
};

} // namespace vemla::orvek
