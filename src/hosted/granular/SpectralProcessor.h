#pragma once
// Spectral mode of the granular core: a short-time Fourier processor with frames of 4,096
// samples at a hop of 1,024. Each channel rings its input, analyses a frame whenever a hop has
// arrived, reshapes its magnitudes and phases (texture memory scrubbed by POSITION, frequency
// warp by SIZE, pitch, glitches, spectral shaping by TEXTURE, phase noise by DENSITY) and
// overlap-adds the result into an output ring. Samples are exchanged in the audio block; the
// frame work runs between blocks (bufferFrames), one frame per channel per call.

#include "hosted/common/SharedRandom.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vemla::orvek
{

struct SpectralParameters
{
    float position = 0.0f; // 0..1, scrubs the texture buffers
    float pitch = 0.0f;    // semitones
    float texture = 0.5f;  // spectral shaping: quantise below 0.48, reshape from 0.52
    float density = 0.5f;  // texture write amount, density x 0.99 + 0.01
    float size = 0.5f;     // warp, 4 (size - 0.5)^3 + 0.5; 0.5 leaves the axis as it is
    float noise = 0.0f;    // phase noise, clamp(4.2 (density - 0.5)^2 - 0.05, 0, 1)
    bool freeze = false;
    bool gate = false;
};

class SpectralFrameShaper
{
public:
    static constexpr int frameSize = 4096;
    static constexpr int binCount = frameSize / 2 - 16; // the top 16 bins are dropped
    static constexpr int bufferBytes = binCount * 4;    // 8,128

    // buffers 8,128-byte buffers from memory: all but the last hold textures, the last the phases.
    void init (void* memory, int buffers) noexcept;
    bool isReady() const noexcept { return textureCount > 0; }
    int getTextureCount() const noexcept { return textureCount; }
    const float* texture (int index) const noexcept { return textures[(std::size_t) index]; }
    // Texture memory that came from outside (a loaded bank): non-finite values become 0 and the
    // rest are held within +-limit, so no frame can overflow to infinity.
    void limitTextures (float limit) noexcept;
    // The random word the texture writes, glitches and phase noise draw from (the process-wide
    // one until set).
    void useRandomWord (std::uint32_t& word) noexcept { randomWord = &word; }

    // spectrum (packed) in, shaped spectrum out; spectrum is used as work space.
    void process (const SpectralParameters& p, float* spectrum, float* result) noexcept;

private:
    void blendTextures (const float* magnitudes, float position, float amount) noexcept;
    void applyGlitch (float* bins) noexcept;

    std::array<float*, 6> textures{};
    int textureCount = 0;
    std::int16_t* phase = nullptr;
    std::int16_t* phaseDelta = nullptr;
    int glitchMode = 0;
    std::uint32_t* randomWord = &sharedRandomState;
};

class SpectralChannel
{
public:
    static constexpr int frameSize = 4096;
    static constexpr int hop = frameSize / 4;
    static constexpr int ringSize = frameSize + hop;
    static constexpr int ringBytes = 24576; // (N + N/2) floats' worth, of which the two rings use 20,480

    void init (float* fftA, float* fftB, std::int16_t* rings, SpectralFrameShaper* shaper) noexcept;
    // frames samples at the given stride: input into the ring, output (x 2^-14) out of it.
    void exchangeSamples (const SpectralParameters& p, const float* in, float* out, int frames, int stride) noexcept;
    // One frame when a hop is waiting; nothing otherwise.
    void processFrame() noexcept;
    int pendingFrames() const noexcept { return hopsAvailable - framesProcessed; }

private:
    float* bufferA = nullptr;
    float* bufferB = nullptr;
    std::int16_t* inputRing = nullptr;
    std::int16_t* outputRing = nullptr;
    SpectralFrameShaper* shaper = nullptr;
    SpectralParameters parameters;
    bool hasParameters = false;
    int position = 0;
    int frameStart = 2 * hop;
    int samplesSinceHop = 0;
    int hopsAvailable = 0;
    int framesProcessed = 0;
};

class SpectralProcessor
{
public:
    // Carves the FFT buffers, rings and shaper buffers out of the channel memories; a part that
    // does not fit stays empty.
    void init (void* const* channelMemories, const std::size_t* channelBytes, int channelCount) noexcept;
    // Interleaved stereo blocks; each channel exchanges its own side.
    void process (const SpectralParameters& p, const float* in, float* out, int frames) noexcept;
    void bufferFrames() noexcept;
    // Every channel's texture memory made finite and bounded (see SpectralFrameShaper).
    void limitTextures (float limit) noexcept;
    void useRandomWord (std::uint32_t& word) noexcept
    {
        for (auto& shaper : shapers)
            shaper.useRandomWord (word);
    }

    int getChannelCount() const noexcept { return channelCount; }
    const SpectralFrameShaper& shaper (int channel) const noexcept { return shapers[(std::size_t) channel]; }

private:
    int channelCount = 0;
    std::array<SpectralChannel, 2> channels{};
    std::array<SpectralFrameShaper, 2> shapers{};
};

} // namespace vemla::orvek
