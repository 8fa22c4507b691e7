#pragma once
// One host-control binding as the engine applies it.

#include "core/ModuleCatalogue.h"

#include <cstdint>

namespace vemla::orvek
{

struct EngineHostControl
{
    std::uint32_t module = 0; // 0 = unbound
    ModuleType type = ModuleType::midiCv;
    std::uint8_t parameter = 0;
    bool reserved = false;
    float value = 0.0f; // normalised 0..1
    std::uint64_t bindingGeneration = 0;
    // The host value word the sender read; the engine treats it as already applied.
    std::uint64_t valueAtBinding = 0;
};

} // namespace vemla::orvek
