#pragma once
// Synthetic drums: KICK, SNARE and HI-HAT. They shape their own amplitude from strikes; DECAY
// scales their ring times and COLOUR darkens them.

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"
#include "modules/dsp/SvfCoefficients.h"

namespace vemla::orvek::macro
{

// A sine swept down to the note. HARMONICS the sweep depth (up to 4 octaves), TIMBRE the punch
// (drive and click), MORPH the decay; AUX a frequency-modulated variant.
class KickEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
    float amplitude = 0.0f, sweep = 0.0f, click = 0.0f;
    ColourLowPass tone, auxTone;
};

// Two tuned membrane modes and band-passed noise. HARMONICS from tone to noise, TIMBRE the noise
// colour (1 to 10 kHz), MORPH the decay; AUX the noise alone.
class SnareEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    DecayingSine modes[2];
    SvfState noiseFilter;
    float noiseLevel = 0.0f;
    ColourLowPass tone, auxTone;
};

// Six square waves at metallic ratios plus noise, through a high-pass. HARMONICS from metal to
// noise, TIMBRE the high-pass cutoff (2 to 11 kHz), MORPH the decay; AUX the noise alone.
class HiHatEngine final : public Engine
{
public:
    static constexpr int squares = 6;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator oscillators[squares];
    DelayedBlep blep;
    SvfState highPass, auxHighPass;
    float level = 0.0f, noiseLevel = 0.0f;
    ColourLowPass tone, auxTone;
};

} // namespace vemla::orvek::macro
