#pragma once
// Aether-vault: a stereo reverb. A pre-delay and two allpass diffusers per side feed an
// eight-line feedback delay network (Householder mixing, per-line damping, low cut and decay
// gain, slowly modulated lengths). FREEZE crossfades the network into a lossless recirculation
// of its current state at fixed lengths with the input shut off.

#include "hosted/common/ArmedTrigger.h"
#include "hosted/common/DelayLine.h"
#include "hosted/common/EffectInputs.h"
#include "hosted/common/EffectSlotHeader.h"
#include "hosted/delay/ClearSequence.h"
#include "hosted/delay/DcBlocker.h"

#include <array>
#include <cstdint>
#include <span>

namespace vemla::orvek
{

namespace aetherVaultStatus
{
inline constexpr std::uint32_t frozen = 1, clearing = 16;
}

struct AetherVaultProcessor
{
    static constexpr int numOutputs = 4;
    static constexpr int numLines = 8;
    // The network's line lengths in seconds at size 1.
    static constexpr double baseLengths[numLines] = { 0.029645833, 0.033354167, 0.038895833, 0.042770833,
                                                      0.048770833, 0.054020833, 0.059395833, 0.065895833 };

    EffectSlotHeader header;
    std::array<DelayLine, numLines> networkLines;
    std::array<DelayLine, 2> preDelayLines;                 // left, right
    std::array<std::array<DelayLine, 2>, 2> diffusionLines; // [side][first, second allpass]
    std::array<double, numLines> dampState{};
    std::array<DcBlocker, numLines> lowCut{};
    std::array<double, numLines> lineGain{};
    std::array<double, numLines> frozenLength{}; // samples
    double modPhase = 0.0;
    double freezeFade = 0.0;
    double frozenSize = 0.0;
    double dampCoefficient = 0.0;
    double lowCutCoefficient = 0.0;
    std::int32_t coefficientCounter = 0;
    bool freezeEngaged = false;
    ClearSequence clear;

    // Message thread: network lines of at least truncate(0.2 rate) + 16 samples, pre-delays
    // truncate(0.205 rate) + 16, diffusers truncate(0.04 rate) + 16, zero-filled.
    void setSampleRate (double sampleRate);
    void reset() noexcept;
    // The processor with its lines.
    std::size_t memoryBytes() const noexcept;
    // LEFT, RIGHT, WET L, WET R in volts.
    std::array<float, numOutputs> process (std::span<const float> parameters, const EffectInputs& inputs,
                                           double sampleRate) noexcept;

private:
    template <typename Self, typename Visit> static void forEachLine (Self& self, Visit&& visit)
    {
        for (auto& line : self.networkLines)
            visit (line);
        for (auto& line : self.preDelayLines)
            visit (line);
        for (auto& side : self.diffusionLines)
            for (auto& line : side)
                visit (line);
    }
    void emptyNetwork() noexcept;
};

} // namespace vemla::orvek
