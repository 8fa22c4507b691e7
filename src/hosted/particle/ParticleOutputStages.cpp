/*
 * Limits, reverberates and pitch-wobbles blocks of stereo frames in place. Envelopes, phases,
 * filter states and delay rings carry over from call to call, so blocks must arrive in order, and
 * the reverb and the wobble divide by n, so n must be positive. Both turn block-rate targets into
 * per-frame ramps. Their rings are written at a falling index, which makes a larger offset an
 * older sample. The reverb needs init() for its memory before process(), while setControls() only
 * stores the targets that the next block ramps towards.
 */
#include "hosted/particle/ParticleOutputStages.h"

#include "hosted/common/SampleConversion.h"
#include "hosted/common/SharedRandom.h"
#include "hosted/spectrum/MacroOscillators.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

float ParticleLimiter::gainFor (float left, float right) noexcept
{
    // The louder channel drives both, so left and right get one gain and the stereo balance holds.
    // The cap at 40 bounds how far one huge sample can push the envelopes, and so how long the
    // release lasts.
    const float p = std::min (std::max (std::fabs (left), std::fabs (right)), 40.0f);
    fastEnvelope += (p - fastEnvelope) * (p > fastEnvelope ? 0.1f : release);
    // The second stage follows the first, so a short peak barely registers: from 0.5, one frame at
    // 2.0 gives fast 0.65 and slow 0.575, still below a threshold of 0.9. A steady 2.0 ends at a
    // gain of 0.45.
    slowEnvelope += (fastEnvelope - slowEnvelope) * (fastEnvelope > slowEnvelope ? 0.5f : release);
    fastEnvelope = flushSubnormal (fastEnvelope);
    slowEnvelope = flushSubnormal (slowEnvelope);
    return slowEnvelope <= threshold ? 1.0f : threshold / slowEnvelope;
}

void ParticleLimiter::process (StereoFrame* frames, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float g = gainFor (frames[i].left, frames[i].right);
        frames[i].left *= g;
        frames[i].right *= g;
    }
}

float SineLfo::next (float newIncrement) noexcept
{
    using macro::sineTable;
    increment = newIncrement;
    // One subtraction wraps the phase, so the increment must stay below 1.
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
    const float position = phase * (float) macro::sineTableSize;
    const int i = std::min ((int) position, macro::sineTableSize - 1);
    const float t0 = sineTable[(std::size_t) i], t1 = sineTable[(std::size_t) i + 1];
    return 0.5f + 0.5f * (t0 + (t1 - t0) * (position - (float) i));
}

void ParticleReverb::init (std::int16_t* memory, float rate) noexcept
{
    ring = memory;
    std::fill (ring, ring + ringSize, (std::int16_t) 0);
    index = 0;
    restart (rate);
}

void ParticleReverb::restart (float rate) noexcept
{
    // The gains start from 0, so the first block after a restart fades in, dry signal included.
    // Decay and the ring are left alone.
    setEffectLfoFrequency (lfo[0], 0.5f / rate);
    setEffectLfoFrequency (lfo[1], 0.3f / rate);
    damping = 0.7f;
    dampLeft = dampRight = 0.0f;
    amount = inputGain = wetGain = dryGain = 0.0f;
}

void ParticleReverb::setControls (float newAmount, float newDecay, float newDamping) noexcept
{
    amount = newAmount;
    decay = newDecay;
    damping = newDamping;
}

float ParticleReverb::read (int offset) const noexcept
{
    // The mask wraps the sum, which works because the ring size is a power of two.
    return (float) ring[(index + offset) & (ringSize - 1)] * (1.0f / 32768.0f);
}

float ParticleReverb::readInterpolated (float offset) const noexcept
{
    const int i = (int) offset;
    const float x0 = read (i);
    return x0 + (read (i + 1) - x0) * (offset - (float) i);
}

void ParticleReverb::write (int offset, float value) noexcept
{
    ring[(index + offset) & (ringSize - 1)] = quantiseToInt16 (value);
}

void ParticleReverb::process (StereoFrame* frames, int n) noexcept
{
    constexpr float k = 0.625f; // every all-pass of the network
    const float b = amount, c = decay, a = damping;
    // Input gain carries h and wet gain 1 / h, so decay changes the level inside the 16-bit ring
    // but not the wet level: at decay 0, h is 0.2 and the wet gain 2; at decay 1, about 0.133 and
    // 3.
    const float h = 0.2f * (1.0f - 0.333f * c);
    const float oneMinusB = 1.0f - b;
    const float inputStep = ((1.0f - oneMinusB * oneMinusB * oneMinusB * oneMinusB) * h - inputGain) / (float) n;
    const float wetStep = (0.4f / h - wetGain) / (float) n;
    const float dryStep = (1.0f - b * b - dryGain) / (float) n;

    // x = in + k read(end), written at start; out = read(end) - k x.
    const auto allPass = [this] (float in, int end, int start, float coefficient)
    {
        // The end is read before the start is written. Each section owns its own offsets, such as
        // 0..149 and 151..364.
        const float delayed = read (end);
        const float x = in + coefficient * delayed;
        write (start, x);
        return delayed - coefficient * x;
    };

    for (int f = 0; f < n; ++f)
    {
        inputGain += inputStep;
        wetGain += wetStep;
        dryGain += dryStep;

        index = (index - 1) & (ringSize - 1);
        // The LFOs advance once per 32 frames; 32 divides the ring size, so the spacing survives
        // the wrap.
        if ((index & 31) == 0)
        {
            lfo[0].step();
            lfo[1].step();
        }
        const float w0 = lfo[0].value() + 0.5f;
        const float w1 = lfo[1].value() + 0.5f;

        // Rewrites the middle of the first all-pass line with a moving read from its earlier part,
        // which modulates that delay.
        write (100, readInterpolated (10.0f + 80.0f * w0));

        // A copy, because the left output overwrites the frame before the right one needs its dry
        // input.
        const StereoFrame in = frames[f];
        float d = allPass ((in.left + in.right) * inputGain, 149, 0, k);
        d = allPass (d, 364, 151, k);
        d = allPass (d, 684, 366, k);
        d = allPass (d, 1212, 686, k);

        // Each half is fed by the long delay at the end of the other, scaled by decay, so the tail
        // circulates through both halves.
        const float fromRight = readInterpolated (15314.0f + 6261.0f + 50.0f * w1);
        dampLeft = flushSubnormal (dampLeft + (fromRight * c + d - dampLeft) * a);
        float y = allPass (dampLeft, 3395, 1214, -k);
        y = allPass (y, 6086, 3397, k);
        write (6088, y);
        frames[f].left = y * wetGain + in.left * dryGain;

        const float fromLeft = readInterpolated (6088.0f + 4460.0f + 40.0f * w0);
        dampRight = flushSubnormal (dampRight + (fromLeft * c + d - dampRight) * a);
        float z = allPass (dampRight, 13114, 10590, k);
        z = allPass (z, 15312, 13116, -k);
        write (15314, z);
        frames[f].right = z * wetGain + in.right * dryGain;
    }
}

void ParticleOutputStage::init() noexcept
{
    *this = ParticleOutputStage{};
}

void ParticleOutputStage::applyWowAndFlutter (StereoFrame* frames, int n) noexcept
{
    // When the slow phase passes its peak at 0.25, a new rate is drawn for the following blocks.
    const float before = slow.phase;
    const float s = slow.next ((float) n * slowRate);
    if (slow.phase >= 0.25f && before < 0.25f)
        slowRate = (0.2f * nextRandomFloat() + 0.05f) * base;
    const float w = wow.next ((1.5f * s * s + 0.5f) * 0.23f * base * (float) n);
    const float f = flutter.next (1.99f * base * (float) n);

    // At depth 1 the target lies between 1 and 123 (f = w = 1, s = 0: 17 + 105 + 1), so reading k
    // and k + 1 fits the 128-frame ring.
    const float target = (17.0f * f + 105.0f * w) * (1.0f - 0.4f * s) * depth + 1.0f;
    const float step = (target - wowPosition) / (float) n;

    for (int i = 0; i < n; ++i)
    {
        wowPosition += step;
        const int k = (int) wowPosition;
        const float t = wowPosition - (float) k;
        float* channels[2] = { &frames[i].left, &frames[i].right };
        for (int c = 0; c < 2; ++c)
        {
            auto& ring = rings[(std::size_t) c];
            ring[(std::size_t) writeIndex] = *channels[c];
            // This slot is the next to be written, so position 1 is the frame just stored and 123
            // the one stored 122 frames ago; hence the + 1 in the target.
            const int newest = (writeIndex - 1) & (ringSize - 1);
            const float x0 = ring[(std::size_t) ((newest + k) & (ringSize - 1))];
            const float x1 = ring[(std::size_t) ((newest + k + 1) & (ringSize - 1))];
            auto& y = smoothed[(std::size_t) c];
            y = flushSubnormal (y + (x0 + (x1 - x0) * t - y) * smoothing);
            *channels[c] = y;
        }
        writeIndex = (writeIndex - 1) & (ringSize - 1);
    }
}

} // namespace vemla::orvek
