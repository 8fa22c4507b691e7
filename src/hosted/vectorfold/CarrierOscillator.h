#pragma once
// Vector-fold's internal carrier: a band-limited oscillator with five shapes rendered in blocks at
// 96 kHz. Every shape takes a modulation input: phase modulation for the sine, linear FM for the
// triangle, saw and pulse, and for the noise a signal that takes over where it is louder.

#include <cstdint>

namespace vemla::orvek
{

enum class CarrierShape : int
{
    sine = 0,
    triangle = 1,
    saw = 2,
    pulse = 3,
    noise = 4,
};

class CarrierOscillator
{
public:
    // All state 0, 100 Hz, and the noise filter's starting coefficients.
    void init (double sampleRate) noexcept;

    // n samples of one shape at a note (MIDI numbering, 1/256 semitone steps) into out; returns
    // the gain the caller applies to the output (1 except for the pulse).
    float render (CarrierShape shape, float note, const float* modulation, float* out, int n) noexcept;

    // Cycles per sample reached at the end of the last ramped block.
    float frequency() const noexcept { return frequencyPerSample; }

    // The target frequency of a note in cycles per 96 kHz sample (notes below -48 play -48).
    static float noteFrequency (float note) noexcept;

private:
    void renderSine (float target, const float* modulation, float* out, int n) noexcept;
    void renderTriangle (float target, const float* modulation, float* out, int n) noexcept;
    void renderSaw (float target, const float* modulation, float* out, int n) noexcept;
    void renderPulse (float target, const float* modulation, float* out, int n) noexcept;
    void renderNoise (float target, const float* modulation, float* out, int n) noexcept;

    // One step of the band-limited saw shared by the saw and the pulse: the value due now.
    float stepSaw (float increment) noexcept;

    float phase = 0.0f;
    std::uint8_t secondHalf = 0; // the triangle's square has passed 0.5 this cycle
    float carry = 0.0f;          // the next sample's square or saw value with its correction
    float pendingCorrection = 0.0f;
    float smoothed = 0.0f; // the triangle's integrator, the saw's and the pulse's smoothing
    float previousSawValue = 0.0f;
    float frequencyPerSample = 0.0f;
    float noisePower = 0.0f;
    float noiseG = 0.0f, noiseK = 0.0f, noiseH = 0.0f, noiseS1 = 0.0f, noiseS2 = 0.0f;
};

// The 32-bit integer of x x 2^31 for a sine's phase offset; an out-of-range (or NaN) value gives
// -2^31, i.e. half a cycle, as the oscillator's phase modulation expects.
std::int32_t phaseOffsetWord (float x) noexcept;

} // namespace vemla::orvek
