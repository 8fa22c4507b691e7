#pragma once
// A multirate bank of 20 bands for 96 kHz blocks of at most 96 samples: the input is decimated by
// 3 (32 kHz) and by 4 again (8 kHz); the 13 lowest bands are filtered at 8 kHz, the next 6 at
// 32 kHz and the top band at 96 kHz. Synthesis delays each band so that the groups line up, sums
// each group and interpolates the sums back up to the next rate.

#include <array>

namespace vemla::orvek
{

inline constexpr int vocoderBandCount = 20;
inline constexpr int vocoderBlockLength = 96;

// Two cascaded resonator sections sharing one coefficient pair (m, e).
struct VocoderStage
{
    float m = 0.0f, e = 0.0f;
    float f = 0.0f, g = 0.0f, h = 0.0f, l = 0.0f;
    float previousInput = 0.0f, previousIntermediate = 0.0f;
};

struct VocoderBand
{
    int group = 0;      // 0: 8 kHz, 1: 32 kHz, 2: 96 kHz
    int decimation = 1; // 12, 3 or 1
    float bandRate = 0.0f;
    float gain = 0.0f;
    VocoderStage stage1, stage2;
    int bufferOffset = 0; // into the bank's band samples
    int delayOffset = 0;  // into the bank's delay lines
    int delayLength = 1;  // L: the synthesis delays the band by L - 1 band samples
    int delayIndex = 0;
    int fullRateDelay = 0; // decimation x the table's delay

    int samplesPer (int n) const noexcept { return n / decimation; }
};

class VocoderFilterBank
{
public:
    // Builds the bands from the table with every state, buffer and delay line at zero.
    void init (double sampleRate) noexcept;
    // Fills every band's samples from n input samples (n a multiple of 12, at most 96).
    void analyze (const float* input, int n) noexcept;
    // Sums the (possibly modified) band samples into n output samples.
    void synthesize (float* output, int n) noexcept;

    const VocoderBand& band (int j) const noexcept { return bands[(std::size_t) j]; }
    float* bandSamples (int j) noexcept { return bandStorage.data() + bands[(std::size_t) j].bufferOffset; }

private:
    static constexpr int bandStorageLength = 13 * 8 + 6 * 32 + 96;
    static constexpr int delayStorageLength = 512;

    std::array<VocoderBand, vocoderBandCount> bands{};
    std::array<float, bandStorageLength> bandStorage{};
    std::array<float, delayStorageLength> delayStorage{};

    // Decimator inputs with their histories in front (35 and 47 samples before the block).
    std::array<float, 35 + vocoderBlockLength> decimateThreeInput{};
    std::array<float, 47 + vocoderBlockLength / 3> decimateFourInput{};
    // Interpolator inputs with 12 samples of history in front.
    std::array<float, 12 + vocoderBlockLength / 12> interpolateFourInput{};
    std::array<float, 12 + vocoderBlockLength / 3> interpolateThreeInput{};

    std::array<float, vocoderBlockLength / 3> rate32k{};
    std::array<float, vocoderBlockLength / 12> rate8k{};
};

} // namespace vemla::orvek
