#pragma once
// The tidal-function clock follower: turns the edges of a clock input into a frequency and a
// phase ramp at the clock's frequency times a ratio, restarting in step with the clock every
// count pulses. The AUDIO range follows the period directly with a small phase correction; the
// CONTROL range predicts the next period from rhythmic patterns of up to eight pulses and from a
// steady pulse width.

#include "hosted/common/GateEdgeFlags.h"
#include "hosted/tidal/TidalTables.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

// One input's edges in one sample.
namespace tidal_edge
{
inline constexpr GateEdgeFlags high = gate_edge::high, rising = gate_edge::rising, falling = gate_edge::falling;
}
using TidalEdgeFlags = GateEdgeFlags;

class RampExtractor
{
public:
    static constexpr int historyLength = 16;
    static constexpr int predictorCount = 9;

    struct PulseRecord
    {
        std::uint32_t highSamples = 0;
        std::uint32_t totalSamples = 0; // the period, from one rising edge to the next
        float pulseWidth = 0.0f;
    };

    void init (float sampleRate) noexcept;
    // Back to the initial state, keeping the rate.
    void reset() noexcept;

    // Advances frameCount frames; writes one ramp value 0..1 per frame and returns the frequency
    // in cycles per sample. quantise holds the period while it moves by at most one sample.
    float process (bool audioRange, bool quantise, RatioEntry ratio, const TidalEdgeFlags* flags, float* ramp,
                   int frameCount) noexcept;

    float processAudio (bool quantise, RatioEntry ratio, const TidalEdgeFlags* flags, float* ramp,
                        int frameCount) noexcept;
    float processControl (RatioEntry ratio, const TidalEdgeFlags* flags, float* ramp, int frameCount) noexcept;
    // The best of the nine predictors' next periods, in samples, after learning the last period.
    float predictPeriod() noexcept;

    // Read by tests.
    float getPhase() const noexcept { return phase; }
    float getAverageWidth() const noexcept { return averageWidth; }
    int getPulsesUntilResync() const noexcept { return pulsesUntilResync; }
    std::uint32_t getTimeout() const noexcept { return timeout; }
    int bestPredictor() const noexcept;

private:
    // The period that just ended, at a rising edge (a zero period counts as half a second).
    std::uint32_t measuredPeriod() noexcept;
    // A period at or above the timeout: the train starts again at phase 0.
    std::uint32_t restartTrain (std::uint32_t period, RatioEntry ratio) noexcept;
    void countSample (TidalEdgeFlags flags) noexcept;
    std::uint32_t timeoutFor (double frequency) const noexcept;
    PulseRecord& current() noexcept { return history[(std::size_t) index]; }

    std::uint64_t index = 0;
    std::array<PulseRecord, historyLength> history{};
    std::array<float, predictorCount> errors{};
    std::array<float, predictorCount> predictions{};
    float averageWidth = 0.0f;
    float phase = 0.0f;
    float smoothedFrequency = 0.0f, outputFrequency = 0.0f, targetFrequency = 0.0f;
    float coefficient = 0.1f;
    std::int32_t quantisedPeriod = 0;
    std::int32_t pulsesUntilResync = 1;
    float ratio = 1.0f, trainLength = 1.0f;
    std::uint32_t timeout = 0;
    float fastClockLimit = 1200.0f;
    float sampleRate = 48000.0f;
};

} // namespace vemla::orvek
