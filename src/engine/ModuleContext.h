#pragma once
// What every module type's processing receives for one sample: the engine, its slot, the 38
// inputs gathered from the cables and the slot's 38 current outputs.

#include "engine/PortValue.h"

#include <atomic>

namespace vemla::orvek
{

class RackEngine;
struct ModuleSlot;

struct ModuleContext
{
    RackEngine& engine;
    ModuleSlot& slot;
    int slotIndex;
    const PortArray& inputs;
    PortArray& outputs;

    std::atomic<float>& readoutWord() const noexcept; // defined with the engine (modules/ModuleFrame.h)
};

using ModuleProcessFunction = void (*) (ModuleContext&);

} // namespace vemla::orvek
