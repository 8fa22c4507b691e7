#pragma once
// The filter displays' view of each filter: one record per filter family, its magnitude
// responses at one frequency, and the set of frequencies a plot evaluates (a logarithmic grid
// refined around resonances, peaks and notches). Every model computes with the coefficient
// functions the filter modules themselves run, so the drawn curve is the heard one. Pure
// functions, no allocation.

#include "engine/ModuleSnapshots.h"

#include <array>
#include <cstdint>
#include <variant>

namespace vemla::orvek
{

struct StateVariableModel // cascade vcf
{
    float cutoff = 0, q = 0, gain = 0, sampleRate = 0;
    std::uint8_t channels = 0, valid = 0;
};

struct LadderModel // ladder-orvek
{
    float cutoff = 0, resonance = 0, drive = 0, level = 0, coefficient = 0, sampleRate = 0;
    std::uint8_t channels = 0, valid = 0;
};

struct DiodeModel // diode-ridge
{
    float cutoff = 0, resonance = 0, drive = 0, character = 0, level = 0, sampleRate = 0;
    std::uint8_t channels = 0, valid = 0;
};

struct TwinModel // twin-morph
{
    float cutoff = 0, cutoffA = 0, cutoffB = 0, resonance = 0, morph = 0, spread = 0, drive = 0, level = 0,
          sampleRate = 0;
    std::uint8_t channels = 0, valid = 0;
};

struct FormantModel // formant-chamber
{
    float root = 0, formant1 = 0, formant2 = 0, formant3 = 0, vowel = 0, focus = 0, spread = 0, drive = 0,
          level = 0, sampleRate = 0;
    std::uint8_t channels = 0, valid = 0;
};

struct SpectralModel // spectral-delta
{
    float centre = 0, ridgeA = 0, ridgeB = 0, ridgeC = 0, spread = 0, resonance = 0, tilt = 0, drive = 0,
          level = 0, sampleRate = 0;
    std::uint8_t channels = 0, valid = 0;
};

// tone-horizon: exactly the tilt equaliser's record.
struct ToneModel
{
    ToneFilterSnapshot record;
};

using FilterResponseModel =
    std::variant<StateVariableModel, LadderModel, DiodeModel, TwinModel, FormantModel, SpectralModel, ToneModel>;

// The records the engine publishes, as models.
StateVariableModel stateVariableModelFrom (const FilterDisplay& word);
LadderModel ladderModelFrom (const SaturatingFilterSnapshot& s);
DiodeModel diodeModelFrom (const SaturatingFilterSnapshot& s);
TwinModel twinModelFrom (const TwinFilterSnapshot& s);
FormantModel formantModelFrom (const RidgeFilterSnapshot& s);
SpectralModel spectralModelFrom (const RidgeFilterSnapshot& s);
SaturatingFilterSnapshot ladderRecordOf (const LadderModel& m);

inline constexpr int filterResponseCapacity = 192;
inline constexpr std::array<double, 9> responseRefinementOffsets{ -2, -1, -0.5, -0.25, 0, 0.25, 0.5, 1, 2 };

struct FilterResponseCurve
{
    std::array<double, filterResponseCapacity> frequencies{};
    std::array<std::array<double, 4>, filterResponseCapacity> magnitudes{};
    int count = 0;

    void append (double hz) noexcept;
};

// cutoff, root, centre or pivot.
float primaryFrequency (const FilterResponseModel& model) noexcept;
float modelSampleRate (const FilterResponseModel& model) noexcept;
int modelChannels (const FilterResponseModel& model) noexcept;
bool modelValid (const FilterResponseModel& model) noexcept;
// The valid flag; for the ladder also whether its feedback stays below the oscillation limit.
bool isResponseUsable (const FilterResponseModel& model) noexcept;
// Magnitudes of curves 0..3 (1 = unity); zeros for an invalid model or one below 8 kHz.
std::array<double, 4> filterModelResponse (const FilterResponseModel& model, double frequencyHz) noexcept;
// 129 grid points from 20 Hz to fmax, the model's refinement points, sorted; magnitudes when usable.
FilterResponseCurve computeFilterResponseCurve (const FilterResponseModel& model, double fmax) noexcept;
// Appends up to nine frequencies around the minimum of one curve between low and high.
void findResponseExtremum (const FilterResponseModel& model, FilterResponseCurve& curve, int curveIndex, double low,
                           double high) noexcept;

} // namespace vemla::orvek
