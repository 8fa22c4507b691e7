/*
 * Cuts audio into overlapping frames, reshapes their spectra and adds the results back together.
 * SpectralProcessor::init splits the channel memories and links each channel to its shaper;
 * process then only moves samples through the rings, while bufferFrames runs the transforms. Both
 * channels borrow the same two FFT buffers, so their frames must run one after the other. A
 * waiting frame has to be processed before another 1,024 samples arrive, or playback reaches cells
 * that are not finished. A shaper carries its textures, phases and glitch choice from frame to
 * frame.
 */
#include "hosted/granular/SpectralProcessor.h"

#include "hosted/common/SemitoneRatio.h"

#include "hosted/granular/GranularTables.h"
#include "hosted/granular/RecordingBuffer.h"
#include "hosted/granular/SpectralFft.h"
#include "modules/dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr int fftLog2 = 12;
constexpr int half = SpectralFrameShaper::frameSize / 2;
constexpr int bins = SpectralFrameShaper::binCount;

// Hands out consecutive pieces of one memory block; a request that does not fit gets nothing.
struct MemoryCarver
{
    std::byte* next = nullptr;
    std::size_t left = 0;

    void* take (std::size_t bytes) noexcept
    {
        // A refused request changes nothing, so a later, smaller one can still succeed.
        if (next == nullptr || bytes > left)
            return nullptr;
        void* piece = next;
        next += bytes;
        left -= bytes;
        return piece;
    }
};

inline std::int16_t wrap16 (int angle) noexcept
{
    return (std::int16_t) (std::uint16_t) (angle & 0xFFFF);
}

// A texture buffer pair around position: the lower one, the upper one and the upper's weight.
struct TexturePair
{
    int lower, upper;
    float weight;
};

// With six textures, position 0.5 gives u = 2.5: textures 2 and 3 at weight 0.5. Position 1 gives
// texture 5 twice with weight 0, so the upper index stays inside the array.
TexturePair texturePair (int textureCount, float position) noexcept
{
    const float u = (float) (textureCount - 1) * position;
    const int k = std::clamp ((int) u, 0, textureCount - 1);
    return { k, std::min (k + 1, textureCount - 1), u - (float) k };
}
} // namespace

void SpectralFrameShaper::init (void* memory, int buffers) noexcept
{
    textures.fill (nullptr);
    textureCount = 0;
    phase = phaseDelta = nullptr;
    glitchMode = 0;
    if (memory == nullptr || buffers < 2)
        return;
    auto* bytes = static_cast<std::byte*> (memory);
    textureCount = std::min (buffers - 1, (int) textures.size());
    for (int t = 0; t < textureCount; ++t)
    {
        textures[(std::size_t) t] = reinterpret_cast<float*> (bytes + (std::size_t) t * bufferBytes);
        std::fill (textures[(std::size_t) t], textures[(std::size_t) t] + bins, 0.0f);
    }
    // The last buffer holds both 16-bit arrays: 2 x 2,032 x 2 bytes fill its 8,128 exactly.
    phase = reinterpret_cast<std::int16_t*> (bytes + (std::size_t) textureCount * bufferBytes);
    phaseDelta = phase + bins;
    std::fill (phase, phase + 2 * bins, (std::int16_t) 0);
}

// The two textures around position take shares g and f, the same weights process reads with. The
// ranges of amount meet without a jump: near 0.5 the magnitudes replace the texture fully, and at
// 0.75 both formulas keep half of the old value.
void SpectralFrameShaper::blendTextures (const float* s, float position, float amount) noexcept
{
    const auto [lower, upper, f] = texturePair (textureCount, position);
    const float g = 1.0f - f;
    float* t0 = textures[(std::size_t) lower];
    float* t1 = textures[(std::size_t) upper];
    if (amount < 0.5f)
    {
        // Sparse writes: each bin with probability (2a)^2.
        const auto threshold = (std::uint32_t) ((2.0f * amount) * (2.0f * amount) * 65535.0f);
        for (int i = 0; i < bins; ++i)
            if (randomWord16 (*randomWord) <= threshold)
            {
                t0[i] += (s[i] - t0[i]) * g;
                t1[i] += (s[i] - t1[i]) * f;
            }
        return;
    }
    const float b = 2.0f * (amount - 0.5f);
    if (b >= 0.5f)
    {
        // Accumulation.
        const float c = (b - 0.5f) * 0.7f + 0.5f;
        // At amount 1, c is 0.85: a fully weighted texture keeps 0.85 of itself and gains 0.745 of
        // the input. A steady input settles near 0.745 / 0.15, about five times its own level.
        const float l = 1.0f - c;
        const float h = 2.0f * (c - 0.5f) * (c - 0.5f) + 0.5f;
        for (int i = 0; i < bins; ++i)
        {
            t0[i] = (1.0f - l * g) * t0[i] + s[i] * h * g;
            t1[i] = (1.0f - l * f) * t1[i] + s[i] * h * f;
        }
        return;
    }
    for (int i = 0; i < bins; ++i)
    {
        t0[i] += (s[i] - t0[i]) * g * (1.0f - b);
        t1[i] += (s[i] - t1[i]) * f * (1.0f - b);
    }
}

void SpectralFrameShaper::applyGlitch (float* f) noexcept
{
    switch (glitchMode)
    {
    case 0: // hold: runs of one bin's value, rising 1 % per bin
    {
        // Starting from 0 silences the bins below the first draw that hits.
        float held = 0.0f;
        for (int i = 0; i < bins; ++i)
        {
            if ((randomWord16 (*randomWord) & 15) == 0)
                held = f[i];
            f[i] = held;
            held *= 1.01f;
        }
        break;
    }
    case 1: // stretch
    {
        // The step is 1 to 2.75 in quarters. Reads stay ahead of writes until x wraps to 0; after
        // that they pick up bins this loop has already rewritten.
        const float step = (float) (randomWord16 (*randomWord) & 7) * 0.25f + 1.0f;
        float x = 0.0f;
        for (int i = 0; i < bins; ++i)
        {
            x += step;
            if (x >= (float) bins)
                x = 0.0f;
            f[i] = f[(int) x];
        }
        break;
    }
    // Zeroing the strongest bin first makes the second search find the runner-up, which is raised
    // eightfold.
    case 2: // peak swap
    {
        *std::max_element (f, f + bins) = 0.0f;
        *std::max_element (f, f + bins) *= 8.0f;
        break;
    }
    default: // sparkle
        for (int i = 0; i < bins; ++i)
            if ((randomWord16 (*randomWord) & 15) == 0)
                f[i] *= (float) i * 0.0625f;
        break;
    }
}

void SpectralFrameShaper::process (const SpectralParameters& p, float* s, float* f) noexcept
{
    const auto& tables = granularTables();
    s[0] = s[half] = 0.0f;
    const float ratio = semitoneRatio (p.pitch);

    // Analysis: magnitudes and 16-bit angles (65,536 per turn), unless frozen.
    if (! p.freeze)
    {
        // While frozen, the textures and phaseDelta keep their values, but phase goes on turning
        // in the last loop of this method.
        for (int i = 1; i < bins; ++i)
        {
            const float re = s[i], im = s[half + i];
            const float m2 = re * re + im * im;
            float magnitude = 0.0f;
            int angle = 0;
            if (m2 > 0.0f)
            {
                magnitude = m2 * approximateInverseSqrt (m2);
                // Looking up the smaller component keeps the argument near 0.71 or below, away
                // from the steep end of the arcsine. For re = -1, im = 1 the lookup gives 8,192,
                // the differing signs negate it and the added half turn makes 24,576, three
                // eighths of a turn.
                auto arcsine = [&] (float x) {
                    return (int)
                        tables.arcsine[(std::size_t) std::min (512, (int) std::lround (x / magnitude * 512.0f))];
                };
                angle = std::abs (im) <= std::abs (re) ? arcsine (std::abs (im)) : 16384 - arcsine (std::abs (re));
                if ((re < 0.0f) != (im < 0.0f))
                    angle = -angle;
                if (re < 0.0f)
                    angle += 32768;
            }
            // The delta has to be taken before phase is overwritten. Here phase holds the value
            // the last frame advanced it to, not the angle that frame measured.
            phaseDelta[i] = wrap16 (angle - phase[i]);
            phase[i] = wrap16 (angle);
            s[i] = magnitude;
        }
        blendTextures (s, p.position, p.density);
    }

    // Texture memory read at POSITION.
    {
        const auto [lower, upper, g] = texturePair (textureCount, p.position);
        const float* t0 = textures[(std::size_t) lower];
        const float* t1 = textures[(std::size_t) upper];
        for (int i = 0; i < bins; ++i)
            f[i] = t0[i] + (t1[i] - t0[i]) * g;
    }

    // Frequency warp: bin i reads F at a cubic of i / bins.
    {
        const float w = 4.0f * p.size;
        // Size 0.6 gives w = 2.4, row 2 moved 0.4 of the way to row 3. Size 1 gives r = 4 and
        // still reads row 5, so the table needs six rows.
        const int r = std::clamp ((int) w, 0, 4);
        const float t = w - (float) r;
        float c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = spectralWarpRows[(std::size_t) r][(std::size_t) j] +
                   (spectralWarpRows[(std::size_t) r + 1][(std::size_t) j] -
                    spectralWarpRows[(std::size_t) r][(std::size_t) j]) *
                       t;
        for (int i = 1; i < bins; ++i)
        {
            const float x = (float) i / (float) bins;
            const float y =
                std::clamp ((((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * (float) bins, 0.0f, (float) (bins - 1));
            const int k = std::min ((int) y, bins - 2);
            s[i] = f[k] + (f[k + 1] - f[k]) * (y - (float) k);
        }
    }

    // Pitch: the magnitudes move up or down the bins into F.
    f[0] = s[0];
    if (ratio == 1.0f)
        std::copy (s + 1, s + bins, f + 1);
    else if (ratio < 1.0f)
    {
        // Shifting down scatters: at ratio 0.5, source bin 4 lands at 2.5 and is split between
        // bins 2 and 3. Several sources can share a target, hence the clearing and the sums.
        std::fill (f + 1, f + bins + 1, 0.0f);
        float j = 1.0f;
        for (int i = 1; i < bins; ++i)
        {
            const int k = (int) j;
            const float frac = j - (float) k;
            f[k] += s[i] * (1.0f - frac);
            f[k + 1] += s[i] * frac;
            j += ratio;
        }
    }
    else
        for (int i = 1; i < bins; ++i)
        {
            // Shifting up gathers, so no gaps open between targets: at ratio 2, bin 4 reads
            // halfway between s[2] and s[3].
            const float x = 1.0f + (float) (i - 1) / ratio;
            const int k = (int) x;
            f[i] = s[k] + (s[k + 1] - s[k]) * (x - (float) k);
        }

    if (p.gate)
        applyGlitch (f);

    // Spectral shaping by TEXTURE.
    if (p.texture >= 0.52f)
    {
        // This turns the spectrum's contrast over. At texture 1 the amount is 0.96, so the peak
        // falls to about 0.04 of itself and empty bins rise to 3.84 times the peak. The 0.0001
        // keeps a silent frame from dividing by zero.
        const float peak = *std::max_element (f, f + bins);
        const float amount = 2.0f * (p.texture - 0.52f);
        for (int i = 0; i < bins; ++i)
        {
            const float x = f[i] / (peak + 0.0001f);
            f[i] = peak * (x + (4.0f * (1.0f - x) * (1.0f - x) * (1.0f - x) - x) * amount);
        }
    }
    else if (p.texture <= 0.48f)
    {
        // 1 / q is the quantising step, and magnitudes below it vanish. Texture 0 gives -108
        // semitones, a factor of 2^-9, and so a step of 2^22.
        const float q = semitoneRatio (-(1.0f - 4.0f * p.texture * p.texture) * 108.0f) * 0.5f / (float) frameSize;
        for (int i = 0; i < bins; ++i)
            f[i] = std::trunc (q * f[i]) / q;
    }

    // Phases: advance, noise, back to rectangular.
    const float e = std::clamp ((p.noise - 0.05f) * 1.06f, 0.0f, 1.0f);
    // At the full depth of 32,768 the product with a signed 16-bit word stays within 2^30, which
    // fits an int; the shift by 14 then allows one turn either way.
    const int noiseDepth = (int) (e * e * 32768.0f);
    for (int i = 1; i < bins; ++i)
    {
        int angle = phase[i];
        // This frame uses the phase from before the advance. Scaling the delta by ratio makes the
        // phases turn at the shifted pitch.
        phase[i] = wrap16 (phase[i] + (int) ((float) (std::uint16_t) phaseDelta[i] * ratio));
        angle += ((int) (std::int16_t) randomWord16 (*randomWord) * noiseDepth) >> 14;
        const int k = (angle & 0xFFFF) >> 6;
        const float magnitude = f[i];
        // The table is indexed with 1,024 steps per turn, so 256 entries further on is the cosine.
        // It must hold 1,280 entries.
        f[i] = magnitude * tables.sine[(std::size_t) k + 256];
        f[half + i] = magnitude * tables.sine[(std::size_t) k];
    }
    // The result array was the forward transform's work space, so the dropped bins hold leftovers
    // in both halves until cleared.
    std::fill (f + bins, f + half, 0.0f);
    std::fill (f + half + bins, f + 2 * half, 0.0f);

    // Drawing only while the gate is off keeps one glitch type for as long as the gate is held.
    if (! p.gate)
        glitchMode = randomWord16 (*randomWord) & 3;
    f[0] = f[half] = 0.0f;
}

void SpectralChannel::init (float* fftA, float* fftB, std::int16_t* rings, SpectralFrameShaper* frameShaper) noexcept
{
    bufferA = fftA;
    bufferB = fftB;
    inputRing = rings;
    outputRing = rings != nullptr ? rings + ringSize : nullptr;
    if (rings != nullptr)
        std::fill (rings, rings + 2 * ringSize, (std::int16_t) 0);
    shaper = frameShaper;
    hasParameters = false;
    position = 0;
    // The first frame covers cells 2,048 to 5,119 and then 0 to 1,023, so it ends exactly where
    // the first hop of input ended.
    frameStart = 2 * hop;
    samplesSinceHop = 0;
    hopsAvailable = framesProcessed = 0;
}

void SpectralChannel::exchangeSamples (const SpectralParameters& p, const float* in, float* out, int frames,
                                       int stride) noexcept
{
    parameters = p;
    hasParameters = true;
    for (int i = 0; i < frames; ++i)
    {
        if (inputRing == nullptr)
        {
            out[i * stride] = 0.0f;
            continue;
        }
        // Reading the input before writing the output lets both be the same block. A sample's
        // result comes out of its own cell one turn of the ring later, after 5,120 samples.
        inputRing[position] = quantiseToInt16 (in[i * stride]);
        out[i * stride] = (float) outputRing[position] * 0x1.0p-14f;
        if (++position >= ringSize)
            position = 0;
        if (++samplesSinceHop >= hop)
        {
            samplesSinceHop = 0;
            ++hopsAvailable;
        }
    }
}

// Each transform destroys its source, so the data goes from A to B, back to A through the shaper,
// and to B again. Without a ready shaper the spectrum passes unchanged.
void SpectralChannel::processFrame() noexcept
{
    if (hopsAvailable == framesProcessed || bufferA == nullptr || bufferB == nullptr || inputRing == nullptr)
        return;
    const auto& window = granularTables().spectralWindow;
    for (int i = 0; i < frameSize; ++i)
        bufferA[i] = (float) inputRing[(frameStart + i) % ringSize] * window[(std::size_t) i];
    fftForward (bufferA, bufferB, fftLog2);
    if (shaper != nullptr && shaper->isReady() && hasParameters)
        shaper->process (parameters, bufferB, bufferA);
    else
        std::copy (bufferB, bufferB + frameSize, bufferA);
    fftInverse (bufferA, bufferB, fftLog2);

    // Overlap-add; the newest hop's cells are overwritten. N x N / hop / 2 undoes the transform
    // gain and the windows' overlap of 2.
    constexpr float synthesisScale = 1.0f / (float) ((frameSize * frameSize / hop) >> 1);
    for (int i = 0; i < frameSize; ++i)
    {
        const int q = (frameStart + i) % ringSize;
        float v = std::trunc (bufferB[i] * window[(std::size_t) i] * synthesisScale);
        // The frame's last 1,024 cells hold output that has already been played; adding to them
        // would bring old sound back.
        if (i < frameSize - hop)
            v += (float) outputRing[q];
        outputRing[q] = quantiseToInt16 (v, 1.0f);
    }
    frameStart = (frameStart + hop) % ringSize;
    ++framesProcessed;
}

void SpectralProcessor::init (void* const* channelMemories, const std::size_t* channelBytes, int count) noexcept
{
    channelCount = std::clamp (count, 1, 2);
    std::array<MemoryCarver, 2> carvers{};
    for (int c = 0; c < channelCount; ++c)
        carvers[(std::size_t) c] = { static_cast<std::byte*> (channelMemories[c]), channelBytes[c] };

    constexpr std::size_t fftBytes = SpectralChannel::frameSize * sizeof (float);
    // Stereo takes one FFT buffer from each memory, mono takes both from its only one.
    auto* fftA = static_cast<float*> (carvers[0].take (fftBytes));
    auto* fftB = static_cast<float*> (carvers[(std::size_t) channelCount - 1].take (fftBytes));
    std::array<std::int16_t*, 2> rings{};
    int buffers = 7;
    for (int c = 0; c < channelCount; ++c)
    {
        rings[(std::size_t) c] =
            static_cast<std::int16_t*> (carvers[(std::size_t) c].take (SpectralChannel::ringBytes));
        // Seven buffers are six textures and the phases. The tighter memory sets the number for
        // both channels, so their texture counts match.
        buffers = std::min (buffers, (int) (carvers[(std::size_t) c].left / SpectralFrameShaper::bufferBytes));
    }
    for (int c = 0; c < channelCount; ++c)
    {
        auto& shaper = shapers[(std::size_t) c];
        shaper.init (carvers[(std::size_t) c].take ((std::size_t) buffers * SpectralFrameShaper::bufferBytes), buffers);
        // The channel keeps this pointer, so the processor must stay at its address after init.
        channels[(std::size_t) c].init (fftA, fftB, rings[(std::size_t) c], &shaper);
    }
}

// With one channel, the odd samples of out are left untouched.
void SpectralProcessor::process (const SpectralParameters& p, const float* in, float* out, int frames) noexcept
{
    for (int c = 0; c < channelCount; ++c)
        channels[(std::size_t) c].exchangeSamples (p, in + c, out + c, frames, 2);
}

void SpectralProcessor::bufferFrames() noexcept
{
    for (int c = 0; c < channelCount; ++c)
        channels[(std::size_t) c].processFrame();
}

void SpectralProcessor::limitTextures (float limit) noexcept
{
    for (int c = 0; c < channelCount; ++c)
        shapers[(std::size_t) c].limitTextures (limit);
}

void SpectralFrameShaper::limitTextures (float limit) noexcept
{
    for (int t = 0; t < textureCount; ++t)
    {
        float* texture = textures[(std::size_t) t];
        for (int i = 0; i < binCount; ++i)
            texture[i] = clampFinite (texture[i], -limit, limit);
    }
}

} // namespace vemla::orvek
