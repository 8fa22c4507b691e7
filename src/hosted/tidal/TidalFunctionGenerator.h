#pragma once
// One tidal-function module: a phase accumulator run as an AD envelope, a loop or an AR
// envelope, at RATE and V/OCT or following a clock, shaped by SLOPE, SHAPE and SMOOTHNESS and
// spread over four outputs by the output mode. Plain values only, so a pool holds it in place.

#include "hosted/common/HysteresisQuantizer.h"
#include "hosted/tidal/RampExtractor.h"
#include "hosted/tidal/TidalShapers.h"
#include "hosted/tidal/TidalTables.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One module's controls for one host sample.
struct TidalFunctionInputs
{
    float trigger = 0.0f; // gate inputs x 0.1: 10 V is 1
    float clock = 0.0f;
    float pitch = 0.0f; // CV inputs in volts
    float slope = 0.5f;
    float slopeCv = 0.0f;
    float shape = 0.5f;
    float shapeCv = 0.0f;
    float smoothness = 0.5f;
    float smoothCv = 0.0f;
    float shift = 0.5f;
    float shiftCv = 0.0f;
    float rate = 1.0f; // Hz
    float pitchAmount = 1.0f;
    float level = 0.8f;
    float levelCv = 1.0f; // LEVEL input x 0.1, 0..1; read only when the input is patched
    std::int32_t mode = 1;
    std::int32_t outputMode = 2;
    std::int32_t range = 0;
    std::int32_t clockRatio = 8;
    bool triggerPatched = false;
    bool clockPatched = false;
    bool levelCvPatched = false;
};

enum class TidalMode : std::int32_t
{
    ad = 0,
    loop = 1,
    ar = 2
};

enum class TidalOutputMode : std::int32_t
{
    gates = 0,
    amp = 1,
    slopePhase = 2,
    freq = 3
};

enum class TidalRange : std::int32_t
{
    control = 0,
    audio = 1
};

// Where an AR phase's level is measured from, so gates that change mid-way continue smoothly.
struct ArLevelTracker
{
    float previousPhase = 0.0f;
    float previousLevel = 0.0f;
    float anchor = 0.0f;
};

using TidalFrame = std::array<float, 4>;

struct TidalFunctionGenerator
{
    // Parameter states, each moved linearly to its new target across a render call.
    float frequency = 0.01f; // cycles per sample
    float slope = 0.0f;
    float shift = 0.0f; // 2 x shift - 1
    float shapeRow = 0.0f;
    float foldAmount = 0.0f;

    HysteresisQuantizer ratioQuantizer{ 21, 0.05f, 21.0f, -0.5f, 0 };
    const RatioSet* selectedRatios = nullptr; // the working copy until a FREQ mode selects a set
    std::array<std::int32_t, 4> cycleCounters{};
    std::array<float, 4> phases{};
    std::array<float, 4> increments{}; // cycles per sample of each output, at most 0.25
    RatioSet workingRatios{};
    std::array<ShaperState, 4> shapers{};
    std::array<ArLevelTracker, 4> levelTrackers{};
    std::array<float, 4> firstStage{}, secondStage{}; // the output low-pass
    RampExtractor clockFollower;
    float sampleRate = 48000.0f;
    TidalEdgeFlags triggerFlags = 0, clockFlags = 0;
    std::int32_t lastOutputMode = 2;
    bool freeRunning = true;

    // Returns every field to its initial state at the rate (clamped to 8,000..384,000 Hz).
    void prepare (double rate) noexcept;
    // One host sample: the four outputs in volts.
    TidalFrame process (const TidalFunctionInputs& inputs) noexcept;
    // The render dispatch: conditions the controls against aliasing, runs the variant of the
    // mode, output mode and range, and low-passes the outputs below SMOOTHNESS 0.5.
    void render (TidalMode mode, TidalOutputMode outputMode, TidalRange range, float frequency, float slope,
                 float shape, float smoothness, float shift, const TidalEdgeFlags* gateFlags, const float* ramp,
                 TidalFrame* frames, int frameCount) noexcept;
};

} // namespace vemla::orvek
