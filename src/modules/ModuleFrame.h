#pragma once
// The frame every module type's processing runs in: its context, its processing function and
// its state's start.

#include "engine/ModuleContext.h"
#include "engine/ModuleSlot.h"
#include "engine/PortValue.h"
#include "engine/RackEngine.h"

#include <atomic>

namespace vemla::orvek
{

inline std::atomic<float>& ModuleContext::readoutWord() const noexcept
{
    return engine.readouts.readouts[slotIndex];
}

inline ChannelState& channelStateAt (ModuleSlot& slot, int n) noexcept
{
    return slot.channels[n];
}
inline BoundSample& sampleSlotAt (ModuleSlot& slot, int n) noexcept
{
    return slot.samples[n];
}

// Writes count into the channel byte of each named output before a polyphonic type processes.
inline void setOutputChannels (PortArray& outputs, std::initializer_list<int> outputIndices, int count) noexcept
{
    for (int index : outputIndices)
        outputs[(size_t) index].channels = (std::uint8_t) count;
}

// A type's own processing; none for a type that has no processing.
ModuleProcessFunction processingFunctionOf (ModuleType type) noexcept;

// A slot's type state at its initial values; called when a module takes the slot.
void initialiseModuleState (ModuleSlot& slot) noexcept;

// The processing state that a preparation restarts; other types keep theirs.
void restartModuleStateForPreparation (ModuleSlot& slot) noexcept;

} // namespace vemla::orvek
