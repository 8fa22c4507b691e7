// The shared approximations, the pitch-ratio lookup and its clamp, the non-negative modulo, the
// hysteresis quantizer and the ramped parameter.
#include "hosted/common/HostedMath.h"
#include "hosted/common/HysteresisQuantizer.h"
#include "hosted/common/RampedParameter.h"
#include "hosted/common/SemitoneRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace vemla::orvek;

TEST (HostedMath, SoftClip)
{
    const struct
    {
        float x, y;
    } cases[] = {
        { 0.0f, 0.0f }, { 1.0f, 28.0f / 36.0f }, { 3.0f, 1.0f }, { -3.0f, -1.0f }, { 30.0f, 30.0f * 927.0f / 8127.0f }
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (softClip (c.x), c.y) << c.x;
    // A full-scale dry sample leaves the granular core at about a third of its level.
    EXPECT_EQ ((int) (softClip (0.99997f * 0.7071068f * 0.5f) * 32768.0f), 11173);
}

TEST (HostedMath, TanPiApproxFollowsTanBelowAQuarter)
{
    EXPECT_EQ (tanPiApprox (0.0f), 0.0f);
    for (float x = 0.01f; x <= 0.25f; x += 0.01f)
        EXPECT_NEAR (tanPiApprox (x), std::tan (3.14159265 * x), 0.003 * std::tan (3.14159265 * x)) << x;
    EXPECT_FLOAT_EQ (tanPiApprox (0.5f), 0.5f * (3.14159265f + 0.25f * (10.108047f + 55.787388f * 0.25f)));
}

TEST (SemitoneRatio, TableValuesInRange)
{
    const struct
    {
        float semitones;
        double ratio;
    } cases[] = {
        { 0.0f, 1.0 },
        { 12.0f, 2.0 },
        { -12.0f, 0.5 },
        { 7.0f, std::exp2 (7.0 / 12.0) },
        { 0.5f, std::exp2 (0.5 / 12.0) },                      // fine entry 128 is exactly half a semitone
        { 0.999f, std::exp2 (255.0 / 3072.0) },                // no interpolation: the fine entry below
        { -0.25f, std::exp2 ((-1.0 + 192.0 / 256.0) / 12.0) }, // floor of a negative: entry 127, fine 192
        { -128.0f, std::exp2 (-128.0 / 12.0) },
        { 127.0f, std::exp2 (127.0 / 12.0) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (semitoneRatio (c.semitones), c.ratio, c.ratio * 1e-6) << c.semitones;
}

TEST (SemitoneRatio, ArgumentsOutsideTheTablesAreClamped)
{
    const float top = semitoneRatio (127.99609375f);
    const float bottom = semitoneRatio (-128.0f);
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float semitones, ratio;
    } cases[] = {
        { 128.0f, top },     { 1.0e6f, top },       { infinity, top },        { -129.0f, bottom },
        { -1.0e9f, bottom }, { -infinity, bottom }, { std::nanf (""), 1.0f },
    };
    for (const auto& c : cases)
    {
        const float ratio = semitoneRatio (c.semitones);
        EXPECT_EQ (ratio, c.ratio) << c.semitones;
        EXPECT_TRUE (std::isfinite (ratio) && ratio > 0.0f) << c.semitones;
    }
}

TEST (HostedMath, NonNegativeModulo)
{
    const struct
    {
        std::int64_t value, modulus, result;
    } cases[] = { { 5, 256, 5 },
                  { 256, 256, 0 },
                  { -1, 256, 255 },
                  { -256, 256, 0 },
                  { -257, 256, 255 },
                  { -3, 16, 13 },
                  { 1000000007, 1024, 1000000007 % 1024 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (nonNegativeModulo (c.value, c.modulus), c.result) << c.value << " mod " << c.modulus;
        EXPECT_EQ (nonNegativeModulo ((int) c.value, (int) c.modulus), (int) c.result);
    }
    EXPECT_FLOAT_EQ (nonNegativeModulo (-0.25f, 16.0f), 15.75f);
    EXPECT_DOUBLE_EQ (nonNegativeModulo (33.5, 16.0), 1.5);
    const float wrapped = nonNegativeModulo (-1.0e-9f, 16.0f); // would round up to 16 itself
    EXPECT_GE (wrapped, 0.0f);
    EXPECT_LT (wrapped, 16.0f);
}

TEST (HysteresisQuantizer, StepsAndHoldsAtBoundaries)
{
    HysteresisQuantizer q{ 21, 0.05f, 21.0f, -0.5f, 0 };
    EXPECT_EQ (q.process (0.0f), 0);
    EXPECT_EQ (q.process (1.0f), 20); // the top step is held
    EXPECT_EQ (q.process (5.0f), 20);
    EXPECT_EQ (q.process (-3.0f), 0);
    EXPECT_EQ (q.process (std::nanf ("")), 0);

    // Step k spans inputs (k - 0.5 + 0.5) / 21: hovering 0.03 steps either side of the boundary
    // between steps 9 and 10 stays on whichever step it came from.
    const float boundary = 10.0f / 21.0f;
    const float wobble = 0.03f / 21.0f;
    EXPECT_EQ (q.process (boundary - 0.2f / 21.0f), 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (q.process (boundary + (i % 2 == 0 ? wobble : -wobble)), 9) << i;
    EXPECT_EQ (q.process (boundary + 0.06f / 21.0f), 10); // past the hysteresis
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (q.process (boundary + (i % 2 == 0 ? wobble : -wobble)), 10) << i;
    EXPECT_EQ (q.process (boundary - 0.06f / 21.0f), 9);
}

TEST (RampedParameter, MovesLinearlyAndWritesBackEvenWhenLeftEarly)
{
    float stored = 1.0f;
    {
        RampedParameter ramp (stored, 3.0f, 4);
        EXPECT_EQ (ramp.next(), 1.5f);
        EXPECT_EQ (ramp.next(), 2.0f);
        EXPECT_EQ (stored, 1.0f); // the stored value moves only when the ramp ends
    }
    EXPECT_EQ (stored, 2.0f); // left after two of four frames

    {
        RampedParameter ramp (stored, 0.0f, 4);
        for (int i = 0; i < 4; ++i)
            ramp.next();
    }
    EXPECT_EQ (stored, 0.0f);

    {
        RampedParameter ramp (stored, 5.0f, 0); // an empty block moves nothing
        EXPECT_EQ (ramp.current(), 0.0f);
    }
    EXPECT_EQ (stored, 0.0f);
}
