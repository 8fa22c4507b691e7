#pragma once
// The phaser's swept all-pass tuning: the module and the editor's phaser display draw the two
// sides' frequencies from the same function, so what is drawn is what is heard.

#include <utility>

namespace vemla::orvek
{

// Left = centre x 2^(sin(2 pi frac(phase)) x span x depth), right the same half a cycle times
// stereo later; each clamped to 20..upperHz. The phase sum is in double, the sine in float.
std::pair<float, float> sweptFrequencyPair (double phase, float centreHz, float span, float depth, float stereo,
                                            float upperHz) noexcept;

// The first-order all-pass coefficient (1 - t) / (1 + t), t = tan(pi f T): inside (-1, 1) for
// 0 < f < rate / 2.
float allPassCoefficient (float frequencyHz, float sampleTime) noexcept;

} // namespace vemla::orvek
