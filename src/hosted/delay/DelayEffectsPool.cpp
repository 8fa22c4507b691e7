/*
 * Keeps arrays of three effect families and lends each processor to one module at a time. For a
 * block, beginBlock clears the per-block readings, process renders one sample of one module per
 * call, and publishSnapshots then hands out what readSnapshot looks up by id. Preparing for a rate
 * frees every processor, so modules must be added again afterwards.
 */
#include "hosted/delay/DelayEffectsPool.h"

#include "hosted/common/EffectProcessorSlots.h"
#include "hosted/common/PoolSampleRate.h"

namespace vemla::orvek
{
namespace
{
// A new owner starts from a reset processor; an id already present keeps its processor.
template <typename Processors> bool claim (Processors& processors, ModuleType type, std::uint32_t moduleId) noexcept
{
    if (findHolder (processors, moduleId) != nullptr)
        return true;
    // Owner 0 is the mark of a free processor, which is why addModule and process turn id 0 away.
    if (auto* processor = findHolder (processors, 0))
    {
        // Comes before the claim because a reset such as AetherVault's also resets the header.
        processor->reset();
        processor->header.claim (moduleId, type);
        return true;
    }
    return false;
}
} // namespace

DelayEffectsPool::DelayEffectsPool() : halfBandFir (designHalfBandFir())
{
    // Sizes the lines at a usable rate, so the pool does not depend on an earlier prepare from the
    // host.
    prepare (44100.0);
}

// The arrays hold three different types, so visit has to be generic, like the auto& lambdas passed
// here.
template <typename Visit> void DelayEffectsPool::forEachProcessor (Visit&& visit)
{
    for (auto& processor : echoAtlas)
        visit (processor);
    for (auto& processor : aetherVault)
        visit (processor);
    for (auto& processor : triadFurnace)
        visit (processor);
}

template <typename Processor> void DelayEffectsPool::free (Processor& processor) noexcept
{
    processor.reset();
    processor.header.release();
}

void DelayEffectsPool::setSampleRate (double rate)
{
    // A non-finite rate becomes 44,100 here, not the 48,000 default; 500,000 becomes 384,000.
    sampleRate = clampPoolSampleRate (rate, 44100.0);
    for (auto& processor : echoAtlas)
        processor.setSampleRate (sampleRate);
    for (auto& processor : aetherVault)
        processor.setSampleRate (sampleRate);
    // The furnaces need only this reset, as they receive the rate with each process call.
    forEachProcessor ([] (auto& processor) { processor.reset(); });
}

void DelayEffectsPool::prepare (double rate)
{
    setSampleRate (rate);
    clearAll();
}

void DelayEffectsPool::clearAll()
{
    forEachProcessor ([this] (auto& processor) { free (processor); });
}

bool DelayEffectsPool::addModule (ModuleType type, std::uint32_t moduleId)
{
    if (moduleId == 0)
        return false;
    switch (type)
    {
    case ModuleType::echoAtlas:
        return claim (echoAtlas, type, moduleId);
    case ModuleType::aetherVault:
        return claim (aetherVault, type, moduleId);
    case ModuleType::triadFurnace:
        return claim (triadFurnace, type, moduleId);
    default:
        return false;
    }
}

void DelayEffectsPool::removeModule (std::uint32_t moduleId)
{
    if (moduleId == 0)
        return;
    // The id comes without a type, so all three arrays are searched.
    forEachProcessor (
        [this, moduleId] (auto& processor)
        {
            if (processor.header.moduleId == moduleId)
                free (processor);
        });
}

std::array<float, 8> DelayEffectsPool::process (ModuleType type, std::uint32_t moduleId,
                                                std::span<const float, 32> parameters, const EffectInputs& inputs)
{
    // Stays zero for an unknown id or type, and beyond a processor's own outputs: AetherVault
    // fills 0..3 and leaves 4..7 at 0.
    std::array<float, 8> result{};
    if (moduleId == 0)
        return result;

    const EffectInputs clamped = clampEffectInputs (inputs);
    auto copy = [&result] (const auto& values) { std::copy (values.begin(), values.end(), result.begin()); };
    switch (type)
    {
    case ModuleType::echoAtlas:
        if (auto* processor = echoAtlasHints.find (echoAtlas, moduleId))
            copy (processor->process (parameters, clamped, sampleRate));
        break;
    case ModuleType::aetherVault:
        if (auto* processor = aetherVaultHints.find (aetherVault, moduleId))
            copy (processor->process (parameters, clamped, sampleRate));
        break;
    case ModuleType::triadFurnace:
        if (auto* processor = triadFurnaceHints.find (triadFurnace, moduleId))
            copy (processor->process (parameters, clamped, sampleRate, halfBandFir));
        break;
    default:
        break;
    }
    return result;
}

void DelayEffectsPool::beginBlock()
{
    // AetherVault carries the overload flag from sample to sample, so clearing it here makes it
    // mean an overload since the block began. Call this before the block's first process, or an
    // overload already noted would be lost.
    forEachProcessor (
        [] (auto& processor)
        {
            if (processor.header.moduleId != 0)
                processor.header.statusFlags &= ~effectOverloadFlag;
        });
    // The furnaces' output peaks are measured per block.
    for (auto& processor : triadFurnace)
        processor.header.displayValues[11] = processor.header.displayValues[12] = 0.0f;
}

void DelayEffectsPool::publishSnapshots()
{
    forEachProcessor (
        [] (auto& processor)
        {
            // A module that was added but not yet processed has no smoothed values to show, so it
            // is passed over.
            if (processor.header.moduleId != 0 && processor.header.smoothing.started())
                processor.header.publish();
        });
}

DelayEffectSnapshot DelayEffectsPool::readSnapshot (std::uint32_t moduleId) const noexcept
{
    if (const auto found = readSnapshotAmong (echoAtlas, moduleId); found.valid)
        return found;
    if (const auto found = readSnapshotAmong (aetherVault, moduleId); found.valid)
        return found;
    // The last family's answer is returned as it is, found or not, so a caller has to check valid.
    return readSnapshotAmong (triadFurnace, moduleId);
}

int DelayEffectsPool::usedSlotCount (ModuleType type) const noexcept
{
    switch (type)
    {
    case ModuleType::echoAtlas:
        return heldCount (echoAtlas);
    case ModuleType::aetherVault:
        return heldCount (aetherVault);
    case ModuleType::triadFurnace:
        return heldCount (triadFurnace);
    default:
        return 0;
    }
}

std::size_t DelayEffectsPool::processorBytes (ModuleType type) const noexcept
{
    switch (type)
    {
    case ModuleType::echoAtlas:
        // One processor speaks for its family, since setSampleRate sizes all of them alike.
        return echoAtlas[0].memoryBytes();
    case ModuleType::aetherVault:
        return aetherVault[0].memoryBytes();
    case ModuleType::triadFurnace:
        return sizeof (TriadFurnaceProcessor);
    default:
        return 0;
    }
}

} // namespace vemla::orvek
