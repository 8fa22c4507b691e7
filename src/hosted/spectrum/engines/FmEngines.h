#pragma once
// The frequency-modulation engines, one class behind four slots: FM A (two operators at integer
// ratios), FM B (a three-operator stack at bell-like ratios), FM C (a bass whose index falls after
// each strike) and FM (two operators at a continuous ratio). Indices are held down so that the
// sidebands (Carson's bandwidth) stay below 0.45 of the frame rate.

#include "hosted/spectrum/MacroEngine.h"

namespace vemla::orvek::macro
{

enum class FmVariant
{
    integerPair,    // HARMONICS ratio 1..8, TIMBRE index, MORPH modulator feedback; AUX the modulator
    bellStack,      // HARMONICS ratio set, TIMBRE index, MORPH index envelope depth; AUX the upper pair
    fallingBass,    // HARMONICS ratio 1..6, TIMBRE index, MORPH carrier feedback; AUX the carrier without it
    continuousPair, // HARMONICS ratio 1/8..8, TIMBRE index, MORPH modulator feedback; AUX a sine at the pitch
};

class FmEngine final : public Engine
{
public:
    explicit FmEngine (FmVariant v) noexcept : variant (v) {}

    void reset() noexcept override;
    void render (const EngineBlock& block, float* main, float* aux) noexcept override;

private:
    void renderPair (const EngineBlock& block, float* main, float* aux) noexcept;
    void renderStack (const EngineBlock& block, float* main, float* aux) noexcept;
    void renderBass (const EngineBlock& block, float* main, float* aux) noexcept;

    FmVariant variant;
    float phases[3] = {};
    float feedback[2] = {}; // the last two outputs of the fed-back operator (averaged against squealing)
    float envelope = 0.0f;  // index envelope: 1 at a strike, falling
};

} // namespace vemla::orvek::macro
