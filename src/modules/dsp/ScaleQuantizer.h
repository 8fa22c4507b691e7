#pragma once
// Snaps a MIDI note to the nearest note of a scale: 0 off, 1 major, 2 natural minor, 3 dorian,
// 4 major pentatonic, 5 whole tone, 6 and above harmonic minor. Ties go to the lower note.

#include <cstdint>

namespace vemla::orvek
{

std::int32_t quantizeNoteToScale (std::int32_t note, std::int32_t scale, std::int32_t root) noexcept;

} // namespace vemla::orvek
