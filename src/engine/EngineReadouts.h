#pragma once
// The tables the editor reads while the audio thread writes them, one entry per slot.
// Every entry is an atomic word or a sequence-locked record, so no reader takes a lock.

#include "engine/EngineLimits.h"
#include "engine/SequenceLockedRecord.h"

#include <atomic>
#include <cstdint>

namespace vemla::orvek
{

struct EngineReadouts
{
    std::atomic<std::int32_t> publishedModuleId[maxModuleSlots]{};
    std::atomic<std::int32_t> trackStep[maxModuleSlots][16]{}; // -1 = stopped
    std::atomic<std::int32_t> playingPattern[maxModuleSlots]{};
    std::atomic<float> meters[maxModuleSlots][maxPortsPerDirection]{};
    std::atomic<std::uint64_t> outputReadings[maxModuleSlots][maxPortsPerDirection]{};
    std::atomic<float> readouts[maxModuleSlots]{};
    std::atomic<std::uint8_t> resetPending[maxModuleSlots]{};
    SequenceLockedRecord<4> carousel[maxModuleSlots];
    std::atomic<std::uint64_t> envelopeDisplay[maxModuleSlots][4]{};
    std::atomic<std::uint64_t> terrainDisplay[maxModuleSlots][2]{};
    std::atomic<std::uint64_t> filterDisplay[maxModuleSlots]{};

    SequenceLockedRecord<4> ladderFilter[maxModuleSlots];
    SequenceLockedRecord<4> diodeFilter[maxModuleSlots];
    SequenceLockedRecord<5> twinFilter[maxModuleSlots];
    SequenceLockedRecord<6> formantChamberFilter[maxModuleSlots];
    SequenceLockedRecord<6> spectralDeltaFilter[maxModuleSlots];
    SequenceLockedRecord<7> toneFilter[maxModuleSlots];
    SequenceLockedRecord<8> phaseCanopy[maxModuleSlots];
    SequenceLockedRecord<13> harmonic[maxModuleSlots];
    SequenceLockedRecord<10> prism[maxModuleSlots];
    SequenceLockedRecord<14> sideband[maxModuleSlots];
    SequenceLockedRecord<11> memory[maxModuleSlots];

    // A rack reset: no module anywhere, sequencer read-outs stopped, every record empty.
    void clearAll() noexcept;
    // A removed module: its slot's read-outs as for an empty slot; the published id is the caller's.
    void clearSlot (int slot) noexcept;
    // A preparation: readings, displays and records of a slot cleared; meters are the caller's.
    void clearDisplays (int slot) noexcept;
};

} // namespace vemla::orvek
