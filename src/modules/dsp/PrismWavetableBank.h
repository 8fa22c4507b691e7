#pragma once
// The one band-limited wavetable bank: four shape families (sine, saw, square, partials), each
// at seven harmonic levels of 1, 2, 4 .. 64 harmonics, 2,048 samples a cycle. It is built once per
// process and shared read-only by the oscillators that play it and the displays that draw it.

#include <array>
#include <cstddef>
#include <memory>

namespace vemla::orvek
{

inline constexpr std::size_t prismFamilyCount = 4;
inline constexpr std::size_t prismLevelCount = 7;
inline constexpr std::size_t prismTableLength = 2048;

struct PrismWavetableBank
{
    // Sample k of level j of family i is element (i x 7 + j) x 2,048 + k.
    std::array<float, prismFamilyCount * prismLevelCount * prismTableLength> samples{};

    const float* table (std::size_t family, std::size_t level) const noexcept
    {
        return samples.data() + (family * prismLevelCount + level) * prismTableLength;
    }
};

// The shared bank, built on the first call (a concurrent caller waits for that build). A failed
// allocation reaches the caller and leaves nothing built, so the next call tries again.
std::shared_ptr<const PrismWavetableBank> getPrismWavetableBank();

// What the level choice of one voice reads, per sample.
struct PrismVoiceInputs
{
    float frequencyHz = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float warp = 0.0f;
    float edge = 0.0f;
    float fmDepth = 0.0f;
    float level = 0.0f;
    float subLevel = 0.0f;
    float sampleRate = 0.0f;
};

// One read: where on the terrain, how warped and folded, and which two levels to crossfade.
struct PrismReadSettings
{
    float x = 0.0f;    // 0..1: sine to saw, square to partials
    float y = 0.0f;    // 0..1: the first pair to the second
    float warp = 0.0f; // -0.9..0.9
    float edge = 0.0f; // 0..1
    std::size_t lowerLevel = 0;
    std::size_t upperLevel = 0;
    float levelFraction = 0.0f;
};

// The fractional level 0..6: log2 of how many harmonics fit below 0.45 x rate, fewer as warp and
// edge add harmonics of their own.
double prismMipLevel (const PrismVoiceInputs& inputs, double sampleRate) noexcept;

// The two levels either side of a fractional level, with the terrain, warp and edge of the inputs.
PrismReadSettings prismMipPair (const PrismVoiceInputs& inputs, double level) noexcept;

// The warped, level-crossfaded, X/Y-mixed and edge-folded bank at a phase (its fraction counts).
float readPrismWavetable (const PrismWavetableBank& bank, const PrismReadSettings& settings, double phase) noexcept;

// The plain read: level-crossfaded and X/Y-mixed, without warp or fold.
float readWavetable (const PrismWavetableBank& bank, std::size_t lowerLevel, std::size_t upperLevel,
                     float levelFraction, double phase, float x, float y) noexcept;

} // namespace vemla::orvek
