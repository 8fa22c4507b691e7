/*
 * Packs the signs of two stretches into words, then slides one over the other and counts agreeing
 * bits. Both bit arrays must be filled before startSearch and stay unchanged until isDone. Each
 * evaluateNextCandidate call tests one offset, and bestMatch turns the winner back into samples.
 */
#include "hosted/granular/SignCorrelator.h"

#include "hosted/common/HostedMath.h"

#include <bit>

namespace vemla::orvek
{

template <typename Format>
int collectSignBits (const RecordingBuffer<Format>* channels, int channelCount, std::uint32_t step, int start,
                     int length, std::uint32_t* out, int maxWords) noexcept
{
    const int ringLength = channels[0].length;
    // One word is kept back for the closing zero word.
    const int maxBits = (maxWords - 1) * 32;
    std::uint32_t word = 0;
    int bits = 0;
    // The 64-bit offset keeps the 16.16 sum from wrapping. Step 0x18000 reads at 0, 1.5, 3 and so
    // on.
    for (std::uint64_t offset = 0; (int) (offset >> 16) < length && bits < maxBits; offset += step)
    {
        const int index = nonNegativeModulo (start + (int) (offset >> 16), ringLength);
        const float fraction = (float) (offset & 0xFFFFu) * (1.0f / 65536.0f);
        float sample = channels[0].readLinear (index, fraction);
        if (channelCount == 2)
            sample += channels[1].readLinear (index, fraction);
        word = (word << 1) | (sample > 0.0f ? 1u : 0u);
        if ((++bits & 31) == 0)
        {
            out[bits / 32 - 1] = word;
            word = 0;
        }
    }
    int words = bits / 32;
    // With 40 bits, the last 8 move up by 24 to start at the top of word 1.
    if ((bits & 31) != 0)
        out[words++] = word << (32 - (bits & 31));
    out[words] = 0;
    return bits;
}

template int collectSignBits<Linear16Format> (const RecordingBuffer16*, int, std::uint32_t, int, int, std::uint32_t*,
                                              int) noexcept;
template int collectSignBits<MuLawFormat> (const RecordingBufferMuLaw*, int, std::uint32_t, int, int, std::uint32_t*,
                                           int) noexcept;

void SignCorrelator::init (std::uint32_t* sourceWords, std::uint32_t* destinationWords) noexcept
{
    source = sourceWords;
    destination = destinationWords;
    base = 0;
    step = 0;
    bitCount = 0;
    candidate = 0;
    bestScore = -1;
    bestOffset = 0;
    done = true;
}

void SignCorrelator::startSearch (int bits, int basePosition, std::uint32_t stepSize) noexcept
{
    bitCount = bits;
    base = basePosition;
    step = stepSize;
    candidate = 0;
    bestScore = -1;
    bestOffset = 0;
    done = bitCount <= 0;
}

void SignCorrelator::evaluateNextCandidate() noexcept
{
    if (done)
        return;
    const int c = candidate;
    // Only whole words are scored. Below 32 bits every score is 0 and offset 0 wins.
    const int words = bitCount / 32;
    int score = 0;
    for (int w = 0; w < words; ++w)
    {
        // Offsets run up to bitCount - 1, so the destination needs about twice as many bits as the
        // source.
        const int bit = c + 32 * w;
        const int index = bit >> 5;
        const int shift = bit & 31;
        // Shift 0 is handled apart because shifting a 32-bit word by 32 is undefined.
        const std::uint32_t aligned =
            shift == 0 ? destination[index] : (destination[index] << shift) | (destination[index + 1] >> (32 - shift));
        score += std::popcount (~(source[w] ^ aligned));
    }
    // On a tie the earliest offset stays.
    if (score > bestScore)
    {
        bestScore = score;
        bestOffset = c;
    }
    if (++candidate >= bitCount)
        done = true;
}

int SignCorrelator::bestMatch() const noexcept
{
    // The two shifts together remove the 16 fraction bits: step 0x18000 and offset 10 give 6,144 x
    // 10 >> 12 = 15 samples. The result is not wrapped to the ring.
    return (int) (((std::int64_t) (step >> 4) * bestOffset) >> 12) + base;
}

} // namespace vemla::orvek
