#pragma once
// The status a grain-citadel slot publishes once per block for its panel: 14 words under a
// sequence counter, float pairs packed lower word first.

#include "engine/SequenceLockedRecord.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct GrainCitadelStatus
{
    std::array<float, 9> modulated{}; // position, size, pitch, density, shape, feedback, pan, mix, space
    float randomOutput = 0.0f;
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    float inputLeft = 0.0f;
    float inputRight = 0.0f;
    float outputLeft = 0.0f;
    float outputRight = 0.0f;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    float fill = 0.0f;
    float rate = 0.0f;
    std::array<std::uint8_t, 9> sourceKinds{}; // 0 random or none, 1 AUX, 2 own input
    std::uint8_t mode = 0;
    std::uint8_t quality = 0;
    std::uint8_t bank = 0;
    std::uint8_t occupancy = 0; // bit k: bank k holds a blob
    bool hold = false;
    bool inputMute = false;
    bool outputMute = false;
    bool randomOn = false;
    bool armed = false;
    bool failed = false;
    bool valid = false; // the slot has processed since it was claimed
    std::uint32_t moduleId = 0;
    std::uint64_t bankToken = 0;
    std::uint64_t publishCount = 0;
    bool ready = true; // false when every read attempt met the writer
};

inline constexpr int grainCitadelStatusWords = 14;
using GrainCitadelStatusRecord = SequenceLockedRecord<grainCitadelStatusWords>;

std::array<std::uint64_t, grainCitadelStatusWords> encodeGrainCitadelStatus (const GrainCitadelStatus& status) noexcept;

// Message thread: a record of another module reads as a zero record, ready but not valid.
GrainCitadelStatus readGrainCitadelStatus (const GrainCitadelStatusRecord& record, std::uint32_t moduleId) noexcept;

} // namespace vemla::orvek
