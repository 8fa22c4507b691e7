#pragma once
// What the message thread hands the engine besides single commands: a full image of the rack
// (three of them form the engine's triple buffer), one sequencer pattern on its own, and, in the
// other direction, the parameter write-backs and the steps recorded from MIDI.

#include "core/ModuleCatalogue.h"
#include "core/SequencerBank.h"
#include "engine/EngineHostControl.h"
#include "engine/EngineLimits.h"
#include "workshop/ModulationSnapshot.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct GrainBankSet;

inline constexpr std::uint8_t noSnapshotBank = 255;

struct SnapshotModule
{
    std::uint32_t moduleId = 0;
    ModuleType type = ModuleType::midiCv;
    std::array<float, 32> parameters{};
    std::uint8_t bankIndex = noSnapshotBank; // entry of PatchSnapshot::banks holding this module's bank
    bool bankChanged = true;
    // Not owned: the publisher keeps the set alive while the snapshot can be read.
    const GrainBankSet* grainBanks = nullptr;
    std::uint64_t grainBankToken = 0; // changes whenever the module's grain banks change
    bool grainBanksChanged = true;
};

struct SnapshotCable
{
    std::uint32_t cableId = 0;
    std::uint32_t source = 0; // module ids
    std::uint32_t target = 0;
    std::uint8_t sourcePort = 0; // output index
    std::uint8_t targetPort = 0; // input index
};

struct PatchSnapshot
{
    ModulationSnapshot modulation;
    std::uint64_t sequence = 0;    // stamped on submission
    std::uint64_t epoch = 0;       // stamped on submission
    std::uint64_t document = 0;    // the rack's, as the store numbers them
    bool keepState = false;        // the engine may keep the DSP state of unchanged modules
    std::uint64_t moduleCount = 0; // at most 64 read
    std::uint64_t cableCount = 0;  // at most 256 read
    std::uint64_t bankCount = 0;   // at most 4 read
    std::array<SnapshotModule, maxModuleSlots> modules{};
    std::array<SnapshotCable, maxCables> cables{};
    std::array<SequencerBank, numSequencerBanks> banks{};
    std::array<EngineHostControl, engineHostControlCount> hostControls{};
};

// One pattern of a matrix sequencer, sent on its own.
struct SequencerPatternUpdate
{
    std::uint32_t moduleId = 0;
    std::uint8_t pattern = 0;       // 0..7
    SequencerPattern patternData{}; // a default pattern
};

// A request from the audio thread to change a grain-citadel's parameters 20..22 in the rack
// model, applied only where the model still holds the expected old values.
struct ParameterFeedback
{
    std::uint32_t moduleId = 0;
    std::uint64_t grainBankToken = 0;
    std::array<float, 3> expected{};
    std::array<float, 3> values{};
};

// A matrix-sequencer step recorded from MIDI, as it now stands in the engine's bank, with the
// document of the rack that bank came from: a step of an earlier document is not stored.
struct RecordedStep
{
    std::uint32_t moduleId = 0;
    std::uint8_t pattern = 0;
    std::uint8_t track = 0;
    std::uint8_t step = 0;
    SequencerStep stepData{};
    std::uint64_t document = 0; // stamped when queued
};

} // namespace vemla::orvek
