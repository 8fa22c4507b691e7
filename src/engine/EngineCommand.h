#pragma once
// An incremental edit for the engine: one flat record of fixed fields; each command type reads
// only the fields it names. Senders start from a default record and fill their type's fields.

#include "core/SequencerBank.h"
#include "engine/EngineHostControl.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

enum class EngineCommandType : std::uint8_t
{
    clearRack = 0,
    addModule = 1,
    removeModule = 2,
    connectCable = 3,
    removeCable = 4,
    setParameter = 5,
    setSequencerStep = 6,
    setModLaneValue = 7,
    setSequencerTrack = 8,
    setSequencerPattern = 9,
    setHostControl = 10,
    addCable = 11,
};

inline constexpr std::uint8_t currentSequencerPattern = 255;

struct EngineCommand
{
    EngineCommandType type = EngineCommandType::clearRack;
    std::uint32_t moduleId = 0; // also a cable's source module
    std::uint32_t targetModuleId = 0;
    std::uint32_t cableId = 0;
    ModuleType moduleType = ModuleType::midiCv;
    std::uint8_t index = 0; // parameter, source output port or host-control index
    std::uint8_t targetPort = 0;
    float value = 0.0f;
    std::uint8_t track = 0; // track 0..15, or modulation lane 0..3
    std::uint8_t step = 0;
    SequencerStep stepData{};
    SequencerTrackSettings trackSettings{};
    std::uint8_t pattern = currentSequencerPattern;
    std::uint8_t chainLength = 1;
    std::uint8_t chainOn = 0;
    std::array<std::uint8_t, 8> chain{};
    std::array<std::uint8_t, 8> repeats{};
    std::array<std::uint16_t, 8> sceneMasks{};
    std::uint8_t recordOn = 0;
    std::uint8_t replace = 0;
    std::uint8_t armedTrack = 0;
    std::uint16_t fillMask = 0;
    EngineHostControl hostControl{};

    static EngineCommand addModule (std::uint32_t moduleId, ModuleType type);
    static EngineCommand removeModule (std::uint32_t moduleId);
    static EngineCommand setParameter (std::uint32_t moduleId, int parameterIndex, float value);
    // A cable from an output to an input; connect first removes every cable into that input.
    static EngineCommand addCable (std::uint32_t cableId, std::uint32_t sourceModule, int sourcePort,
                                   std::uint32_t targetModule, int targetPort);
    static EngineCommand connectCable (std::uint32_t cableId, std::uint32_t sourceModule, int sourcePort,
                                       std::uint32_t targetModule, int targetPort);
    static EngineCommand removeCable (std::uint32_t cableId);
    static EngineCommand setHostControl (int hostControlIndex, const EngineHostControl& binding);
    static EngineCommand clearRack();
};

// With its sequence number, one ring entry is 128 bytes.
static_assert (sizeof (EngineCommand) <= 120);

} // namespace vemla::orvek
