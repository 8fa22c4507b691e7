// impulse-terrain: per voice, edges and choke, the start of both contours, one-pole smoothing of
// accent, level, terrain, motion and width, the contours, choke and hold gains, the two bank reads
// at the chosen harmonic level, a 5 Hz high-pass on mid and side, and the stereo mix.

#include "modules/ImpulseTerrain.h"

#include "engine/ModuleSnapshots.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/PrismWavetableBank.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The entries are port indices. processImpulseTerrain lists them again as 0 to 8 when it counts
// channels, so an input added here must join that list or its width is ignored.
enum Input
{
    inTrigger,
    inPitch,
    inAccent,
    inChoke,
    inXCv,
    inYCv,
    inAmpTimeCv,
    inToneTimeCv,
    inMotionCv
};

enum Output
{
    outLeft,
    outRight,
    outRaw,
    outAmp,
    outTone,
    outEnd
};

// Each entry indexes both the slot's parameters and smoothing.values, which holds 18. An entry
// must appear in smoothedParameters or in rawParameters, or its value stays 0.
enum Parameter
{
    pFrequency,
    pFine,
    pX,
    pY,
    pAmpTime,
    pAmpRise,
    pAmpCurve,
    pToneTime,
    pToneCurve,
    pMotion,
    pXDepth,
    pYDepth,
    pTravel,
    pWidth,
    pSweep,
    pAccent,
    pLevel,
    pMode
};

// The smoothed parameters in smoother order; frequency and the two times ramp exponentially.
constexpr int smoothedParameters[impulseTerrainSmoothedCount] = { pFrequency, pFine,     pAmpTime,   pAmpRise,
                                                                  pAmpCurve,  pToneTime, pToneCurve, pXDepth,
                                                                  pYDepth,    pTravel,   pSweep };
// Terrain, motion, width, accent and level skip the parameter smoothers because every voice
// follows them with its own one-pole step once any CV is added. The mode is only rounded to a
// choice.
constexpr int rawParameters[] = { pX, pY, pMotion, pWidth, pAccent, pLevel, pMode };
// Bits go by position in smoothedParameters, not by parameter index: 0 is pFrequency, 2 is
// pAmpTime, 5 is pToneTime. Reordering that table means changing this mask with it.
constexpr std::uint32_t exponentialSmoothers = (1u << 0) | (1u << 2) | (1u << 5);

constexpr float outputLimit = 10.0f;
constexpr float highPassLimit = 4.0f;

// Rounding down instead of toward zero wraps negative arguments too: -0.25 gives 0.75.
double frac (double x) noexcept
{
    return x - std::floor (x);
}

// A one-pole step that settles on its target instead of trailing into subnormals.
void follow (float& smoothed, float target, float coefficient) noexcept
{
    smoothed = flushSubnormal (smoothed + (target - smoothed) * coefficient);
}

// A linear step that cannot overshoot, so the value lands exactly on the target and stays there.
// The choke and hold gains depend on this to reach a true 0 or 1.
void moveToward (float& value, float target, float maxStep) noexcept
{
    value = value < target ? std::min (value + maxStep, target) : std::max (value - maxStep, target);
}

// One octave of time per volt; exactly 0 V leaves the parameter alone.
float contourSeconds (float cvVolts, float seconds) noexcept
{
    // With 0.5 s set, +1 V gives 1 s and -1 V gives 0.25 s. The clamp to ten octaves bounds the
    // factor before the result is held to 1 ms to 120 s.
    const float scale = cvVolts == 0.0f ? 1.0f : std::exp2 (std::clamp (cvVolts, -10.0f, 10.0f));
    return std::clamp (scale * seconds, 0.001f, 120.0f);
}

// Leaves the contour idle, so the next advance returns false and reports no end. Whoever silences
// a contour must therefore start the end pulse itself.
void silenceContour (ImpulseEnvelope& contour) noexcept
{
    contour.position = 1.0;
    contour.output = 0.0f;
    contour.crossfadeLeft = 0;
    contour.stage = 0;
    contour.active = 0;
}

float lerp (float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}
} // namespace

// The position moves by one sample's share of the current duration, so changing the time
// mid-contour alters the speed of what remains without a jump. At 48 kHz and 0.5 s the step is
// 1/24000.
bool ImpulseEnvelope::advance (float seconds, float rise, float power, double sampleRate) noexcept
{
    // An idle contour returns false, which keeps the end report to a single sample.
    if (active == 0)
    {
        output = 0.0f;
        stage = 0;
        return false;
    }

    position = std::min (position + 1.0 / ((double) std::clamp (seconds, 0.001f, 120.0f) * sampleRate), 1.0);
    if (position >= 1.0)
    {
        output = 0.0f;
        crossfadeLeft = 0;
        stage = 0;
        active = 0;
        return true;
    }

    // The clamp keeps both divisors below away from 0. With a rise of 0.25, position 0.625 is in
    // the decay and gives x = 0.375 / 0.75 = 0.5; a power of 2 then gives 0.25.
    const float r = std::clamp (rise, 0.01f, 0.8f);
    stage = (double) r > position ? 1 : 2;
    const double x = stage == 1 ? position / r : (1.0 - position) / (1.0 - r);
    float y = std::pow (std::clamp ((float) x, 0.0f, 1.0f), power);

    // The first sample after a restart gives the old value exactly, then a linear crossfade.
    if (crossfadeLeft > 0)
    {
        // At 48 kHz m is 24, so a remaining count of 24 gives u = 0 and a count of 1 gives 23/24.
        // A restart count above m would hold the old value until the count falls below m.
        const long m = std::max (std::lround (sampleRate * 0.0005), 1L);
        const float u = std::clamp (1.0f - (float) crossfadeLeft / (float) m, 0.0f, 1.0f);
        y = lerp (crossfadeStart, y, u);
        --crossfadeLeft;
    }
    output = flushSubnormal (y);
    return false;
}

// The current output must be captured before the contour moves again, since it is where the
// crossfade begins. A contour that has ended has output 0 and so fades in from silence.
void restartContourSegment (ImpulseEnvelope& contour, std::int32_t crossfadeSamples) noexcept
{
    contour.crossfadeStart = contour.output;
    contour.crossfadeLeft = crossfadeSamples;
    contour.position = 0.0;
    contour.stage = 1;
    contour.active = 1;
}

// Runs once per sample, ahead of the voices, which all read the same values. Smoothers are stored
// in smoother order but values by parameter index, so the table translates between them.
void ImpulseTerrainSmoothers::advance (const float* parameters, std::int32_t rampSamples) noexcept
{
    float targets[impulseTerrainSmoothedCount];
    for (int i = 0; i < impulseTerrainSmoothedCount; ++i)
        targets[i] = parameters[smoothedParameters[i]];
    advanceSmoothers (smoothers, targets, rampSamples, exponentialSmoothers);

    for (int i = 0; i < impulseTerrainSmoothedCount; ++i)
        values[smoothedParameters[i]] = smoothers[i].output;
    for (int index : rawParameters)
        values[index] = parameters[index];

    // The exact comparison saves an exp2 on each sample in which the curve rests. A curve of 1
    // gives power 4, and -1 gives 0.25.
    if (values[pAmpCurve] != ampCurveSeen)
    {
        ampCurveSeen = values[pAmpCurve];
        ampPower = std::exp2 (2.0f * ampCurveSeen);
    }
    if (values[pToneCurve] != toneCurveSeen)
    {
        toneCurveSeen = values[pToneCurve];
        tonePower = std::exp2 (2.0f * toneCurveSeen);
    }
}

// Computes one sample for every voice. Within a voice the order matters: edges decide the start,
// the start must precede the contours, and the contour outputs feed the read positions, pitch,
// gain and envelope outputs of the same sample.
void processImpulseTerrain (ModuleContext& m) noexcept
{
    const auto& in = m.inputs;
    auto& out = m.outputs;
    auto& state = m.slot.state<ImpulseTerrainState>();
    const auto& timing = m.engine.timing;
    const double rate = m.engine.sampleRate;

    const int count = polyphonicChannelCount (in, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    setOutputChannels (out, { 0, 1, 2, 3, 4, 5 }, count);

    auto& smoothing = state.smoothing;
    smoothing.advance (m.slot.parameters, timing.samples5ms);
    const float* p = smoothing.values;
    const int mode = std::clamp ((int) std::lround (p[pMode]), 0, 2);

    // Returning here leaves the voices untouched, previous trigger included, while the smoothers
    // have already moved on. A trigger that rises meanwhile and stays high still counts as an edge
    // once a bank is present.
    const PrismWavetableBank* bank = m.engine.wavetables.get();
    if (bank == nullptr)
        return;

    const float c1 = timing.onePole1ms;
    // At 48 kHz this caps the pitch at 19200 Hz, below the Nyquist frequency.
    const float highestHz = (float) (0.4 * rate);
    const float toneRise = 0.12f; // plus 0.08 x smoothed motion, per voice

    for (int n = 0; n < count; ++n)
    {
        auto& voice = state.voices[n];

        // 1. Edges. A choke edge counts only while the voice sounds.
        const float trigger = readInputChannel (in[inTrigger], n);
        const float choke = readInputChannel (in[inChoke], n);
        const bool triggerEdge = isGateHigh (trigger) && ! isGateHigh (voice.previousTrigger);
        const bool chokeHigh = isGateHigh (choke);
        // Hold gain counts as sounding because in mode 2 a voice is audible after both contours
        // have ended.
        if (chokeHigh && ! isGateHigh (voice.previousChoke) &&
            (voice.amp.active != 0 || voice.tone.active != 0 || voice.holdGain > 0.0f))
            voice.chokeCountdown = timing.samples3ms;
        // Stored after both edge tests and before the start test, so a trigger edge that arrives
        // while the choke blocks a start is dropped, not kept for later.
        voice.previousTrigger = trigger;
        voice.previousChoke = choke;

        // 2, 3. Start: a trigger edge, or in mode 1 an ended amplitude contour.
        const float accentNow = std::clamp (readInputChannel (in[inAccent], n) * 0.1f + p[pAccent], 0.0f, 1.0f);
        // In mode 1 the contour ends further down in one sample and restarts here in the next. A
        // high choke or a running countdown stops the loop, which resumes by itself after release.
        if (! chokeHigh && voice.chokeCountdown == 0 && (triggerEdge || (mode == 1 && voice.amp.active == 0)))
        {
            // A fresh strike starts the wave from 0; a retrigger of a sounding voice keeps it.
            if (voice.amp.active == 0 && voice.holdGain < 0.0001f)
            {
                // The high-pass memory is cleared with the phase so that nothing of the last
                // strike leaks into the new one. In mode 1 each pass of the loop comes through
                // here too, once the hold gain is gone.
                voice.phase = 0.0;
                voice.previousMid = voice.previousSide = 0.0f;
                voice.highPassedMid = voice.highPassedSide = 0.0f;
            }
            // Outside mode 2 this value holds until the next start, so moving the accent in
            // between does not change a strike already under way.
            voice.latchedAccent = accentNow;
            restartContourSegment (voice.amp, timing.samplesHalfMs);
            restartContourSegment (voice.tone, timing.samplesHalfMs);
        }

        // 4, 5. Accent (followed continuously in mode 2), level, terrain, motion and width.
        follow (voice.smoothedAccent, mode == 2 ? accentNow : voice.latchedAccent, c1);
        follow (voice.smoothedLevel, std::clamp (p[pLevel], 0.0f, 1.0f), c1);
        // Terrain CV covers the full range in 10 V; motion CV, at 0.2 per volt, moves by 1 for 5
        // V.
        follow (voice.smoothedX, std::clamp (readInputChannel (in[inXCv], n) * 0.1f + p[pX], 0.0f, 1.0f), c1);
        follow (voice.smoothedY, std::clamp (readInputChannel (in[inYCv], n) * 0.1f + p[pY], 0.0f, 1.0f), c1);
        follow (voice.smoothedMotion,
                std::clamp (readInputChannel (in[inMotionCv], n) * 0.2f + p[pMotion], -1.0f, 1.0f), c1);
        follow (voice.smoothedWidth, std::clamp (p[pWidth], 0.0f, 1.0f), c1);
        // A one-pole step only creeps towards 0. Snapping makes the spread exactly 0, so left and
        // right become identical.
        if (p[pWidth] == 0.0f && voice.smoothedWidth < 0.00001f)
            voice.smoothedWidth = 0.0f;

        // 6, 7. Contours.
        const float ampSeconds = contourSeconds (readInputChannel (in[inAmpTimeCv], n), p[pAmpTime]);
        const float toneSeconds = contourSeconds (readInputChannel (in[inToneTimeCv], n), p[pToneTime]);
        const bool ended = voice.amp.advance (ampSeconds, p[pAmpRise], smoothing.ampPower, rate);
        // The attack share runs from 0.04 to 0.20 as motion goes from -1 to 1. The return value is
        // dropped because only the amplitude contour drives the end output.
        voice.tone.advance (toneSeconds, toneRise + 0.08f * voice.smoothedMotion, smoothing.tonePower, rate);
        // During a choke the countdown below marks the end, so a contour that happens to finish in
        // those 3 ms must not mark it as well.
        if (ended && voice.chokeCountdown == 0)
            voice.endCountdown = timing.samples1ms;

        // 8. Choke: fade out over 3 ms, then silence both contours and mark the end.
        moveToward (voice.chokeGain, ! chokeHigh && voice.chokeCountdown <= 0 ? 1.0f : 0.0f, timing.inverse3ms);
        // A running countdown also holds the gain target at 0, so a choke released early still
        // completes its fade. The gain climbs back only once the countdown is 0 and the choke
        // input is low.
        if (voice.chokeCountdown > 0 && --voice.chokeCountdown == 0)
        {
            silenceContour (voice.amp);
            silenceContour (voice.tone);
            voice.chokeGain = 0.0f;
            voice.endCountdown = timing.samples1ms;
        }

        // 9. Hold (mode 2) keeps the level up while the contours move the timbre.
        moveToward (voice.holdGain, mode == 2 ? 1.0f : 0.0f, timing.rampStep2ms);

        // 10. Read positions and the second read's phase offset.
        const float a = voice.amp.output;
        const float t = voice.tone.output;
        const float readX = std::clamp (t * p[pXDepth] * voice.smoothedAccent + voice.smoothedX, 0.0f, 1.0f);
        // Motion blends the contour that drives Y: 0 takes the tone contour, 1 the amplitude
        // contour, and -1 extrapolates to 2t - a. The clamp keeps the sum on the terrain.
        const float readY = std::clamp (
            lerp (t, a, voice.smoothedMotion) * p[pYDepth] * voice.smoothedAccent + voice.smoothedY, 0.0f, 1.0f);
        // With travel and motion at 1 the offset goes from 0.125 at t = 0 to 0.375 at t = 1. With
        // either at 0 it rests at a quarter cycle.
        const float offset =
            0.25f + 0.125f * std::clamp (p[pTravel], 0.0f, 1.0f) * (2.0f * t - 1.0f) * voice.smoothedMotion;

        // 11. Frequency: the amplitude contour bends the pitch by up to the sweep.
        const float exponent = p[pFine] / 1200.0f + std::clamp (readInputChannel (in[inPitch], n), -12.0f, 12.0f) +
                               a * p[pSweep] * voice.smoothedAccent / 12.0f;
        // The exponent is in octaves: fine is in cents, pitch in volts and the sweep in semitones.
        // A sweep of 12 at full contour and accent raises the pitch by one octave.
        const float f = std::clamp (p[pFrequency] * std::exp2 (exponent), 1.0f, highestHz);
        voice.phase = frac (voice.phase + (double) f / rate);

        // 12. Level: one below the one that would just fit the faster of the two reads.
        const double secondReadHz = std::fabs ((double) (offset - voice.previousPhaseOffset) * rate - (double) f);
        voice.previousPhaseOffset = offset;
        // At 48 kHz and 2400 Hz with a still offset, 21600 / 2400 = 9, whose log2 is 3.17, so the
        // level is 2.17: levels 2 and 3 mixed with fraction 0.17. A moving offset shifts the
        // second read's speed, hence the larger of the two.
        const double level =
            std::clamp (std::log2 (std::max (0.45 * rate / std::max (secondReadHz, (double) f), 1.0)) - 1.0, 0.0, 6.0);
        const auto lower = (std::size_t) std::floor (level);
        const auto upper = std::min<std::size_t> (lower + 1, prismLevelCount - 1);
        const auto fraction = (float) (level - (double) lower);

        // 13. The second read runs backwards over the mirrored terrain.
        const float first = readWavetable (*bank, lower, upper, fraction, voice.phase, readX, readY);
        const float second =
            readWavetable (*bank, lower, upper, fraction, (double) offset - voice.phase, 1.0f - readX, 1.0f - readY);
        // At full width left becomes the first read and right the second; at width 0 both carry
        // their mean.
        const float mid = (first + second) * 0.5f;
        const float side = (first - second) * 0.5f;

        // 14. 5 Hz high-pass: y = x - x' + p y'.
        const float pole = timing.pole5Hz;
        voice.highPassedMid = flushSubnormal (
            clampFinite (mid - voice.previousMid + pole * voice.highPassedMid, -highPassLimit, highPassLimit));
        voice.highPassedSide = flushSubnormal (
            clampFinite (side - voice.previousSide + pole * voice.highPassedSide, -highPassLimit, highPassLimit));
        // Updated only after the filters have used the old values, which the difference x - x'
        // needs.
        voice.previousMid = mid;
        voice.previousSide = side;

        // 15, 16. Outputs.
        const float gain =
            lerp (a, 1.0f, voice.holdGain) * voice.smoothedAccent * voice.smoothedLevel * voice.chokeGain * 5.0f;
        const float spread = voice.smoothedWidth * voice.highPassedSide;
        // Neither level nor hold enters here, so in mode 2 this output still falls to 0 while the
        // sound is held.
        const float ampEnv = flushSubnormal (a * voice.smoothedAccent * voice.chokeGain * 10.0f);
        const float toneEnv = flushSubnormal (t * voice.chokeGain * 10.0f);
        out[outLeft].voltages[n] =
            flushSubnormal (clampFinite ((voice.highPassedMid + spread) * gain, -outputLimit, outputLimit));
        out[outRight].voltages[n] =
            flushSubnormal (clampFinite ((voice.highPassedMid - spread) * gain, -outputLimit, outputLimit));
        // Taken before the high-pass and all gains, so it keeps running when the voice is silent
        // or choked.
        out[outRaw].voltages[n] = flushSubnormal (first * 5.0f);
        out[outAmp].voltages[n] = ampEnv;
        out[outTone].voltages[n] = toneEnv;
        // Raising negatives to 0 first matters because the conversion to unsigned would turn -1
        // into a huge count.
        auto endLeft = (std::uint32_t) std::max (voice.endCountdown, 0);
        out[outEnd].voltages[n] = stepPulse (endLeft);
        voice.endCountdown = (std::int32_t) endLeft;

        // The display and the readout follow the first voice alone; the readout is its clamped
        // frequency in Hz.
        if (n == 0)
        {
            storeReadout (m.readoutWord(), f);
            auto& display = m.slot.display<TerrainDisplaySource>();
            display.ampPosition = (float) voice.amp.position;
            display.tonePosition = (float) voice.tone.position;
            display.ampRise = p[pAmpRise];
            display.smoothedMotion = voice.smoothedMotion;
            display.ampCurve = p[pAmpCurve];
            display.toneCurve = p[pToneCurve];
            display.smoothedAccent = voice.smoothedAccent;
            display.chokeGain = voice.chokeGain;
            display.chokeCountdown = voice.chokeCountdown;
            display.ampStage = voice.amp.stage;
            display.toneStage = voice.tone.stage;
        }
    }
}

} // namespace vemla::orvek
