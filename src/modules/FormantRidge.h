#pragma once
// formant-ridge: a polyphonic vowel oscillator. A triangle-to-saw source excites three band-pass
// resonators tuned to a terrain that glides through four vowels; a saturated body mix, a drive
// stage and a sub-octave sine complete the voice. Parameters are read raw every sample.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"

namespace vemla::orvek
{

// Where the terrain stands between two neighbouring vowels, and the shift as a frequency factor.
struct FormantVowelCursor
{
    int lower = 0;
    int upper = 1;
    float fraction = 0.0f;
    float scale = 1.0f; // 2^shift
};

// Terrain 0..1 crosses vowels 0..3 in thirds; shift is in octaves (the caller's limits applied).
FormantVowelCursor makeFormantVowelCursor (float terrain, float shiftOctaves) noexcept;

// Formant 0..2 of the cursor's blend of two vowels, in Hz.
float vowelFormantValue (const FormantVowelCursor& cursor, int formant) noexcept;

// One sample of a band-pass resonator (a trapezoidal SVF with damping k) whose cutoff is held to
// 20 Hz .. 0.42 x rate; both states are kept finite within +-20. Returns the band-pass output.
float formantResonatorTick (float sampleRate, float sampleTime, float k, float excitation, float cutoffHz, float& s1,
                            float& s2) noexcept;

// Resonator 1 sits in ChannelState::stateB (s1) and stateA (s2), the previous sync input in
// lastInputA, the main phase in phase.
struct FormantRidgeState
{
    float resonatorS1[2][maxChannels]{}; // resonators 2 and 3
    float resonatorS2[2][maxChannels]{};
    double subPhase[maxChannels]{};
};

void processFormantRidge (ModuleContext& m) noexcept;

} // namespace vemla::orvek
