/*
 * Follows a clock and gives a ramp from 0 towards 1 that runs at n / d times the clock's rate.
 * process counts the samples of the current period in a history record; a rising edge passes that
 * count to onRisingEdge, which sets the frequency that process adds to the phase. Short periods
 * lock to the measured rate, while for longer ones twelve predictors compete to foresee the next
 * period. init must come before the first sample, as it sets the limits and clears the state.
 */
#include "hosted/chance/ClockRampTracker.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void ClockRampTracker::init (float maxFrequency) noexcept
{
    maximumFrequency = maxFrequency;
    shortLimit = 320.0f;
    shortThreshold = 320.0f;
    reset();
}

void ClockRampTracker::reset() noexcept
{
    locked = false;
    shortCount = 0;
    phase = 0.0f;
    frequency = targetFrequency = 0.0001f;
    coefficient = 0.5f;
    trainLength = nextTrainLength = 0.999f;
    catchUp = 0.0f;
    ratio = nextRatio = 1.0f;
    pulsesUntilResync = 1;
    timeout = 96000;
    resetPending = false;
    history.fill (Record {});
    classThreshold = 48.0f;
    historyIndex = 0;
    averageWidth = 0.0f;
    predictions.fill (4000.0f);
    scores.fill (0.0f);
    patternTable.fill (0.0f);
}

void ClockRampTracker::onRisingEdge (std::int32_t n, std::int32_t d, bool continuous, bool& resetFlag) noexcept
{
    Record& current = history[(size_t) historyIndex];
    const std::uint32_t periodSamples = current.total;
    const float p = (float) periodSamples;

    if (periodSamples >= timeout)
    {
        // The first pulse after a long pause starts everything over.
        catchUp = 0.0f;
        phase = 0.0f;
        pulsesUntilResync = d;
        timeout = 4u * periodSamples;
        resetFlag = true;
    }
    else
    {
        if (resetPending)
        {
            pulsesUntilResync = 1;
            resetPending = false;
        }

        // A short period widens the limit from 320 to 352 samples, so a clock hovering near 320
        // doesn't keep switching modes. Locking takes three short periods in a row.
        if (p <= shortThreshold)
        {
            shortCount = std::min (shortCount + 1, 3);
            shortThreshold = shortLimit * 1.1f;
        }
        else
        {
            shortCount = 0;
            shortThreshold = shortLimit;
        }
        locked = shortCount == 3;

        if (locked)
        {
            averageWidth = 0.0f;
            const float r = (float) n / (float) d;
            const bool changed = r != ratio;
            ratio = r;
            targetFrequency = std::min (maximumFrequency, r / p);
            // Rounding to whole samples weighs more on short periods, hence 2 / p. At p = 100 a
            // target within 0.96 to 1.04 of the frequency is eased in by 0.001 a sample; beyond
            // that it is taken at once.
            const bool jump = targetFrequency > (2.0f / p + 1.02f) * frequency
                           || targetFrequency < (0.98f - 2.0f / p) * frequency;
            coefficient = (jump || changed) ? 1.0f : std::min (0.1f, p * 0.00001f);
        }
        else
        {
            current.width = (float) current.high / p;
            bool steady = current.high >= 32;
            float sum = 0.0f;
            for (const Record& r : history)
            {
                steady = steady && r.width >= 0.95f * current.width && r.width <= 1.05f * current.width;
                sum += r.width;
            }
            averageWidth = steady ? sum / 16.0f : 0.0f;

            // Scores the predictions made at the previous edge, so it must run before they are
            // refreshed below. An exact one earns 1, one that is 10% off about 0.5. Scores fall
            // faster than they rise, so a failing predictor soon loses its lead.
            for (size_t k = 0; k < 12; ++k)
            {
                const float x = (predictions[k] - p) / (p + 0.01f);
                const float s = 1.0f / (100.0f * x * x + 1.0f) - scores[k];
                scores[k] += s > 0.0f ? 0.1f * s : 0.5f * s;
            }

            auto back = [this] (int placesBack) -> const Record& {
                return history[(size_t) ((historyIndex - placesBack + 16) & 15)];
            };
            predictions[0] += (p - predictions[0]) * 0.5f;
            // The table maps the classes of two successive periods to the period that followed.
            // The pair before this period learns p, then the pair ending with it is read as the
            // next prediction, where 0 means nothing learned yet.
            float& learned = patternTable[(back (2).periodClass * 17u + back (1).periodClass) & 255u];
            learned += (p - learned) * 0.5f;
            const float read = patternTable[(back (1).periodClass * 17u + current.periodClass) & 255u];
            predictions[1] = read == 0.0f ? p : read;
            // These expect a repeating rhythm: predictor 2 foresees the current period again,
            // predictor 4 the one two edges before it, which suits a cycle of three.
            for (int k = 2; k < 12; ++k)
                predictions[(size_t) k] = (float) back (k - 2).total;

            size_t best = 0;
            for (size_t k = 1; k < 12; ++k)
                if (scores[k] >= scores[best])
                    best = k;
            frequency = 1.0f / std::max (1.0f, predictions[best]);

            --pulsesUntilResync;
            if (pulsesUntilResync <= 0)
            {
                nextTrainLength = (float) d;
                // Just under n / d, so that with n = 1 and d = 4 a phase held at 4 gives 0.9999
                // instead of wrapping to 0.
                nextRatio = (float) n / (float) d * 0.9999f;
                if (continuous && phase < trainLength)
                {
                    // Finish the running train within 16 samples before switching.
                    catchUp = (trainLength + 0.01f - phase) / 16.0f;
                }
                else
                {
                    ratio = nextRatio;
                    phase = 0.0f;
                    catchUp = 0.0f;
                    trainLength = (float) d;
                }
                pulsesUntilResync = d;
            }
            else
            {
                // Corrects drift by aiming at the phase due at the next edge. With a train of 4, 3
                // pulses left and phase 0.9, the factor is 1.1, which reaches 2 on time.
                frequency *= std::max (0.01f, trainLength - (float) pulsesUntilResync - phase + 1.0f);
            }
        }

        timeout = (std::uint32_t) std::max (96000.0f, std::min (4.0e9f, 4.0f / targetFrequency));
        historyIndex = (historyIndex + 1) & 15;
    }

    history[(size_t) historyIndex] = Record { 0, 0, 0, history[(size_t) historyIndex].width };
    classThreshold = 48.0f;
}

float ClockRampTracker::process (std::int32_t n, std::int32_t d, bool continuous, bool& resetFlag,
                                 std::uint8_t edges) noexcept
{
    if (resetFlag)
        resetPending = true;

    if ((edges & edgeRising) != 0)
        onRisingEdge (n, d, continuous, resetFlag);

    Record& current = history[(size_t) historyIndex];
    ++current.total;
    if ((edges & edgeHigh) != 0)
        ++current.high;
    if ((float) current.total >= classThreshold)
    {
        ++current.periodClass;
        classThreshold *= 1.1892071f;
    }

    // A steady pulse width tells how long the low part will last: 100 high samples at width 0.25
    // leave 300. The remaining phase is spread over them.
    if ((edges & edgeFalling) != 0 && averageWidth > 0.0f && current.high > 0)
        frequency = std::max (0.0f, trainLength - (float) pulsesUntilResync + 1.0f - phase) * averageWidth
                  / ((float) current.high * (1.0f - averageWidth));

    if (locked)
    {
        frequency += (targetFrequency - frequency) * coefficient;
        phase += frequency;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return phase;
    }

    if (catchUp > 0.0f)
    {
        phase += catchUp;
        if (phase >= trainLength)
        {
            ratio = nextRatio;
            trainLength = nextTrainLength;
            phase = 0.0f;
            catchUp = 0.0f;
        }
    }
    else
    {
        phase += frequency;
        // A ramp that ends early waits there for the resync edge instead of starting again; only
        // one at exactly maximumFrequency wraps.
        if (phase >= trainLength)
            phase = frequency == maximumFrequency ? phase - trainLength : trainLength;
    }
    const float x = phase * ratio;
    return x - std::floor (x);
}

} // namespace vemla::orvek
