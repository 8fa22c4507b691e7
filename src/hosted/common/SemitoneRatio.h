#pragma once
// Pitch ratios from the two lookup tables the hosted processors share.

namespace vemla::orvek
{

// 2^(s / 12) by table lookup without interpolation: with t = s + 128, the semitone entry
// floor (t) (2^((i - 128) / 12), i = 0..255) times the fine entry floor (frac (t) x 256)
// (2^(j / 3072), j = 0..255). The tables cover -128..+128 semitones, so s is clamped to that
// range first (a NaN counts as 0): a wild pitch CV can never index outside them.
float semitoneRatio (float semitones) noexcept;

// The fine table's entry 2^(step / 3072) for step 0..255 (1/256 of a semitone each); the step is
// masked to that range.
float fineSemitoneRatio (int step) noexcept;

} // namespace vemla::orvek
