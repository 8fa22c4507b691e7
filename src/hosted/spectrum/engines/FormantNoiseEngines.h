#pragma once
// Engines that shape a source with resonant filters: SPEECH (a glottal pulse and breath through
// three formant filters) and NOISE (white noise through a pitch-tracking filter).

#include "hosted/spectrum/MacroEngine.h"
#include "hosted/spectrum/MacroOscillators.h"
#include "modules/dsp/SvfCoefficients.h"

namespace vemla::orvek::macro
{

// HARMONICS the voice type (breathy and soft at 0, pressed and buzzy at 1), TIMBRE the vowel
// (a e i o u), MORPH the formant shift (-7 .. +7 semitones); AUX the unvoiced (whispered) part.
class SpeechEngine final : public Engine
{
public:
    static constexpr int formants = 3;

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SawPulseOscillator glottis;
    DelayedBlep blep;
    SvfState voiced[formants], unvoiced[formants];
};

// HARMONICS the filter type (low-pass, band-pass, high-pass), TIMBRE the cutoff (-3 .. +3 octaves
// around the pitch), MORPH the resonance; AUX the raw noise.
class NoiseEngine final : public Engine
{
public:
    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    SvfState filter;
};

} // namespace vemla::orvek::macro
