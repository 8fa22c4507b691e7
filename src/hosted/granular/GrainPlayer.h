#pragma once
// Granular mode's playback: up to 64 overlapping grains, each a windowed, pitch-shifted and
// panned excerpt of the recording, started at random, at a steady period or by the trigger.

#include "hosted/common/SharedRandom.h"
#include "hosted/granular/GranularParameters.h"
#include "hosted/granular/RecordingBuffer.h"

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct Grain
{
    int start = 0;               // ring position
    int size = 0;                // even, samples
    std::uint32_t phase = 0;     // 16.16 offset from start
    std::uint32_t increment = 0; // 16.16
    int preDelay = 0;            // frames of the current block to skip
    float shapeA = 0.0f;
    float shapeB = 0.0f;
    float envelopePhase = 2.0f; // 0..2, 2 = finished
    float envelopeStep = 0.0f;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    bool active = false;
    int interpolation = 1; // 1 linear, 2 Hermite
};

class GrainPlayer
{
public:
    static constexpr int maxGrains = 64;
    static constexpr int maxBlockFrames = 32;

    void init (int channelCount, int grainLimit) noexcept;
    // The random word the grains' placement draws from (the process-wide one until set).
    void useRandomWord (std::uint32_t& word) noexcept { randomWord = &word; }

    // Writes the block (interleaved stereo, frames <= 32) from the recording just updated.
    template <typename Format>
    void play (const RecordingBuffer<Format>* channels, const GranularParameters& p, float* wet, int frames) noexcept;

    void startGrain (Grain& grain, const GranularParameters& p, int frameOffset, int ringLength, int referenceHead,
                     int interpolation) noexcept;

    const Grain& grain (int index) const noexcept { return grains[(std::size_t) index]; }
    int getGrainLimit() const noexcept { return grainLimit; }
    int activeGrainCount() const noexcept;
    float getAverageSize() const noexcept { return averageSize; }

private:
    // Writes the grain's envelope for up to frames frames; returns how many it wrote before ending.
    int fillEnvelope (Grain& grain, int frames) noexcept;

    int grainLimit = 32;
    int threeQuarterMark = 24;
    int channelCount = 2;
    float activeSmoothed = 0.0f;
    float outputGain = 1.0f;
    float averageSize = 1024.0f;
    float counter = 0.0f;
    std::array<Grain, maxGrains> grains{};
    std::array<int, maxGrains> freeList{};
    std::array<float, maxBlockFrames> envelope{};
    std::uint32_t* randomWord = &sharedRandomState;
};

} // namespace vemla::orvek
