#pragma once
// The 33-tap half-band low-pass that triad-furnace oversamples with: a Kaiser-windowed
// (beta 7.5) ideal half-band, normalised to unit gain at DC. Odd offsets from the centre carry
// the taps; even offsets other than the centre are 0.

#include <array>

namespace vemla::orvek
{

inline constexpr int halfBandTaps = 33;
using HalfBandFir = std::array<double, halfBandTaps>;

HalfBandFir designHalfBandFir() noexcept;

} // namespace vemla::orvek
