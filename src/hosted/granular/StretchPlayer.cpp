/*
 * Plays a recording back in two ways, adding windows or loop reads into stereo frames.
 * StretchPlayer alternates two windows: when one passes its middle, the other is placed on the
 * correlator's match and a new search is requested, which search carries out between calls to
 * play. reset must come first, since it supplies the correlator. LoopingPlayer measures its
 * positions backwards from the write head and switches between a gliding delay and a crossfaded
 * loop. Both keep their state between blocks and restart their timing on a trigger.
 */
#include "hosted/granular/StretchPlayer.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void StretchPlayer::reset (SignCorrelator& c, int channels) noexcept
{
    correlator = &c;
    channelCount = channels;
    // Fresh windows count as done, which makes the next play call start from window 0.
    windows = {};
    windowSize = 2048;
    pitch = smoothedPitch = 0.0f;
    ratio = inverse = 1.0f;
    effectivePosition = 0.0f;
    searchDone = true;
    reference = candidate = 0;
    ramp = 0.0f;
    rampStep = 0.5f;
    blocksSinceTrigger = 0;
}

template <typename Format>
void StretchPlayer::scheduleWindow (const RecordingBuffer<Format>* channels, StretchWindow& w) noexcept
{
    const int length = channels[0].length;
    const int match = correlator->bestMatch();
    // The match is read before the next search is requested. The window below also uses the ratio
    // and size that search ran with; both are updated only afterwards, for the next placement.
    searchDone = false;

    // The match marks the window's middle, so the start lies half a window earlier, wrapped into
    // the recording.
    w.start = nonNegativeModulo (length - windowSize / 2 + match, length);
    w.increment = (std::uint32_t) (ratio * 65536.0f);
    w.phase = 0;
    w.done = w.halfPassed = w.nextScheduled = false;
    w.envelopeStep = 2.0f / (float) windowSize;

    // At most 12 semitones per placement.
    smoothedPitch += std::clamp (pitch - smoothedPitch, -12.0f, 12.0f);
    ratio = semitoneRatio (smoothedPitch);
    inverse = semitoneRatio (-smoothedPitch);

    const int target = (int) (semitoneRatio (60.0f * (size - 1.0f)) * 4096.0f); // 128..4,096
    if (std::abs (target - windowSize) > 64)
    {
        // Size moves 1/32 of the way per placement: from 2,048 towards 4,096 the first step gives
        // 2,112.
        windowSize += (target - windowSize) >> 5;
        windowSize = windowSize / 4 * 4;
    }

    // With a window of 2,048 and no transposition, 8,192 samples are kept out of the range. A
    // shorter recording gives 0, and the position then has no effect.
    const int range = std::max (0, length - 2 * windowSize - (int) (2.0f * (float) windowSize * inverse));
    // The window just placed reaches its middle at match, which is where its successor takes over,
    // so the next search compares against the audio from there.
    reference = match;
    candidate = channels[0].writeHead - (int) ((float) range * effectivePosition) - windowSize;
}

template <typename Format>
void StretchPlayer::renderWindow (const RecordingBuffer<Format>* channels, StretchWindow& w, float& left,
                                  float& right) noexcept
{
    // The envelope follows recording samples, not output frames: at double speed a window of 2,048
    // lasts 1,024 frames.
    const int j = (int) (w.phase >> 16);
    const float e = (float) j * w.envelopeStep;
    w.done = e >= 2.0f;
    w.halfPassed = e >= 1.0f;
    // A window that jumped past its end this frame contributes nothing rather than a negative gain.
    const float gain = (e < 1.0f ? e : std::max (0.0f, 2.0f - e)) * 0x1.0p-15f;
    const int length = channels[0].length;
    int index = w.start + j;
    // One subtraction is enough because start is already reduced; the window has to be shorter
    // than the recording.
    if (index >= length)
        index -= length;
    const float fraction = (float) (w.phase & 0xFFFFu) * (1.0f / 65536.0f);
    const float l = channels[0].readHermite (index, fraction) * gain;
    left += l;
    right += channelCount == 2 ? channels[1].readHermite (index, fraction) * gain : l;
    w.phase += w.increment;
}

template <typename Format>
void StretchPlayer::play (const RecordingBuffer<Format>* channels, const GranularParameters& p, float* wet,
                          int frames) noexcept
{
    ++blocksSinceTrigger;
    if (p.trigger)
    {
        ramp = 0.0f;
        // The glide takes as long as the last trigger gap, within 10 to 10,000 blocks. Triggers 20
        // blocks apart give a step of 0.05.
        rampStep = std::clamp (1.0f / (float) blocksSinceTrigger, 0.0001f, 0.1f);
        blocksSinceTrigger = 0;
    }
    ramp = std::min (ramp + rampStep, 1.0f);
    // A trigger sends playback to the oldest audio; it glides back to POSITION over one period.
    effectivePosition = p.position + (1.0f - p.position) * (1.0f - ramp);
    pitch = p.pitch;
    size = p.size;

    if (windows[0].done && windows[1].done)
    {
        scheduleWindow (channels, windows[0]);
        // Marks the idle window as already followed, so it cannot place a window over the one just
        // started.
        windows[1].nextScheduled = true;
    }

    for (int k = 0; k < frames; ++k)
    {
        float left = 0.0f, right = 0.0f;
        for (auto& w : windows)
            if (! w.done)
                renderWindow (channels, w, left, right);
        for (int i = 0; i < 2; ++i)
        {
            StretchWindow& w = windows[(std::size_t) i];
            if (w.halfPassed && ! w.nextScheduled)
            {
                w.nextScheduled = true;
                StretchWindow& other = windows[(std::size_t) (1 - i)];
                scheduleWindow (channels, other);
                // The new window starts at gain 0, so this call adds no sound, but it moves the
                // phase on so that both windows advance in this frame.
                if (! other.done)
                    renderWindow (channels, other, left, right);
            }
        }
        wet[2 * k] = left;
        wet[2 * k + 1] = right;
    }
}

template <typename Format> void StretchPlayer::search (const RecordingBuffer<Format>* channels) noexcept
{
    if (! searchDone)
    {
        // Longer windows and higher ratios are sampled more coarsely, which limits the bits: 2,048
        // samples at a step of 1.25 and 4,096 at 2.5 both come to about 1,638.
        const float f = std::clamp ((float) windowSize / 2048.0f, 1.0f, 2.0f);
        const auto step = (std::uint32_t) (std::max (1.25f, ratio) * f * 65536.0f);
        const int bits = collectSignBits (channels, channelCount, step, reference, windowSize, correlator->sourceBits(),
                                          sourceWordCapacity);
        collectSignBits (channels, channelCount, step, candidate - windowSize, 2 * windowSize,
                         correlator->destinationBits(), destinationWordCapacity);
        // The half window added here is the one scheduleWindow takes off again when it turns the
        // match into a start.
        correlator->startSearch (bits, candidate - windowSize + windowSize / 2, step);
        searchDone = true;
    }
    // Spreads the scoring over several calls: 1,600 bits give 416 candidates per call.
    const int count = correlator->getBitCount() / 4 + 16;
    for (int i = 0; i < count; ++i)
        correlator->evaluateNextCandidate();
}

// The template bodies live in this file, so other files can link only to the formats instantiated
// here; a new format needs its own lines.
template void StretchPlayer::play<Linear16Format> (const RecordingBuffer16*, const GranularParameters&, float*,
                                                   int) noexcept;
template void StretchPlayer::play<MuLawFormat> (const RecordingBufferMuLaw*, const GranularParameters&, float*,
                                                int) noexcept;
template void StretchPlayer::search<Linear16Format> (const RecordingBuffer16*) noexcept;
template void StretchPlayer::search<MuLawFormat> (const RecordingBufferMuLaw*) noexcept;

void LoopingPlayer::reset (int channels) noexcept
{
    *this = LoopingPlayer{};
    channelCount = channels;
}

namespace
{
// Hermite read at a 20.12 position, reduced into the ring first.
template <typename Format> float readAtFixed (const RecordingBuffer<Format>& b, std::int64_t position) noexcept
{
    const std::int64_t span = (std::int64_t) b.length * 4096;
    position %= span;
    // The remainder of a negative position is negative in C++. With a length of 1,000, one sample
    // before 0 becomes index 999.
    if (position < 0)
        position += span;
    return b.readHermite ((int) (position >> 12), (float) (position & 4095) * (1.0f / 4096.0f));
}
} // namespace

template <typename Format>
void LoopingPlayer::play (const RecordingBuffer<Format>* channels, const GranularParameters& p, float* wet,
                          int frames) noexcept
{
    const int length = channels[0].length;
    const int maxDelay = length - 64;
    // Stays 4 samples behind the write head, which leaves the interpolation recorded samples ahead
    // of the read point. The added length is removed again by readAtFixed.
    const std::int64_t headFixed = ((std::int64_t) channels[0].writeHead + length - 4) * 4096;

    auto readInto = [&] (float* frame, std::int64_t position, float weight)
    {
        const float l = readAtFixed (channels[0], position) * 0x1.0p-15f * weight;
        frame[0] += l;
        frame[1] += channelCount == 2 ? readAtFixed (channels[1], position) * 0x1.0p-15f * weight : l;
    };
    auto distance = [] (float d) { return (std::int64_t) (d * 4096.0f); };

    sinceTrigger += frames;
    // This test comes before the trigger, so a trigger after too long a gap measures 0 and holds
    // no loop. A held loop therefore never exceeds maxDelay.
    if (sinceTrigger > maxDelay)
    {
        loopLength = sinceTrigger = 0;
        heldLoop = false;
    }
    if (p.trigger)
    {
        loopLength = sinceTrigger;
        sinceTrigger = 0;
        heldLoop = loopLength > 128;
        savedPhase = loopPhase;
        // A phase of exactly 0 is the signal for the frozen branch to open a new loop.
        loopPhase = 0.0f;
    }

    std::fill (wet, wet + 2 * frames, 0.0f);
    if (! p.freeze)
    {
        for (int f = 0; f < frames; ++f)
        {
            const int k = frames - 1 - f;
            const float target = heldLoop ? (float) loopLength : (float) maxDelay * p.position;
            // Covers about 63 % of the distance in 20,000 frames; a moving delay bends the pitch
            // until it settles.
            delay += (target - delay) * 0.00005f;
            readInto (wet + 2 * f, headFixed - (std::int64_t) k * 4096 - distance (delay), 1.0f);
        }
        loopPhase = 0.0f;
        return;
    }

    const float maxDelayF = (float) maxDelay;
    float start = maxDelayF * p.position * 0.9375f + 64.0f;
    const float duration = heldLoop ? (float) loopLength : (0.99f * p.size * p.size * p.size + 0.01f) * maxDelayF;
    // Keeps the loop inside the recording by moving it towards the head. With maxDelay 10,000,
    // size 1 gives a duration of 10,000 and pushes start to 0.
    if (duration + start >= maxDelayF)
        start = maxDelayF - duration;
    const float speed = heldLoop ? 1.0f : semitoneRatio (p.pitch);

    for (int f = 0; f < frames; ++f)
    {
        const bool ranOut = loopDuration <= loopPhase;
        if (ranOut || loopPhase == 0.0f)
        {
            // The old loop keeps playing from where it was, under the crossfade.
            previousLoopPosition =
                loopStart + loopDuration - (ranOut ? loopDuration : std::min (savedPhase, loopDuration));
            // New settings take effect only here, after previousLoopPosition has been worked out
            // from the old ones.
            loopDuration = duration;
            loopStart = start;
            loopPhase = 0.0f;
            crossfadeLength = std::min (64.0f * speed, 64.0f);
        }
        // Advancing before the read leaves the phase above 0, so the next frame does not open
        // another loop.
        loopPhase += speed;
        const float fade = crossfadeLength == 0.0f ? 1.0f : std::clamp (loopPhase / crossfadeLength, 0.0f, 1.0f);
        readInto (wet + 2 * f, headFixed - distance (loopDuration - loopPhase + loopStart), fade);
        if (fade < 1.0f)
            readInto (wet + 2 * f, headFixed - distance (previousLoopPosition - loopPhase), 1.0f - fade);
    }
}

template void LoopingPlayer::play<Linear16Format> (const RecordingBuffer16*, const GranularParameters&, float*,
                                                   int) noexcept;
template void LoopingPlayer::play<MuLawFormat> (const RecordingBufferMuLaw*, const GranularParameters&, float*,
                                                int) noexcept;

} // namespace vemla::orvek
