#pragma once
// Measurements of rendered signals in the terms a listener would notice: pitch, level, and
// whether any sample is non-finite or subnormal.

#include <cstddef>
#include <vector>

namespace vemla::orvek::testing
{

// Frequency from the rising zero crossings of samples [begin, end), located to a fraction of a
// sample by linear interpolation; 0 when fewer than two crossings.
double zeroCrossingFrequency (const std::vector<float>& samples, double sampleRate, std::size_t begin = 0,
                              std::size_t end = static_cast<std::size_t> (-1));

// The fundamental of a periodic signal in [begin, end): the first clear dip of the normalised
// difference function between the periods of maxHz and minHz, refined by a parabola.
double fundamentalFrequency (const std::vector<float>& samples, double sampleRate, double minHz, double maxHz,
                             std::size_t begin = 0, std::size_t end = static_cast<std::size_t> (-1));

double rms (const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = static_cast<std::size_t> (-1));
float peak (const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = static_cast<std::size_t> (-1));

// NaN, infinity and subnormals (zero is fine).
bool isBadSample (float x) noexcept;

} // namespace vemla::orvek::testing
