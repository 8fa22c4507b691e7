#pragma once
// harmonic-basin: a polyphonic additive oscillator of sixteen sine partials. A Gaussian focus
// bump over a power-law tilt sets their amplitudes, a stretch bends their frequencies off the
// harmonic series, partials above 0.45 x rate are muted and a change of the partial count
// crossfades over 5 ms. The sum is offered whole, as odd and even groups, folded, and as a sub.

#include "engine/EngineLimits.h"
#include "modules/ModuleFrame.h"
#include "modules/dsp/ParameterSmoother.h"

#include <span>

namespace vemla::orvek
{

inline constexpr int harmonicPartialCount = 16;
inline constexpr int harmonicBasinParameterCount = 9;

// One voice's values for one sample.
struct HarmonicVoiceInputs
{
    float f0 = 0.0f;
    float tilt = 0.0f;
    float focus = 0.0f;
    float width = 0.0f;
    float stretch = 0.0f;
    float fold = 0.0f;
    float level = 0.0f;
    float sampleRate = 0.0f;
};

// Amplitudes of partials 1..16 (index 0 is partial 1) in three groups: all partials, the odd ones
// and the even ones. The odd group is zero at even partials and the even group at odd ones, so
// the two share one array: oddEven[i] is the odd group's value at an odd partial, the even
// group's at an even one.
struct PartialGroups
{
    float all[harmonicPartialCount]{};
    float oddEven[harmonicPartialCount]{};

    float odd (int i) const noexcept { return i % 2 == 0 ? oddEven[i] : 0.0f; }
    float even (int i) const noexcept { return i % 2 == 1 ? oddEven[i] : 0.0f; }
};

// The partial ratio r_n = ((n - 1) stretch / 15 + 1) n of partial n (1..16).
float harmonicPartialRatio (int n, float stretch) noexcept;

// How many of partials 1..N lie below 0.45 x rate; they are always partials 1..L.
int countPartialsBelowLimit (const HarmonicVoiceInputs& inputs, int partialCount) noexcept;

// Partials 1..L of raw amplitudes in the three groups, each divided by its own sum (a group
// summing to 0.000001 or less is all zeros).
PartialGroups normalizePartialGroups (std::span<const float, harmonicPartialCount> raw, int limit) noexcept;

int countPositive (std::span<const float> values) noexcept;

// The module's spectral envelope, shared by its voices and recomputed only when its inputs change.
struct HarmonicSpectrum
{
    float raw[harmonicPartialCount]{};
    int partialCount = 0;
    float tilt = 0.0f;
    float focus = 0.0f;
    float width = 0.0f;
    int belowLimit = 0;
    PartialGroups groups;
    bool valid = false;

    const PartialGroups& update (const HarmonicVoiceInputs& inputs, int partialCount) noexcept;
};

struct HarmonicSums
{
    float main = 0.0f;
    float odd = 0.0f;
    float even = 0.0f;
};

// One voice's partial phases and amplitudes, and the crossfade after a change of the partial count.
struct HarmonicBasinPartials
{
    double phases[harmonicPartialCount]{};
    PartialGroups current;
    PartialGroups previous; // where the running crossfade started
    int lastCount = 0;
    int fadeSamplesLeft = 0;
    int fadeLength = 0;
    bool initialised = false;

    // One sample; sineTable is the engine's 4,097-entry cycle, or null for sinf.
    HarmonicSums update (const HarmonicVoiceInputs& inputs, int partialCount, float sampleTime, int crossfadeSamples,
                         HarmonicSpectrum& spectrum, const float* sineTable) noexcept;
};

// The partial-1 phase copy sits in ChannelState::phase, the previous sync input in lastInputA.
struct HarmonicBasinState
{
    HarmonicBasinPartials voices[maxChannels]{};
    double subPhase[maxChannels]{};
    HarmonicSpectrum spectrum;
    ParameterSmoother smoothers[harmonicBasinParameterCount]{};
};

void processHarmonicBasin (ModuleContext& m) noexcept;

} // namespace vemla::orvek
