#pragma once
// One modulated-delay processor shared by chrome-current (a one-voice flanger with signed
// feedback and wet polarity), velvet-choir (a four-voice chorus whose voices fade in and out,
// mid/side width) and drift-ensemble (a vibrato that opens into a three-voice ensemble). The
// type decides which parameter plays which role, the voices, the feedback and the stereo output.

#include "core/ModuleCatalogue.h"
#include "hosted/common/ArmedTrigger.h"
#include "hosted/common/DelayLine.h"
#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectSlotHeader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>

namespace vemla::orvek
{

// statusFlags bit besides the shared overload flag: the minimum delay limits the depth.
namespace modulationEffectStatus
{
inline constexpr std::uint32_t depthLimited = 32;
}

// The line read `delay` samples back (held to 1..length - 4), linearly between two samples.
double readModulationDelay (const DelayLine& line, double delay) noexcept;

struct ModulationEffectProcessor
{
    static constexpr int numOutputs = 5;
    static constexpr int maxVoices = 4;
    static constexpr ModuleType noType = (ModuleType) numModuleTypes;

    ModuleType type = noType;
    EffectSlotHeader header;
    std::array<DelayLine, 2> delayLines;                       // left, right
    std::array<std::array<double, maxVoices>, 2> voiceDelay{}; // samples, per side and voice
    std::array<double, maxVoices> voiceActivity{ 1.0, 0.0, 0.0, 0.0 };
    std::array<double, 2> feedbackReturn{}, toneState{}, lowCutInput{}, lowCutOutput{}, wetTone{};
    double lfoPhase = 0.0, wanderPhase = 0.0; // cycles
    double toneCoefficient = 0.0, lowCutCoefficient = 0.0, delayGlideCoefficient = 0.0;
    std::int32_t coefficientCounter = 0;
    double wetPolarity = 1.0;
    bool processed = false; // a sample ran since the last reset
    ArmedTrigger resetTrigger;
    // velvet-choir's VOICES and its rounding, kept while the parameter holds.
    struct RoundedVoices
    {
        float parameter = std::numeric_limits<float>::quiet_NaN();
        long count = 1;
    } roundedVoices;

    // Message thread: both lines exactly ceil(0.1 x rate) + 16 samples, zero-filled.
    void setSampleRate (double sampleRate);
    void reset() noexcept;
    std::size_t memoryBytes() const noexcept;
    // LEFT, RIGHT, WET L, WET R, MOTION in volts; the inputs already finite and within +-20 V.
    std::array<float, numOutputs> process (std::span<const float> parameters, const EffectInputs& inputs,
                                           double sampleRate) noexcept;

private:
    template <ModuleType effect>
    std::array<float, numOutputs> processAs (std::span<const float> parameters, const EffectInputs& inputs,
                                             double sampleRate) noexcept;
};

} // namespace vemla::orvek
