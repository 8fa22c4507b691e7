#pragma once
// The far end of vector-fold's algorithm range: the modulator's 20 band levels, followed and
// imposed on the same 20 bands of the carrier, optionally read from other bands (formant shift),
// frozen at the top of the range, and limited after the bands are summed again.

#include "hosted/vectorfold/VocoderFilterBank.h"

#include <array>

namespace vemla::orvek
{

// The vocoder's output limiter: a fast-attack, very slow release envelope of 1.4 y that divides
// the signal once it passes 1, then the soft clip.
struct VocoderLimiter
{
    float envelope = 0.5f;
    float step (float y) noexcept;
};

class BandVocoder
{
public:
    void init (double sampleRate) noexcept;

    // Written by the cross-modulator before each block: release amount R and formant amount Fm,
    // both 0..1.
    void setReleaseAmount (float r) noexcept { releaseAmount = r; }
    void setFormantAmount (float f) noexcept { formantAmount = f; }

    // One block of n (96) samples; output may be the carrier buffer itself.
    void process (const float* modulator, const float* carrier, float* output, int n) noexcept;

    float peakLevel (int band) const noexcept { return bands[(std::size_t) band].peak; }
    bool frozen() const noexcept { return bands[0].freeze; }

private:
    struct BandFollower
    {
        float attack = 0.1f, release = 0.1f;
        float state = 0.0f, peak = 0.0f;
        bool freeze = false;
        float previousShifted = 0.0f, previousDirect = 0.0f;
        float newShifted = 0.0f, newDirect = 0.0f;
    };

    void updateFollowerCoefficients() noexcept;
    void updateBandWeights() noexcept;
    void shapeBand (int j, int m) noexcept;

    VocoderFilterBank modulatorBank, carrierBank;
    float releaseAmount = 0.5f, formantAmount = 0.5f;
    std::array<BandFollower, vocoderBandCount> bands{};
    VocoderLimiter limiter;
    std::array<float, vocoderBlockLength> followerValues{};
};

} // namespace vemla::orvek
