#pragma once
// The delay-line strings of the string models: the dispersive string itself, the noise-burst
// exciter that plucks it, and the tuning of a voice's sympathetic or chord strings.

#include "hosted/resonant/ResonatorTables.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// A comb-filtered noise burst, low-passed: the internal pluck of one voice.
struct ExciterBurst
{
    std::array<float, 256> line{};
    int index = 0;
    std::uint64_t remaining = 0; // noise samples still to come
    float delay = 0.0f;
    float feedback = 0.0f;
    ResonatorSvf filter;

    void reset() noexcept { *this = ExciterBurst{}; }
    // Arms a burst of (0.9 position + 0.05) / f samples, its comb tuned an octave-multiple of it.
    void arm (float position, float voiceFrequency, float exciterCutoff) noexcept;
    // Writes count samples.
    void render (float* out, int count) noexcept;
};

class DispersiveString
{
public:
    static constexpr int lineLength = 2048;
    static constexpr int dispersionLength = 1024;

    // Clears both lines and every state; the step clock is kept.
    void init (bool dispersive) noexcept;

    // Written by the part before every block.
    float frequency = 220.0f / 48000.0f;
    float dispersion = 0.25f;
    float brightness = 0.5f;
    float damping = 0.3f;
    float position = 0.8f;

    // Adds the string's two pickups into the accumulators.
    void process (const float* excitation, float* odd, float* even, int count) noexcept;

    bool isDispersive() const noexcept { return dispersionOn; }
    float getDelayLength() const noexcept { return delayLength; }
    float getStepClock() const noexcept { return clock; }
    void flushStates() noexcept;

private:
    // The main line read `delay` steps back (cell k = written k steps ago) by 4-point
    // interpolation, the read held inside the line whatever the delay.
    float readMain (float delay) const noexcept;
    // The value written `back` steps ago, linearly interpolated, counted after this step's write.
    float readWritten (float back) const noexcept;
    float step (float excitationSample) noexcept;

    std::array<float, lineLength> mainLine{};
    std::array<float, dispersionLength> dispersionLine{};
    int writeIndex = 0;
    int dispersionIndex = 0;
    bool dispersionOn = false;

    // Smoothed per step, with their per-step increments for the current block.
    float delayLength = 48000.0f / 220.0f, delayStep = 0.0f;
    float pickup = 0.0f, pickupStep = 0.0f;
    float dispersionState = 0.0f, dispersionStep = 0.0f;
    float correction = 0.0f, correctionStep = 0.0f;
    float brightnessFactor = 0.0f, brightnessStep = 0.0f;
    float lossGain = 0.0f, lossStep = 0.0f;
    float noiseBrightness = 1.0f; // rho of this block

    float clock = 0.0f;
    float odd = 0.0f, even = 0.0f, previousOdd = 0.0f, previousEven = 0.0f;

    // Loop filter: the last two inputs, then a low-pass.
    float input1 = 0.0f, input2 = 0.0f;
    ResonatorSvf loopFilter;

    // DC blocker of the dispersive loop, the nonlinear tension and the low-passed noise.
    float dcOutput = 0.0f, dcPrevious = 0.0f, tension = 0.0f, noise = 0.0f;
};

// Semitone notes of a voice's strings. selector 2 (or more) is the fixed chord of the quantized
// model, whose row depends on the string count n (8, 4 or 2); below 2 it is the structure of the
// sympathetic model. low = tonic + FM, root = voice note + tonic + FM.
void computeStringNotes (float low, float root, float selector, float* notes, int n) noexcept;

} // namespace vemla::orvek
