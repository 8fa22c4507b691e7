#pragma once
// Finds where two stretches of recording agree best by comparing the signs of their samples,
// 32 per machine word. The stretch player collects the bits and spreads the search over many
// calls so that no block carries all of it.

#include "hosted/granular/RecordingBuffer.h"

#include <cstdint>

namespace vemla::orvek
{

// Sign bits of length samples from start on (start wraps by the ring length), read every
// step (16.16) samples with linear interpolation; with two channels the channels' sum decides.
// The first bit lands in the highest bit of the first word; a last partial word is padded with
// zeros, and one zero word follows. Writes at most maxWords words; returns the bits written.
template <typename Format>
int collectSignBits (const RecordingBuffer<Format>* channels, int channelCount, std::uint32_t step, int start,
                     int length, std::uint32_t* out, int maxWords) noexcept;

class SignCorrelator
{
public:
    // The source and destination words in the core's workspace.
    void init (std::uint32_t* sourceWords, std::uint32_t* destinationWords) noexcept;
    void startSearch (int bitCount, int basePosition, std::uint32_t step) noexcept;
    // Scores one more candidate offset; nothing once the search is done.
    void evaluateNextCandidate() noexcept;

    // The best offset so far in samples, plus the base position.
    int bestMatch() const noexcept;
    bool isDone() const noexcept { return done; }
    int getBitCount() const noexcept { return bitCount; }
    int getBestOffset() const noexcept { return bestOffset; }
    std::uint32_t* sourceBits() noexcept { return source; }
    std::uint32_t* destinationBits() noexcept { return destination; }

private:
    std::uint32_t* source = nullptr;
    std::uint32_t* destination = nullptr;
    int base = 0;
    std::uint32_t step = 0;
    int bitCount = 0;
    int candidate = 0;
    int bestScore = -1;
    int bestOffset = 0;
    bool done = true;
};

} // namespace vemla::orvek
