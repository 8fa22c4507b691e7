#pragma once
// Engines that excite resonators: PARTICLE (random impulses into resonant band-passes), STRING (a
// plucked delay loop) and MODAL (a struck set of modes). They shape their own amplitude from
// strikes; DECAY scales their ring times and COLOUR darkens them.

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"
#include "modules/dsp/SvfCoefficients.h"

namespace vemla::orvek::macro
{

// HARMONICS the density (about 4 to 2,000 impulses a second), TIMBRE the randomness of each
// impulse's pitch (up to +-3 octaves around the note), MORPH the resonance; AUX the raw impulses.
// It sounds continuously; a strike adds a burst that dies away with DECAY.
class ParticleEngine final : public Engine
{
public:
    static constexpr int resonators = 2;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SvfState filters[resonators];
    SvfCoefficients coefficients[resonators];
    float ratios[resonators] = {}; // each resonator's pitch over the note, drawn at its latest impulse
    int nextResonator = 0;
    float burst = 0.0f;
    ColourLowPass tone;
};

// HARMONICS the inharmonicity (none up to the middle, then ever stiffer), TIMBRE the brightness of
// the pluck, MORPH the damping of the upper partials; AUX the excitation.
class PluckedStringEngine final : public Engine
{
public:
    // Reaches down to about 11.7 Hz; lower notes are clamped.
    static constexpr int delayLength = 4096;

    void init (VoiceArena& arena) noexcept override;
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    float* delay = nullptr; // delayLength floats from the arena; null if it did not fit (then silent)
    int writeIndex = 0;
    float loopLowPass = 0.0f;
    float allpassIn[2] = {}, allpassOut[2] = {};
    int excitationLeft = 0;
    float excitationState = 0.0f;
    ColourLowPass tone;
};

// HARMONICS the material (odd partials, harmonic at the middle, then ever stiffer), TIMBRE the
// brightness of the strike, MORPH the damping of the upper modes; AUX a second pickup position.
class ModalEngine final : public Engine
{
public:
    static constexpr int modes = 16;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    DecayingSine resonators[modes];
    ColourLowPass tone, auxTone;
};

} // namespace vemla::orvek::macro
