/*
 * Resets the editor's tables in three nested scopes, each wider one calling the narrower: the
 * whole rack, one slot, and one slot's displays. Entries are cleared one after another, so a
 * reader running meanwhile can find some already empty and others not.
 */
#include "engine/EngineReadouts.h"

namespace vemla::orvek
{

void EngineReadouts::clearDisplays (int slot) noexcept
{
    for (auto& reading : outputReadings[slot])
        reading.store (0, std::memory_order_relaxed);
    resetPending[slot].store (0, std::memory_order_relaxed);
    for (auto& word : envelopeDisplay[slot])
        word.store (0, std::memory_order_relaxed);
    for (auto& word : terrainDisplay[slot])
        word.store (0, std::memory_order_relaxed);
    filterDisplay[slot].store (0, std::memory_order_relaxed);

    carousel[slot].publishEmpty();
    ladderFilter[slot].publishEmpty();
    diodeFilter[slot].publishEmpty();
    twinFilter[slot].publishEmpty();
    formantChamberFilter[slot].publishEmpty();
    spectralDeltaFilter[slot].publishEmpty();
    toneFilter[slot].publishEmpty();
    phaseCanopy[slot].publishEmpty();
    harmonic[slot].publishEmpty();
    prism[slot].publishEmpty();
    sideband[slot].publishEmpty();
    memory[slot].publishEmpty();
}

void EngineReadouts::clearSlot (int slot) noexcept
{
    // Step 0 and pattern 0 are real positions, so stopped has to be -1 rather than zero.
    for (auto& step : trackStep[slot])
        step.store (-1, std::memory_order_relaxed);
    playingPattern[slot].store (-1, std::memory_order_relaxed);
    for (auto& meter : meters[slot])
        meter.store (0.0f, std::memory_order_relaxed);
    readouts[slot].store (0.0f, std::memory_order_relaxed);
    clearDisplays (slot);
}

void EngineReadouts::clearAll() noexcept
{
    for (int slot = 0; slot < maxModuleSlots; ++slot)
    {
        // Zero matches no lookup, since findPublishedSlot turns id 0 away.
        publishedModuleId[slot].store (0, std::memory_order_relaxed);
        clearSlot (slot);
    }
}

} // namespace vemla::orvek
