#pragma once
// impulse-terrain: a polyphonic struck voice on the shared wavetable bank. A trigger starts an
// amplitude contour (level and a pitch strike) and a tone contour (the read position over the
// terrain); two reads in opposite phase directions over mirrored positions make a mid and a side.

#include "modules/ModuleFrame.h"
#include "modules/dsp/ParameterSmoother.h"

#include <cstdint>

namespace vemla::orvek
{

// One attack-decay contour.
struct ImpulseEnvelope
{
    double position = 0.0; // 0..1 through the contour
    float output = 0.0f;   // 0..1
    float crossfadeStart = 0.0f;
    std::int32_t crossfadeLeft = 0;
    std::uint8_t stage = 0; // 0 idle, 1 attack, 2 decay
    std::uint8_t active = 0;

    // One sample; true on the one sample on which the contour ends.
    bool advance (float seconds, float rise, float power, double sampleRate) noexcept;
};

// Starts a contour from its current output, crossfading over count samples.
void restartContourSegment (ImpulseEnvelope& contour, std::int32_t crossfadeSamples) noexcept;

struct ImpulseTerrainVoice
{
    ImpulseEnvelope amp;
    ImpulseEnvelope tone;
    double phase = 0.0;
    float previousTrigger = 0.0f;
    float previousChoke = 0.0f;
    float latchedAccent = 0.0f;
    float smoothedAccent = 0.0f;
    float smoothedLevel = 0.0f;
    float holdGain = 0.0f;  // 0..1
    float chokeGain = 0.0f; // 0..1
    float smoothedX = 0.0f;
    float smoothedY = 0.0f;
    float smoothedMotion = 0.0f;
    float smoothedWidth = 0.0f;
    float previousPhaseOffset = 0.0f;
    float previousMid = 0.0f;
    float previousSide = 0.0f;
    float highPassedMid = 0.0f;
    float highPassedSide = 0.0f;
    std::int32_t chokeCountdown = 0; // samples
    std::int32_t endCountdown = 0;   // samples
};

inline constexpr int impulseTerrainParameterCount = 18;
inline constexpr int impulseTerrainSmoothedCount = 11;

// Eleven smoothed parameters, the raw rest, and the contour powers 2^(2 curve), recomputed only
// when a smoothed curve moves.
struct ImpulseTerrainSmoothers
{
    ParameterSmoother smoothers[impulseTerrainSmoothedCount]{};
    float values[impulseTerrainParameterCount]{};
    float ampCurveSeen = 0.0f;
    float toneCurveSeen = 0.0f;
    float ampPower = 1.0f; // the power of a curve of 0
    float tonePower = 1.0f;

    void advance (const float* parameters, std::int32_t rampSamples) noexcept;
};

struct ImpulseTerrainState
{
    ImpulseTerrainVoice voices[maxChannels]{};
    ImpulseTerrainSmoothers smoothing;
};

void processImpulseTerrain (ModuleContext& m) noexcept;

} // namespace vemla::orvek
