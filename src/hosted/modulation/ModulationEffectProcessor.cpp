/*
 * Runs one sample of a modulated stereo delay. The LFO and wander phases give each side and voice
 * its own delay, the lines are read there, and the weighted sum becomes the wet signal and, after
 * a tone and a low-cut filter, the feedback written back with the dry input. Both lines are read
 * before either is written, so crossed feedback uses values of the same sample for both sides.
 * process picks the processAs instance for the type, and the role tables tell that shared body
 * which parameter to read. setSampleRate must size the lines before the first process call, and
 * reset makes the next sample jump to its targets instead of gliding.
 */
#include "hosted/modulation/ModulationEffectProcessor.h"

#include "hosted/common/HostedMath.h"
#include "hosted/modulation/BlendLfoShape.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
enum Input
{
    leftIn,
    rightIn,
    rateCv,
    depthCv,
    characterCv,
    mixCv,
    resetIn,
};

// Where each type keeps each parameter; -1 where the type has none.
struct ParameterRoles
{
    int smoothed, rate, delay, depth, feedback, tone, stereo, mix, lowCut, shape, polarity, level, voices, spread,
        width, wander, ensemble;
};

// The numbers follow the field order of ParameterRoles, so a new field needs its entry at the same
// place in all three rows. A -1 reads as 0 later on: drift-ensemble has no feedback role and
// therefore no feedback.
constexpr ParameterRoles chromeRoles{ 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -1, -1, -1, -1 };
constexpr ParameterRoles velvetRoles{ 11, 0, 1, 2, 6, 5, -1, 7, -1, -1, -1, 9, 3, 4, 8, 10, -1 };
constexpr ParameterRoles driftRoles{ 10, 0, 2, 1, -1, 9, 5, 7, -1, 6, -1, 8, -1, -1, -1, 4, 3 };

constexpr const ParameterRoles& rolesOf (ModuleType type) noexcept
{
    if (type == ModuleType::velvetChoir)
        return velvetRoles;
    if (type == ModuleType::driftEnsemble)
        return driftRoles;
    // Also the answer for noType, so processAs has valid indices without a claimed type.
    return chromeRoles;
}

constexpr float lineLimit = 12.0f, outputLimit = 20.0f;
constexpr double twoPi = 2.0 * std::numbers::pi;

// Four-point Lagrange interpolation at f between x0 and x1.
double lagrange (double xm1, double x0, double x1, double x2, double f) noexcept
{
    // The four weights add up to 1. At f = 0 only x0 remains; at f = 0.5 they are -0.0625, 0.5625,
    // 0.5625 and -0.0625.
    return x0 * (f - 1.0) * (f + 1.0) * (f - 2.0) / 2.0 - xm1 * f * (f - 1.0) * (f - 2.0) / 6.0 -
           x1 * f * (f + 1.0) * (f - 2.0) / 2.0 + x2 * (f - 1.0) * f * (f + 1.0) / 6.0;
}

// Four-point Lagrange interpolation delay samples back (at least 2, at most length - 4, so the
// four taps i - 1 .. i + 2 stay inside the line).
double readLagrange (const DelayLine& line, double delay) noexcept
{
    // Truncation splits the delay: 7.25 gives i = 7 and f = 0.25, so samples 6 to 9 back are read.
    const auto i = (std::uint64_t) delay;
    return lagrange (line.sampleBack (i - 1), line.sampleBack (i), line.sampleBack (i + 1), line.sampleBack (i + 2),
                     delay - (double) i);
}

// A voice's two reads of the line at D (held to 1..length - 4): linear, for the feedback, and
// four-point from 2 samples on (linear below), for the wet signal; the taps are read once.
struct VoiceReads
{
    double linear, wet;
};

VoiceReads readVoice (const DelayLine& line, double D) noexcept
{
    if (! (D >= 1.0) || line.length() < 5) // a NaN delay or a line too short: each read on its own
    {
        const double linear = readModulationDelay (line, D);
        return { linear, D < 2.0 ? linear : readLagrange (line, D) };
    }
    // readModulationDelay reads D itself here, so its taps are the middle two of these.
    const auto i = (std::uint64_t) D;
    const double f = D - (double) i;
    std::array<float, 4> taps;
    // At D = 1.5 the taps are samples 0 to 3 back, so i - 1 cannot fall below 0 once D is at least
    // 1. The caller's upper bound of length - 4 keeps i + 2 inside the line.
    line.samplesBack (i - 1, taps);
    const double linear = (1.0 - f) * (double) taps[1] + f * (double) taps[2];
    return { linear, D < 2.0 ? linear : lagrange (taps[0], taps[1], taps[2], taps[3], f) };
}

// Moves in a straight line and lands on the target, since a last difference smaller than maxStep
// passes the clamp whole.
double moveToward (double value, double target, double maxStep) noexcept
{
    return value + std::clamp (target - value, -maxStep, maxStep);
}
} // namespace

double readModulationDelay (const DelayLine& line, double delay) noexcept
{
    const double n = (double) line.length();
    if (n < 5.0)
        return 0.0;
    // Written this way, a NaN delay lands on 1 instead of passing through the clamp.
    const double d = delay > 1.0 ? std::min (delay, n - 4.0) : 1.0;
    // At most length - 4 here, so the neighbour at whole + 1 is inside the line too.
    const auto whole = (std::uint64_t) d;
    const double fraction = d - (double) whole;
    return (1.0 - fraction) * line.sampleBack (whole) + fraction * line.sampleBack (whole + 1);
}

void ModulationEffectProcessor::setSampleRate (double sampleRate)
{
    // A tenth of a second plus a margin for the interpolation taps: 4816 samples at 48 kHz, of
    // which delays up to 4812 can be read.
    const auto length = (std::size_t) std::ceil (0.1 * sampleRate) + 16;
    for (auto& line : delayLines)
        line.setLength (length);
}

std::size_t ModulationEffectProcessor::memoryBytes() const noexcept
{
    return sizeof (*this) + delayLines[0].bytes() + delayLines[1].bytes();
}

// Leaves the type and the line lengths as they are. Clearing processed is what makes polarity,
// voice fades and delays start at their targets on the next sample.
void ModulationEffectProcessor::reset() noexcept
{
    header.resetHeader();
    for (auto& line : delayLines)
        line.empty();
    voiceDelay = {};
    voiceActivity = { 1.0, 0.0, 0.0, 0.0 };
    feedbackReturn = toneState = lowCutInput = lowCutOutput = wetTone = {};
    lfoPhase = wanderPhase = 0.0;
    toneCoefficient = lowCutCoefficient = delayGlideCoefficient = 0.0;
    // Zero makes the next sample compute the three coefficients before it uses them, so the zeros
    // set above never reach a filter.
    coefficientCounter = 0;
    wetPolarity = 1.0;
    processed = false;
    resetTrigger = {};
    // The default parameter is NaN, which equals nothing, so the next velvet-choir sample has to
    // round VOICES afresh.
    roundedVoices = {};
}

std::array<float, ModulationEffectProcessor::numOutputs>
ModulationEffectProcessor::process (std::span<const float> parameters, const EffectInputs& inputs, double r) noexcept
{
    // One body per type, so each type's roles and branches are constants in its own.
    if (type == ModuleType::velvetChoir)
        return processAs<ModuleType::velvetChoir> (parameters, inputs, r);
    if (type == ModuleType::driftEnsemble)
        return processAs<ModuleType::driftEnsemble> (parameters, inputs, r);
    if (type == ModuleType::chromeCurrent)
        return processAs<ModuleType::chromeCurrent> (parameters, inputs, r);
    return processAs<noType> (parameters, inputs, r); // unclaimed: chrome-current's roles, no type's branches
}

template <ModuleType effect>
std::array<float, ModulationEffectProcessor::numOutputs>
ModulationEffectProcessor::processAs (std::span<const float> parameters, const EffectInputs& inputs, double r) noexcept
{
    const auto& in = inputs.inputs;
    constexpr auto roles = rolesOf (effect);
    constexpr bool chrome = effect == ModuleType::chromeCurrent;
    constexpr bool velvet = effect == ModuleType::velvetChoir;
    constexpr bool drift = effect == ModuleType::driftEnsemble;
    const bool first = ! processed;
    const double t = 0.01 * r; // 10 ms in samples
    const double dry[2] = { in[leftIn], inputs.rightPatched ? in[rightIn] : in[leftIn] };

    // Most parameters are read through these ramped values. Polarity and VOICES are read raw
    // further down because they are switches with their own fades; ramping them first would delay
    // the switch.
    header.smoothing.advance (parameters, roles.smoothed, effectRampSamples (r, 0.01));
    const auto& p = header.smoothing.values;
    auto value = [&p] (int index) { return index >= 0 ? (double) p[(size_t) index] : 0.0; };

    // Done before the LFO is read, so the sample that carries the trigger already runs from phase
    // 0.
    if (resetTrigger.step (in[resetIn]))
        lfoPhase = wanderPhase = 0.0;

    // Five volts double the rate and minus five halve it; the result is held to 0.005..20 Hz.
    const double rate = std::clamp (value (roles.rate) * std::exp2 (in[rateCv] * 0.2), 0.005, 20.0);

    // The delay swings between d - E and d + E milliseconds, never below the minimum m.
    double d, q, m;
    if (chrome)
    {
        d = std::clamp (value (roles.delay) + in[depthCv] * 0.25, 0.05, 12.0);
        // Here the swing is a share of the delay, at most 95 percent of it, while the other types
        // take it in milliseconds.
        q = d * value (roles.depth) * 0.95;
        m = 0.05;
    }
    else
    {
        d = value (roles.delay);
        q = std::clamp (value (roles.depth) + in[depthCv] * 0.4, 0.0, 16.0);
        m = 0.25;
    }
    // With chrome-current at d = 0.5 and full depth, q is 0.475 but d - m is 0.45, so the swing is
    // cut to 0.45 and the status flag below is raised. At d = 2, q = 1.9 fits under 1.95.
    const double depth = std::min (std::max (d - m, 0.0), q);

    const double cutoff = std::min (value (roles.tone), 0.42 * r);
    // The exponentials are computed on one sample in 16. Parameter changes therefore reach the
    // filters up to 15 samples late, while cutoff itself stays current for the display.
    if (coefficientCounter == 0)
    {
        toneCoefficient = 1.0 - std::exp (-twoPi * cutoff / r);
        lowCutCoefficient = std::exp (-twoPi * (chrome ? value (roles.lowCut) : 60.0) / r);
        // A time constant of 2 ms, which smooths jumps of the delay target that would otherwise
        // click.
        delayGlideCoefficient = 1.0 - std::exp (-1.0 / (0.002 * r));
    }
    coefficientCounter = (coefficientCounter + 1) % 16;

    if (chrome)
    {
        const double target = parameters[(size_t) roles.polarity] >= 0.5f ? -1.0 : 1.0;
        // The distance from 1 to -1 is 2, so a flip takes 10 ms and passes through a silent wet
        // signal halfway.
        wetPolarity = first ? target : moveToward (wetPolarity, target, 2.0 / t);
    }

    // Voices, their weights and the norm the wet sum is divided by.
    int voiceCount = 1;
    double weights[maxVoices] = { 1.0, 0.0, 0.0, 0.0 };
    double voiceOffset[maxVoices] = { 0.0, 0.0, 0.0, 0.0 };
    double ensemble = 0.0;
    if (velvet)
    {
        voiceCount = 4;
        const float voices = parameters[(size_t) roles.voices];
        if (! (voices == roundedVoices.parameter)) // a NaN rounds again
            roundedVoices = { voices, std::clamp (std::lroundf (voices), 1L, 4L) };
        const long active = roundedVoices.count;
        for (int k = 0; k < 4; ++k)
        {
            // A voice being switched fades over 10 ms. Its partial weight also enters weightSum,
            // so the norm moves along with the fade.
            const double target = k < active ? 1.0 : 0.0;
            auto& activity = voiceActivity[(size_t) k];
            // Settled: the step would add +0 (the activity is never -0).
            if (! (activity == target))
                activity = first ? target : moveToward (activity, target, 1.0 / t);
            weights[k] = voiceActivity[(size_t) k];
            // In cycles: at full spread the fourth voice runs 0.693 of a cycle ahead of the first.
            voiceOffset[k] = k * 0.231 * value (roles.spread);
        }
    }
    else if (drift)
    {
        voiceCount = 3;
        ensemble = std::clamp (value (roles.ensemble) + in[characterCv] * 0.1, 0.0, 1.0);
        // At ensemble 0 only the first voice sounds, a plain vibrato; at 1 the weights are 1, 0.5
        // and 0.5 with a sum of 2.
        weights[1] = weights[2] = ensemble * 0.5;
        voiceOffset[1] = 1.0 / 3.0;
        voiceOffset[2] = 2.0 / 3.0;
    }
    double weightSum = 0.0;
    for (int k = 0; k < voiceCount; ++k)
        weightSum += weights[k];
    // Dividing by the sum turns the voices into a weighted average, so adding voices does not
    // raise the peak level.
    const double norm = std::max (weightSum, 1.0);

    double feedback = 0.0;
    if (chrome)
        feedback = std::clamp (value (roles.feedback) + in[characterCv] * 0.05, -0.92, 0.92);
    else if (velvet)
        feedback = std::clamp (value (roles.feedback) + in[characterCv] * 0.04, 0.0, 0.6);

    const double shape = value (roles.shape);
    const double wander = value (roles.wander);
    // Cycles between left and right; the stereo parameter is in degrees, so 90 becomes 0.25.
    const double rightOffset = velvet ? value (roles.spread) * 0.5 : value (roles.stereo) / 360.0;
    const double b = 0.25 * wander;
    const double maxDelay = (double) delayLines[0].length() - 4.0;

    // The first voice's left LFO: with offsets of +0 its position is the LFO's own phase, so the
    // MOTION output reuses it when the two positions agree bit for bit.
    struct
    {
        double position, value;
    } firstVoiceLfo{ -1.0, 0.0 };
    double wet[2];
    for (int s = 0; s < 2; ++s)
    {
        const auto& line = delayLines[(size_t) s];
        double wetSum = 0.0, feedbackSum = 0.0;
        for (int k = 0; k < voiceCount; ++k)
        {
            // May exceed 1; blendLfoShape wraps it.
            const double lfoPosition = s * rightOffset + lfoPhase + voiceOffset[k];
            const double lfo = blendLfoShape (lfoPosition, shape);
            if (s == 0 && k == 0)
                firstVoiceLfo = { lfoPosition, lfo };
            const double wanderTerm = wander > 0.0 ? std::sin (twoPi * (0.271 * k + wanderPhase + 0.173 * s)) : 0.0;
            // Dividing by 1 + b keeps the sum of LFO and wander within -1..1, so the delay stays
            // inside d - depth..d + depth.
            const double modulation = (b * wanderTerm + lfo) / (1.0 + b);
            // Milliseconds to samples: d = 5, depth = 2 and modulation 0.5 make 6 ms, which is 288
            // samples at 48 kHz.
            const double target = std::max ((modulation * depth + d) * r * 0.001, 1.0);
            auto& delay = voiceDelay[(size_t) s][(size_t) k];
            delay = first ? target : delay + (target - delay) * delayGlideCoefficient;

            // The clamp needs maxDelay to be at least 1, which holds once setSampleRate has sized
            // the lines.
            const auto reads = readVoice (line, std::clamp (delay, 1.0, maxDelay));
            wetSum += reads.wet * weights[k] / norm;
            feedbackSum += reads.linear * weights[k] / norm;
        }

        // The feedback path: tone, then the low cut.
        toneState[(size_t) s] =
            flushTinyState (toneState[(size_t) s] + (feedbackSum - toneState[(size_t) s]) * toneCoefficient);
        // A one-pole high-pass: the factor (c + 1) / 2 gives unity gain at the top of the band,
        // and a constant input decays to 0, so no offset builds up in the loop.
        const double y =
            flushTinyState ((toneState[(size_t) s] - lowCutInput[(size_t) s]) * (lowCutCoefficient + 1.0) / 2.0 +
                            lowCutCoefficient * lowCutOutput[(size_t) s]);
        // Stored only after y is computed, which needs the previous input.
        lowCutInput[(size_t) s] = toneState[(size_t) s];
        lowCutOutput[(size_t) s] = y;
        feedbackReturn[(size_t) s] = y;

        // For chrome-current the tone filter acts on the feedback alone. The other types also
        // filter the wet signal, with a separate state because it comes from the four-point reads.
        if (chrome)
            wet[s] = wetSum;
        else
        {
            wetTone[(size_t) s] =
                flushTinyState (wetTone[(size_t) s] + (wetSum - wetTone[(size_t) s]) * toneCoefficient);
            wet[s] = wetTone[(size_t) s];
        }
    }

    for (int s = 0; s < 2; ++s)
    {
        // velvet-choir sends 35 percent of each side's feedback to the other; the shares add up to
        // 1, so the crossing adds no loop gain.
        const double returned = velvet ? 0.65 * feedbackReturn[(size_t) s] + 0.35 * feedbackReturn[(size_t) (1 - s)]
                                       : feedbackReturn[(size_t) s];
        delayLines[(size_t) s].write (limitEffectValue (feedback * returned + dry[s], lineLimit, header.statusFlags));
    }

    double e = wet[0], f = wet[1];
    if (velvet)
    {
        const double mid = (wet[0] + wet[1]) / 2.0;
        // Width 0 makes the wet signal mono and 1 leaves it as it was.
        const double side = (wet[0] - wet[1]) / 2.0 * value (roles.width);
        e = mid + side;
        f = mid - side;
    }
    e *= wetPolarity;
    f *= wetPolarity;

    const double mix = std::clamp (value (roles.mix) + in[mixCv] * 0.1, 0.0, 1.0);
    const double level = value (roles.level);
    auto& flags = header.statusFlags;
    const double motion =
        std::bit_cast<std::uint64_t> (firstVoiceLfo.position) == std::bit_cast<std::uint64_t> (lfoPhase)
            ? firstVoiceLfo.value
            : (double) blendLfoShape (lfoPhase, shape);
    // The WET outputs follow the level but not the mix, and the polarity touches only the wet
    // part.
    const std::array<float, numOutputs> out{
        limitEffectValue (((1.0 - mix) * dry[0] + mix * e) * level, outputLimit, flags),
        limitEffectValue (((1.0 - mix) * dry[1] + mix * f) * level, outputLimit, flags),
        limitEffectValue (level * e, outputLimit, flags),
        limitEffectValue (level * f, outputLimit, flags),
        limitEffectValue (5.0 * motion, outputLimit, flags),
    };

    // The depth bit is decided anew on each sample, while the overload bit is carried over until
    // the pool's beginBlock clears it. The small tolerance keeps rounding from raising the depth
    // bit.
    flags = (q > depth + 0.000001 ? modulationEffectStatus::depthLimited : 0u) | (flags & effectOverloadFlag);

    auto& shown = header.displayValues;
    const auto ms = [r] (double samples) { return (float) (samples / r * 1000.0); };
    if (chrome)
        shown = { (float) rate,
                  ms (voiceDelay[0][0]),
                  ms (voiceDelay[1][0]),
                  (float) feedback,
                  (float) cutoff,
                  p[2],
                  (float) mix,
                  p[5],
                  p[8],
                  out[4],
                  out[2],
                  out[3],
                  p[10],
                  p[7] };
    else if (velvet)
        shown = { (float) rate,
                  (float) d,
                  (float) depth,
                  (float) weightSum,
                  p[4],
                  (float) cutoff,
                  (float) feedback,
                  (float) mix,
                  p[8],
                  p[10],
                  out[2],
                  out[3],
                  (float) lfoPhase,
                  p[9] };
    else
        shown = { (float) rate,   (float) d, (float) depth, (float) ensemble, p[4],  p[5], p[6], (float) mix, p[8],
                  (float) cutoff, out[2],    out[3],        (float) lfoPhase, out[4] };

    // The phases advance last, so the MOTION output and the displayed phase belong to the sample
    // just made.
    lfoPhase = nonNegativeModulo (lfoPhase + rate / r, 1.0);
    wanderPhase = nonNegativeModulo (wanderPhase + 0.371 * rate / r, 1.0);
    processed = true;
    return out;
}

} // namespace vemla::orvek
