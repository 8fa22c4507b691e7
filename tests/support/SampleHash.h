#pragma once
// A running hash of rendered values by their bit patterns (64-bit FNV-1a): two renders hash alike
// only when every value is bit-identical, so a change meant to keep the sound can be checked
// against a hash recorded before it.

#include "engine/RackEngine.h"

#include <bit>
#include <cstdint>

namespace vemla::orvek::testing
{

class SampleHash
{
public:
    void add (std::uint32_t word) noexcept
    {
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (word >> (8 * b)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }
    void add (float x) noexcept { add (std::bit_cast<std::uint32_t> (x)); }
    void add (std::int32_t x) noexcept { add ((std::uint32_t) x); }

    // A port's width, flag and the voltages within its width.
    void add (const PortValue& port) noexcept
    {
        add ((std::uint32_t) port.channels << 8 | port.flag);
        for (int n = 0; n < port.channels && n < maxChannels; ++n)
            add (port.voltages[n]);
    }

    // What every active slot shows now: its outputs, meters, read-out word and sequencer steps.
    void addEngineState (const RackEngine& engine) noexcept
    {
        for (int k = 0; k < maxModuleSlots; ++k)
        {
            const auto& slot = engine.slots[(size_t) k];
            if (! slot.active)
                continue;
            add ((std::uint32_t) k);
            for (int l = 0; l < RackEngine::outputCountOf (slot.type); ++l)
            {
                add (engine.currentOutput (k, l));
                add (engine.readouts.meters[k][l].load (std::memory_order_relaxed));
            }
            add (engine.readouts.readouts[k].load (std::memory_order_relaxed));
            if (slot.type == ModuleType::matrixSequencer)
                for (const auto& step : engine.readouts.trackStep[k])
                    add (step.load (std::memory_order_relaxed));
        }
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 0xCBF29CE484222325ull;
};

} // namespace vemla::orvek::testing
