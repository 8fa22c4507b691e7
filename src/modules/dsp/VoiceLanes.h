#pragma once
// Four voices at a time for the pure arithmetic of polyphonic modules (SSE2, on every x86-64):
// each function does exactly the operations of its one-voice form in the same order, with no
// fused multiply-add, so the four lanes give the one-voice results bit for bit. Library calls
// (sin, tanh, exp2) stay per voice. Other processors use the one-voice forms.

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVEK_VOICE_LANES_SSE2 1
#endif

#include "modules/dsp/InputReading.h"
#include "modules/dsp/Shaping.h"

#include <limits>

namespace vemla::orvek
{
#if ORVEK_VOICE_LANES_SSE2

// mask ? a : b, lane by lane.
inline __m128 selectLanes (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// Voices n..n+3 of an input, each read as readInputChannel reads it.
inline __m128 inputLanes (const InputChannels& input, int n) noexcept
{
    if (input.last == 0)
        return _mm_set1_ps (input.voltages[0]);
    if (input.last >= n + 3)
        return _mm_loadu_ps (input.voltages + n);
    return _mm_setr_ps (input[n], input[n + 1], input[n + 2], input[n + 3]);
}

// std::clamp (v, low, high): low below, high above, v otherwise (a NaN stays).
inline __m128 clampLanes (__m128 v, __m128 low, __m128 high) noexcept
{
    return selectLanes (_mm_cmplt_ps (v, low), low, selectLanes (_mm_cmplt_ps (high, v), high, v));
}

inline __m128 absLanes (__m128 v) noexcept
{
    return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF)));
}

// clampFinite (v, low, high): NaN and the infinities become 0 before the clamp.
inline __m128 clampFiniteLanes (__m128 v, __m128 low, __m128 high) noexcept
{
    const __m128 finite = _mm_cmple_ps (absLanes (v), _mm_set1_ps (std::numeric_limits<float>::max()));
    return clampLanes (_mm_and_ps (finite, v), low, high);
}

// flushSubnormal: magnitudes below the smallest normal become 0.
inline __m128 flushSubnormalLanes (__m128 v) noexcept
{
    return _mm_andnot_ps (_mm_cmplt_ps (absLanes (v), _mm_set1_ps (std::numeric_limits<float>::min())), v);
}

// polyBlep (t, dt) of four voices.
inline __m128 polyBlepLanes (__m128 t, __m128 dt) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f), two = _mm_set1_ps (2.0f);
    dt = clampLanes (dt, _mm_set1_ps (0.000001f), _mm_set1_ps (0.5f));
    const __m128 u = _mm_div_ps (t, dt);
    const __m128 start = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (two, u), _mm_mul_ps (u, u)), one);
    const __m128 w = _mm_div_ps (_mm_sub_ps (t, one), dt);
    const __m128 end = _mm_add_ps (_mm_add_ps (_mm_mul_ps (w, w), _mm_mul_ps (two, w)), one);
    const __m128 atEnd = _mm_and_ps (_mm_cmpgt_ps (t, _mm_sub_ps (one, dt)), end);
    return selectLanes (_mm_cmplt_ps (t, dt), start, atEnd);
}

// wrapUnit of four values; lanes outside 0..2 (never an oscillator's) take the one-value form.
inline __m128 wrapUnitLanes (__m128 x) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 low = _mm_and_ps (_mm_cmpge_ps (x, _mm_setzero_ps()), _mm_cmplt_ps (x, one));
    const __m128 high = _mm_and_ps (_mm_cmpge_ps (x, one), _mm_cmplt_ps (x, _mm_set1_ps (2.0f)));
    if (_mm_movemask_ps (_mm_or_ps (low, high)) != 0xF)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, x);
        for (auto& lane : lanes)
            lane = wrapUnit (lane);
        return _mm_load_ps (lanes);
    }
    return selectLanes (high, _mm_sub_ps (x, one), x);
}

#endif
} // namespace vemla::orvek
