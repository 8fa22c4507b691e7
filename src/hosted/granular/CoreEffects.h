#pragma once
// The effects the granular core runs on its wet block at the recording rate (32,000 or 16,000
// frames per second), in place on interleaved stereo floats: the state-variable filters of the
// feedback path and tone control, the stereo diffuser, the looping-delay pitch shifter and the
// reverb. The ring effects keep their memories in the core's workspace and do nothing without it.

#include "hosted/common/EffectLfo.h"

#include <cstdint>

namespace vemla::orvek
{

// Trapezoidal state-variable filter: hp = (x - (r + g) s1 - s2) h, bp = g hp + s1, lp = g bp + s2.
struct CoreFilter
{
    float g = 0.03142751f; // tan(pi cutoff / rate)
    float r = 0.01f;       // damping
    float h = 0.9986998f;  // 1 / (1 + r g + g^2)
    float s1 = 0.0f;
    float s2 = 0.0f;

    void reset() noexcept { *this = CoreFilter{}; }
    // cutoff as a fraction of the rate (below 0.5).
    void setCutoff (float cutoffFraction, float damping) noexcept;
    void processHighPass (const float* in, float* out, int frames, int stride) noexcept;
    void processLowPass (const float* in, float* out, int frames, int stride) noexcept;

private:
    template <bool highPass> void run (const float* in, float* out, int frames, int stride) noexcept;
};

// Four allpass stages per side in one 2,048-float ring; the result is blended in by amount.
class TextureDiffuser
{
public:
    static constexpr int ringSize = 2048;
    void attach (float* memory) noexcept;
    void setAmount (float amount01) noexcept { amount = amount01; }
    void process (float* stereo, int frames) noexcept;

private:
    float* ring = nullptr;
    int position = 0;
    float amount = 0.0f;
};

// Two crossfaded taps sweeping a 16-bit ring (left in the lower half, right in the upper).
class LoopPitchShifter
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int memoryBytes = ringSize * 2;
    void attach (std::int16_t* memory) noexcept;
    // Silences the ring and restarts the write position (a light mode switch).
    void clear() noexcept;
    void setRatio (float pitchRatio) noexcept { ratio = pitchRatio; }
    // Moves the window 5 % of the way toward size^3 x 1,919 + 128 frames.
    void followSize (float size01) noexcept;
    float getWindow() const noexcept { return window; }
    float getPhase() const noexcept { return phase; }
    void process (float* stereo, int frames) noexcept;

private:
    float read (int offset, float fraction) const noexcept;

    std::int16_t* ring = nullptr;
    int position = 0;
    float phase = 0.0f;
    float ratio = 1.0f;
    float window = 2047.0f;
};

// A diffused figure-of-eight reverb in a ring of 16,384 cells of value x 4,096 (range +-8).
class TextureReverb
{
public:
    static constexpr int ringSize = 16384;
    static constexpr int memoryBytes = ringSize * 2;
    void attach (std::int16_t* memory) noexcept;
    void setParameters (float amount, float inputGain, float decay, float diffusion, float damping) noexcept;
    void process (float* stereo, int frames) noexcept;

private:
    float read (int offset) const noexcept;
    float readInterpolated (float offset) const noexcept;
    void write (int offset, float value) noexcept;
    // One allpass section written at w and read at t: returns d - k v with v = x + k d.
    float allpass (float x, int w, int t, float k) noexcept;

    std::int16_t* ring = nullptr;
    int position = 0;
    EffectLfo lfo[2];
    float amount = 0.0f, inputGain = 0.2f, decay = 0.5f, diffusion = 0.7f, damping = 0.6f;
    float leftLoop = 0.0f, rightLoop = 0.0f;
};

} // namespace vemla::orvek
