#pragma once
// Two sequencing modules with their own timing and scale logic: voltage-carousel plays a movable
// window of eight CV steps from its own tempo or a measured clock; harmony-grid quantizes four
// pitches to a twelve-note mask, continuously or on a sample gate. Both are monophonic.

#include "engine/ModuleSnapshots.h"
#include "modules/ModuleFrame.h"

#include <cstdint>

namespace vemla::orvek
{

// Counts samples between rising clock edges; the period is valid from the second edge on.
// Plugging or unplugging the clock starts the measurement again.
struct ClockPeriodMeter
{
    std::uint64_t samplesCounted = 0;
    double periodSamples = 0.0;
    float previousInput = 0.0f;
    bool initialised = false;
    bool connectedSeen = false;
    bool edgeSeen = false;
    bool periodValid = false;

    // Whether this sample is a rising edge of the clock.
    bool process (bool connected, float x) noexcept;
};

enum class CarouselDirection : std::uint8_t
{
    forward,
    reverse,
    pingPong,
    random,
    address,
};

struct CarouselState
{
    double clockPhase = 0.0;   // 0..1, internal tempo
    std::uint8_t position = 0; // counted from the window's first step
    std::int8_t pingPongDirection = 1;
    float previousReset = 0.0f;
    bool resetPending = false;
    bool windowRemembered = false;
    CarouselWindow rememberedWindow{};
    std::uint32_t triggerSamplesLeft = 0;
    std::uint32_t endSamplesLeft = 0;
    ClockPeriodMeter clockMeter;
    float lastGateFraction = 0.0f;
    float lastGateLengthMs = 0.0f;
    bool stepSeen = false;
    bool lastGateOn = false;
};

struct HarmonyGridChannel
{
    std::int32_t heldNote = -1; // MIDI note, -1: none yet
    float targetVolts = 0.0f;
    float outputVolts = 0.0f; // after glide
    std::uint32_t changeSamplesLeft = 0;
};

struct HarmonyGridState
{
    HarmonyGridChannel channels[4];
    float previousSample = 0.0f;
};

// base x 2^clamp(cv x depth, -8, 8), limited to 0.5..4800 (BPM for the carousel).
float expFrequencyClamped (float base, float cv, float depth) noexcept;

// clamp(value + cv x depth % per volt, 0.02, 0.95).
float clampGateFraction (float value, float cv, float depth) noexcept;

// samples x fraction within 1 sample .. 120 s, truncated.
std::uint32_t clampDurationSamples (double samples, float fraction, double sampleRate) noexcept;

// The note of the 12-bit mask (bit k = k semitones above the root) that x goes to: mode 0 the
// nearest (lower on a tie), 1 down from floor(x), 2 up from ceil(x); round(x) when none is near.
std::int32_t quantizeToScale (float x, std::uint32_t mask, int root, int mode) noexcept;

void processVoltageCarousel (ModuleContext& m) noexcept;
void processHarmonyGrid (ModuleContext& m) noexcept;

} // namespace vemla::orvek
