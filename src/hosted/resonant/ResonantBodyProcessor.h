#pragma once
// One resonant-body module behind the host-rate adapter: each host sample of the module goes
// into the resonator's 48 kHz, 24-frame world and back, with the strum edge caught per host
// sample. Holds its whole state in place (about 240 KB): construct it once, on the heap, and
// re-initialise it with prepare().

#include "hosted/common/BlockRateAdapter.h"
#include "hosted/resonant/ResonatorPart.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct ResonantBodyInputs
{
    float audio = 0.0f; // volts
    float note = 60.0f; // semitones, MIDI numbering
    float fm = 0.0f;    // volts
    float strum = 0.0f; // 10 V reads 1.0
    float structure = 0.5f;
    float structureCv = 0.0f;
    float brightness = 0.5f;
    float brightnessCv = 0.0f;
    float damping = 0.6f;
    float dampingCv = 0.0f;
    float position = 0.5f;
    float positionCv = 0.0f;
    float fmAmount = 0.0f;
    float level = 0.8f;
    std::int32_t model = 0;
    std::int32_t polyphony = 1;
    bool internalExciter = true;
};

class ResonantBodyProcessor
{
public:
    static constexpr double internalRate = 48000.0;
    static constexpr int blockFrames = 24;
    static constexpr std::size_t memoryBytes = 128 * 1024;

    ResonantBodyProcessor() noexcept;

    // Starts over at a host rate (non-finite: 48 kHz; then 8..384 kHz): the resonator and its
    // memory cleared, model 0, one voice, silent until the first block has been rendered.
    void prepare (double hostRate) noexcept;
    // One host sample: (odd, even) in volts, times LEVEL.
    std::array<float, 2> process (const ResonantBodyInputs& inputs) noexcept;

    // Used by the block rate adapter.
    float convertInput (const std::array<float, 1>& volts) const noexcept;
    void processBlock (const std::array<float, blockFrames>& block) noexcept;

    const ResonatorPart& part() const noexcept { return resonator; }
    const ResonantBodyInputs& storedInputs() const noexcept { return inputs; }
    double getHostRate() const noexcept { return adapter.getHostRate(); }
    bool strumPending() const noexcept { return strumLatched; }

private:
    alignas (16) std::array<std::int16_t, memoryBytes / sizeof (std::int16_t)> memory{};
    ResonatorPart resonator;
    BlockRateAdapter<1, float, blockFrames, 128> adapter{ internalRate };
    ResonantBodyInputs inputs;
    bool strumHigh = false;
    bool strumLatched = false;
    std::array<float, blockFrames> odd{}, even{};
};

} // namespace vemla::orvek
