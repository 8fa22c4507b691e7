/*
 * Runs one sample of a stereo echo at a time and sizes, empties and resets the memory behind it.
 * Live lines take the input plus filtered, driven feedback on each sample; hold lines record the
 * same values until a freeze stops them and they become a loop. Four heads read both sets and a
 * crossfade picks between them. Steps share the processor's state and depend on their order: hold
 * and clear settle the lines before the heads read, and the new sample is written after the last
 * read.
 */
#include "hosted/delay/EchoAtlas.h"

#include "hosted/common/HostedMath.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
// Indices into the parameter span. head1 is the first of four consecutive levels, 8 to 11, which
// is why spacing is pinned to 12; freeze must stay last, at 15, to fall outside
// smoothedParameters.
enum Parameter
{
    time,
    feedback,
    tone,
    drive,
    wow,
    wowRate,
    crossfeed,
    mix,
    head1,
    spacing = 12,
    timeCvDepth,
    clockDivision,
    freeze,
};
constexpr int smoothedParameters = 15; // every one but freeze

enum Input
{
    leftIn,
    rightIn,
    timeCv,
    feedbackCv,
    mixCv,
    clockIn,
    freezeIn,
    clearIn,
};

constexpr double clockMultipliers[8] = { 0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 8.0 };
constexpr double minTime = 0.02, maxTime = 2.0;
constexpr float lineLimit = 12.0f, outputLimit = 20.0f;
constexpr double twoPi = 2.0 * std::numbers::pi;
} // namespace

void EchoAtlasProcessor::setSampleRate (double sampleRate)
{
    // Must exceed the farthest read, 2.02 x rate: at 48 kHz that is 96,960 samples against about
    // 100,808 here.
    const auto length = (std::size_t) std::ceil (2.1 * sampleRate) + 8;
    forEachLine (*this, [length] (DelayLine& line) { line.lengthenTo (length); });
}

std::size_t EchoAtlasProcessor::memoryBytes() const noexcept
{
    std::size_t bytes = sizeof (*this);
    forEachLine (*this, [&bytes] (const DelayLine& line) { bytes += line.bytes(); });
    return bytes;
}

void EchoAtlasProcessor::emptyLines() noexcept
{
    forEachLine (*this, [] (DelayLine& line) { line.empty(); });
}

void EchoAtlasProcessor::reset() noexcept
{
    header.resetHeader();
    emptyLines();
    toneState = {};
    dcBlockers = {};
    currentTime = resetTimeSeconds;
    wowPhase = 0.0;
    clockPeriod = 0.0;
    samplesSinceClock = 0.0;
    holdFade = 0.0;
    // Length 0 means no loop yet; process then skips the loop position arithmetic, whose modulo
    // needs a positive length.
    loopLength = 0;
    loopReadPosition = 0;
    clockTrigger = {};
    clockSeen = false;
    frozenBefore = false;
    holding = false;
    capturing = true;
    clear.reset();
}

std::array<float, EchoAtlasProcessor::numOutputs>
EchoAtlasProcessor::process (std::span<const float> parameters, const EffectInputs& inputs, double r) noexcept
{
    const auto& in = inputs.inputs;
    const double input[2] = { in[leftIn], inputs.rightPatched ? in[rightIn] : in[leftIn] };

    // 1. Smoothing; the first sample after a reset takes every value at once.
    const bool running = header.smoothing.started();
    header.smoothing.advance (parameters, smoothedParameters, effectRampSamples (r, 0.008));
    const auto& p = header.smoothing.values;

    // 2. Clock: edges 10 ms to 8 s apart set the period; 8 s without one forgets it.
    samplesSinceClock += 1.0;
    if (clockTrigger.step (in[clockIn]))
    {
        // The first edge only starts the count. An edge too close to the last keeps the old period
        // but still restarts the count.
        if (clockSeen && samplesSinceClock > 0.01 * r && samplesSinceClock < 8.0 * r)
            clockPeriod = samplesSinceClock;
        samplesSinceClock = 0.0;
        clockSeen = true;
    }
    if (samplesSinceClock > 8.0 * r)
    {
        clockPeriod = 0.0;
        clockSeen = false;
    }

    // 3-4. Time: the clock (times its division) or the knob, plus the CV; the delay glides
    // toward it at up to one second per second, like tape.
    const int division = std::clamp ((int) std::lround (parameters[clockDivision]), 0, 7);
    const double base = clockPeriod > 0.0 ? clockPeriod / r * clockMultipliers[division] : (double) p[time];
    const double requested = base + (double) p[timeCvDepth] * in[timeCv];
    // The negated test makes a NaN count as out of range too.
    const bool timeOutOfRange = ! (requested >= minTime && requested <= maxTime);
    // std::clamp would pass a NaN on into currentTime, where it would stay. Any non-finite
    // request, a positive infinity included, becomes the shortest time.
    const double targetTime = std::clamp (std::isfinite (requested) ? requested : minTime, minTime, maxTime);
    // Without the jump, a start at 2 s would glide for 1.625 s from the reset time.
    if (! running)
        currentTime = targetTime;
    else
        currentTime += std::clamp (targetTime - currentTime, -1.0 / r, 1.0 / r);

    // 5. Wow.
    wowPhase += std::clamp ((double) p[wowRate], 0.02, 5.0) / r;
    if (wowPhase >= 1.0)
        wowPhase -= 1.0;

    // 6.
    const double feedbackAmount = std::clamp ((double) p[feedback] + in[feedbackCv] * 0.05, 0.0, 1.05);
    const double mixAmount = std::clamp ((double) p[mix] + in[mixCv] * 0.1, 0.0, 1.0);

    // 7. Hold: capture the last delay time's worth (or what has been recorded) and loop it.
    const bool frozen = parameters[freeze] >= 0.5f || in[freezeIn] >= 1.0f;
    const double s = p[spacing];
    // Spacing moves only the middle heads: 0 gives 0.25, 0.5, 0.75, 1 and 1 gives 0.25, 0.375,
    // 0.625, 1.
    const double livePositions[4] = { 0.25, 0.5 - s / 8.0, 0.75 - s / 8.0, 1.0 };
    if (frozen && ! frozenBefore)
    {
        holding = true;
        loopReadPosition = 0;
        loopLength = std::max<std::uint64_t> (
            4, std::min<std::uint64_t> (holdLines[0].written, (std::uint64_t) std::llround (currentTime * r)));
        // The loop keeps the head positions of this moment, so later spacing changes move only the
        // live taps.
        std::copy (std::begin (livePositions), std::end (livePositions), loopHeads.begin());
        // Recording stays off until the release fade ends. A new freeze during that fade therefore
        // loops the audio already held.
        capturing = false;
    }
    if (! frozen)
        holding = false;
    frozenBefore = frozen;

    // 8. CLEAR.
    if (clear.step (in[clearIn], r))
    {
        emptyLines();
        loopReadPosition = 0;
        loopLength = 4;
        toneState = {};
        dcBlockers = {};
    }

    // 9. The hold crossfade; once fully released the hold lines record afresh.
    const double fadeStep = 1.0 / (0.01 * r);
    // min and max land exactly on 1 and 0, which the equality test below relies on.
    holdFade = holding ? std::min (holdFade + fadeStep, 1.0) : std::max (holdFade - fadeStep, 0.0);
    if (holdFade == 0.0 && ! holding && ! capturing)
    {
        holdLines[0].empty();
        holdLines[1].empty();
        capturing = true;
    }

    // 10. Heads: live taps blended with the loop; heads 1 and 3 lean left, 2 and 4 right.
    double levelSum = 0.0;
    for (int j = 0; j < 4; ++j)
        levelSum += p[head1 + j];
    // Levels summing to 1 or less share a fixed gain of 1.25, so a quiet head stays quiet; four
    // full heads get 0.3125 each.
    const double headScale = 1.25 / std::max (levelSum, 1.0);
    const double wowSamples = (double) p[wow] * 0.001 * r;
    // The right side's wow runs a quarter cycle ahead.
    const double wowOffset[2] = { std::sin (twoPi * wowPhase) * wowSamples,
                                  std::sin (twoPi * (wowPhase + 0.25)) * wowSamples };
    // Signed, because the position arithmetic below can go negative before the modulo.
    const auto L = (std::int64_t) loopLength;

    double wet[2] = { 0.0, 0.0 };
    double headValue[4][2];
    for (int j = 0; j < 4; ++j)
    {
        const double level = p[head1 + j];
        std::int64_t back = 1;
        if (L > 0)
        {
            // On the first held sample a head at fraction f reads f x L back, where its live tap
            // was without wow. With L = 4, the head at 1 reads 4, 3, 2, 1 back and then 4 again.
            const auto offset = nonNegativeModulo ((std::int64_t) std::llround ((double) L * loopHeads[(size_t) j]), L);
            back = nonNegativeModulo (L - 1 + offset - (std::int64_t) loopReadPosition, L) + 1;
        }
        for (int k = 0; k < 2; ++k)
        {
            // Wow can swing past a short delay: 480 samples of it against a 240-sample tap would
            // go negative, hence the floor of 1.
            const double liveDelay = std::clamp (wowOffset[k] + r * currentTime * livePositions[j], 1.0, 2.02 * r);
            const double live = readDelayLinear (delayLines[(size_t) k], liveDelay);
            const double loop = holdLines[(size_t) k].sampleBack ((std::uint64_t) back);
            const double h = live * (1.0 - holdFade) + loop * holdFade;
            headValue[j][k] = h;
            wet[k] += h * level * ((j % 2 == k) ? 0.85 : 0.35) * headScale;
        }
    }
    // The loop keeps moving through the release fade, while it can still be heard.
    if (holding || holdFade > 0.0)
        if (++loopReadPosition >= loopLength)
            loopReadPosition = 0;

    // 11. Feedback: crossfeed, tone, an 18 Hz DC blocker, the input, and the drive.
    const double cutoff = std::clamp ((double) p[tone], 100.0, 0.42 * r);
    const double toneCoefficient = 1.0 - std::exp (-twoPi * cutoff / r);
    const double dcCoefficient = std::exp (-twoPi * 18.0 / r);
    const double driveAmount = std::clamp ((double) p[drive], 0.0, 1.0);
    const double driveGain = 1.0 + 6.0 * driveAmount;
    const double cross = p[crossfeed];
    // Read without wow and from the live lines even during a hold, so the echo goes on underneath.
    // Both sides are read before either is written, so crossfeed treats them alike.
    const double fullTap[2] = { readDelayLinear (delayLines[0], currentTime * r),
                                readDelayLinear (delayLines[1], currentTime * r) };
    // An overload raised earlier is carried along; the other status bits are rebuilt on each
    // sample.
    std::uint32_t overload = header.statusFlags & effectOverloadFlag;
    for (int k = 0; k < 2; ++k)
    {
        const double x = (1.0 - cross) * fullTap[k] + cross * fullTap[1 - k];
        toneState[(size_t) k] = flushTinyState (toneState[(size_t) k] + (x - toneState[(size_t) k]) * toneCoefficient);
        const double y = dcBlockers[(size_t) k].step (toneState[(size_t) k], dcCoefficient);
        const double v = feedbackAmount * y + input[k];
        // Dividing by tanh (driveGain) maps 5 to 5 at any drive, while small signals gain up to
        // about 7 times. With no drive nothing saturates, and feedback up to 1.05 can grow until
        // lineLimit holds it.
        const double shaped =
            driveAmount * 5.0 * std::tanh (v * driveGain / 5.0) / std::tanh (driveGain) + (1.0 - driveAmount) * v;
        const float written = limitEffectValue (shaped, lineLimit, overload);
        delayLines[(size_t) k].write (written);
        if (capturing)
            holdLines[(size_t) k].write (written);
    }

    // 12. Outputs.
    const double g = clear.gain;
    std::array<float, numOutputs> out{};
    out[0] = limitEffectValue (wet[0] * mixAmount * g + input[0] * (1.0 - mixAmount), outputLimit, overload);
    out[1] = limitEffectValue (wet[1] * mixAmount * g + input[1] * (1.0 - mixAmount), outputLimit, overload);
    out[2] = limitEffectValue (wet[0] * g, outputLimit, overload);
    out[3] = limitEffectValue (wet[1] * g, outputLimit, overload);
    for (int j = 0; j < 4; ++j)
        out[(size_t) (4 + j)] =
            limitEffectValue ((headValue[j][0] + headValue[j][1]) * 0.5 * p[head1 + j] * g, outputLimit, overload);

    // 13. Status.
    std::uint32_t flags = overload;
    if (holding)
        flags |= echoAtlasStatus::holding;
    if (clockPeriod > 0.0)
        flags |= echoAtlasStatus::clocked;
    if (holdLines[0].written >= (std::uint64_t) (currentTime * r))
        flags |= echoAtlasStatus::loopCaptured;
    if (clear.running())
        flags |= echoAtlasStatus::clearing;
    if (timeOutOfRange)
        flags |= echoAtlasStatus::timeOutOfRange;
    header.statusFlags = flags;

    // 14. Display.
    const double shownTime = holding ? (double) loopLength / r : currentTime;
    const double* positions = holding ? loopHeads.data() : livePositions;
    auto& d = header.displayValues;
    d[0] = (float) shownTime;
    d[1] = (float) feedbackAmount;
    d[2] = (float) cutoff;
    d[3] = (float) mixAmount;
    // Heads 1 to 3 in milliseconds; head 4 sits at the full time, shown in d[7].
    for (int j = 0; j < 3; ++j)
        d[(size_t) (4 + j)] = (float) (shownTime * positions[j] * 1000.0);
    d[7] = (float) (shownTime * 1000.0);
    d[8] = out[2];
    d[9] = out[3];
    // Beats per minute, one edge per beat: 24,000 samples at 48 kHz shows 120.
    d[10] = clockPeriod > 0.0 ? (float) (60.0 * r / clockPeriod) : 0.0f;
    d[11] = p[wow];
    d[12] = (float) ((double) holdLines[0].written / r);
    d[13] = (float) holdFade;
    return out;
}

} // namespace vemla::orvek
