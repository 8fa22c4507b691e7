#pragma once
// Engines whose waveform is a function of the oscillator's phase: PHASE DS (a cosine read through a
// bent phase, and a windowed resonant sine), TERRAIN (a 2-D surface read along a circular orbit),
// WAVE SHP (a band-limited triangle through a folder) and GRAIN (a formant grain every period).
// Each limits the sharpness of its shaping by the pitch, so the high notes do not alias.

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"

namespace vemla::orvek::macro
{

// HARMONICS from the bent cosine to the resonant sine, TIMBRE the amount of bend and the
// resonance, MORPH the resonant sine's window; AUX a cosine bent into a square.
class PhaseDistortionEngine final : public Engine
{
public:
    void reset() noexcept override { phase = 0.0f; }
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
};

// HARMONICS blends two terrains, TIMBRE the orbit radius, MORPH the orbit's offset from the centre;
// AUX the same terrain read on a figure-of-eight orbit.
class WaveTerrainEngine final : public Engine
{
public:
    void reset() noexcept override { phase = 0.0f; }
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
};

// HARMONICS from a soft saturator to a sine folder, TIMBRE the fold gain, MORPH the asymmetry
// (an offset before the folder); AUX the unfolded triangle.
class WaveShaperEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
    DelayedBlep blep;
};

// One Hann-windowed sine grain per period, started at the oscillator's wrap: HARMONICS the ratio of
// the second formant to the first, TIMBRE the first formant (150 Hz to 9.6 kHz), MORPH the grain
// width (15 % to all of the period); AUX the second formant alone.
class FormantGrainEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
    float formantPhase[2] = {};
};

} // namespace vemla::orvek::macro
