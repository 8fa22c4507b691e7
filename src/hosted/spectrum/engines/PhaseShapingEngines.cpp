#include "hosted/spectrum/engines/PhaseShapingEngines.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;

float lerp (float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}

// Advances a phase by dt (at most 1); true when it wrapped.
bool advance (float& phase, float dt) noexcept
{
    phase += dt;
    if (phase < 1.0f)
        return false;
    phase -= 1.0f;
    return true;
}

// The ramps of one block read frame by frame.
struct Controls
{
    float dt, h, t, m;
    float ddt, dh, dtm, dm;

    Controls (const EngineBlock& b, float maxFrequency) noexcept
    {
        const auto f = clampRamp (b.frequency, minFrequency, maxFrequency);
        dt = f.start;
        h = b.harmonics.start;
        t = b.timbre.start;
        m = b.morph.start;
        ddt = f.increment (b.frames);
        dh = b.harmonics.increment (b.frames);
        dtm = b.timbre.increment (b.frames);
        dm = b.morph.increment (b.frames);
    }

    void next() noexcept
    {
        dt += ddt;
        h += dh;
        t += dtm;
        m += dm;
    }
};
} // namespace

void PhaseDistortionEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    Controls c (block, 0.2f);
    for (int i = 0; i < block.frames; ++i)
    {
        c.next();
        advance (phase, c.dt);
        const float p = phase;

        // The bent cosine: the first half-cycle is squeezed into the knee; the knee never takes
        // fewer than 3 frames, so the bend softens at high notes instead of aliasing.
        const float knee = std::clamp (0.5f - 0.47f * c.t, std::min (3.0f * c.dt, 0.5f), 0.5f);
        const float bent = p < knee ? 0.5f * p / knee : 0.5f + 0.5f * (p - knee) / (1.0f - knee);
        const float cosineShape = -cosine (bent);

        // The resonant sine: a sine at 1..8 times the pitch, restarted every period under a window
        // that falls from a ramp-down (MORPH 0) to a Hann bell (MORPH 1).
        const float resonance = std::min (1.0f + 7.0f * c.t, std::max (1.0f, 0.15f / c.dt));
        const float window = lerp (1.0f - p, 0.5f - 0.5f * cosine (p), c.m);
        const float resonant = sine (resonance * p) * window * 1.4f;

        // AUX: each half-cycle of the cosine is run through in the knee's time, then held.
        const float half = p < 0.5f ? p : p - 0.5f;
        const float held = std::min (0.5f * half / knee, 0.5f) + (p < 0.5f ? 0.0f : 0.5f);

        main[i] = lerp (cosineShape, resonant, c.h) * 0.62f;
        aux[i] = -cosine (held) * 0.6f;
    }
}

void WaveTerrainEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    Controls c (block, 0.1f);
    // Two surfaces, z = sin(1.5 pi x) cos(pi y) and z = sin(pi (x^2 + y^2) + 0.6 pi x y).
    const auto terrain = [] (float x, float y, float blend)
    {
        const float a = sine (0.75f * x) * cosine (0.5f * y);
        const float b = sine (0.5f * (x * x + y * y) + 0.3f * x * y);
        return lerp (a, b, blend);
    };
    for (int i = 0; i < block.frames; ++i)
    {
        c.next();
        advance (phase, c.dt);
        // The orbit's radius sets the bandwidth: above about 700 Hz it shrinks with the pitch.
        const float radius = (0.15f + 0.85f * c.t) * std::min (1.0f, 0.015f / c.dt);
        const float cx = c.m * 0.9f, cy = c.m * 0.4f;
        const float s = sine (phase), co = cosine (phase);
        main[i] = terrain (cx + radius * co, cy + radius * s, c.h) * 0.65f;
        aux[i] = terrain (cx + radius * s, cy + 0.7f * radius * sine (2.0f * phase), c.h) * 0.65f;
    }
}

void WaveShaperEngine::reset() noexcept
{
    phase = 0.0f;
    blep.reset();
}

void WaveShaperEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    Controls c (block, 0.2f);
    for (int i = 0; i < block.frames; ++i)
    {
        c.next();
        // The triangle 4p - 1 / 3 - 4p turns by -8 dt at the half and by +8 dt at the wrap.
        const float before = phase;
        float p = before + c.dt;
        if (before < 0.5f && p >= 0.5f)
            blep.addKink (-8.0f * c.dt, std::clamp ((p - 0.5f) / c.dt, 0.0f, 1.0f));
        if (p >= 1.0f)
        {
            p -= 1.0f;
            blep.addKink (8.0f * c.dt, std::clamp (p / c.dt, 0.0f, 1.0f));
        }
        phase = p;
        const float triangle = blep.push (p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p);

        // Gain 1..8, held down at high notes; the offset makes the folds uneven (even harmonics).
        const float gain = std::min (1.0f + 7.0f * c.t, std::max (1.0f, 0.06f / c.dt));
        const float x = triangle + 0.7f * c.m;
        const float saturated = x * (1.0f + gain) / (1.0f + gain * std::fabs (x));
        const float folded = sine (0.25f * gain * x); // sin(pi/2 gain x)

        main[i] = lerp (saturated, folded, c.h) * 0.6f;
        aux[i] = triangle * 0.6f;
    }
}

void FormantGrainEngine::reset() noexcept
{
    phase = 0.0f;
    formantPhase[0] = formantPhase[1] = 0.0f;
}

void FormantGrainEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    Controls c (block, 0.1f);
    for (int i = 0; i < block.frames; ++i)
    {
        c.next();
        // The grain is at least 4 frames long, at most the whole period. Its window spreads each
        // formant by about 2 / length cycles, so the formants stay that far below the top of the band.
        const float width = std::clamp (0.15f + 0.85f * c.m, std::min (4.0f * c.dt, 1.0f), 1.0f);
        const float highest = std::max (0.02f, 0.42f - 2.0f * c.dt / width);
        const float first = std::min (150.0f / frameRate * std::exp2 (6.0f * c.t), highest);
        const float formants[2] = { first, std::min (first * (1.0f + 3.0f * c.h), highest) };

        const bool wrapped = advance (phase, c.dt);
        const float framesSinceStart = phase / c.dt;
        float grains[2];
        for (int k = 0; k < 2; ++k)
        {
            // Each grain's sine starts at 0 exactly where the period starts (between frames).
            formantPhase[k] = wrapped ? framesSinceStart * formants[k] : wrap01 (formantPhase[k] + formants[k]);
            grains[k] = phase < width ? sine (formantPhase[k]) * (0.5f - 0.5f * cosine (phase / width)) : 0.0f;
        }
        main[i] = (grains[0] + 0.5f * grains[1]) * 0.5f;
        aux[i] = grains[1] * 0.6f;
    }
}

} // namespace vemla::orvek::macro
