/*
 * Turns the edges of a clock into a ramp that runs at a given ratio to it. A rising edge closes
 * the pulse record that countSample has been filling, normally derives a new frequency and timeout
 * from its length, and clears a record for the next pulse; between edges the phase advances by the
 * current frequency. The audio path smooths the frequency and nudges the phase, while the control
 * path predicts the next period and steers the phase to meet the coming pulse. Both share the
 * history, phase, ratio and resync counter. The sample rate must be set before a reset, which
 * derives its starting periods from it.
 */
#include "hosted/tidal/RampExtractor.h"

#include "hosted/common/HostedMath.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void RampExtractor::init (float rate) noexcept
{
    sampleRate = rate;
    // On the control path, periods shorter than this many samples (clocks above 40 Hz) skip the
    // prediction. At 48 kHz the limit is 1200 samples.
    fastClockLimit = rate / 40.0f;
    reset();
}

void RampExtractor::reset() noexcept
{
    index = 0;
    for (auto& record : history)
        record = { (std::uint32_t) (sampleRate / 4.0f), (std::uint32_t) (sampleRate / 2.0f), 0.5f };
    // The other slots pretend a half-second clock at 50 % width; this one is the pulse in progress
    // and must start empty, because countSample adds to it.
    history[0].highSamples = history[0].totalSamples = 0;
    errors.fill (50.0f);
    // Zero error makes predictor 0, the running average, the first choice.
    errors[0] = 0.0f;
    predictions.fill (sampleRate / 2.0f);
    averageWidth = 0.0f;
    phase = 0.0f;
    smoothedFrequency = outputFrequency = targetFrequency = 0.1f / sampleRate; // a 0.1 Hz clock
    coefficient = 0.1f;
    quantisedPeriod = (std::int32_t) (10.0f * sampleRate);
    pulsesUntilResync = 1;
    ratio = 1.0f;
    trainLength = 1.0f;
    timeout = 3u * (std::uint32_t) sampleRate;
}

float RampExtractor::process (bool audioRange, bool quantise, RatioEntry entry, const TidalEdgeFlags* flags,
                              float* ramp, int frameCount) noexcept
{
    return audioRange ? processAudio (quantise, entry, flags, ramp, frameCount)
                      : processControl (entry, flags, ramp, frameCount);
}

// Nothing has been counted when an edge falls on the first sample after a reset. Half a second is
// stored in the record as well as returned, so that the prediction reads it too.
std::uint32_t RampExtractor::measuredPeriod() noexcept
{
    auto& record = current();
    if (record.totalSamples == 0)
        record.totalSamples = (std::uint32_t) (sampleRate / 2.0f);
    return record.totalSamples;
}

// Handles a gap that reached the timeout: the clock had stopped, so the gap is not taken as a
// period. The frequency stays as it was and the history index does not advance. Allowing four gaps
// lets a slow clock lock: after a 5 s gap the next 5 s pulse is below 20 s and gets measured. The
// 64-bit product cannot wrap before it is capped.
std::uint32_t RampExtractor::restartTrain (std::uint32_t period, RatioEntry entry) noexcept
{
    pulsesUntilResync = entry.count;
    phase = 0.0f;
    ratio = entry.ratio;
    trainLength = (float) entry.count;
    return (std::uint32_t) std::min<std::uint64_t> (4ull * period, UINT32_MAX);
}

// Three seconds, or four expected periods when that is longer; held within 32 bits.
std::uint32_t RampExtractor::timeoutFor (double frequency) const noexcept
{
    const double samples = std::max (3.0 * (double) sampleRate, 4.0 / frequency);
    return samples < (double) UINT32_MAX ? (std::uint32_t) samples : UINT32_MAX;
}

void RampExtractor::countSample (TidalEdgeFlags flags) noexcept
{
    auto& record = current();
    ++record.totalSamples;
    if ((flags & tidal_edge::high) != 0)
        ++record.highSamples;
}

float RampExtractor::processAudio (bool quantise, RatioEntry entry, const TidalEdgeFlags* flags, float* ramp,
                                   int frameCount) noexcept
{
    for (int n = 0; n < frameCount; ++n)
    {
        if ((flags[n] & tidal_edge::rising) != 0)
        {
            const auto period = measuredPeriod();
            const auto p = (float) period;
            std::uint32_t newTimeout;
            if (period >= timeout)
            {
                newTimeout = restartTrain (period, entry);
            }
            else
            {
                const bool changed = entry.ratio != ratio;
                --pulsesUntilResync;
                ratio = entry.ratio;
                float error = 0.0f;
                if (pulsesUntilResync <= 0)
                {
                    pulsesUntilResync = entry.count;
                    // The phase wanted at the edge is two blocks ahead of the clock: with 12
                    // frames, a period of 240 and ratio 1 it is 24 / 240 = 0.1.
                    float expected = 2.0f * (float) frameCount / p * ratio;
                    while (expected >= 1.0f)
                        expected -= 1.0f;
                    // The error is taken the short way round the cycle: phase 0.95 against 0.1
                    // gives 0.85, which becomes -0.15, so the ramp speeds up rather than slowing
                    // down.
                    error = phase - expected;
                    if (error > 0.5f)
                        error -= 1.0f;
                    else if (error < -0.5f)
                        error += 1.0f;
                }
                // Between resyncs the error is zero and this is 1. The clamp spreads a large phase
                // error over many pulses, bending the frequency by at most 1 %.
                const float correction = std::clamp (1.0f - error * coefficient / ratio, 0.99f, 1.01f);
                targetFrequency = std::min (0.125f, ratio / p * correction);
                // The window widens by 2 / p because whole-sample counting is coarser for short
                // periods: at p = 100 it is about 4 % each way. Outside it, or on a new ratio, the
                // coefficient of 1 jumps straight to the target; inside it, short periods are
                // smoothed more heavily.
                const bool jump = targetFrequency > (2.0f / p + 1.02f) * smoothedFrequency ||
                                  targetFrequency < (0.98f - 2.0f / p) * smoothedFrequency;
                coefficient = (jump || changed) ? 1.0f : std::min (0.1f, p * 0.00001f);
                index = (index + 1) % historyLength;
                newTimeout = timeoutFor (targetFrequency);
            }
            timeout = newTimeout;
            // Cleared after the index may have moved, so it is the slot of the pulse now starting.
            current().highSamples = current().totalSamples = 0;
        }
        countSample (flags[n]);

        smoothedFrequency += (targetFrequency - smoothedFrequency) * coefficient;
        if (quantise)
        {
            const auto period = (std::int32_t) (1.0f / smoothedFrequency);
            // A difference of one sample is ignored, so a frequency hovering between two whole
            // periods does not flip: from 100, 101 changes nothing and 102 is taken.
            if (std::abs (period - quantisedPeriod) > 1)
            {
                quantisedPeriod = period;
                outputFrequency = 1.0f / (float) period;
            }
        }
        else
        {
            outputFrequency = smoothedFrequency;
        }

        phase += outputFrequency;
        if (phase >= 1.0f)
            phase -= 1.0f;
        ramp[n] = phase;
    }
    return outputFrequency;
}

// The phase here counts clock pulses from 0 to trainLength, and the ratio is applied only on
// reading the ramp out. A new ratio therefore waits for the next train, where the phase restarts
// from zero.
float RampExtractor::processControl (RatioEntry entry, const TidalEdgeFlags* flags, float* ramp,
                                     int frameCount) noexcept
{
    for (int n = 0; n < frameCount; ++n)
    {
        if ((flags[n] & tidal_edge::rising) != 0)
        {
            const auto period = measuredPeriod();
            const auto p = (float) period;
            std::uint32_t newTimeout;
            if (period >= timeout)
            {
                newTimeout = restartTrain (period, entry);
            }
            else
            {
                float frequency;
                if (p < fastClockLimit)
                {
                    frequency = 1.0f / p;
                }
                else
                {
                    auto& record = current();
                    record.pulseWidth = (float) record.highSamples / p;
                    // The width counts as steady when each stored pulse is within 5 % of this one.
                    // Otherwise averageWidth becomes 0, which switches off the falling-edge
                    // adjustment below.
                    const bool steady =
                        record.highSamples >= 32 && std::all_of (history.begin(), history.end(),
                                                                 [&] (const PulseRecord& r) {
                                                                     return r.pulseWidth >= 0.95f * record.pulseWidth &&
                                                                            r.pulseWidth <= 1.05f * record.pulseWidth;
                                                                 });
                    float sum = 0.0f;
                    for (const auto& r : history)
                        sum += r.pulseWidth;
                    averageWidth = steady ? sum / (float) historyLength : 0.0f;
                    frequency = 1.0f / std::max (1.0f, predictPeriod());
                }
                targetFrequency = outputFrequency = frequency;
                // Within a train the speed absorbs the phase error. With a count of 4 and 3 pulses
                // left, the next edge is due at phase 2; from 0.9 the ramp runs at 1.1 times the
                // frequency. The floor of 0.01 keeps it moving forward when it is already ahead.
                if (--pulsesUntilResync <= 0)
                {
                    phase = 0.0f;
                    pulsesUntilResync = entry.count;
                    ratio = entry.ratio;
                    trainLength = (float) entry.count;
                }
                else
                {
                    // Fast enough that the phase reaches the next whole pulse when it is due.
                    outputFrequency =
                        std::max (0.01f, trainLength - (float) pulsesUntilResync - phase + 1.0f) * frequency;
                }
                index = (index + 1) % historyLength;
                newTimeout = timeoutFor (frequency);
            }
            timeout = newTimeout;
            current().highSamples = current().totalSamples = 0;
        }
        countSample (flags[n]);

        // With a steady pulse width, the high time of this pulse tells when the next one is due.
        const auto& record = current();
        if ((flags[n] & tidal_edge::falling) != 0 && averageWidth > 0.0f && averageWidth < 1.0f &&
            record.highSamples > 0)
        {
            // The low time still to come is high * (1 - width) / width. For 300 high samples at
            // width 0.25 that is 900, so a remaining 0.75 pulse gives 0.75 / 900 per sample.
            const float remaining = std::max (0.0f, trainLength - (float) pulsesUntilResync + 1.0f - phase);
            outputFrequency = remaining * averageWidth / ((float) record.highSamples * (1.0f - averageWidth));
        }

        // When the next pulse is late, the phase waits at the end of the train.
        phase = std::min (phase + outputFrequency, trainLength);
        const float cycles = phase * ratio;
        ramp[n] = cycles - std::floor (cycles);
    }
    return ratio * outputFrequency;
}

// Must run before the index advances, while the finished pulse is still current. Each predictor is
// first scored on its old guess, then renewed: 0 averages the periods, and k expects the next
// pulse to repeat the one k places before it, so k = 2 follows an alternating long-short clock.
float RampExtractor::predictPeriod() noexcept
{
    const float measured = (float) current().totalSamples;
    for (int k = 0; k < predictorCount; ++k)
    {
        const float miss = predictions[(size_t) k] - measured;
        const float e = miss * miss - errors[(size_t) k];
        // Errors rise fast and fade slowly: from 0, a miss of 10 samples gives 70, and an exact
        // hit then only lowers it to 56.
        errors[(size_t) k] += e > 0.0f ? 0.7f * e : 0.2f * e;
        if (k == 0)
            predictions[0] += 0.5f * (measured - predictions[0]);
        else
            predictions[(size_t) k] =
                (float)
                    history[(std::size_t) nonNegativeModulo<std::int64_t> ((std::int64_t) index - k + 1, historyLength)]
                        .totalSamples;
    }
    return predictions[(size_t) bestPredictor()];
}

// The strict comparison keeps the lower index on a tie.
int RampExtractor::bestPredictor() const noexcept
{
    int best = 0;
    for (int k = 1; k < predictorCount; ++k)
        if (errors[(size_t) best] > errors[(size_t) k])
            best = k;
    return best;
}

} // namespace vemla::orvek
