#pragma once
// The block loop's running order, resolved once per block from the cables, the types and which
// buffer of each slot is current. Each slot's outputs alternate between its two buffers, so every
// pointer into them comes in two: [0] for the block's even samples, [1] for its odd ones.

#include "engine/ModuleContext.h"
#include "engine/PortValue.h"

#include <cstdint>
#include <optional>

namespace vemla::orvek
{

struct SlotRun
{
    ModuleProcessFunction process = nullptr; // none: the outputs stay as cleared
    std::optional<ModuleContext> context[2]; // built for the block: the engine, the slot, the inputs, the outputs
    std::uint16_t firstInput = 0;            // into the input runs
    std::uint16_t inputCount = 0;
};

// A hosted slot's own input runs (gathered by its processing, see RackEngine::processHosted) and
// its outputs on the block's even samples, which tell its processing the sample's parity.
struct HostedInputRuns
{
    const PortArray* evenOutputs = nullptr;
    std::uint16_t first = 0; // into the input runs
    std::uint16_t count = 0;
    bool summed = false; // an input has more than one cable
    // A slot handing over on channel 0 with one cable into each input takes them in groups of
    // four, then one or two alone: its first take, the number of groups, those alone after them.
    std::uint16_t firstTake = 0;
    std::uint8_t takeGroups = 0;
    std::uint8_t takesAlone = 0;
};

// One input of such a slot: its source's channel 0 on even and odd samples, and its own. A slot's
// last group is filled up with takes reading a 0 and writing to a spare float.
struct ChannelZeroTake
{
    const float* source[2]{};
    float* input = nullptr;
};

// One output a slot uses, and its meter.
struct OutputRun
{
    PortValue* port[2]{};
    float* meter = nullptr;
};

// One connected input: its first cable's source and, in cable order, the sources of the others.
struct InputRun
{
    PortValue* input = nullptr;
    const PortValue* source[2]{};
    std::uint16_t firstExtra = 0; // into the extra sources
    std::uint16_t extraCount = 0;
};

struct ExtraSource
{
    const PortValue* source[2]{};
};

} // namespace vemla::orvek
