/*
 * Adds a reverb in place to two buffers. The write index moves down one cell per sample, so a
 * value stored at offset n is read k samples later at offset n + k. Each sample sums both inputs,
 * diffuses the sum and feeds two tanks that read each other's delay line. The offsets lie end to
 * end in the ring, so lengthening one delay means moving those after it.
 */
#include "hosted/resonant/BodyReverb.h"

#include "modules/dsp/Subnormals.h"

#include <cmath>
#include <cstring>

namespace vemla::orvek
{

void BodyReverb::init (std::int16_t* ring) noexcept
{
    *this = BodyReverb{};
    // The reset above also nulled the ring pointer and the LFO settings, so both are set after it.
    cells = ring;
    std::memset (cells, 0, sizeof (std::int16_t) * (std::size_t) cellCount);
    // The LFOs step once every 32 samples: 0.5 Hz and 0.3 Hz at 48 kHz.
    setEffectLfoFrequency (lfo1, 0.00033333f / 32.0f);
    setEffectLfoFrequency (lfo2, 0.0002f / 32.0f);
}

std::int16_t BodyReverb::toCell (float value) noexcept
{
    // NaN would fail both range checks below and reach the integer cast, where its result is
    // undefined.
    if (std::isnan (value))
        return 0;
    const float scaled = std::trunc (value * 32768.0f);
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return (std::int16_t) scaled;
}

// Schroeder allpass on the ring: w = in + g d is stored, out = d - g w (g < 0 flips the signs).
float BodyReverb::allpass (float in, int readOffset, int writeOffset, float gain) noexcept
{
    const float d = cell (readOffset);
    const float w = in + gain * d;
    write (writeOffset, w);
    return d - gain * w;
}

void BodyReverb::process (float* odd, float* even, int count) noexcept
{
    const float b = diffusion, a = feedback, c = lowPass, q = amount;

    for (int s = 0; s < count; ++s)
    {
        // The mask wraps -1 to 32767, which works only while cellCount is a power of two.
        writeIndex = (writeIndex - 1) & (cellCount - 1);
        if ((writeIndex & 31) == 0)
        {
            lfo1.step();
            lfo2.step();
        }
        const float l1 = lfo1.value(), l2 = lfo2.value();

        float y = (odd[s] + even[s]) * inputGain;
        y = allpass (y, 149, 0, b);
        y = allpass (y, 364, 151, b);
        y = allpass (y, 684, 366, b);
        const float diffused = allpass (y, 1212, 686, b);

        // Left tank: reads the right tank's delay, modulated by LFO 2.
        {
            // An LFO value of 0 gives a delay of 6286 samples; interpolating between neighbouring
            // cells lets the delay glide instead of jumping by whole samples.
            const float p = (l2 + 0.5f) * 50.0f + 6261.0f;
            const int j = (int) p;
            const float r0 = cell (15314 + j);
            const float r = r0 + (cell (15315 + j) - r0) * (p - (float) j);
            tankLeft += (r * a + diffused - tankLeft) * c;
            y = allpass (tankLeft, 3395, 1214, -b);
            y = allpass (y, 6086, 3397, b);
            write (6088, y);
            // Crossfade: q = 0 keeps the dry sample, q = 1 leaves only the doubled tank signal.
            odd[s] += (2.0f * y - odd[s]) * q;
        }
        // Right tank: reads the left tank's delay, modulated by LFO 1.
        {
            const float p = (l1 + 0.5f) * 40.0f + 4460.0f;
            const int j = (int) p;
            const float r0 = cell (6088 + j);
            const float r = r0 + (cell (6089 + j) - r0) * (p - (float) j);
            tankRight += (r * a + diffused - tankRight) * c;
            y = allpass (tankRight, 13114, 10590, b);
            y = allpass (y, 15312, 13116, -b);
            write (15314, y);
            even[s] += (2.0f * y - even[s]) * q;
        }
    }
}

void BodyReverb::flushStates() noexcept
{
    tankLeft = flushSubnormal (tankLeft);
    tankRight = flushSubnormal (tankRight);
}

} // namespace vemla::orvek
