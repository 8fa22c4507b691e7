#pragma once
// The small functions that the ladder, diode and twin filters run and that the editor's filter
// displays call too, so a drawn filter is the one that is heard. No state; any thread.

namespace vemla::orvek
{

// 1 - exp (-2 pi f T), clamped to 0.0001..0.96: the step of one ladder stage.
float onePoleCoefficient (float frequencyHz, float sampleTime) noexcept;

// max (2 (1 - 0.94 resonance), 0.08): resonance 0..1 to state-variable damping k.
float resonanceToDamping (float resonance) noexcept;

// The gains that drive the positive and the negative half-wave; character tilts them apart.
struct DriveFactors
{
    float positive = 1.0f;
    float negative = 1.0f;
};

// ((5 + 2.5 character) drive + 1, (5 - 2.5 character) drive + 1).
DriveFactors asymmetricDriveFactors (float drive, float character) noexcept;

// tanh (k x) / tanh (k), with k the factor of x's half-wave: unit slope at +-1 stays at +-1.
float asymmetricTanh (float x, DriveFactors factors) noexcept;

// tanh (0.22 x) / 0.22: a ladder stage's soft limit near +-4.5 V; below 1e-20 it gives 0.
float ladderSaturate (float x) noexcept;

// cutoff 2^(+-0.5 spread), the upper or the lower of a pair spread octaves apart, in 10..limit.
float spreadCutoff (float cutoffHz, float spread, bool upper, float limitHz) noexcept;

// a at x = 0, b at 0.5, c at 1, straight lines between.
float crossfade3 (float a, float b, float c, float x) noexcept;

} // namespace vemla::orvek
