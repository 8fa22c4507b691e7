// The tidal-function tables hold their listed values, rows follow their curves within the
// stated bounds, and every lookup stays inside its table, also at position 1.

#include "hosted/tidal/TidalTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

using namespace vemla::orvek;

namespace
{
// Compares the tidal-function tables with two kinds of expectation: values listed by hand, and
// closed-form curves recomputed in double precision. Integer shape entries are scaled by 32767 for
// the curves, while the lookups return them divided by 32768. The lookups are then checked against
// the entries themselves, so a wrong entry fails the entry tests and a wrong interpolation the
// lookup test. The tests share no state and can run in any order.
struct Entry
{
    int row, index, value;
};

// Runs from 0 to 1 for t in 0..1, with slowStart (0.5) about 0.137. Beyond t of about 1.007 the
// logarithm's argument turns negative, so callers must stay in range.
double slowStart (double t)
{
    return -std::log (1.0 - t * (1.0 - std::exp (-5.0))) / 5.0;
}
double steepStart (double t)
{
    return (1.0 - std::exp (-5.0 * t)) / (1.0 - std::exp (-5.0));
}
} // namespace

TEST (TidalTables, ShapeRowsHoldTheirListedEntries)
{
    // Rows 0 and 4 have no formula in the curve test, so these values are what pins them down.
    const Entry listed[] = {
        { 0, 0, 0 },       { 0, 1, 2214 },     { 0, 32, 10019 },   { 0, 128, 13892 }, { 0, 256, 15230 },
        { 0, 512, 16384 }, { 0, 1023, 30553 }, { 0, 1024, 30553 }, { 4, 0, 0 },       { 4, 128, 2454 },
        { 4, 384, 17404 }, { 4, 640, 28846 },  { 4, 681, 29126 },  { 4, 832, 22039 }, { 4, 960, 2752 },
        { 4, 1023, 1 },    { 5, 1024, 1708 },  { 11, 1024, 0 },    { 8, 512, 32767 }, { 8, 0, 0 },
    };
    for (const auto& e : listed)
        EXPECT_EQ (tidalShapeEntry (e.row, e.index), e.value) << "row " << e.row << " entry " << e.index;

    // Row 0 is an inverse S, symmetric about its middle; row 4 peaks at entry 681.
    for (int i = 1; i < 512; ++i)
        ASSERT_EQ (tidalShapeEntry (0, 1024 - i), 32767 - tidalShapeEntry (0, i)) << i;
    // Together with the listed 29126 at entry 681, this bound makes that entry the row's maximum.
    for (int i = 0; i < 1024; ++i)
        ASSERT_LE (tidalShapeEntry (4, i), 29126) << i;
}

TEST (TidalTables, ShapeRowsFollowTheirCurves)
{
    const double pi = std::numbers::pi;
    // Stops before entry 1,024, so the last entry of rows 1 to 3 is not checked here.
    for (int i = 0; i < 1024; ++i)
    {
        const double x = i / 1024.0;
        // At the middle, x = 0.5 gives 16383.5, which lround takes away from zero to 16384.
        ASSERT_EQ (tidalShapeEntry (1, i), std::lround (32767 * (0.5 + std::asin (2 * x - 1) / pi))) << i;
        ASSERT_EQ (tidalShapeEntry (2, i), std::lround (32767 * x)) << i;
        ASSERT_EQ (tidalShapeEntry (3, i), std::lround (32767 * (1 - std::cos (pi * x)) / 2)) << i;
    }
    for (int i = 0; i <= 1024; ++i)
    {
        const bool rising = i <= 512;
        // The falling half starts one entry late: late is 0 and fall is 1 at entry 513, so the top
        // is held for entries 512 and 513. Row 8 therefore ends at 32767 / 512, rounded to 64, and
        // not at 0.
        const double t = i / 512.0, late = (i - 513) / 512.0, fall = (1025 - i) / 512.0;
        // Rows 6 and 10 mirror exactly about entry 512 instead, so they do return to 0 at entry
        // 1,024.
        const int mirror = rising ? i : 1024 - i;
        // The tolerance is nearly used up at entry 1,024: the curve gives about 1658 and the table
        // holds 1708. The conditional also keeps slowStart from being called with t above 1.
        ASSERT_NEAR (tidalShapeEntry (5, i), 32767 * (rising ? slowStart (t) : 1 - slowStart (late)), 50) << i;
        ASSERT_NEAR (tidalShapeEntry (6, i), 32767 * slowStart (mirror / 512.0), 50) << i;
        ASSERT_EQ (tidalShapeEntry (7, i), std::lround (32767 * (0.5 + std::asin (2 * (rising ? t : fall) - 1) / pi)))
            << i;
        ASSERT_EQ (tidalShapeEntry (8, i), std::lround (32767 * (rising ? t : fall))) << i;
        ASSERT_NEAR (tidalShapeEntry (9, i), 32767 * (1 - std::cos (pi * (rising ? t : fall))) / 2, 1) << i;
        ASSERT_NEAR (tidalShapeEntry (10, i), 32767 * steepStart (mirror / 512.0), 3) << i;
        ASSERT_NEAR (tidalShapeEntry (11, i), 32767 * (rising ? steepStart (t) : 1 - steepStart (late)), 3) << i;
    }
}

TEST (TidalTables, LookupsInterpolateAndReadEntryZeroAtOne)
{
    for (int row = 0; row < tidalShapeRowCount; ++row)
    {
        // Position 1 wraps to the start of the cycle; it does not read entry 1,024, which is 30553
        // in row 0 where entry 0 is 0.
        EXPECT_FLOAT_EQ (tidalShapeRow (row, 1.0f), tidalShapeEntry (row, 0) / 32768.0f) << row;
        EXPECT_FLOAT_EQ (tidalShapeRow (row, 2.0f), tidalShapeEntry (row, 0) / 32768.0f) << row; // held to 1
        EXPECT_FLOAT_EQ (tidalShapeAt ((float) row, 1.0f), tidalShapeEntry (row, 0) / 32768.0f) << row;
    }
    // Half way between entries 1,023 and 1,024, and between rows 7 and 8.
    const float x = 1023.5f / 1024.0f;
    // Just below 1 the lookup still heads for entry 1,024: (128 + 64) / 2 = 96, over 32768.
    EXPECT_FLOAT_EQ (tidalShapeRow (8, x), 0.5f * (tidalShapeEntry (8, 1023) + tidalShapeEntry (8, 1024)) / 32768.0f);
    EXPECT_NEAR (tidalShapeAt (7.5f, 0.25f), 0.5f * (tidalShapeRow (7, 0.25f) + tidalShapeRow (8, 0.25f)), 1e-6f);
    // Row positions past the last row read the last row.
    EXPECT_FLOAT_EQ (tidalShapeAt (11.0f, 0.25f), tidalShapeRow (11, 0.25f));
    EXPECT_FLOAT_EQ (tidalShapeAt (50.0f, 0.25f), tidalShapeRow (11, 0.25f));
}

TEST (TidalTables, FoldsHoldTheirListedRipples)
{
    const float bipolar[] = { 0,     0.562, 0.780, 0.542, 0.034, -0.403, -0.503, -0.238, 0.203, 0.563, 0.693,
                              0.612, 0.456, 0.367, 0.404, 0.533, 0.680,  0.783,  0.826,  0.831, 0.827, 0.835,
                              0.857, 0.886, 0.912, 0.931, 0.945, 0.954,  0.963,  0.973,  0.982, 0.991, 0.999 };
    for (int k = 0; k < 33; ++k)
    {
        // The 33 points lie 16 entries apart and reach both ends, 0 and 1,024. The curve is odd
        // about entry 512: k = 2 expects 0.780 at entry 544 and -0.780 at entry 480.
        EXPECT_NEAR (tidalFoldEntry (512 + 16 * k), bipolar[k], 1e-3f) << k;
        EXPECT_NEAR (tidalFoldEntry (512 - 16 * k), -bipolar[k], 1e-3f) << k;
    }
    EXPECT_FLOAT_EQ (tidalFoldEntry (512), 0.0f);
    EXPECT_FLOAT_EQ (tidalFoldEntry (0), -0.99902f);
    EXPECT_FLOAT_EQ (tidalFoldEntry (1024), 0.99902f);
    // One entry beyond position 1, which tidalFold (1.0f) below shows to be entry 1,024.
    EXPECT_FLOAT_EQ (tidalFoldEntry (1025), 0.99951f);

    const float unipolar[] = { 0,     0.378, 0.188, 0.015, 0.374, 0.698, 0.546, 0.427, 0.690, 0.901, 0.797,
                               0.725, 0.867, 0.966, 0.906, 0.868, 0.925, 0.961, 0.934, 0.920, 0.940, 0.953,
                               0.947, 0.947, 0.956, 0.963, 0.966, 0.971, 0.978, 0.984, 0.989, 0.994, 1.0 };
    for (int k = 0; k < 33; ++k)
        EXPECT_NEAR (tidalUnipolarFoldEntry (32 * k), unipolar[k], 1e-6f) << k;
    EXPECT_FLOAT_EQ (tidalUnipolarFoldEntry (1025), 1.0f);

    // Between the listed points the curves ripple without overshooting the neighbouring peaks.
    for (int i = 512; i < 1024; ++i)
        ASSERT_LE (std::fabs (tidalFoldEntry (i)), 1.0f) << i;
    // Unlike the shape rows, the folds do not wrap at 1: they give the value of their last listed
    // point.
    EXPECT_FLOAT_EQ (tidalFold (1.0f), 0.99902f);
    EXPECT_FLOAT_EQ (tidalUnipolarFold (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (tidalFold (0.5f), 0.0f);
}

TEST (TidalTables, RatioSetsAndClockRatios)
{
    for (const auto* sets : { &audioRatioSets, &controlRatioSets })
    {
        for (const auto& set : *sets)
            EXPECT_EQ (set[0].ratio, 1.0f);
        // Set 10 is the one at middle SHIFT: on the scale where 7.5 / 21 selects set 7, 0.5 is
        // 10.5 / 21.
        for (const auto& entry : (*sets)[10])
            EXPECT_EQ (entry.ratio, 1.0f);
    }
    EXPECT_EQ (audioRatioSets[9][1].ratio, 109.0f / 110.0f);
    EXPECT_EQ (audioRatioSets[9][1].count, 110);
    EXPECT_EQ (audioRatioSets[6][1].ratio, 64.0f / 81.0f);
    EXPECT_EQ (controlRatioSets[7][3].ratio, 0.5f);
    // The count is a number of master cycles after which the ratio has completed whole cycles: 2 x
    // 1/2 = 1 here, and 110 x 109/110 = 109 above.
    EXPECT_EQ (controlRatioSets[7][3].count, 2);
    EXPECT_EQ (controlRatioSets[7][1].count, 5);
    EXPECT_EQ (controlRatioSets[18][3].count, 1);
    // The ratio 2 of sets 13 and 14 restarts every second cycle.
    EXPECT_EQ (controlRatioSets[13][3].count, 2);
    // Ratio 2 is already whole after one master cycle, so this count cannot be derived from the
    // ratio alone.
    EXPECT_EQ (controlRatioSets[14][3].count, 2);
    EXPECT_EQ (controlRatioSets[15][3].count, 1);

    // Comparing bit patterns catches a change in the last bit, which EXPECT_FLOAT_EQ would let
    // through with its tolerance of 4 units in the last place.
    EXPECT_EQ (std::bit_cast<std::uint32_t> (clockRatioTable[2].entry.ratio), 0x3E2AAAA6u);
    EXPECT_EQ (std::bit_cast<std::uint32_t> (clockRatioTable[9].entry.ratio), 0x3FAAAAAAu);
    EXPECT_EQ (clockRatioTable[6].entry.count, 3);
    EXPECT_STREQ (clockRatioTable[8].label, "1x");
    EXPECT_EQ (clockRatioTable[16].entry.ratio, 16.0f);
    EXPECT_EQ (clockRatioTable[0].entry.count, 16);
}
