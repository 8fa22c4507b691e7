#pragma once
// Inverse cumulative distributions that shape chance-garden's random values: 5 bias levels
// (0, 1/8, 1/4, 3/8, 1/2; higher biases mirror them) by 9 spread levels (h/8). Each table has a
// central segment for probabilities 0..1 and two finer tail segments for 0..0.05 and 0.95..1.

#include <array>

namespace vemla::orvek
{

inline constexpr int distributionSegment = 129;
inline constexpr int distributionEntries = 3 * distributionSegment;
using DistributionTable = std::array<float, distributionEntries>;

using RandomDistributionTables = std::array<std::array<DistributionTable, 9>, 5>;

// The tables as the plug-in carries them: data (RandomDistributionData.cpp), nothing to build.
const RandomDistributionTables& randomDistributionTables();

// The tables computed from their beta distributions, which the data holds (a test compares the
// two; `orvek-distribution-tables` writes the data file from it). About 0.6 G instructions.
RandomDistributionTables computeRandomDistributionTables();

// A value from the tables at probability p (0..1) for a bias and spread (both 0..1).
float sampleRandomDistribution (float p, float bias, float spread) noexcept;

// The central segment of one table read at 128 p with linear interpolation (p clamped to 0..1).
float readDistributionCentre (const DistributionTable& table, float p) noexcept;

} // namespace vemla::orvek
