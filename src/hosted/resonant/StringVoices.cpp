/*
 * Simulates plucked strings as delay loops, together with the noise bursts that excite them and
 * the choice of notes for a group of strings. A burst is armed once and then rendered block by
 * block. For a string, the caller sets frequency, dispersion, brightness, position and damping,
 * and process turns them into ramps that step follows while it circulates the loop. Output is
 * added to the caller's buffers, so several strings can share them.
 */
#include "hosted/resonant/StringVoices.h"

#include "hosted/common/SemitoneRatio.h"
#include "hosted/common/SharedRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr int mainMask = DispersiveString::lineLength - 1;
constexpr int dispersionMask = DispersiveString::dispersionLength - 1;
constexpr int burstMask = 255;

// Shortest and longest string period in samples (12 kHz and 23.5 Hz at 48 kHz).
constexpr float shortestPeriod = 4.0f, longestPeriod = 2044.0f;

float noiseSample() noexcept
{
    return nextRandomFloat() * 2.0f - 1.0f;
}
} // namespace

// Sets up noise lasting 5% to 95% of a pitch period, fed through a comb of the same delay.
// Position 0.5 at 440 Hz gives 0.5 / 0.0091667 = 54.5 samples and feedback 0.4. The comb and
// filter contents are kept, so a new strum joins the old tail.
void ExciterBurst::arm (float position, float voiceFrequency, float exciterCutoff) noexcept
{
    // The voice frequency is never below semitoneRatio's floor, so the length is finite; the
    // guard only keeps a broken value from reaching the integer conversion.
    const float length = (0.9f * position + 0.05f) / voiceFrequency;
    const bool usable = std::isfinite (length) && length > 0.0f;
    remaining = usable ? (std::uint64_t) std::min (length, 1.0e9f) : 0;
    delay = usable ? length : 0.0f;
    for (int halvings = 0; delay >= 255.0f && halvings < 64; ++halvings)
        delay *= 0.5f;
    delay = std::min (delay, 254.0f);
    feedback = (1.0f - position) * 0.8f;
    filter.setCoefficients (excitationFilterG (std::min (8.0f * exciterCutoff, 0.499f)), 1.0f);
}

void ExciterBurst::render (float* out, int count) noexcept
{
    const int whole = (int) delay;
    const float fraction = delay - (float) whole;
    for (int s = 0; s < count; ++s)
    {
        float noise = 0.0f;
        if (remaining > 0)
        {
            noise = noiseSample();
            --remaining;
        }
        const float a = line[(std::size_t) ((index + whole) & burstMask)];
        const float b = line[(std::size_t) ((index + whole + 1) & burstMask)];
        const float y = (a + (b - a) * fraction) * feedback + noise;
        line[(std::size_t) index] = flushSubnormal (y);
        index = (index - 1) & burstMask;
        out[s] = y;
    }
    filter.lowPassInPlace (out, count);
}

void DispersiveString::init (bool dispersive) noexcept
{
    const float keptClock = clock;
    *this = DispersiveString{};
    clock = keptClock;
    dispersionOn = dispersive;
}

float DispersiveString::readMain (float delay) const noexcept
{
    // Held to 1..length-4 so that cells j-1..j+2 all lie inside the line (NaN reads 1).
    delay = delay > 1.0f ? std::min (delay, (float) (lineLength - 4)) : 1.0f;
    const int j = (int) delay;
    const float x = delay - (float) j;
    const auto cell = [this] (int k) { return mainLine[(std::size_t) ((writeIndex + k) & mainMask)]; };
    const float ym = cell (j - 1), y0 = cell (j), y1 = cell (j + 1), y2 = cell (j + 2);
    const float d1 = (y1 - ym) * 0.5f;
    const float a0 = y0 - y1;
    const float a1 = a0 + d1;
    const float a2 = (y2 - y0) * 0.5f + a0 + a1;
    return ((x * a2 - (a1 + a2)) * x + d1) * x + y0;
}

// Linear reading is enough here, since the result feeds the even pickup and never the loop, where
// its dulling would build up.
float DispersiveString::readWritten (float back) const noexcept
{
    back = back > 0.0f ? std::min (back, (float) (lineLength - 2)) : 0.0f;
    const int j = (int) back;
    const float a = mainLine[(std::size_t) ((writeIndex + j) & mainMask)];
    const float b = mainLine[(std::size_t) ((writeIndex + j + 1) & mainMask)];
    return a + (b - a) * (back - (float) j);
}

float DispersiveString::step (float excitationSample) noexcept
{
    delayLength += delayStep;
    pickup += pickupStep;
    correction += correctionStep;
    brightnessFactor += brightnessStep;
    lossGain += lossStep;
    // The three-tap average further down delays the loop by one sample, which is taken off the
    // read here.
    const float readLength = correction * delayLength - 1.0f;

    float v;
    if (! dispersionOn)
    {
        v = readMain (readLength);
    }
    else
    {
        dispersionState += dispersionStep;
        const float d = dispersionState;
        noise += (noiseSample() / (noiseBrightness + 0.2f) - noise) * noiseBrightness;
        const float stretch = d > 0.0f ? (2.0f - d) * d * 0.475f : 0.0f;
        const float jitter = d > 0.75f ? (d - 0.75f) * 4.0f : 0.0f;
        const float slack = d < 0.0f ? -d : 0.0f;
        // The loop's own output feeds this length through the tension: it is held inside the line.
        float total = (jitter * jitter * 0.025f * noise + 1.0f - slack * slack * 0.01f * tension) * readLength;
        total = total > 1.0f ? std::min (total, (float) (lineLength - 4)) : 1.0f;
        // Moves part of the loop into an all-pass section, which keeps the level but delays
        // frequencies unequally and so shifts the partials. With d = 0.5 and a total of 100,
        // stretch is 0.356 and the section holds 35 samples. If either part would fall under 4
        // samples, the plain read serves.
        const float split = stretch * total;
        if (split >= 4.0f && total - split >= 4.0f)
        {
            const float w = dispersionLine[(std::size_t) ((dispersionIndex + (int) split) & dispersionMask)];
            float y = readMain (total - split);
            const float z = -0.618f * d / (std::fabs (d) + 0.15f);
            y += w * z;
            dispersionLine[(std::size_t) dispersionIndex] = flushSubnormal (y);
            dispersionIndex = (dispersionIndex - 1) & dispersionMask;
            v = w - y * z;
        }
        else
        {
            v = readMain (total);
        }
        dcOutput = flushSubnormal (0.9995833f * dcOutput + v - dcPrevious);
        dcPrevious = v;
        v += (dcOutput - v) * slack;
        // Bends the next step's length: v = 0.525 gives tension 1, which shortens a fully slack
        // string by 1%, and -0.525 gives -1.5, which lengthens it by 1.5%. Swings up to 0.025 have
        // no effect.
        tension = 2.0f * std::max (std::fabs (v) - 0.025f, 0.0f) * (v > 0.0f ? 1.0f : -1.5f);
    }

    const float x = v + excitationSample;
    // The weights sum to 1 for any brightnessFactor, so lossGain alone sets the loss at the lowest
    // frequencies. Factor 0 averages with 0.25, 0.5 and 0.25; factor 1 passes input1 unchanged.
    const float u =
        ((1.0f - brightnessFactor) * 0.25f * (x + input2) + (1.0f + brightnessFactor) * 0.5f * input1) * lossGain;
    input2 = input1;
    input1 = x;
    const float y = flushSubnormal (loopFilter.lowPass (u));
    mainLine[(std::size_t) writeIndex] = y;
    writeIndex = (writeIndex - 1) & mainMask;

    previousOdd = odd;
    previousEven = even;
    odd = y;
    even = readWritten (pickup * delayLength);
    return y;
}

void DispersiveString::process (const float* excitation, float* oddOut, float* evenOut, int count) noexcept
{
    const float f = std::isfinite (frequency) && frequency > 0.0f ? frequency : 1.0f / longestPeriod;
    const float period = std::clamp (1.0f / f, shortestPeriod, longestPeriod);
    // Below 23.5 Hz the period stays at 2044 and the loop is clocked slower: 12 Hz gives rate
    // 0.511, a step on about every second sample. Above 12 kHz the rate is held at 1, so the pitch
    // stops there.
    float rate = f * period;
    if (rate >= 0.9999f)
    {
        rate = 1.0f;
        clock = 1.0f;
    }

    // 60 dB of decay in 0.07 x 2^(8 (2 - d) d) seconds.
    const float d = damping;
    const float decayFactor = semitoneRatio ((2.0f - d) * d * 96.0f);
    // -120 semitones is a factor of 1 / 1024, or 60 dB. At 440 Hz and damping 0, a pass loses 120
    // * 109.1 / 3360 = 3.9 semitones, a gain of about 0.8. Damping must not exceed 1, or the
    // sustain zone would lift the gain above 1.
    float loss = semitoneRatio (std::max (-127.0f, -120.0f * period / (rate * decayFactor * 0.07f * 48000.0f)));
    float b2 = brightness * brightness;
    float cutoffSemitones = std::min (d * d * 48.0f + 24.0f + b2 * 24.0f, 84.0f);
    float cutoff = std::min (f * semitoneRatio (cutoffSemitones), 0.499f);
    if (d >= 0.95f)
    {
        // Sustain zone: towards no loss and a fully open loop at damping 1.
        const float q = (d - 0.95f) * 20.0f;
        b2 += (1.0f - b2) * q;
        loss += (1.0f - loss) * q;
        cutoff += (0.4999f - cutoff) * q;
        cutoffSemitones += (128.0f - cutoffSemitones) * q;
    }

    const float n = (float) count;
    brightnessStep = (b2 - brightnessFactor) / n;
    lossStep = (loss - lossGain) / n;
    delayStep = (period - delayLength) / n;

    pickupStep = (0.5f - std::fabs (position - 0.5f) * 0.98f - pickup) / n;
    dispersionStep = (dispersion - dispersionState) / n;
    noiseBrightness = semitoneRatio ((brightness - 1.0f) * 48.0f);

    const float t = cutoff, t2 = t * t;
    const float g =
        t * (3.14159265358979f +
             t2 * (10.335366f + t2 * (40.820698f + t2 * (161.2053f + t2 * (86.462036f + t2 * 2799.8835f)))));
    // With k = 2 the filter acts as two equal one-pole stages, each shifting the pitch by atan
    // (pitch / cutoff); the correction below relies on that.
    loopFilter.setCoefficients (g, 2.0f);

    // The loop filter delays the string's pitch by atan (2^(-m / 12)) / pi periods, m the
    // semitones from the pitch up to the cutoff; the read is shortened by as much. m is taken as
    // the digital filter sees it (prewarped pitch against g), so high strings stay in tune where
    // the cutoff nears Nyquist or is held at its top.
    const float warpedPitch = std::tan (3.14159265f * std::min (f, 0.25f));
    const float seenSemitones = g > warpedPitch ? 12.0f * std::log2 (g / warpedPitch) : 0.0f;
    correctionStep = (1.0f - loopDelayCorrectionAt (std::min (seenSemitones, 256.0f)) - correction) / n;

    for (int s = 0; s < count; ++s)
    {
        // At rate 1 the clock stays at 1, so step runs for each sample and its newest value goes
        // out. Below that, the clock is the position between the last two steps.
        clock += rate;
        if (clock > 1.0f)
        {
            clock -= 1.0f;
            step (excitation[s]);
        }
        oddOut[s] += previousOdd + (odd - previousOdd) * clock;
        evenOut[s] += previousEven + (even - previousEven) * clock;
    }
}

// The main and dispersion lines are absent because step flushes what it writes to them.
void DispersiveString::flushStates() noexcept
{
    loopFilter.flushStates();
    for (float* state : { &odd, &even, &previousOdd, &previousEven, &input1, &input2, &noise, &dcPrevious })
        *state = flushSubnormal (*state);
}

void computeStringNotes (float low, float root, float selector, float* notes, int n) noexcept
{
    if (selector >= 2.0f)
    {
        static constexpr float chord8[] = { -12.0f, -0.01f, 0.0f, 0.01f, 0.02f, 11.98f, 11.99f, 12.0f };
        static constexpr float chord4[] = { -12.0f, 0.0f, 0.01f, 12.0f };
        static constexpr float chord2[] = { 0.0f, -12.0f };
        // The row has to cover n: the 8, 4 or 2 strings that ResonatorPart asks for fit, while 3
        // would run past the pair.
        const float* row = n >= 8 ? chord8 : (n >= 4 ? chord4 : chord2);
        for (int k = 0; k < n; ++k)
            notes[k] = root + row[k];
        return;
    }

    // Sympathetic tuning: the structure walks up an interval table with a steep crossfade
    // between neighbours, the later strings moving less; the rest are slightly detuned copies.
    const float table[9] = { low,          root - 12.0f,     root - 7.01955f, root,        root + 7.01955f,
                             root + 12.0f, root + 19.01955f, root + 24.0f,    root + 24.0f };
    static constexpr float detune[] = { 0.013f, 0.011f, 0.007f, 0.017f };
    float s = std::clamp (selector, 0.0f, 1.0f);
    // The first u strings are tuned and the rest copy them: 8 strings split into 5 and 3, 4 into 3
    // and 1, and 2 leave no copies.
    const int u = n - (n - 1) / 2;
    for (int k = 0; k < u; ++k)
    {
        float z = 3.0f;
        if (k > 0)
        {
            // At structure 0 the strings after the first take z = 0, 1.4, 2.52 and 3.416.
            z = s * 7.0f;
            s += (1.0f - s) * 0.2f;
        }
        const int j = std::clamp ((int) z, 0, 7);
        const float r = z - (float) j;
        // The 16th power holds a note on its interval: r = 0.25 gives a weight below 0.00001 and r
        // = 0.5 gives 0.5. z = 7 still reads table[8], which is why the top interval is listed
        // twice.
        const float w = r < 0.5f ? 0.5f * std::pow (2.0f * r, 16.0f) : 1.0f - 0.5f * std::pow (2.0f - 2.0f * r, 16.0f);
        notes[k] = table[j] + (table[j + 1] - table[j]) * w;
        if (k + u < n)
            notes[k + u] = notes[k] + detune[k % 4];
    }
}

} // namespace vemla::orvek
