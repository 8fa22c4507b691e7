#pragma once
// The constant tables of the tidal-function generator: the twelve curve rows selected by SHAPE,
// the two fold curves of SMOOTHNESS, the frequency-ratio sets of the FREQ output mode and the
// clock ratios of the clock follower. The curve tables are filled once while the library loads.

#include <array>
#include <bit>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr int tidalShapeRowCount = 12;
inline constexpr int tidalShapeRowLength = 1025;
// Rows 0 to 4 map a triangle to a shaped value; rows 5 to 11 are whole rise-and-fall curves.
inline constexpr int tidalFirstCycleRow = 5;

// Row r at x (0..1) as 0..1, linearly interpolated; x = 1 reads entry 0 again.
float tidalShapeRow (int row, float x) noexcept;
// Between rows floor(rowPosition) and the next one, interpolated the same way.
float tidalShapeAt (float rowPosition, float x) noexcept;
// The stored entry of a row, as the signed 16-bit value.
std::int16_t tidalShapeEntry (int row, int index) noexcept;

// The bipolar fold (position 0..1 to -1..1) and the unipolar one (0..1 to 0..1), interpolated.
float tidalFold (float position) noexcept;
float tidalUnipolarFold (float position) noexcept;
// Entry i of 0..1025 (1025 is the guard entry).
float tidalFoldEntry (int index) noexcept;
float tidalUnipolarFoldEntry (int index) noexcept;

struct RatioEntry
{
    float ratio = 1.0f;
    // After how many master cycles the output restarts in step (LOOP FREQ, CONTROL range).
    std::int32_t count = 1;
};

using RatioSet = std::array<RatioEntry, 4>;

namespace tidal_detail
{
constexpr RatioEntry fraction (int numerator, int denominator) noexcept
{
    return { (float) numerator / (float) denominator, denominator };
}
constexpr RatioEntry whole (int ratio) noexcept
{
    return { (float) ratio, 1 };
}
// The ratio 2 that restarts every second master cycle.
constexpr RatioEntry twoInTwo{ 2.0f, 2 };
} // namespace tidal_detail

// Chosen by SHIFT in the FREQ output mode; ratio k multiplies output k's frequency.
inline constexpr std::array<RatioSet, 21> audioRatioSets = []
{
    using namespace tidal_detail;
    const RatioEntry one = whole (1);
    return std::array<RatioSet, 21>{ {
        { one, fraction (1, 2), fraction (1, 4), fraction (1, 8) },
        { one, fraction (1, 2), fraction (1, 3), fraction (1, 5) },
        { one, fraction (1, 2), fraction (1, 3), fraction (1, 4) },
        { one, fraction (2, 3), fraction (4, 9), fraction (8, 27) },
        { one, fraction (2, 3), fraction (1, 2), fraction (1, 3) },
        { one, fraction (3, 4), fraction (2, 3), fraction (1, 2) },
        { one, fraction (64, 81), fraction (2, 3), fraction (1, 2) },
        { one, fraction (64, 81), fraction (3, 4), fraction (2, 3) },
        { one, fraction (8, 9), fraction (64, 81), fraction (2, 3) },
        { one, fraction (109, 110), fraction (78, 79), fraction (52, 53) },
        { one, one, one, one },
        { one, fraction (110, 109), fraction (80, 79), fraction (54, 53) },
        { one, fraction (9, 8), fraction (81, 64), fraction (3, 2) },
        { one, fraction (81, 64), fraction (4, 3), fraction (3, 2) },
        { one, fraction (81, 64), fraction (3, 2), twoInTwo },
        { one, fraction (4, 3), fraction (3, 2), whole (2) },
        { one, fraction (3, 2), whole (2), whole (3) },
        { one, fraction (3, 2), fraction (9, 4), fraction (27, 8) },
        { one, whole (2), whole (3), whole (4) },
        { one, whole (2), whole (3), whole (5) },
        { one, whole (2), whole (4), whole (8) },
    } };
}();

inline constexpr std::array<RatioSet, 21> controlRatioSets = []
{
    using namespace tidal_detail;
    const RatioEntry one = whole (1);
    return std::array<RatioSet, 21>{ {
        { one, fraction (1, 2), fraction (1, 4), fraction (1, 8) },
        { one, fraction (1, 2), fraction (1, 3), fraction (1, 5) },
        { one, fraction (1, 2), fraction (1, 3), fraction (1, 4) },
        { one, fraction (2, 3), fraction (1, 2), fraction (1, 4) },
        { one, fraction (2, 3), fraction (1, 2), fraction (1, 3) },
        { one, fraction (3, 4), fraction (2, 3), fraction (1, 2) },
        { one, fraction (4, 5), fraction (2, 3), fraction (1, 2) },
        { one, fraction (4, 5), fraction (3, 4), fraction (1, 2) },
        { one, fraction (4, 5), fraction (3, 4), fraction (2, 3) },
        { one, fraction (10, 11), fraction (6, 7), fraction (4, 5) },
        { one, one, one, one },
        { one, fraction (12, 11), fraction (8, 7), fraction (6, 5) },
        { one, fraction (5, 4), fraction (4, 3), fraction (3, 2) },
        { one, fraction (5, 4), fraction (4, 3), twoInTwo },
        { one, fraction (5, 4), fraction (3, 2), twoInTwo },
        { one, fraction (4, 3), fraction (3, 2), whole (2) },
        { one, fraction (3, 2), whole (2), whole (3) },
        { one, fraction (3, 2), whole (2), whole (4) },
        { one, whole (2), whole (3), whole (4) },
        { one, whole (2), whole (3), whole (5) },
        { one, whole (2), whole (4), whole (8) },
    } };
}();

struct ClockRatio
{
    const char* label;
    RatioEntry entry; // the ratio multiplies the clock frequency; the count is the train length
};

// Indexed by the CLOCK RATIO value 0..16.
inline constexpr std::array<ClockRatio, 17> clockRatioTable{ {
    { "1/16", { 0.0625f, 16 } },
    { "1/8", { 0.125f, 8 } },
    { "1/6", { std::bit_cast<float> (0x3E2AAAA6u), 6 } },
    { "1/4", { 0.25f, 4 } },
    { "1/3", { std::bit_cast<float> (0x3EAAAAAAu), 3 } },
    { "1/2", { 0.5f, 2 } },
    { "2/3", { std::bit_cast<float> (0x3F2AAAAAu), 3 } },
    { "3/4", { 0.75f, 4 } },
    { "1x", { 1.0f, 1 } },
    { "4/3", { std::bit_cast<float> (0x3FAAAAAAu), 3 } },
    { "3/2", { 1.5f, 2 } },
    { "2x", { 2.0f, 1 } },
    { "3x", { 3.0f, 1 } },
    { "4x", { 4.0f, 1 } },
    { "6x", { 6.0f, 1 } },
    { "8x", { 8.0f, 1 } },
    { "16x", { 16.0f, 1 } },
} };

} // namespace vemla::orvek
