/*
 * Plays a cloud of short overlapping grains out of a ring recording and mixes them to interleaved
 * stereo. For each block, play decides frame by frame when a free grain starts, startGrain fixes
 * its place, speed, pan and envelope, and every active grain is then added to the output. The
 * block must already be in the recording, because start positions are counted back from the write
 * head. Averages of grain size and grain count carry over between blocks and steer the density and
 * the final gain.
 */
#include "hosted/granular/GrainPlayer.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"

#include "hosted/granular/GranularTables.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void GrainPlayer::init (int channels, int limit) noexcept
{
    channelCount = channels;
    grainLimit = std::clamp (limit, 1, maxGrains);
    // Whole-number arithmetic: a limit of 40 gives 30.
    threeQuarterMark = grainLimit * 3 / 4;
    outputGain = 1.0f;
    activeSmoothed = 0.0f;
    averageSize = 1024.0f;
    counter = 0.0f;
    for (auto& g : grains)
        g = Grain{};
}

int GrainPlayer::activeGrainCount() const noexcept
{
    return (int) std::count_if (grains.begin(), grains.end(), [] (const Grain& g) { return g.active; });
}

void GrainPlayer::startGrain (Grain& grain, const GranularParameters& p, int frameOffset, int ringLength,
                              int referenceHead, int interpolation) noexcept
{
    const auto& tables = granularTables();
    // The ends bypass the table, so a size outside 0 to 1 cannot index beyond it.
    float size = p.size <= 0.0f   ? 1024.0f
                 : p.size >= 1.0f ? 16384.0f
                                  : readGranularTable (tables.grainSize, 256.0f * p.size);

    const float ratio = semitoneRatio (p.pitch);
    // For a ring of 32,768 frames and ratio 2, the size is cut to 4,096, which reads 8,192 frames,
    // a quarter of the ring.
    const float inverse = semitoneRatio (-p.pitch);
    // A grain never reads more than a quarter of the ring.
    if (ratio > 1.0f)
        size = std::min (size, (float) ringLength * 0.25f * inverse);

    // A spread of 0 puts every grain at 0.5, the centre; a wider one scatters them evenly to both
    // sides.
    const float r = (nextRandomFloat (*randomWord) - 0.5f) * p.stereoSpread + 0.5f;
    if (channelCount == 1)
    {
        if (r <= 0.0f)
        {
            grain.gainLeft = 0.0f;
            grain.gainRight = 1.0f;
        }
        else if (r >= 1.0f)
        {
            grain.gainLeft = 1.0f;
            grain.gainRight = 0.0f;
        }
        else
        {
            grain.gainLeft = readGranularTable (tables.sine, 256.0f * r);
            grain.gainRight = readGranularTable (tables.sine, 256.0f * r + 256.0f);
        }
    }
    else if (r >= 0.5f)
    {
        // At r = 0.75 the left gain is 0.5 and the right 1; play sends the missing half of the
        // left channel to the right side, so panning moves audio across instead of just muting it.
        grain.gainLeft = 2.0f * (1.0f - r);
        grain.gainRight = 1.0f;
    }
    else
    {
        grain.gainLeft = 1.0f;
        grain.gainRight = 2.0f * r;
    }

    grain.size = (int) size & ~1;
    // With a ring of 32,768, size 1,024 and ratio 1, position 0 starts 1,024 frames back and
    // position 1 starts 31,744 back. The 1,024 frames left over are what the head will overwrite
    // while the grain plays.
    const float span = (float) grain.size * ratio;
    // Position 0 ends the grain at the reference head; 1 starts it at the oldest audio.
    const int back = (int) (((float) ringLength - span - (float) grain.size) * p.position + span);
    grain.start = nonNegativeModulo (ringLength - back + referenceHead, ringLength);
    // Read position in 16.16 fixed point: ratio 1.5 becomes 98,304.
    grain.increment = (std::uint32_t) (ratio * 65536.0f);
    grain.phase = 0;
    grain.envelopePhase = 0.0f;
    // The envelope phase runs from 0 to 2 over the grain; the floor of 2 prevents a division by
    // zero for a tiny size.
    grain.envelopeStep = 2.0f / (float) std::max (grain.size, 2);
    grain.preDelay = frameOffset;
    grain.interpolation = interpolation;
    grain.active = true;

    const float s = p.windowShape;
    if (s < 0.5f)
    {
        // Shape 0 gives a slope of 50, full level after 2 % of each half and nearly a rectangle;
        // shape 0.49 gives slope 1, a triangle.
        grain.shapeA = 0.0f;
        grain.shapeB = 0.5f / (s + 0.01f);
    }
    else
    {
        grain.shapeA = 2.0f * (s - 0.5f);
        grain.shapeB = 0.0f;
    }

    // The size before it was made even.
    averageSize += (size - averageSize) * 0.1f;
}

int GrainPlayer::fillEnvelope (Grain& grain, int frames) noexcept
{
    const auto& ramp = granularTables().ramp;
    for (int k = 0; k < frames; ++k)
    {
        const float t = grain.envelopePhase < 1.0f ? grain.envelopePhase : 2.0f - grain.envelopePhase;
        grain.envelopePhase += grain.envelopeStep;
        // A return short of the requested frames tells play that the grain has ended. The current
        // entry is not written, so play must use just the first k.
        if (grain.envelopePhase >= 2.0f)
            return k;
        float value;
        if (grain.shapeA == 0.0f)
            value = std::min (1.0f, t * grain.shapeB);
        else if (grain.interpolation == 1)
            value = t;
        else
        {
            // Blends the triangle with the table curve: shape 0.75 gives equal parts of both.
            const float raised = t <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : readGranularTable (ramp, 4096.0f * t);
            value = t + (raised - t) * grain.shapeA;
        }
        envelope[(std::size_t) k] = value;
    }
    return frames;
}

template <typename Format>
void GrainPlayer::play (const RecordingBuffer<Format>* channels, const GranularParameters& p, float* wet,
                        int frames) noexcept
{
    frames = std::min (frames, maxBlockFrames);
    // The wanted number of overlapping grains: rate 0.5 with a limit of 40 gives 5.
    const float target = p.grainRate * p.grainRate * p.grainRate * (float) grainLimit;
    float probability = -1.0f;
    if (! p.periodic)
    {
        counter = -1000.0f;
        // With target 5 and an average size of 1,024 a grain starts about every 205 frames, which
        // keeps around five sounding. In periodic mode the probability stays at -1, which no draw
        // can fall below.
        probability = target / averageSize;
    }

    // Taken once per block, so a grain that ends during this block can be reused in the next one
    // at the earliest.
    int freeCount = 0;
    for (int i = 0; i < grainLimit; ++i)
        if (! grains[(std::size_t) i].active)
            freeList[(std::size_t) freeCount++] = i;

    const int length = channels[0].length;
    // The trigger waits for the first frame with a free grain and is used up by it; it is not
    // carried past this block.
    bool triggerPending = p.trigger;
    for (int k = 0; k < frames; ++k)
    {
        counter += 1.0f;
        const float u = nextRandomFloat (*randomWord);
        // With target 0 the period is infinite: only triggers start grains.
        const bool due = (u < probability && activeSmoothed < target) ||
                         (target > 0.0f && counter >= averageSize / target) || triggerPending;
        if (due && freeCount > 0)
        {
            Grain& g = grains[(std::size_t) freeList[(std::size_t) --freeCount]];
            // The head already stands at the block's end, so frame k lies at head - frames + k.
            // Hermite reading is kept for a sparse cloud: with a limit of 40, while at least 30
            // grains stay free after this one.
            startGrain (g, p, k, length, channels[0].writeHead - frames + k, freeCount >= threeQuarterMark ? 2 : 1);
            triggerPending = false;
            counter = 0.0f;
        }
    }

    std::fill (wet, wet + 2 * frames, 0.0f);
    for (int i = 0; i < grainLimit; ++i)
    {
        Grain& g = grains[(std::size_t) i];
        if (! g.active)
            continue;
        // A grain started at frame k stays silent for k frames, so starts are accurate to the
        // frame and not to the block.
        const int skip = std::min (g.preDelay, frames);
        g.preDelay -= skip;
        const int wanted = frames - skip;
        const int rendered = fillEnvelope (g, wanted);
        if (rendered < wanted)
            g.active = false;

        for (int k = 0; k < rendered; ++k)
        {
            // A single subtraction wraps the index, which requires the grain's span to fit within
            // the ring.
            int index = g.start + (int) (g.phase >> 16);
            if (index >= length)
                index -= length;
            const float fraction = (float) (g.phase & 0xFFFFu) * (1.0f / 65536.0f);
            const float e = envelope[(std::size_t) k] * 0x1.0p-15f;
            auto fetch = [&] (const RecordingBuffer<Format>& b)
            { return (g.interpolation == 2 ? b.readHermite (index, fraction) : b.readLinear (index, fraction)) * e; };
            g.phase += g.increment;
            float* frame = wet + 2 * (skip + k);
            if (channelCount == 1)
            {
                const float s = fetch (channels[0]);
                frame[0] += s * g.gainLeft;
                frame[1] += s * g.gainRight;
            }
            else
            {
                const float sl = fetch (channels[0]);
                const float sr = fetch (channels[1]);
                frame[0] += sl * g.gainLeft + sr * (1.0f - g.gainRight);
                frame[1] += sr * g.gainRight + sl * (1.0f - g.gainLeft);
            }
        }
    }

    // Normalise by the smoothed number of grains in use.
    const float inUse = (float) (grainLimit - freeCount);
    // Rises fast and falls slowly: from 0 towards 10 grains one block reaches 9, and the next
    // block without grains leaves 7.2. A sudden crowd is thus turned down quickly.
    activeSmoothed += (inUse - activeSmoothed) * (inUse > activeSmoothed ? 0.9f : 0.2f);
    // Five grains give about 0.5; the curve meets 1 at two grains, so there is no jump.
    float gain = activeSmoothed <= 2.0f ? 1.0f : approximateInverseSqrt (activeSmoothed - 1.0f);
    // Smoother windows carry less energy, so from shape 0.5 upward the gain doubles at full rate,
    // while shape 0 gets no boost.
    const float w = std::clamp (2.0f * p.windowShape + 1.0f, 1.0f, 2.0f);
    gain *= (w - 1.0f) * p.grainRate + 1.0f;
    for (int k = 0; k < frames; ++k)
    {
        // Moving 1 % per frame hides the block-sized steps of the gain.
        outputGain += (gain - outputGain) * 0.01f;
        wet[2 * k] *= outputGain;
        wet[2 * k + 1] *= outputGain;
    }
}

// The template body is visible only here, so each sample format the core uses needs its own
// instantiation to link.
template void GrainPlayer::play<Linear16Format> (const RecordingBuffer16*, const GranularParameters&, float*,
                                                 int) noexcept;
template void GrainPlayer::play<MuLawFormat> (const RecordingBufferMuLaw*, const GranularParameters&, float*,
                                              int) noexcept;

} // namespace vemla::orvek
