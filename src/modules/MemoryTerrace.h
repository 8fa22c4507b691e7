#pragma once
// memory-terrace: eight cells of polyphonic control voltage. A write gate stores the signal into
// the current cell of a write window and moves on (or, in track mode, the current cell follows
// the signal); a read head glides over the cells, interpolating between neighbours.

#include "engine/ModuleSnapshots.h"
#include "modules/ModuleFrame.h"
#include "modules/dsp/ParameterSmoother.h"

#include <cstdint>

namespace vemla::orvek
{

inline constexpr int memoryCells = 8;

struct MemoryCell
{
    float volts[maxChannels]{};
    std::uint8_t channels = 1;
};

struct MemoryTerrace
{
    MemoryCell cells[memoryCells]{};
    float read[maxChannels]{};
    double glide[maxChannels]{};      // the last read value of each channel
    ParameterSmoother smoothers[5]{}; // p0, p4, p5, p6, p7
    float parameters[8]{};            // conditioned p0..p7
    std::uint8_t writeHigh = 0, resetHigh = 0, freezeHigh = 0, clearHigh = 0;
    std::int32_t writeFirst = 0;   // in force, 0..7
    std::int32_t writeCounter = 0; // position within the window
    std::uint32_t wrapSamplesLeft = 0;
    std::uint8_t filledMask = 0; // bit k: cell k written since the last clear
    std::uint8_t readChannels = 0;
    float wrapVolts = 0.0f;

    // One sample. The gates and the read CV are channel 0 of their inputs; signalChannels is the
    // signal input's own channel count. The display record is rewritten.
    void process (const PortValue& signal, int signalChannels, float writeGate, float reset, float readCv, float freeze,
                  float clear, const float* rawParameters, double sampleRate, std::int32_t rampSamples,
                  MemorySnapshot& snapshot) noexcept;

    void storeCell (int cell, const PortValue& signal, int channelCount) noexcept;
};

void processMemoryTerrace (ModuleContext& m) noexcept;

} // namespace vemla::orvek
