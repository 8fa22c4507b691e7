#pragma once
// A left and a right double worked on together. Every operation is the same IEEE operation on
// each side, so a pair gives bit for bit what two passes of the scalar code give; with SSE2
// (every x86-64) the two run in one register, elsewhere as a plain pair.

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ORVEK_STEREO_PAIR_SSE2 1
#endif

namespace vemla::orvek
{

struct StereoPair
{
#if ORVEK_STEREO_PAIR_SSE2
    __m128d lanes = _mm_setzero_pd();

    static StereoPair of (double left, double right) noexcept
    {
        return { _mm_setr_pd (left, right) };
    }
    static StereoPair both (double x) noexcept
    {
        return { _mm_set1_pd (x) };
    }
    double left() const noexcept
    {
        return _mm_cvtsd_f64 (lanes);
    }
    double right() const noexcept
    {
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (lanes, lanes));
    }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept
    {
        return { _mm_add_pd (a.lanes, b.lanes) };
    }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept
    {
        return { _mm_sub_pd (a.lanes, b.lanes) };
    }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept
    {
        return { _mm_mul_pd (a.lanes, b.lanes) };
    }

    // Where the mask is set, b, else a.
    static StereoPair select (__m128d mask, StereoPair a, StereoPair b) noexcept
    {
        return { _mm_or_pd (_mm_andnot_pd (mask, a.lanes), _mm_and_pd (mask, b.lanes)) };
    }
#else
    double l = 0.0, r = 0.0;

    static StereoPair of (double left, double right) noexcept
    {
        return { left, right };
    }
    static StereoPair both (double x) noexcept
    {
        return { x, x };
    }
    double left() const noexcept
    {
        return l;
    }
    double right() const noexcept
    {
        return r;
    }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept
    {
        return { a.l + b.l, a.r + b.r };
    }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept
    {
        return { a.l - b.l, a.r - b.r };
    }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept
    {
        return { a.l * b.l, a.r * b.r };
    }
#endif
};

// |x| < 1e-24 becomes +0, per side (as flushTinyState).
inline StereoPair flushTinyState (StereoPair x) noexcept
{
#if ORVEK_STEREO_PAIR_SSE2
    const __m128d magnitude = _mm_and_pd (x.lanes, _mm_castsi128_pd (_mm_set1_epi64x (0x7FFFFFFFFFFFFFFFll)));
    return { _mm_andnot_pd (_mm_cmplt_pd (magnitude, _mm_set1_pd (1e-24)), x.lanes) }; // NaN stays
#else
    return { std::fabs (x.l) < 1e-24 ? 0.0 : x.l, std::fabs (x.r) < 1e-24 ? 0.0 : x.r };
#endif
}

// std::clamp (x, low, high) per side: below low gives low, above high gives high, else x (a NaN
// included).
inline StereoPair clampEach (StereoPair x, double low, double high) noexcept
{
#if ORVEK_STEREO_PAIR_SSE2
    const auto lo = StereoPair::both (low), hi = StereoPair::both (high);
    const auto upper = StereoPair::select (_mm_cmplt_pd (hi.lanes, x.lanes), x, hi);
    return StereoPair::select (_mm_cmplt_pd (x.lanes, lo.lanes), upper, lo);
#else
    const auto one = [=] (double v) { return v < low ? low : (high < v ? high : v); };
    return { one (x.l), one (x.r) };
#endif
}

// |x| per side.
inline StereoPair magnitudeEach (StereoPair x) noexcept
{
#if ORVEK_STEREO_PAIR_SSE2
    return { _mm_and_pd (x.lanes, _mm_castsi128_pd (_mm_set1_epi64x (0x7FFFFFFFFFFFFFFFll))) };
#else
    return { std::fabs (x.l), std::fabs (x.r) };
#endif
}

// std::max (a, b) per side: b where a < b, else a.
inline StereoPair maxEach (StereoPair a, StereoPair b) noexcept
{
#if ORVEK_STEREO_PAIR_SSE2
    return StereoPair::select (_mm_cmplt_pd (a.lanes, b.lanes), a, b);
#else
    return { a.l < b.l ? b.l : a.l, a.r < b.r ? b.r : a.r };
#endif
}

// A function of one double applied to each side.
template <typename Function> StereoPair applyEach (StereoPair x, Function&& f) noexcept
{
    return StereoPair::of (f (x.left()), f (x.right()));
}

} // namespace vemla::orvek
