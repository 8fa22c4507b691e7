#pragma once
// The response functions that spectral-delta, tone-horizon and formant-chamber run and that the
// editor's filter displays call too: ridge frequencies and tilt gains, the tilt equaliser's
// coefficients, and the vowel formants with their mix. No state; any thread.

#include "engine/ModuleSnapshots.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// centre 2^((i - 1) spread) for i = 0, 1, 2, each in 10..limit: ridge B on the centre, A and C
// spread octaves below and above.
std::array<float, 3> bandFrequencies (float centreHz, float spread, float limitHz) noexcept;

// (1 - 0.75 tilt, 1, 1 + 0.75 tilt): always summing to 3.
std::array<float, 3> bandGainTilt (float tilt) noexcept;

// The tilt equaliser of both sides at one pivot: each side's low gain 10^(-tilt/40) and high gain
// 10^(tilt/40), so its two ends differ by its tilt in dB; stereo tilt adds 6 dB per unit on the
// left and takes as much from the right, each side within +-18 dB.
ToneFilterSnapshot makeTiltCoefficients (float pivotHz, float tiltDb, float stereoTilt, float drive, float mix,
                                         float level, float sampleTime, float sampleRate, int channels,
                                         bool rightUnconnected) noexcept;

// The three formants of a vowel position 0..4 (rows blended), spread about 1 kHz by the spread
// exponent and scaled by root / 110 Hz, each in 20..limit.
std::array<float, 3> formantFrequencies (float rootHz, float vowel, float spread, float limitHz) noexcept;

struct FormantOutputs
{
    float formant = 0.0f;
    float odd = 0.0f;
    float even = 0.0f;
};

// FORMANT (0.72 b1 + b2 + 0.58 b3) 0.44, ODD (b1 + b3) 0.5, EVEN b2, all times gain.
FormantOutputs mixFormantBands (float band1, float band2, float band3, float gain) noexcept;

} // namespace vemla::orvek
