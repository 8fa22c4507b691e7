// The pieces the hosted effects share: the delay line and its fractional read, the linear
// smoother bank, the half-band filter, the CLEAR sequence and the lock-free effect snapshots.

#include "hosted/common/DelayLine.h"
#include "hosted/common/EffectSlotHeader.h"
#include "hosted/delay/ClearSequence.h"
#include "hosted/delay/HalfBandFir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <thread>

using namespace vemla::orvek;

namespace
{
DelayLine rampLine (std::size_t length, int writes)
{
    DelayLine line;
    line.setLength (length);
    for (int i = 1; i <= writes; ++i)
        line.write ((float) i);
    return line;
}
} // namespace

TEST (EffectDelayLine, ReadsFractionalDelaysWithinTheWrittenPart)
{
    // Written 1, 2, ..., 20 into 16 samples: the newest (1 back) is 20.
    const auto line = rampLine (16, 20);
    struct Case
    {
        double delay;
        float expected;
    };
    const Case cases[] = {
        { 1.0, 20.0f },           { 0.3, 20.0f },   // below 1 reads the previous sample
        { 2.5, 18.5f },           { 4.25, 16.75f }, // linear between two samples
        { 13.0, 8.0f },           { 40.0, 8.0f },   // held to length - 3
        { std::nan (""), 20.0f },
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (readDelayLinear (line, c.delay), c.expected) << c.delay;

    // Taps older than what has been written read 0.
    const auto young = rampLine (16, 3);
    EXPECT_FLOAT_EQ (readDelayLinear (young, 3.0), 1.0f);
    EXPECT_FLOAT_EQ (readDelayLinear (young, 3.5), 0.5f);
    EXPECT_EQ (readDelayLinear (young, 4.0), 0.0f);

    // Emptied, it is silent without being zero-filled, and a shorter length keeps nothing old.
    auto emptied = rampLine (16, 20);
    emptied.empty();
    EXPECT_EQ (readDelayLinear (emptied, 2.0), 0.0f);
    emptied.write (5.0f);
    EXPECT_EQ (readDelayLinear (emptied, 1.0), 5.0f);
    EXPECT_EQ (readDelayLinear (emptied, 2.0), 0.0f);

    emptied.lengthenTo (8);
    EXPECT_EQ (emptied.length(), 16u); // lengthening only
    emptied.setLength (8);
    EXPECT_EQ (emptied.length(), 8u);
    EXPECT_EQ (emptied.written, 0u);
}

TEST (EffectSmoothing, RampsLinearlyAndRestartsOnEveryChange)
{
    EffectSmootherBank bank;
    float values[2] = { 1.0f, -2.0f };
    bank.advance (values, 2, 4);
    EXPECT_TRUE (bank.started());
    EXPECT_EQ (bank.values[0], 1.0f); // the first sample takes the values at once
    EXPECT_EQ (bank.values[1], -2.0f);

    values[0] = 3.0f;
    float expected[] = { 1.5f, 2.0f, 2.5f, 3.0f, 3.0f };
    for (float e : expected)
    {
        bank.advance (values, 2, 4);
        EXPECT_FLOAT_EQ (bank.values[0], e);
        EXPECT_EQ (bank.values[1], -2.0f);
    }

    // A value that changes every sample never completes a ramp: each change starts a full one.
    for (int i = 0; i < 50; ++i)
    {
        values[0] = (i % 2 == 0) ? 10.0f : 11.0f;
        bank.advance (values, 1, 100);
    }
    EXPECT_GT (std::fabs (bank.values[0] - values[0]), 0.5f);

    bank.reset();
    EXPECT_FALSE (bank.started());
    EXPECT_EQ (effectRampSamples (44100.0, 0.008), 352);
    EXPECT_EQ (effectRampSamples (48000.0, 0.01), 480);
    EXPECT_EQ (effectRampSamples (8000.0, 0.0), 1);
}

TEST (EffectHalfBand, IsSymmetricWithZeroEvenTapsAndUnitDcGain)
{
    const auto h = designHalfBandFir();
    EXPECT_NEAR (std::accumulate (h.begin(), h.end(), 0.0), 1.0, 1e-12);
    for (int i = 0; i < halfBandTaps; ++i)
    {
        EXPECT_DOUBLE_EQ (h[(size_t) i], h[(size_t) (halfBandTaps - 1 - i)]) << i;
        const int offset = i - halfBandTaps / 2;
        if (offset != 0 && offset % 2 == 0)
        {
            EXPECT_EQ (h[(size_t) i], 0.0) << i;
        }
    }
    // Half-band: the centre holds about half the gain; the response is -6 dB at a quarter of
    // the rate, flat below a sixth and at least 70 dB down above a third.
    EXPECT_NEAR (h[16], 0.5, 0.01);
    auto gainAt = [&h] (double cyclesPerSample)
    {
        double sum = 0.0;
        for (int i = 0; i < halfBandTaps; ++i)
            sum += h[(size_t) i] * std::cos (2.0 * std::numbers::pi * cyclesPerSample * (i - 16));
        return std::fabs (sum);
    };
    EXPECT_NEAR (gainAt (0.25), 0.5, 1e-4);
    for (double f = 0.0; f <= 1.0 / 6.0; f += 0.005)
        EXPECT_NEAR (gainAt (f), 1.0, 1e-3) << f;
    for (double f = 1.0 / 3.0; f <= 0.5; f += 0.005)
        EXPECT_LT (gainAt (f), 3.2e-4) << f;
}

TEST (EffectClearSequence, FadesOutEmptiesOnceAndFadesIn)
{
    const double rate = 8000.0; // 40 samples each way
    ClearSequence clear;
    EXPECT_FALSE (clear.step (5.0f, rate)); // high from the start: not armed yet
    EXPECT_FALSE (clear.running());
    EXPECT_FALSE (clear.step (0.0f, rate));

    int emptiedAt = -1, idleAt = -1;
    for (int i = 0; i < 200; ++i)
    {
        // A second edge halfway through the fade-out is ignored.
        const float volts = (i < 5 || (i >= 20 && i < 25)) ? 2.0f : 0.0f;
        if (clear.step (volts, rate))
        {
            EXPECT_EQ (emptiedAt, -1);
            emptiedAt = i;
            EXPECT_EQ (clear.gain, 0.0);
        }
        if (idleAt < 0 && emptiedAt >= 0 && ! clear.running())
            idleAt = i;
    }
    EXPECT_NEAR (emptiedAt, 39, 1);
    EXPECT_NEAR (idleAt - emptiedAt, 40, 1);
    EXPECT_EQ (clear.gain, 1.0);
}

TEST (EffectSnapshot, EncodesFlagsAndValuesAndRefusesOtherModules)
{
    EffectSlotHeader header;
    header.claim (42, ModuleType::aetherVault);
    header.statusFlags = 16 | 4 | 1;
    for (int i = 0; i < effectDisplayValueCount; ++i)
        header.displayValues[(size_t) i] = (float) i * 0.5f - 3.0f;
    header.publish();

    const auto read = readEffectSnapshot (header.snapshot, 42);
    ASSERT_TRUE (read.valid);
    EXPECT_EQ (read.moduleId, 42u);
    EXPECT_EQ (read.type, ModuleType::aetherVault);
    EXPECT_EQ (read.flags, 21u);
    EXPECT_EQ (read.values, header.displayValues);

    EXPECT_FALSE (readEffectSnapshot (header.snapshot, 43).valid);
    EXPECT_FALSE (readEffectSnapshot (header.snapshot, 0).valid);
    header.release();
    EXPECT_FALSE (readEffectSnapshot (header.snapshot, 42).valid);
}

TEST (EffectSnapshot, ReadersNeverSeeATornRecord)
{
    // The writer publishes records whose 14 values all equal a counter; a valid read must carry
    // one counter value throughout. The reader must also get through now and then.
    auto header = std::make_unique<EffectSlotHeader>();
    header->claim (7, ModuleType::echoAtlas);
    std::atomic<bool> done{ false };
    std::atomic<int> torn{ 0 }, valid{ 0 }, reads{ 0 };

    std::thread reader (
        [&]
        {
            while (! done.load())
            {
                const auto snapshot = readEffectSnapshot (header->snapshot, 7);
                ++reads;
                if (! snapshot.valid)
                    continue;
                ++valid;
                for (float v : snapshot.values)
                    if (v != snapshot.values[0] || (float) snapshot.flags != snapshot.values[0])
                        ++torn;
            }
        });

    for (std::uint32_t k = 0; k < 200000 || (valid.load() < 100 && k < 50000000); ++k)
    {
        header->statusFlags = k & 0xffff;
        header->displayValues.fill ((float) (k & 0xffff));
        header->publish();
    }
    done = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (valid.load(), 100);
}
