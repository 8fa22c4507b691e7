#pragma once
// Engines built from several band-limited oscillators: STRINGS (an ensemble of detuned saws with
// a slow chorus drift) and CHIP (pulse arpeggios with stepped volume and a noise channel).

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"

namespace vemla::orvek::macro
{

// HARMONICS voicing (root, + octave, + twelfth), TIMBRE brightness (a two-pole low-pass from 2 to
// 128 times the pitch), MORPH ensemble depth (detune spread and chorus drift); AUX the ensemble
// before the low-pass.
class StringEnsembleEngine final : public Engine
{
public:
    static constexpr int voices = 8;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator saws[voices];
    float driftPhases[voices] = {};
    DelayedBlep blep;
    float lowPass[2] = {};
    float coefficient = -1.0f; // the low-pass coefficient reached at the end of the last block; < 0 before the first
};

// HARMONICS chord, TIMBRE arpeggio rate (6 to 48 steps a second; the upper half runs over two
// octaves), MORPH pulse width; AUX a noise channel clocked at 8 times the pitch, stepped along.
class ChipEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator arpeggio, root;
    DelayedBlep blep, noiseBlep;
    float stepClock = 0.0f; // frames into the current arpeggio step
    int step = 0;
    float noisePhase = 0.0f;
    float noiseValue = 0.0f;
};

} // namespace vemla::orvek::macro
