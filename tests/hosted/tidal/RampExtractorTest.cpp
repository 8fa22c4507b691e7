// The tidal-function clock follower driven by clock edges: steady clocks, ratios with their
// trains, rhythms it learns, a steady pulse width, fast clocks, the AUDIO range's held period,
// and a stopped clock.

#include "hosted/tidal/RampExtractor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vemla::orvek;

namespace
{
constexpr float rate = 48000.0f;

// A clock of pulses: the start of each pulse (in samples) and its high time.
struct ClockDriver
{
    RampExtractor follower;
    bool wasHigh = false;
    std::vector<float> ramp;
    std::vector<float> frequency;

    ClockDriver() { follower.init (rate); }

    void run (int samples, const std::function<bool (int)>& high, bool audio = false, bool quantise = false,
              RatioEntry ratio = { 1.0f, 1 })
    {
        for (int i = 0; i < samples; ++i)
        {
            const bool h = high (i);
            const TidalEdgeFlags flags =
                (TidalEdgeFlags) ((h ? tidal_edge::high : 0) | (h && ! wasHigh ? tidal_edge::rising : 0) |
                                  (! h && wasHigh ? tidal_edge::falling : 0));
            wasHigh = h;
            float r = 0.0f;
            frequency.push_back (follower.process (audio, quantise, ratio, &flags, &r, 1));
            ramp.push_back (r);
        }
    }
};

std::function<bool (int)> steady (int period, int high)
{
    return [=] (int i) { return i % period < high; };
}

// Rising edges at the given periods in turn.
std::function<bool (int)> rhythm (std::vector<int> periods, int high)
{
    return [=] (int i)
    {
        int start = 0;
        for (size_t k = 0;; k = (k + 1) % periods.size())
        {
            if (i < start + periods[k])
                return i - start < high;
            start += periods[k];
        }
    };
}

int countFalls (const std::vector<float>& ramp, size_t from, size_t to)
{
    int falls = 0;
    for (size_t i = from + 1; i < to; ++i)
        falls += ramp[i] < ramp[i - 1] - 0.5f ? 1 : 0;
    return falls;
}
} // namespace

TEST (RampExtractor, SteadyClockResetsTheRampAtEachPulseAndRisesOverThePeriod)
{
    ClockDriver d;
    d.run (24000 * 8, steady (24000, 2400)); // 2 Hz
    for (int pulse = 4; pulse < 8; ++pulse)
    {
        EXPECT_LT (d.ramp[(size_t) (pulse * 24000)], 0.001f) << pulse;
        EXPECT_NEAR (d.ramp[(size_t) (pulse * 24000 + 12000)], 0.5f, 0.01f) << pulse;
        EXPECT_GT (d.ramp[(size_t) (pulse * 24000 + 23999)], 0.99f) << pulse;
    }
    EXPECT_NEAR (d.frequency.back() * rate, 2.0f, 0.01f);
}

TEST (RampExtractor, TwoThirdsRatioRunsTwoCyclesOverThreePulses)
{
    ClockDriver d;
    d.run (24000 * 13, steady (24000, 2400), false, false, { 0x1.555554p-1f, 3 });
    // The first pulse starts a train; trains restart on pulses 1, 4, 7, 10.
    for (int train = 1; train < 4; ++train)
    {
        const size_t start = (size_t) (train * 3 * 24000 + 1);
        EXPECT_EQ (countFalls (d.ramp, start, start + 3 * 24000), 2) << train;
        EXPECT_LT (d.ramp[start], 0.001f) << train;
        EXPECT_NEAR (d.ramp[start + 24000 - 2], 0.6667f, 0.01f) << train; // end of the first pulse period
    }
}

TEST (RampExtractor, AlternatingPeriodsAreLearnedByTheSecondPredictor)
{
    ClockDriver d;
    const std::vector<int> periods{ 18000, 30000 };
    d.run (48000 * 12, rhythm (periods, 1000));
    EXPECT_EQ (d.follower.bestPredictor(), 2);
    // In step with both: near 1 just before each of the last pulses.
    int start = 0, k = 0;
    while (start + periods[(size_t) k] < 48000 * 12)
    {
        if (start > 48000 * 6)
        {
            EXPECT_GT (d.ramp[(size_t) (start + periods[(size_t) k] - 1)], 0.98f) << "pulse at " << start;
        }
        start += periods[(size_t) k];
        k = 1 - k;
    }
}

TEST (RampExtractor, SteadyPulseWidthLetsTheFallingEdgeSetTheSpeed)
{
    ClockDriver d;
    d.run (24000 * 20, steady (24000, 6000)); // width 0.25
    EXPECT_NEAR (d.follower.getAverageWidth(), 0.25f, 1e-3f);
    // A pulse twice as fast with the same width: its falling edge tells the ramp to hurry.
    d.run (12000, steady (12000, 3000));
    EXPECT_GT (d.ramp.back(), 0.97f);

    // Without a steady width (widths vary) the prediction alone is half way at that point.
    ClockDriver varying;
    varying.run (24000 * 20, [] (int i) { return i % 24000 < (i / 24000 % 2 == 0 ? 6000 : 9000); });
    EXPECT_EQ (varying.follower.getAverageWidth(), 0.0f);
    varying.run (12000, steady (12000, 3000));
    EXPECT_LT (varying.ramp.back(), 0.6f);
}

TEST (RampExtractor, FastClockIsFollowedWithoutPrediction)
{
    ClockDriver d;
    d.run (100 * 50, steady (100, 10)); // 480 Hz, faster than 40 Hz
    EXPECT_FLOAT_EQ (d.frequency.back(), 0.01f);
    EXPECT_EQ (d.follower.bestPredictor(), 0); // the predictors never ran: predictor 0 still leads
}

TEST (RampExtractor, AudioRangeQuantisedPeriodHoldsWhileThePeriodMovesByOneSample)
{
    ClockDriver d;
    d.run (100 * 400, rhythm ({ 100, 101 }, 20), true, true);
    const float held = d.frequency.back();
    for (size_t i = d.frequency.size() - 5000; i < d.frequency.size(); ++i)
        ASSERT_EQ (d.frequency[i], held) << i;
    EXPECT_NEAR (1.0f / held, 100.5f, 2.0f); // whole samples, truncated
    d.run (120 * 100, steady (120, 20), true, true);
    EXPECT_NEAR (1.0f / d.frequency.back(), 120.0f, 1.5f);

    // Without quantising, the frequency follows the smoothed period.
    ClockDriver free;
    free.run (240 * 200, steady (240, 20), true, false);
    EXPECT_NEAR (free.frequency.back(), 1.0f / 240.0f, 1e-6f);
    EXPECT_NEAR (free.ramp[240 * 150], 0.0f, 0.02f);
}

TEST (RampExtractor, AfterAStoppedClockTheNextPulseRestartsTheTrain)
{
    ClockDriver d;
    const RatioEntry quarter{ 0.25f, 4 };
    d.run (24000 * 6, steady (24000, 2400), false, false, quarter);
    // Pulse 6 was the second of a train (trains start on pulses 1 and 5): two more to go.
    EXPECT_EQ (d.follower.getPulsesUntilResync(), 3);
    const float resting = d.follower.getPhase();
    d.run (
        48000 * 5, [] (int) { return false; }, false, false, quarter); // a gap of five seconds
    EXPECT_LE (d.follower.getPhase(), 4.0f);                           // the ramp waits at the train's end
    EXPECT_GE (d.follower.getPhase(), resting);
    d.run (
        10, [] (int i) { return i < 5; }, false, false, quarter);
    EXPECT_EQ (d.follower.getPulsesUntilResync(), 4);
    EXPECT_LT (d.follower.getPhase(), 0.01f);
}
