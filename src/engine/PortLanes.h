#pragma once
// The per-sample arithmetic on a port's channel lanes that the block loop does for every cable
// and output: summing a source into an input, sanitising an input, and a meter's peak and step.
// Each works on the lanes within the port's width only: one lane alone (most cables carry one
// channel), else four lanes at a time where SSE2 is there (every x86-64), as plain loops elsewhere.

#include "engine/EngineLimits.h"
#include "engine/PortValue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVEK_PORT_LANES_SSE2 1
#endif

namespace vemla::orvek
{

// A meter falls by this factor per sample unless a larger peak lifts it.
inline constexpr float meterDecay = 0.9995f;

// One input lane: NaN and infinities become 0, then +-limit.
inline float sanitisedLane (float v, float limit) noexcept
{
    return std::isfinite (v) ? std::clamp (v, -limit, limit) : 0.0f;
}

// The lanes an operation on the first n of them touches: whole groups of four.
inline int laneGroupEnd (int n) noexcept
{
    return std::min ((n + 3) & ~3, maxChannels);
}

// Adds a source into the first lanes of an input (whole groups of four past the first lane); a
// source narrower than that repeats its last channel.
inline void addSourceLanes (PortValue& input, const PortValue& source, int sourceChannels, int lanes) noexcept
{
    if (lanes <= 1)
    {
        input.voltages[0] += source.voltages[0];
        return;
    }
#if ORVEK_PORT_LANES_SSE2
    const int end = laneGroupEnd (lanes);
    if (sourceChannels == 1)
    {
        const __m128 mono = _mm_set1_ps (source.voltages[0]);
        for (int c = 0; c < end; c += 4)
            _mm_storeu_ps (input.voltages + c, _mm_add_ps (_mm_loadu_ps (input.voltages + c), mono));
        return;
    }
    const __m128i count = _mm_set1_epi32 (sourceChannels);
    const __m128 last = _mm_set1_ps (source.voltages[sourceChannels - 1]);
    __m128i index = _mm_setr_epi32 (0, 1, 2, 3);
    for (int c = 0; c < end; c += 4)
    {
        const __m128 own = _mm_castsi128_ps (_mm_cmplt_epi32 (index, count));
        const __m128 values =
            _mm_or_ps (_mm_and_ps (own, _mm_loadu_ps (source.voltages + c)), _mm_andnot_ps (own, last));
        _mm_storeu_ps (input.voltages + c, _mm_add_ps (_mm_loadu_ps (input.voltages + c), values));
        index = _mm_add_epi32 (index, _mm_set1_epi32 (4));
    }
#else
    const float last = source.voltages[sourceChannels - 1];
    for (int n = 0; n < lanes; ++n)
        input.voltages[n] += n < sourceChannels ? source.voltages[n] : last;
#endif
}

// Lanes within the input's width: NaN and infinities become 0, then +-limit; the lanes past it
// up to the end of its group of four: 0. Lanes further on are the caller's to keep at 0.
inline void sanitiseInputLanes (PortValue& input, float limit) noexcept
{
    const int width = input.channels;
    if (width <= 1)
    {
        input.voltages[0] = sanitisedLane (input.voltages[0], limit);
        return;
    }
#if ORVEK_PORT_LANES_SSE2
    const int end = laneGroupEnd (width);
    const __m128i count = _mm_set1_epi32 (width);
    const __m128 high = _mm_set1_ps (limit), low = _mm_set1_ps (-limit);
    const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    __m128i index = _mm_setr_epi32 (0, 1, 2, 3);
    for (int c = 0; c < end; c += 4)
    {
        const __m128 v = _mm_loadu_ps (input.voltages + c);
        const __m128 finite = _mm_cmple_ps (_mm_and_ps (v, magnitudeBits), largest); // false for NaN
        const __m128 keep = _mm_and_ps (finite, _mm_castsi128_ps (_mm_cmplt_epi32 (index, count)));
        const __m128 limited = _mm_max_ps (_mm_min_ps (v, high), low);
        _mm_storeu_ps (input.voltages + c, _mm_and_ps (keep, limited));
        index = _mm_add_epi32 (index, _mm_set1_epi32 (4));
    }
#else
    for (int n = 0; n < laneGroupEnd (width); ++n)
    {
        const float v = input.voltages[n];
        input.voltages[n] = n < width && std::isfinite (v) ? std::clamp (v, -limit, limit) : 0.0f;
    }
#endif
}

#if ORVEK_PORT_LANES_SSE2
// Four-lane constants kept whole in memory, where an operation takes them as they are. Their
// values are defined out of line: where GCC sees a constant's lanes are equal it builds it from
// one float instead, two instructions each time it is used.
struct alignas (16) LaneConstant
{
    std::uint32_t bits[4];

    __m128 lanes() const noexcept { return _mm_load_ps (reinterpret_cast<const float*> (bits)); }
};

// Hidden (on ELF; a DLL's are already its own): within the binary, so an operation addresses
// them directly rather than through a pointer loaded first.
#if defined(__ELF__)
#define ORVEK_LANE_CONSTANT extern const __attribute__ ((visibility ("hidden"))) LaneConstant
#else
#define ORVEK_LANE_CONSTANT extern const LaneConstant
#endif
ORVEK_LANE_CONSTANT magnitudeBitsLanes;      // 0x7FFFFFFF
ORVEK_LANE_CONSTANT largestFloatLanes;       // the largest finite float
ORVEK_LANE_CONSTANT inputLimitLanes;         // inputVoltageLimit
ORVEK_LANE_CONSTANT negativeInputLimitLanes; // -inputVoltageLimit
ORVEK_LANE_CONSTANT meterDecayLanes;         // meterDecay
ORVEK_LANE_CONSTANT meterPerVoltLanes;       // 0.1
ORVEK_LANE_CONSTANT oneLanes;                // 1
// All bits set in the first n lanes (n 0..4), clear in the others.
ORVEK_LANE_CONSTANT firstLanesMasks[5];
#undef ORVEK_LANE_CONSTANT

inline __m128 firstLanesMask (int n) noexcept
{
    return firstLanesMasks[n].lanes();
}

// sanitisedLane on four lanes within low..high (-limit..limit), without branches: the same floats
// (a NaN or infinity fails the magnitude test; min and max give equal values and -0 as
// std::clamp does for finite ones).
inline __m128 sanitisedLanes (__m128 v, __m128 high, __m128 low) noexcept
{
    const __m128 magnitude = _mm_and_ps (v, magnitudeBitsLanes.lanes());
    const __m128 finite = _mm_cmple_ps (magnitude, largestFloatLanes.lanes());
    return _mm_and_ps (finite, _mm_max_ps (_mm_min_ps (v, high), low));
}

// The same on the first lane alone (the others are left to the caller): single-lane operations
// take their constants straight from memory, for code that runs once per slot and sample.
inline __m128 sanitisedFirstLane (__m128 v, float limit) noexcept
{
    const __m128 magnitude = _mm_and_ps (v, magnitudeBitsLanes.lanes());
    const __m128 finite = _mm_cmple_ss (magnitude, _mm_set_ss (std::numeric_limits<float>::max()));
    return _mm_and_ps (finite, _mm_max_ss (_mm_min_ss (v, _mm_set_ss (limit)), _mm_set_ss (-limit)));
}
#endif

// An input fed by one cable, taken from a cleared input: the source's first `width` lanes each
// added to the input's 0 and sanitised to +-inputVoltageLimit, the rest of their group of four 0.
// The same values as addSourceLanes into the cleared input followed by sanitiseInputLanes; the
// caller sets the width.
[[gnu::always_inline]] inline void takeSanitisedLanes (PortValue& input, const PortValue& source, int width) noexcept
{
    if (width <= 1)
    {
        input.voltages[0] = sanitisedLane (0.0f + source.voltages[0], inputVoltageLimit);
        return;
    }
#if ORVEK_PORT_LANES_SSE2
    const __m128 zero = _mm_setzero_ps();
    const __m128 high = inputLimitLanes.lanes(), low = negativeInputLimitLanes.lanes();
    const auto value = [&] (int c) { return _mm_add_ps (zero, _mm_loadu_ps (source.voltages + c)); };
    const auto whole = [&] (int c) { _mm_storeu_ps (input.voltages + c, sanitisedLanes (value (c), high, low)); };
    if (width < 4)
    {
        // Two or three voices, the commonest polyphony: one group, the lanes past the width 0.
        _mm_storeu_ps (input.voltages, _mm_and_ps (firstLanesMask (width), sanitisedLanes (value (0), high, low)));
        return;
    }
    // Written out group by group: a loop here costs about as much as the groups themselves.
    const int wholeGroups = width >> 2;
    if (wholeGroups > 0)
        whole (0);
    if (wholeGroups > 1)
        whole (4);
    if (wholeGroups > 2)
        whole (8);
    if (wholeGroups > 3)
        whole (12);
    if ((width & 3) != 0)
    {
        // The lanes past the width: 0.
        const int c = width & ~3;
        _mm_storeu_ps (input.voltages + c,
                       _mm_and_ps (firstLanesMask (width & 3), sanitisedLanes (value (c), high, low)));
    }
#else
    for (int n = 0; n < laneGroupEnd (width); ++n)
    {
        const float v = 0.0f + source.voltages[std::min (n, width - 1)];
        input.voltages[n] =
            n < width && std::isfinite (v) ? std::clamp (v, -inputVoltageLimit, inputVoltageLimit) : 0.0f;
    }
#endif
}

// The largest magnitude among the first n lanes; a NaN lane never counts as a peak.
inline float peakMagnitude (const PortValue& port, int n) noexcept
{
    if (n <= 1)
    {
        const float level = std::fabs (port.voltages[0]);
        return level > 0.0f ? level : 0.0f;
    }
#if ORVEK_PORT_LANES_SSE2
    // Magnitudes are never -0 and NaN lanes are skipped, so the order of the maxima is free.
    const auto level = [&] (int c)
    { return _mm_and_ps (_mm_loadu_ps (port.voltages + c), magnitudeBitsLanes.lanes()); };
    __m128 peak = _mm_setzero_ps();
    const int wholeGroups = n >> 2;
    if (wholeGroups > 0)
        peak = _mm_max_ps (level (0), peak); // takes peak when the level is NaN
    if (wholeGroups > 1)
        peak = _mm_max_ps (level (4), peak);
    if (wholeGroups > 2)
        peak = _mm_max_ps (level (8), peak);
    if (wholeGroups > 3)
        peak = _mm_max_ps (level (12), peak);
    if ((n & 3) != 0)
        peak = _mm_max_ps (_mm_and_ps (level (n & ~3), firstLanesMask (n & 3)), peak);
    peak = _mm_max_ps (peak, _mm_movehl_ps (peak, peak));
    peak = _mm_max_ss (peak, _mm_shuffle_ps (peak, peak, 1));
    return _mm_cvtss_f32 (peak);
#else
    float peak = 0.0f;
    for (int c = 0; c < n; ++c)
    {
        const float level = std::fabs (port.voltages[c]);
        peak = level > peak ? level : peak;
    }
    return peak;
#endif
}

// The meter's step: the decayed level or the peak at 0.1 per volt, whichever is larger, within 0..1.
inline float meterStep (float level, float peak) noexcept
{
    const float decayed = level * meterDecay;
    return std::clamp (std::max (decayed, peak * 0.1f), 0.0f, 1.0f);
}

#if ORVEK_PORT_LANES_SSE2
// meterStep on four meters at once, without branches. Each max and min takes its operands in the
// order that gives equal values and NaN the way std::max and std::clamp do: the same floats.
inline __m128 meterSteps (__m128 levels, __m128 peaks) noexcept
{
    const __m128 decayed = _mm_mul_ps (levels, meterDecayLanes.lanes());
    const __m128 larger = _mm_max_ps (_mm_mul_ps (peaks, meterPerVoltLanes.lanes()), decayed);
    return _mm_min_ps (oneLanes.lanes(), _mm_max_ps (_mm_setzero_ps(), larger));
}

// The peak of one lane as peakMagnitude takes it: its magnitude, 0 for NaN; on four lanes.
inline __m128 laneMagnitudes (__m128 values) noexcept
{
    return _mm_max_ps (_mm_and_ps (values, magnitudeBitsLanes.lanes()), _mm_setzero_ps());
}
#endif

} // namespace vemla::orvek
