#pragma once
// The eight window shapes that curve-atelier's contours morph between, and the warped, blended
// and bent window gain built from them. The editor's contour displays draw the same shapes.

namespace vemla::orvek
{

// Window shape 0..7 at x in 0..1, a value in 0..1; any other shape number gives shape 7.
float grainWindowShape (float x, int shape) noexcept;

// 0 outside the open interval (0, 1). Otherwise the phase is warped (raised to 2^(2 warp)), the
// two neighbouring shapes around a fractional shape are blended, and the result is bent (raised
// to 2^(2 bend)); warp and bend are clamped to -1..1, shape to 0..7.
float grainWindowGain (float phase, float shape, float warp, float bend) noexcept;

} // namespace vemla::orvek
