// The sample players: one function per type. Positions are in frames of the file; the speed is in
// file frames per engine sample, so a file plays at its own rate whatever the engine's rate.
// Each stop gives one 1 ms end pulse; an unplayable binding silences a voice without one.

#include "modules/SamplePlayers.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vemla::orvek
{
namespace
{
constexpr double slowestSpeed = 1.0 / 64.0;
constexpr double fastestSpeed = 64.0;
constexpr float audioGainVolts = 5.0f;
constexpr float voiceOutputLimit = 10.0f;
constexpr float padMixLimit = 20.0f;
constexpr float sliceCvVoltsPerSlice = 1.4285714f; // 10 V over slices 0..7
constexpr float sliceIndexPerVolt = 0.7f;

struct StereoValue
{
    float left = 0.0f;
    float right = 0.0f;
};

// Linear interpolation between frame i0 and the next, both held below last (the end of the range
// being played).
StereoValue readFrames (const BoundSample& sample, double position, std::uint64_t last) noexcept
{
    const auto i0 = std::min ((std::uint64_t) std::max (std::floor (position), 0.0), last - 1);
    const auto i1 = std::min (i0 + 1, last - 1);
    const float t = (float) (position - (double) i0);
    const float* right = sample.channels == 2 && sample.right != nullptr ? sample.right : sample.left;
    return { sample.left[i0] + (sample.left[i1] - sample.left[i0]) * t, right[i0] + (right[i1] - right[i0]) * t };
}

// speed = 2^(octaves) x file rate / engine rate, limited to 1/64..64 frames per sample.
double playbackSpeed (double octaves, const BoundSample& sample, double engineRate) noexcept
{
    return std::clamp (std::exp2 (octaves) * sample.sampleRate / engineRate, slowestSpeed, fastestSpeed);
}

// 1 at the full level, or the level input's 0..10 V as 0..1 while a cable is connected.
float levelInputFactor (const PortValue& levelInput, int n) noexcept
{
    return levelInput.flag != 0 ? std::clamp (readInputChannel (levelInput, n) * 0.1f, 0.0f, 1.0f) : 1.0f;
}

void stopVoice (SamplePlayState& play, int n, std::uint32_t pulseSamples) noexcept
{
    play.playing[n] = 0;
    play.endPulse[n] = pulseSamples;
}

void silenceVoice (SamplePlayState& play, int n) noexcept
{
    play.playing[n] = 0;
    play.endPulse[n] = 0;
}

// High while the countdown runs, which then counts down by one.
float endPulseVolts (SamplePlayState& play, int n) noexcept
{
    if (play.endPulse[n] == 0)
        return 0.0f;
    --play.endPulse[n];
    return gateHighVolts;
}

struct Window
{
    std::uint64_t start = 0; // first frame
    std::uint64_t end = 0; // one past the last frame; at least start + 2
};

// One step of a windowed voice: the step after reading, then a wrap back into the window
// (looping) or a stop at the window's far end.
void advanceInWindow (SamplePlayState& play, int n, double speed, bool backwards, bool loop, Window window,
                      std::uint32_t pulseSamples) noexcept
{
    auto& position = play.position[n];
    position += backwards ? -speed : speed;
    const bool leftWindow = backwards ? position < (double) window.start : position >= (double) window.end;
    if (! leftWindow)
        return;
    if (loop)
        position = wrapIntoWindow (position, (double) window.start, (double) window.end);
    else
        stopVoice (play, n, pulseSamples);
}

bool outsideWindow (double position, Window window) noexcept
{
    return position < (double) window.start || position >= (double) window.end;
}

// A trigger starts the voice at the window's first frame, or its last when playing backwards.
void startVoice (SamplePlayState& play, int n, Window window, bool backwards) noexcept
{
    play.position[n] = backwards ? (double) (window.end - 1) : (double) window.start;
    play.playing[n] = 1;
    play.endPulse[n] = 0;
}

void writeVoice (PortArray& outputs, int n, float gain, StereoValue value) noexcept
{
    outputs[0].voltages[n] = clampFinite (gain * value.left, -voiceOutputLimit, voiceOutputLimit);
    outputs[1].voltages[n] = clampFinite (gain * value.right, -voiceOutputLimit, voiceOutputLimit);
}
} // namespace

double wrapIntoWindow (double position, double start, double end) noexcept
{
    const double length = end - start;
    double offset = std::fmod (position - start, length);
    if (offset < 0.0)
        offset += length;
    if (offset >= length) // a tiny negative offset plus the length rounds to the length itself
        offset = 0.0;
    return std::min (start + offset, std::nextafter (end, start));
}

void processClipCell (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& play = m.slot.play;
    const auto& sample = sampleSlotAt (m.slot, 0);
    const bool playable = SampleSlotView::isValid (sample);
    const auto pulseSamples = (std::uint32_t) m.engine.timing.samples1ms;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5 });
    setOutputChannels (m.outputs, { 0, 1, 2 }, count);

    for (int n = 0; n < count; ++n)
    {
        const float trigger = readInputChannel (m.inputs[0], n);
        if (! playable)
        {
            play.lastTrigger[n] = trigger;
            silenceVoice (play, n);
            if (n == 0)
                storeReadout (m.readoutWord(), 0.0f);
            continue;
        }

        const bool triggered = risingEdge (trigger, play.lastTrigger[n]);
        const float startFraction = std::clamp (readInputChannel (m.inputs[2], n) * 0.1f + p[0], 0.0f, 0.999999f);
        const float endFraction = std::clamp (readInputChannel (m.inputs[3], n) * 0.1f + p[1], 0.0f, 1.0f);

        // The window always holds at least two frames (products in single precision, so that an
        // end of 0.1 on 1,000 frames is frame 100).
        const auto frames = sample.frames;
        Window window;
        window.start = std::min ((std::uint64_t) std::floor (startFraction * (float) frames), frames - 2);
        window.end = std::clamp ((std::uint64_t) std::ceil (endFraction * (float) frames), window.start + 2, frames);

        // The direction gate flips the reverse switch.
        const bool backwards = (p[5] >= 0.5f) != isGateHigh (readInputChannel (m.inputs[5], n));
        auto& position = play.position[n];

        if (triggered)
            startVoice (play, n, window, backwards);

        if (play.playing[n] != 0)
        {
            if (outsideWindow (position, window))
            {
                stopVoice (play, n, pulseSamples); // the window moved past the voice
            }
            else
            {
                const auto value = readFrames (sample, position, window.end);
                const float gain = p[3] * audioGainVolts * levelInputFactor (m.inputs[4], n);
                writeVoice (m.outputs, n, gain, value);

                const double octaves = (double) readInputChannel (m.inputs[1], n) + (double) p[2] / 12.0;
                advanceInWindow (play, n, playbackSpeed (octaves, sample, m.engine.sampleRate), backwards,
                                 p[4] >= 0.5f, window, pulseSamples);
            }
        }

        m.outputs[2].voltages[n] = endPulseVolts (play, n);

        if (n == 0)
        {
            const float where = play.playing[0] != 0 ? std::clamp ((float) (position / (double) frames), 0.0f, 1.0f)
                                                     : 0.0f;
            storeReadout (m.readoutWord(), where);
        }
    }
}

void processSliceHarbor (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& play = m.slot.play;
    const auto& sample = sampleSlotAt (m.slot, 0);
    const bool playable = SampleSlotView::isValid (sample);
    const auto pulseSamples = (std::uint32_t) m.engine.timing.samples1ms;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5, 6 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3 }, count);

    for (int n = 0; n < count; ++n)
    {
        // A playing voice keeps the slice it was triggered with (latched in auxC).
        auto& voice = channelStateAt (m.slot, n);
        const int requested = std::clamp (
            (int) std::lround (readInputChannel (m.inputs[1], n) * sliceIndexPerVolt + p[0]), 0, 7);
        const bool triggered = risingEdge (readInputChannel (m.inputs[0], n), play.lastTrigger[n]);
        if (triggered)
            voice.auxC.setInt (requested);
        const int slice = play.playing[n] != 0 && voice.auxC.asInt() >= 0 ? std::clamp (voice.auxC.asInt(), 0, 7)
                                                                           : requested;

        m.outputs[3].voltages[n] = (float) slice * sliceCvVoltsPerSlice;
        if (n == 0)
            storeReadout (m.readoutWord(), (float) (slice + 1));

        if (! playable)
        {
            silenceVoice (play, n);
            continue;
        }

        // Slice bounds in whole frames, then the trims inside them (products in single precision).
        const auto frames = sample.frames;
        const auto sliceStart = std::min (frames * (std::uint64_t) slice / 8, frames - 2);
        const auto sliceEnd = std::clamp (frames * (std::uint64_t) (slice + 1) / 8, sliceStart + 2, frames);
        const auto length = sliceEnd - sliceStart;
        const float startTrim = std::clamp (readInputChannel (m.inputs[3], n) * 0.045f + p[1], 0.0f, 0.45f);
        const float endTrim = std::clamp (readInputChannel (m.inputs[4], n) * 0.045f + p[2], 0.0f, 0.45f);

        Window window;
        window.start = std::min (sliceStart + (std::uint64_t) std::floor (startTrim * (float) length), sliceEnd - 2);
        window.end = std::clamp (sliceEnd - (std::uint64_t) std::floor (endTrim * (float) length), window.start + 2,
                                 sliceEnd);

        // Each slice has its own direction switch, which the direction gate flips.
        const bool backwards = (p[7 + slice] >= 0.5f) != isGateHigh (readInputChannel (m.inputs[6], n));
        auto& position = play.position[n];

        if (triggered)
            startVoice (play, n, window, backwards);

        if (play.playing[n] != 0)
        {
            if (outsideWindow (position, window))
            {
                stopVoice (play, n, pulseSamples);
            }
            else
            {
                const auto value = readFrames (sample, position, window.end);

                // A linear fade over D frames at both ends of the window, D at most half the window.
                const double fadeFrames = std::min ((double) p[6] * sample.sampleRate,
                                                    (double) (window.end - window.start) * 0.5);
                float fade = 1.0f;
                if (fadeFrames > 0.5)
                {
                    const double edgeDistance = std::min ((double) window.end - 1.0 - position,
                                                          position - (double) window.start);
                    fade = std::clamp ((float) (edgeDistance / fadeFrames), 0.0f, 1.0f);
                }

                const float gain = p[4] * fade * audioGainVolts * levelInputFactor (m.inputs[5], n);
                writeVoice (m.outputs, n, gain, value);

                const double octaves = (double) readInputChannel (m.inputs[2], n) + (double) p[3] / 12.0;
                advanceInWindow (play, n, playbackSpeed (octaves, sample, m.engine.sampleRate), backwards,
                                 p[5] >= 0.5f, window, pulseSamples);
            }
        }

        m.outputs[2].voltages[n] = endPulseVolts (play, n);
    }
}

void processHitConstellation (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& play = m.slot.play;
    auto& first = channelStateAt (m.slot, 0);
    const auto pulseSamples = (std::uint32_t) m.engine.timing.samples1ms;
    const double tuneOctaves = (double) std::clamp (p[1], -24.0f, 24.0f) / 12.0;
    const float master = std::clamp (p[2], 0.0f, 1.0f);

    StereoValue mix;
    for (int pad = 0; pad < samplesPerModule; ++pad)
    {
        const auto& sample = sampleSlotAt (m.slot, pad);
        const bool playable = SampleSlotView::isValid (sample);

        // Pads play once from the start to the end; a new trigger restarts the pad.
        if (risingEdge (m.inputs[(size_t) pad].voltages[0], play.lastTrigger[pad]) && playable)
        {
            play.position[pad] = 0.0;
            play.playing[pad] = 1;
            play.endPulse[pad] = 0;
            first.auxC.setInt (pad);
        }

        if (! playable)
        {
            silenceVoice (play, pad);
            continue;
        }

        if (play.playing[pad] != 0)
        {
            auto& position = play.position[pad];
            const auto frames = sample.frames;
            if (position >= (double) frames)
            {
                stopVoice (play, pad, pulseSamples);
            }
            else
            {
                const auto value = readFrames (sample, position, frames);
                const float gain = std::clamp (p[3 + pad], 0.0f, 1.0f) * master * audioGainVolts;
                mix.left += gain * value.left;
                mix.right += gain * value.right;
                position += playbackSpeed (tuneOctaves, sample, m.engine.sampleRate);
                if (position >= (double) frames)
                    stopVoice (play, pad, pulseSamples);
            }
        }

        m.outputs[(size_t) (2 + pad)].voltages[0] = endPulseVolts (play, pad);
    }

    m.outputs[0].voltages[0] = clampFinite (mix.left, -padMixLimit, padMixLimit);
    m.outputs[1].voltages[0] = clampFinite (mix.right, -padMixLimit, padMixLimit);

    const int lastPad = first.auxC.asInt();
    const int shown = lastPad >= 0 ? std::clamp (lastPad, 0, 7) : std::clamp ((int) std::lround (p[0]), 0, 7);
    storeReadout (m.readoutWord(), (float) (shown + 1));
}

} // namespace vemla::orvek
