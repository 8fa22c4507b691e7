#pragma once
// Small building blocks the macro-voice engines share: a sine read from a constant table, phase
// wrapping, band-limiting of steps and kinks that fall between frames, white noise, and the
// ring-downs, modes and colour filter of the struck engines.

#include "hosted/common/SharedRandom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemla::orvek::macro
{

inline constexpr int sineTableSize = 1024;

// sin(2 pi i / size) for i = 0..size (the last entry repeats the first), built once at load.
extern const std::array<float, sineTableSize + 1> sineTable;

inline float wrap01 (float phase) noexcept
{
    return phase - std::floor (phase);
}

// sin(2 pi phase) for any phase, linearly interpolated (error below -100 dB).
inline float sine (float phase) noexcept
{
    const float position = wrap01 (phase) * (float) sineTableSize;
    const int index = std::min ((int) position, sineTableSize - 1);
    const float fraction = position - (float) index;
    return sineTable[(size_t) index] + (sineTable[(size_t) index + 1] - sineTable[(size_t) index]) * fraction;
}

inline float cosine (float phase) noexcept
{
    return sine (phase + 0.25f);
}

// Band-limiting of discontinuities by two-frame polynomial residuals (polyBLEP for steps,
// polyBLAMP for kinks). A naive waveform passes through one frame of delay, so that an event
// found while computing frame n can still correct frame n - 1.
struct DelayedBlep
{
    float held = 0.0f;    // frame n - 1, corrected so far
    float pending = 0.0f; // correction of frame n

    void reset() noexcept { held = pending = 0.0f; }

    // A step of height h (value after minus value before) d frames before frame n (0 <= d < 1).
    void addStep (float h, float d) noexcept
    {
        held += 0.5f * h * d * d;
        pending -= 0.5f * h * (1.0f - d) * (1.0f - d);
    }

    // A change of slope by s per frame d frames before frame n.
    void addKink (float s, float d) noexcept
    {
        const float e = 1.0f - d;
        held += s * d * d * d * (1.0f / 6.0f);
        pending += s * e * e * e * (1.0f / 6.0f);
    }

    // Takes naive frame n, returns corrected frame n - 1.
    float push (float naive) noexcept
    {
        const float out = held;
        held = naive + pending;
        pending = 0.0f;
        return out;
    }
};

// A saw (blend 0) to pulse (blend 1) oscillator whose steps go through a DelayedBlep, with hard
// sync. Time inside a frame is counted as d, the frames before frame n: the frame spans d = 1..0.
struct SawPulseOscillator
{
    float phase = 0.0f; // 0..1

    static float value (float p, float blend, float width) noexcept
    {
        return (1.0f - blend) * (2.0f * p - 1.0f) + blend * (p < width ? 1.0f : -1.0f);
    }

    // Moves the phase at dt per frame (0 < dt <= 0.5) from d = dStart to d = dEnd, adding the steps
    // it passes, scaled by gain. The pulse width must lie in dt..1 - dt.
    void run (float dt, float blend, float width, float dStart, float dEnd, float gain, DelayedBlep& blep) noexcept
    {
        float p = phase + dt * (dStart - dEnd);
        const auto at = [&] (float crossing) { return std::clamp (dEnd + (p - crossing) / dt, 0.0f, 1.0f); };
        if (phase < width && p >= width)
            blep.addStep (-2.0f * blend * gain, at (width));
        if (p >= 1.0f)
        {
            p -= 1.0f;
            blep.addStep ((4.0f * blend - 2.0f) * gain, at (0.0f));
            if (p >= width)
                blep.addStep (-2.0f * blend * gain, at (width));
        }
        phase = p;
    }

    // Hard sync d frames before frame n: the phase restarts from 0.
    void restart (float blend, float width, float d, float gain, DelayedBlep& blep) noexcept
    {
        blep.addStep ((value (0.0f, blend, width) - value (phase, blend, width)) * gain, d);
        phase = 0.0f;
    }

    // One whole frame without sync; returns the naive value at frame n, scaled by gain.
    float frame (float dt, float blend, float width, float gain, DelayedBlep& blep) noexcept
    {
        run (dt, blend, width, 1.0f, 0.0f, gain, blep);
        return value (phase, blend, width) * gain;
    }
};

// Uniform white noise in -1..1 from the hosted modules' shared generator.
inline float whiteNoise() noexcept
{
    return 2.0f * nextRandomFloat() - 1.0f;
}

// One-pole low-pass y += a (x - y); a = 1 - exp(-2 pi fc) for fc in cycles per frame.
inline float onePoleCoefficient (float cyclesPerFrame) noexcept
{
    return 1.0f - std::exp (-6.2831853f * cyclesPerFrame);
}

// The gain per frame of a level that falls by 60 dB in the given number of frames.
inline float ringDownPerFrame (float frames) noexcept
{
    return std::exp (-6.9077553f / std::max (frames, 1.0f));
}

// How the percussive engines scale their ring times by the decay control: x1/4 at 0, x4 at 1.
inline float decayTimeScale (float decay) noexcept
{
    return std::exp2 ((decay - 0.5f) * 4.0f);
}

// A mode of a struck resonator: a sine that rings down, by rotating a complex state, so a strike
// at any moment adds to the ring without a step.
struct DecayingSine
{
    float re = 0.0f, im = 0.0f;
    float cr = 1.0f, ci = 0.0f; // the rotation per frame, times the ring-down gain

    void tune (float cyclesPerFrame, float gainPerFrame) noexcept
    {
        cr = gainPerFrame * cosine (cyclesPerFrame);
        ci = gainPerFrame * sine (cyclesPerFrame);
    }

    void strike (float amplitude) noexcept { re += amplitude; }

    float next() noexcept
    {
        const float r = cr * re - ci * im;
        im = ci * re + cr * im;
        re = r;
        return im;
    }
};

// The percussive engines' colour: 0 leaves the sound open, 0.5 low-passes it (two poles) at about
// 5 kHz, 1 at about 170 Hz.
struct ColourLowPass
{
    float y1 = 0.0f, y2 = 0.0f;
    float a = 1.0f;

    void setColour (float colour) noexcept
    {
        a = colour < 0.001f ? 1.0f : onePoleCoefficient (0.45f * std::exp2 (-7.0f * colour * colour));
    }

    float process (float x) noexcept
    {
        y1 += a * (x - y1);
        return y2 += a * (y1 - y2);
    }
};

} // namespace vemla::orvek::macro
