#pragma once
// The modulation-effects pool: 12 processors shared by chrome-current, velvet-choir and
// drift-ensemble, at most four of each type, at the host rate. A processor is free while its
// module id is 0. The delay lines are sized here at construction and in prepare, never on the
// audio thread.

#include "core/ModuleCatalogue.h"
#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectProcessorSlots.h"
#include "hosted/common/EffectSlotHeader.h"
#include "hosted/modulation/ModulationEffectProcessor.h"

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

    ModulationEffectsPool();

    // Sizes the lines for the rate (a non-finite one counts as 44,100 Hz, others are held to
    // 8,000..384,000 Hz) and frees every processor; the modules come back with the full
    // publication that follows every preparation.
    void prepare (double sampleRate);
    void clearAll();
    // Refuses id 0, a type other than 94..96, an id held under another type and a fifth of a type.
    bool addModule (ModuleType type, std::uint32_t moduleId);
    void removeModule (std::uint32_t moduleId);
    // One sample; the outputs in port order, zeros when no processor holds the id with that type.
    std::array<float, 5> process (ModuleType type, std::uint32_t moduleId, std::span<const float, 32> parameters,
                                  const EffectInputs& inputs);

    void beginBlock();
    void publishSnapshots();

    // Message thread, lock-free: the module's last published snapshot; not valid when no
    // processor holds it, it has not processed a sample yet, or the writer kept interrupting.
    ModulationEffectSnapshot readSnapshot (std::uint32_t moduleId) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int usedSlotCount() const noexcept;
    // The bytes one processor holds, its delay lines included.
    std::size_t processorBytes() const noexcept { return processors[0].memoryBytes(); }

private:
    void setSampleRate (double rate);
    static void free (ModulationEffectProcessor& processor) noexcept;

    std::array<ModulationEffectProcessor, numSlots> processors;
    // Audio thread: where process last found each module.
    HolderHints holderHints;
    double sampleRate = 44100.0;
};

} // namespace vemla::orvek
