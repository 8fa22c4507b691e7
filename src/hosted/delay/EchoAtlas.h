#pragma once
// Echo-atlas: a stereo tape echo with one feedback line per side read by four heads at fractions
// of the delay time, wow, a tone filter, crossfeed and drive in the feedback path, clock-synced
// time, CLEAR, and a hold that loops the last delay time's worth of audio under the heads.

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

// statusFlags bits besides the shared overload flag.
namespace echoAtlasStatus
{
inline constexpr std::uint32_t holding = 1, clocked = 2, loopCaptured = 8, clearing = 16, timeOutOfRange = 32;
}

struct EchoAtlasProcessor
{
    static constexpr int numOutputs = 8;
    static constexpr double resetTimeSeconds = 0.375;

    EffectSlotHeader header;
    std::array<DelayLine, 2> delayLines; // left, right
    std::array<DelayLine, 2> holdLines;
    std::array<double, 2> toneState{};
    std::array<DcBlocker, 2> dcBlockers{};
    double currentTime = resetTimeSeconds;
    double wowPhase = 0.0;
    double clockPeriod = 0.0; // samples; 0 = no clock
    double samplesSinceClock = 0.0;
    double holdFade = 0.0;
    std::uint64_t loopLength = 0;
    std::uint64_t loopReadPosition = 0;
    std::array<double, 4> loopHeads{ 0.25, 0.5, 0.75, 1.0 }; // kept across resets
    ArmedTrigger clockTrigger;
    bool clockSeen = false;
    bool frozenBefore = false;
    bool holding = false;
    bool capturing = true;
    ClearSequence clear;

    // Message thread: every line at least ceil(2.1 x rate) + 8 samples, zero-filled.
    void setSampleRate (double sampleRate);
    void reset() noexcept;
    // The processor with its lines.
    std::size_t memoryBytes() const noexcept;
    // LEFT, RIGHT, WET L, WET R, HEAD 1..4 in volts.
    std::array<float, numOutputs> process (std::span<const float> parameters, const EffectInputs& inputs,
                                           double sampleRate) noexcept;

private:
    template <typename Self, typename Visit> static void forEachLine (Self& self, Visit&& visit)
    {
        for (auto* lines : { &self.delayLines, &self.holdLines })
            for (auto& line : *lines)
                visit (line);
    }
    void emptyLines() noexcept;
};

} // namespace vemla::orvek
