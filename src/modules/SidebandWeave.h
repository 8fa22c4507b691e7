#pragma once
// sideband-weave: a polyphonic stereo frequency shifter. Each side is shifted by its own signed
// frequency (shift minus and plus spread) at twice the sample rate, giving both sidebands; a
// regeneration path feeds each side's shifted signal into the other, and the dry path passes an
// all-pass cascade of the same coefficients so that dry and wet stay phase-aligned.

#include "engine/SignalTables.h"
#include "modules/ModuleFrame.h"
#include "modules/dsp/ParameterSmoother.h"

#include <cstdint>

namespace vemla::orvek
{

// Second-order all-pass section with a two-sample delay: y = c x + s[i]; s[i] = c y - x.
struct DelayedAllpass
{
    double s[2]{};
    std::uint8_t index = 0;
};

struct SidebandChannel
{
    double upsampler[8]{};           // half-band branch A's four states, then branch B's four
    DelayedAllpass quadrature[20]{}; // chain P's ten, then chain Q's ten
    double previousQ = 0.0;
    double downsamplerPlus[8]{};
    double downsamplerMinus[8]{};
    double dry[18]{};
    double phase = 0.0; // 0..1
    double inputDcPrevious = 0.0;
    double inputDcOutput = 0.0;
    double regenDcPrevious = 0.0;
    double regenDcOutput = 0.0;
    double damped = 0.0;
};

struct SidebandVoice
{
    SidebandChannel left;
    SidebandChannel right;
    double leftPlusHandOver = 0.0;   // the left side's last PLUS-stream sample
    double rightMinusHandOver = 0.0; // the right side's last MINUS-stream sample
    float previousReset = 0.0f;
};

struct SidebandSettings
{
    double leftHz = 0.0;
    double rightHz = 0.0;
    double regeneration = 0.0;
    double dampingCoefficient = 0.0; // 1 - exp(-2 pi x damping x 0.5 / rate)
    double mix = 0.0;
    double level = 0.0;
};

struct SidebandOutputs
{
    double plusLeft = 0.0, plusRight = 0.0, minusLeft = 0.0, minusRight = 0.0;
};

inline constexpr int sidebandWeaveParameterCount = 8;

struct SidebandWeaveState
{
    SidebandVoice voices[maxChannels]{};
    ParameterSmoother smoothers[sidebandWeaveParameterCount]{};
};

namespace SidebandWeave
{
// One sample of one voice: PLUS L, PLUS R, MINUS L, MINUS R.
SidebandOutputs processShifter (SidebandVoice& voice, double leftVolts, double rightVolts,
                                const SidebandSettings& settings, const RateConstants& rate, const SignalTables& tables,
                                float resetVolts) noexcept;
} // namespace SidebandWeave

namespace HilbertNetwork
{
// The dry path's all-pass cascade of one side.
double process (SidebandChannel& channel, double x) noexcept;
} // namespace HilbertNetwork

// The type state at its initial values.
void initialiseSidebandWeave (ModuleSlot& slot) noexcept;

void processSidebandWeave (ModuleContext& m) noexcept;

} // namespace vemla::orvek
