#pragma once
// The subtractive engines: VA VCF (a saw-to-square oscillator into a resonant low-pass) and VA
// (two oscillators, the second hard-synced to the first).

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"
#include "modules/dsp/SvfCoefficients.h"

namespace vemla::orvek::macro
{

// HARMONICS saw to square, TIMBRE cutoff (1 to 256 times the pitch), MORPH resonance;
// AUX the unfiltered oscillator.
class FilteredOscillatorEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator oscillator;
    DelayedBlep blep;
    SvfState filter;
    float g = 0.0f; // tan(pi fc) and damping reached at the end of the last block
    float k = 2.0f;
    bool started = false;
};

// HARMONICS detune of oscillator 2, TIMBRE saw to square (both), MORPH sync ratio 1..8;
// AUX oscillator 2 alone.
class SyncedPairEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator master, slave;
    DelayedBlep masterBlep, slaveBlep;
};

} // namespace vemla::orvek::macro
