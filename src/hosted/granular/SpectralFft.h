#pragma once
// Real FFTs of N = 2^k points (4..4,096) in the packed layout: elements 0..N/2 hold the real
// parts of bins 0..N/2, element N/2 + k the imaginary part of bin k (k = 1..N/2 - 1). Neither
// direction scales, so an inverse after a forward gives N times the input. The source array is
// used as work space and left undefined.

namespace vemla::orvek
{

inline constexpr int maxFftLog2 = 12;

void fftForward (float* source, float* destination, int log2Size) noexcept;
void fftInverse (float* source, float* destination, int log2Size) noexcept;

} // namespace vemla::orvek
