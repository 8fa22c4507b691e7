#pragma once
// Engines built from several band-limited oscillators: STRINGS (an ensemble of detuned saws with
// a slow chorus drift), CHIP (pulse arpeggios with stepped volume and a noise channel) and SWARM
// (detuned saws that wander at random).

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

// HARMONICS the detune spread, TIMBRE the density (from one saw to eight, the later ones an octave
// and two octaves up), MORPH the random drift of each saw's pitch; AUX a sub-swarm of three saws an
// octave down.
class SwarmEngine final : public Engine
{
public:
    static constexpr int voices = 8;
    static constexpr int subVoices = 3;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator saws[voices], subs[subVoices];
    DelayedBlep blep, subBlep;
    float drift[voices] = {};       // each saw's wander, -1..1
    float driftTarget[voices] = {}; // where it is heading, drawn anew now and then
};

} // namespace vemla::orvek::macro
