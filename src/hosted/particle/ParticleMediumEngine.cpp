/*
 * Records the input plus filtered feedback into a medium's memory and plays it back as grains or
 * delay taps, frame by frame. Each output frame passes a high-pass and a smoother to become the
 * feedback of the next. Control targets are worked out once per block and approached linearly. The
 * half-rate engine wraps an inner medium engine: it decimates pairs of frames, halves the timing
 * data, runs the inner engine and interpolates the result back, using one shared filter table for
 * both directions.
 */
#include "hosted/particle/ParticleMediumEngine.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{

template <typename Format> void ParticleMediumEngine<Format>::init (std::uint8_t* memory, float nominalRate) noexcept
{
    recording.bind (memory);
    recording.reset();
    grains.init (nominalRate);
    filters.clear();
    pitchDrift.init (0.2f / nominalRate);
    inputLimiter.reset (1.0f / nominalRate, 0.95f);
    feedbackAmount = pitchRatio = filterControl = 0.0f;
    feedbackSignal = {};
    // A 40 Hz trapezoidal high-pass with damping 2.
    highPassG = (float) std::tan (std::numbers::pi * 40.0 / nominalRate);
    // Solves the filter's feedback loop in closed form, so process can compute the high-pass
    // output first. At 48 kHz g is about 0.00262 and this factor about 0.9948.
    highPassH = 1.0f / (1.0f + highPassG * (highPassG + 2.0f));
    highPassS1[0] = highPassS1[1] = highPassS2[0] = highPassS2[1] = 0.0f;
}

template <typename Format> void ParticleMediumEngine<Format>::restart() noexcept
{
    // Only the recording, the grains and the tap phases start over; feedback signal, high-pass
    // state and gliding controls carry on.
    recording.reset();
    grains.reset();
    filters.clearPhases();
}

template <typename Format>
void ParticleMediumEngine<Format>::process (const GrainTrigger* triggers, const DelayTapFrame* taps,
                                            const std::uint8_t* freezeFlags, const ParticleModulationSet& set,
                                            float feedback, const StereoFrame* in, StereoFrame* out, int n) noexcept
{
    constexpr auto character = mediumCharacter<Format>();
    const bool delayMode = taps != nullptr;
    const auto& pitch = set.pitch;
    // The drift advances only while no pitch cable is patched. It stays within -1..1, so an amount
    // of 0.5 wanders by up to 12 semitones either way.
    const float semitones =
        pitch.value + (pitch.cvPatched != 0 ? pitch.cv : pitchDrift.next (pitch.amount, n) * 24.0f * pitch.amount);
    const float pitchTarget = semitoneRatio (semitones);
    // An unpatched SIZE with amount 0 gives 0.5, the setting at which the tap filter does nothing.
    const float filterTarget =
        std::clamp (0.5f * (set.size.amount + 1.0f) + (set.size.cvPatched != 0 ? set.size.cv : 0.0f), 0.0f, 1.0f);
    const float frames = (float) n;
    const float feedbackStep = (feedback - feedbackAmount) / frames;
    const float pitchStep = (pitchTarget - pitchRatio) / frames;
    const float filterStep = (filterTarget - filterControl) / frames;

    for (int i = 0; i < n; ++i)
    {
        feedbackAmount += feedbackStep;
        const float f = feedbackAmount;
        const float gain = mediumFeedbackGain<Format> (f, delayMode);
        StereoFrame w{ in[i].left + gain * feedbackSignal.left, in[i].right + gain * feedbackSignal.right };

        // One gain from both channels, so limiting does not shift the stereo image.
        const float limit = inputLimiter.gainFor (w.left, w.right);
        w.left *= limit;
        w.right *= limit;
        if constexpr (character.saturation > 0.0f)
        {
            // Feedback also sets the blend from plain input to saturated mix: input 0.2, clipped
            // value 0.6 and f = 0.25 record 0.3. At f = 0 the plain input is recorded.
            w.left = in[i].left + (clampedSoftClip (character.saturation * w.left) - in[i].left) * f;
            w.right = in[i].right + (clampedSoftClip (character.saturation * w.right) - in[i].right) * f;
        }

        out[i] = {};
        // Recorded before playback, so the readers below see the recorder as it stands after this
        // frame.
        recording.record (w, freezeFlags[i] != 0);

        if (delayMode)
        {
            // These two glide in delay mode only; grains take their pitch from set, and the values
            // wait here for the next delay block.
            pitchRatio += pitchStep;
            filterControl += filterStep;
            renderDelayTaps (filters, recording, taps[i], pitchRatio, filterControl, out[i]);
        }
        else
            grains.processFrame (recording, triggers[i], set, out[i]);

        // The output's 40 Hz high-pass, smoothed, is the next frame's feedback.
        float* channels[2] = { &feedbackSignal.left, &feedbackSignal.right };
        const float x[2] = { out[i].left, out[i].right };
        const float g = highPassG;
        for (int c = 0; c < 2; ++c)
        {
            // Both integrator states must be read before they are updated below. Removing the low
            // end keeps a constant offset from building up round the feedback loop, and the
            // flushes keep decaying tails out of slow subnormal arithmetic.
            const float hp = (x[c] - (g + 2.0f) * highPassS1[c] - highPassS2[c]) * highPassH;
            const float bp = g * hp + highPassS1[c];
            const float lp = g * bp + highPassS2[c];
            highPassS1[c] = flushSubnormal (bp + g * hp);
            highPassS2[c] = flushSubnormal (lp + g * bp);
            *channels[c] = flushSubnormal (*channels[c] + (hp - *channels[c]) * character.smoothing);
        }
    }

    // Snaps to the exact targets, so rounding in the added steps does not pile up over blocks.
    feedbackAmount = feedback;
    if (delayMode)
    {
        pitchRatio = pitchTarget;
        filterControl = filterTarget;
    }
}

// The member templates are defined in this source file, so a format without a line here would fail
// to link.
template class ParticleMediumEngine<ParticleFormat16>;
template class ParticleMediumEngine<ParticleFormat12>;
template class ParticleMediumEngine<ParticleFormatMuLaw>;

// clang-format off
const std::array<float, 48> particleHalfRateTaps = [] {
    const float firstHalf[24] = {
        -0.00021437288f, -0.00041132435f, 0.00035500262f, 0.0011235888f, 0.00020137902f, -0.00213589f,
        -0.0019465361f, 0.002421958f, 0.005099674f, -0.0004847194f, -0.008638297f, -0.005137745f,
        0.010005974f, 0.014645018f, -0.0054193395f, -0.02582248f, -0.0091069555f, 0.033355214f,
        0.037021723f, -0.028024143f, -0.08416884f, -0.011926567f, 0.19550307f, 0.3837046f };
    std::array<float, 48> taps{};
    // Mirrors the half table: entry 0 goes to taps 0 and 47, entry 23 to 23 and 24. All 48 sum to
    // about 1, so a constant input keeps its level when decimated.
    for (int k = 0; k < 24; ++k)
        taps[(std::size_t) k] = taps[(std::size_t) (47 - k)] = firstHalf[k];
    return taps;
}();
// clang-format on

float ParticleDecimator::process (float first, float second) noexcept
{
    for (const float x : { first, second })
    {
        // Each sample is stored twice, 48 apart, so the sum can read 48 in a row without wrapping.
        // After cursor 0 comes 47: writes go to 47 and 95, reads cover 47 to 94, newest first.
        cursor = cursor > 0 ? cursor - 1 : 47;
        history[(std::size_t) cursor] = history[(std::size_t) cursor + 48] = x;
    }
    float y = 0.0f;
    for (int k = 0; k < 48; ++k)
        y += particleHalfRateTaps[(std::size_t) k] * history[(std::size_t) (cursor + k)];
    return y;
}

void ParticleInterpolator::process (float x, float& first, float& second) noexcept
{
    cursor = cursor > 0 ? cursor - 1 : 23;
    history[(std::size_t) cursor] = history[(std::size_t) cursor + 24] = x;
    float a = 0.0f, b = 0.0f;
    for (int k = 0; k < 24; ++k)
    {
        // Acts as if a zero stood between input samples: even taps meet the samples for the first
        // output, odd taps for the second, so no products with zero are computed.
        const float v = history[(std::size_t) (cursor + k)];
        a += particleHalfRateTaps[(std::size_t) (2 * k)] * v;
        b += particleHalfRateTaps[(std::size_t) (2 * k + 1)] * v;
    }
    // Even and odd taps each sum to about 0.5, so doubling restores the level.
    first = 2.0f * a;
    second = 2.0f * b;
}

void ParticleHalfRateMediumEngine::init (std::uint8_t* memory, float nominalRate) noexcept
{
    inner.init (memory, nominalRate);
    decimators = {};
    interpolators = {};
}

void ParticleHalfRateMediumEngine::process (const GrainTrigger* triggers, const DelayTapFrame* taps,
                                            const std::uint8_t* freezeFlags, const ParticleModulationSet& set,
                                            float feedback, const StereoFrame* in, StereoFrame* out, int n) noexcept
{
    constexpr int maxHalf = particleMaxBlockFrames / 2;
    // Works in pairs: 12 frames become 6, and an odd last frame is not processed.
    const int half = std::min (n / 2, maxHalf);
    std::array<std::uint8_t, maxHalf> halfFlags{};
    std::array<GrainTrigger, maxHalf> halfTriggers{};
    std::array<DelayTapFrame, maxHalf> halfTaps{};
    std::array<StereoFrame, maxHalf> halfIn{}, halfOut{};

    for (int j = 0; j < half; ++j)
    {
        const int a = 2 * j, b = 2 * j + 1;
        halfFlags[(std::size_t) j] = (freezeFlags[a] | freezeFlags[b]) != 0 ? 1 : 0;
        if (triggers != nullptr)
        {
            auto& t = halfTriggers[(std::size_t) j];
            t.trigger = (triggers[a].trigger | triggers[b].trigger) != 0 ? 1 : 0;
            // Offsets are rescaled to the double-length frame: 0.5 in the first frame becomes
            // 0.25, in the second 0.75. If both trigger, they merge into one launch at the first's
            // offset.
            t.offset = triggers[a].trigger != 0 ? triggers[a].offset / 2.0f
                                                : (triggers[b].trigger != 0 ? (1.0f + triggers[b].offset) / 2.0f : 0.0f);
            t.periodic = triggers[a].periodic;
        }
        else
        {
            // The pair shares the first frame's taps. Delays halve because the inner recording
            // advances one frame per two outside.
            halfTaps[(std::size_t) j] = taps[a];
            for (auto& tap : halfTaps[(std::size_t) j].taps)
                tap.delay /= 2;
        }
        halfIn[(std::size_t) j] = { decimators[0].process (in[a].left, in[b].left),
                                    decimators[1].process (in[a].right, in[b].right) };
    }

    // Keeps the null pointer on the same side, since the inner engine reads the mode from it.
    inner.process (triggers != nullptr ? halfTriggers.data() : nullptr, triggers != nullptr ? nullptr : halfTaps.data(),
                   halfFlags.data(), set, feedback, halfIn.data(), halfOut.data(), half);

    for (int j = 0; j < half; ++j)
    {
        // Each channel has its own interpolator, whose history runs on across blocks, so frames
        // must go through in order.
        interpolators[0].process (halfOut[(std::size_t) j].left, out[2 * j].left, out[2 * j + 1].left);
        interpolators[1].process (halfOut[(std::size_t) j].right, out[2 * j].right, out[2 * j + 1].right);
    }
}

} // namespace vemla::orvek
