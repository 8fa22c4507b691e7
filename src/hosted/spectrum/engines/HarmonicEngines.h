#pragma once
// Engines that build a waveform from harmonics: ADDITIVE (a bank of sine partials), WAVETBL (a scan
// through band-limited wavetables) and CHORD (four band-limited oscillators in just intonation).

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"

namespace vemla::orvek::macro
{

// HARMONICS the partial at the centre of the spectrum, TIMBRE the slope away from it (0 steep,
// 1 flat), MORPH the balance of odd (0) and even (1) partials; AUX the odd partials only.
class AdditiveEngine final : public Engine
{
public:
    static constexpr int partials = 24;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
    float amplitudes[partials] = {};
    bool started = false;
};

// HARMONICS the bank (row), TIMBRE the position within it, MORPH from stepped positions (0) to
// smooth interpolation (0.5) to an ever coarser amplitude crush (1); AUX the same wave an octave down.
class WavetableEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float phase = 0.0f;
    float subPhase = 0.0f;
};

// HARMONICS the chord, TIMBRE the inversion (0..3 of the lowest notes raised an octave), MORPH the
// waveform from saw to square; AUX the root alone.
class ChordEngine final : public Engine
{
public:
    static constexpr int notes = 4;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator oscillators[notes], root;
    DelayedBlep blep, rootBlep;
};

} // namespace vemla::orvek::macro
