/*
 * Runs the filters, diffuser, pitch shifter and reverb of the wet signal frame by frame,
 * overwriting the samples it is given. Each ring effect steps its write position down before
 * touching the ring, so a cell written at offset w is found at offset t after t - w frames.
 * Offsets are masked, which needs ring sizes that are powers of two. The memory belongs to the
 * caller: attach comes first and clears it, and with a null pointer process leaves the audio as it
 * was.
 */
#include "hosted/granular/CoreEffects.h"

#include "hosted/common/HostedMath.h"

#include "hosted/granular/RecordingBuffer.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The ring effects write at a position stepping down one cell per frame; a tap offset is a delay.
inline int stepDown (int position, int ringSize) noexcept
{
    return position == 0 ? ringSize - 1 : position - 1;
}
} // namespace

void CoreFilter::setCutoff (float cutoffFraction, float damping) noexcept
{
    g = tanPiApprox (cutoffFraction);
    r = damping;
    // Must follow g and r, since it is derived from both; run assumes the three agree.
    h = 1.0f / (1.0f + r * g + g * g);
}

template <bool highPass> void CoreFilter::run (const float* in, float* out, int frames, int stride) noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        // Multiplying by h solves the feedback loop within the sample, so hp + r bp + lp equals
        // the input. With r = 1, g = 0.5 and empty states, an input of 1 gives about 0.571 + 0.286
        // + 0.143.
        const float hp = (in[i * stride] - (r + g) * s1 - s2) * h;
        const float bp = g * hp + s1;
        const float lp = g * bp + s2;
        s1 = g * hp + bp;
        s2 = g * bp + lp;
        out[i * stride] = highPass ? hp : lp;
    }
}

void CoreFilter::processHighPass (const float* in, float* out, int frames, int stride) noexcept
{
    run<true> (in, out, frames, stride);
}

void CoreFilter::processLowPass (const float* in, float* out, int frames, int stride) noexcept
{
    run<false> (in, out, frames, stride);
}

void TextureDiffuser::attach (float* memory) noexcept
{
    ring = memory;
    position = 0;
    if (ring != nullptr)
        std::fill (ring, ring + ringSize, 0.0f);
}

void TextureDiffuser::process (float* stereo, int frames) noexcept
{
    if (ring == nullptr)
        return;
    constexpr float k = 0.625f;
    // Each pair is a write and a read offset, so the left delays are 125, 179, 268 and 443 frames.
    // The ranges must not overlap, as both sides share the ring.
    constexpr int sections[2][4][2] = { { { 0, 125 }, { 127, 306 }, { 308, 576 }, { 578, 1021 } },
                                        { { 1023, 1173 }, { 1175, 1379 }, { 1381, 1625 }, { 1627, 2031 } } };
    constexpr int mask = ringSize - 1;
    for (int f = 0; f < frames; ++f)
    {
        position = stepDown (position, ringSize);
        for (int side = 0; side < 2; ++side)
        {
            const float x = stereo[2 * f + side];
            float s = x;
            for (const auto& section : sections[side])
            {
                const float d = ring[(position + section[1]) & mask];
                const float v = s + k * d;
                ring[(position + section[0]) & mask] = v;
                s = d - k * v;
            }
            // At amount 0 the input passes unchanged, yet the ring is still fed, so raising the
            // amount later brings in current audio.
            stereo[2 * f + side] = x + (s - x) * amount;
        }
    }
}

void LoopPitchShifter::attach (std::int16_t* memory) noexcept
{
    ring = memory;
    window = 2047.0f;
    phase = 0.0f;
    clear();
}

// Window, phase and ratio are kept; only the audio and write position restart.
void LoopPitchShifter::clear() noexcept
{
    position = 0;
    if (ring != nullptr)
        std::fill (ring, ring + ringSize, (std::int16_t) 0);
}

void LoopPitchShifter::followSize (float size01) noexcept
{
    // Going from 2,047 to size 0, one call moves the window by 95.95 to 1,951.05. The 2,047 limit
    // keeps a tap inside its half of the ring.
    window += (size01 * size01 * size01 * 1919.0f + 128.0f - window) * 0.05f;
}

float LoopPitchShifter::read (int offset, float fraction) const noexcept
{
    const float x0 = ring[(position + offset) & (ringSize - 1)];
    const float x1 = ring[(position + offset + 1) & (ringSize - 1)];
    return (x0 + (x1 - x0) * fraction) * 0x1.0p-15f;
}

void LoopPitchShifter::process (float* stereo, int frames) noexcept
{
    if (ring == nullptr)
        return;
    constexpr int half = ringSize / 2;
    for (int f = 0; f < frames; ++f)
    {
        position = stepDown (position, ringSize);
        ring[position] = quantiseToInt16 (stereo[2 * f]);
        // The halves are relative to the moving position: right always sits 2,048 cells from left.
        ring[(position + half) & (ringSize - 1)] = quantiseToInt16 (stereo[2 * f + 1]);

        // With ratio 2 and window 1,000 the phase falls by 0.001 per frame, so the delay shrinks
        // by one frame per frame and the tap reads at double speed.
        phase += (1.0f - ratio) / window;
        if (phase >= 1.0f)
            phase -= 1.0f;
        if (phase <= 0.0f)
            phase += 1.0f;

        const float e = window * phase;
        float fTap = e + window * 0.5f;
        if (fTap >= window)
            fTap -= window;
        // A tap's weight is zero where its delay jumps: the first at the phase wrap, the second at
        // phase 0.5. At ratio 1, starting from phase 0, only the second is heard, a steady delay
        // of half a window.
        const float t = 2.0f * std::min (phase, 1.0f - phase);

        const int ei = (int) e, fi = (int) fTap;
        const float ef = e - (float) ei, ff = fTap - (float) fi;
        stereo[2 * f] = t * read (ei, ef) + (1.0f - t) * read (fi, ff);
        stereo[2 * f + 1] = t * read (ei + half, ef) + (1.0f - t) * read (fi + half, ff);
    }
}

void TextureReverb::attach (std::int16_t* memory) noexcept
{
    ring = memory;
    position = 0;
    leftLoop = rightLoop = 0.0f;
    if (ring != nullptr)
        std::fill (ring, ring + ringSize, (std::int16_t) 0);
    // 0.5 Hz and 0.3 Hz at 32,000 frames per second.
    setEffectLfoFrequency (lfo[0], 1.5625e-5f);
    setEffectLfoFrequency (lfo[1], 9.375e-6f);
}

void TextureReverb::setParameters (float amount_, float inputGain_, float decay_, float diffusion_,
                                   float damping_) noexcept
{
    amount = amount_;
    inputGain = inputGain_;
    decay = decay_;
    diffusion = diffusion_;
    damping = damping_;
}

float TextureReverb::read (int offset) const noexcept
{
    return (float) ring[(position + offset) & (ringSize - 1)] * (1.0f / 4096.0f);
}

float TextureReverb::readInterpolated (float offset) const noexcept
{
    const int i = (int) offset;
    const float x0 = read (i);
    return x0 + (read (i + 1) - x0) * (offset - (float) i);
}

void TextureReverb::write (int offset, float value) noexcept
{
    ring[(position + offset) & (ringSize - 1)] = quantiseToInt16 (value, 4096.0f);
}

float TextureReverb::allpass (float x, int w, int t, float k) noexcept
{
    // The old cell is read before the new one is written; t must lie above w for a delay of t - w
    // frames.
    const float d = read (t);
    const float v = x + k * d;
    write (w, v);
    return d - k * v;
}

void TextureReverb::process (float* stereo, int frames) noexcept
{
    if (ring == nullptr)
        return;
    const float a = diffusion;
    for (int f = 0; f < frames; ++f)
    {
        position = stepDown (position, ringSize);
        // The low five bits are zero once in 32 frames, so the LFO values hold between steps.
        if ((position & 31) == 0)
        {
            lfo[0].step();
            lfo[1].step();
        }
        const float l0 = lfo[0].value() + 0.5f;
        const float l1 = lfo[1].value() + 0.5f;

        // Rewrites a cell inside the first allpass's delay with a moving tap; that allpass reads
        // it at 112 twelve frames later, which smears its echoes.
        write (100, readInterpolated (10.0f + 60.0f * l0));

        float s = (stereo[2 * f] + stereo[2 * f + 1]) * inputGain;
        s = allpass (s, 0, 112, a);
        s = allpass (s, 114, 275, a);
        s = allpass (s, 277, 517, a);
        const float n = allpass (s, 519, 917, a);

        // The left loop takes the far end of the right delay, written at 11602, and the right loop
        // takes the left delay, written at 4612 and read 3,410 frames later at 8022. This crossing
        // makes the figure of eight. The one-pole step softens highs more as damping falls below
        // 1.
        leftLoop += (n + decay * readInterpolated (11602.0f + 4680.0f + 100.0f * l1) - leftLoop) * damping;
        float q = allpass (leftLoop, 919, 2571, -a);
        q = allpass (q, 2573, 4610, a);
        write (4612, q);
        stereo[2 * f] += (2.0f * q - stereo[2 * f]) * amount;

        rightLoop += (n + decay * read (8022) - rightLoop) * damping;
        float q2 = allpass (rightLoop, 8024, 9936, a);
        q2 = allpass (q2, 9938, 11600, -a);
        write (11602, q2);
        stereo[2 * f + 1] += (2.0f * q2 - stereo[2 * f + 1]) * amount;
    }
}

} // namespace vemla::orvek
