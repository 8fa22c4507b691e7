#pragma once
// Small waveshaping functions shared by many module types.

namespace vemla::orvek
{

// x clamped to 0..1 and bent: positive amounts start slowly (x^(2a + 1)), negative ones quickly.
float shapeResponse (float x, float amount) noexcept;

// A tanh drive whose strength and mix both follow amount 0..1; amount 0 passes x unchanged.
float softDrive (float x, float amount) noexcept;

// The polynomial band-limiting residual at a discontinuity of a phase t in 0..1 with increment dt.
// A band-limited saw is 2t - 1 - polyBlep (t, dt).
float polyBlep (float t, float dt) noexcept;

} // namespace vemla::orvek
