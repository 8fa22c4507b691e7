#pragma once
// The reverb of the string-and-reverb model: four input allpasses, then two cross-coupled tanks
// (allpass, allpass, delay) with slowly modulated reads, each tank mixed back into one output.
// Every delay lives in one ring of 32,768 signed 16-bit cells handed in by the processor.

#include "hosted/common/EffectLfo.h"

#include <cstdint>

namespace vemla::orvek
{

class BodyReverb
{
public:
    static constexpr int cellCount = 32768;

    // Takes the ring (cellCount cells), zeroes it and starts from the defaults.
    void init (std::int16_t* ring) noexcept;

    void setAmount (float value) noexcept { amount = value; }
    void setInputGain (float value) noexcept { inputGain = value; }
    void setFeedback (float value) noexcept { feedback = value; }
    void setDiffusion (float value) noexcept { diffusion = value; }
    void setLowPass (float value) noexcept { lowPass = value; }

    // In place on the part's odd and even buffers.
    void process (float* odd, float* even, int count) noexcept;

    // A value as a cell holds it: truncated to 16 bits, saturating beyond +-1.
    static std::int16_t toCell (float value) noexcept;

    void flushStates() noexcept;

private:
    float cell (int offset) const noexcept
    {
        return (float) cells[(writeIndex + offset) & (cellCount - 1)] * (1.0f / 32768.0f);
    }
    void write (int offset, float value) noexcept { cells[(writeIndex + offset) & (cellCount - 1)] = toCell (value); }
    float allpass (float in, int readOffset, int writeOffset, float gain) noexcept;

    std::int16_t* cells = nullptr;
    int writeIndex = 0;
    EffectLfo lfo1, lfo2;
    float amount = 0.0f, inputGain = 0.0f, feedback = 0.0f, diffusion = 0.625f, lowPass = 0.7f;
    float tankLeft = 0.0f, tankRight = 0.0f;
};

} // namespace vemla::orvek
