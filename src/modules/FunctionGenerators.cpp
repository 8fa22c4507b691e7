// Function generators. Functions run 0..1 (arc-weaver's slew -1..1) inside and are scaled to
// volts at the outputs; every restart starts from the value the function has, so none jumps.

#include "modules/FunctionGenerators.h"

#include "engine/TimingConstants.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/GrainWindows.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/Shaping.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Generates control functions per channel: a pair of rise and fall slopes joined by mixing and
// logic, a path through four set voltages, and four windowed contours. Each processor reads its
// edges first, then restarts or advances the function, then writes the outputs. An end pulse works
// the same way in all three: finishing a function loads a countdown in samples, and stepPulse
// turns that countdown into the output voltage one sample at a time. Values, phases and countdowns
// are kept in the slot between calls.
enum ArcMode
{
    triggerMode = 0,
    cycleMode = 1,
    slewMode = 2,
    followerMode = 3,
};

// Only the trigger and cycle modes move through these stages; the slew and follower modes hold the
// side at arcIdle.
enum ArcStage : std::uint8_t
{
    arcIdle = 0,
    arcRising = 1,
    arcFalling = 2,
};

enum WaypointMode
{
    oneShotMode = 0,
    loopMode = 1,
    gatedMode = 2,
};

// In gated mode the contour waits at this segment's target while the gate is high, which leaves
// segment 4 to act as the release.
constexpr int waypointHoldSegment = 3;

int roundedMode (float parameter, int highest) noexcept
{
    // Rounds to the nearest mode, so 1.6 selects 2, and holds values outside the range to its
    // ends.
    return std::clamp ((int) std::lround (parameter), 0, highest);
}

struct ArcSideSettings
{
    float riseSeconds, fallSeconds, curve, level, timeCvDepth;
    int mode;
};

// One sample of one arc-weaver side; returns its function in volts.
float stepArcSide (ArcSideState& side, const ArcSideSettings& s, float trigger, float signal, float timeCv, float T,
                   std::uint32_t endPulseSamples) noexcept
{
    // CV times depth counts in octaves of time and moves rise and fall together. 4 V at a depth of
    // 0.5 multiplies both by 4; a negative depth shortens them.
    const float scale = std::exp2 (std::clamp (s.timeCvDepth * timeCv, -8.0f, 8.0f));
    const float rise = std::clamp (scale * s.riseSeconds, 0.0001f, 60.0f);
    const float fall = std::clamp (scale * s.fallSeconds, 0.0001f, 60.0f);
    const float c = s.curve;
    // Read in every mode, including those that ignore it, so the stored trigger stays current.
    // Otherwise a trigger already high when the mode changes could pass for a new edge.
    const bool triggered = risingEdge (trigger, side.lastTrigger);

    if (s.mode != side.lastMode)
    {
        side.stage = arcIdle;
        side.endCountdown = 0;
        // A slew can leave a value down to -1, while the rise and fall below work on 0..1, so
        // these modes start from 0. The slew and follower modes carry on from the value they find.
        if (s.mode == triggerMode || s.mode == cycleMode)
            side.value = 0.0f;
        side.lastMode = (std::uint8_t) s.mode;
    }

    float out = 0.0f;
    if (s.mode == slewMode || s.mode == followerMode)
    {
        side.stage = arcIdle;
        side.endCountdown = 0;
        const float target = s.mode == slewMode ? std::clamp (0.1f * signal, -1.0f, 1.0f)
                                                : std::clamp (0.1f * std::fabs (signal), 0.0f, 1.0f);
        const float seconds = target >= side.value ? rise : fall;
        // The distance also sets the speed. With a curve of 1 the basic coefficient is scaled by
        // 2^-2, a quarter, close to the target, but by 1 at a distance of 1 or more; a curve of -1
        // gives four times the speed close to the target.
        const float d = target - side.value;
        // A positive curve slows the approach while the distance is small, a negative one speeds it.
        const float coefficient = std::clamp ((1.0f - std::exp (-T / seconds)) *
                                                  std::exp2 ((1.0f - std::min (std::fabs (d), 1.0f)) * -c * 2.0f),
                                              0.0f, 1.0f);
        side.value = flushSubnormal (clampFinite (side.value + d * coefficient, -1.0f, 1.0f));
        // The curve is applied to the magnitude and the sign put back, so positive and negative
        // halves bend alike.
        out = side.value >= 0.0f ? shapeResponse (side.value, c) : -shapeResponse (-side.value, c);
    }
    else
    {
        // A trigger during the fall turns the side upwards from its present value. Cycle mode
        // needs no trigger, since an idle side starts itself.
        if (triggered || (s.mode == cycleMode && side.stage == arcIdle))
            side.stage = arcRising;

        if (side.stage == arcRising)
        {
            // A rise of 0.5 s at 48 kHz adds 1/24000 per sample, with the curve applied only to
            // the output.
            side.value += T / rise;
            if (side.value >= 1.0f)
            {
                side.value = 1.0f;
                side.stage = arcFalling;
            }
        }
        else if (side.stage == arcFalling)
        {
            side.value -= T / fall;
            if (side.value <= 0.0f)
            {
                side.value = 0.0f;
                // The caller hands this countdown to stepPulse right after the step, so the pulse
                // belongs to the sample in which the fall ends.
                side.endCountdown = endPulseSamples;
                side.stage = s.mode == cycleMode ? arcRising : arcIdle;
            }
        }
        out = shapeResponse (side.value, c);
    }

    return flushSubnormal (clampFinite (out * 10.0f * s.level, -10.0f, 10.0f));
}

// Segment phase shaped by the curve: slow start for c > 0, quick start for c < 0.
double waypointShape (double phase, float c) noexcept
{
    // Both branches run from 0 to 1 and are straight lines at c = 0. At half phase, c = 1 gives
    // 0.5^5, about 0.03, and c = -1 gives about 0.97.
    if (c >= 0.0f)
        return std::pow (phase, 4.0 * c + 1.0);
    return 1.0 - std::pow (1.0 - phase, 1.0 - 4.0 * c);
}
} // namespace

//==============================================================================
void processArcWeaver (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float T = m.engine.sampleTime;
    auto& state = m.slot.state<ArcWeaverState>();

    // The time CV inputs (4, 5) do not widen the module.
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6, 7 }, count);
    // 1.5 ms is 72 samples at 48 kHz.
    const auto endPulseSamples = (std::uint32_t) samplesForDuration (0.0015, m.engine.sampleRate);

    // Side A: parameters 0..4, time CV depth 14, inputs trigger 0, signal 1, time CV 4;
    // side B: parameters 5..9, depth 15, inputs 2, 3, 5.
    const ArcSideSettings settings[2] = {
        { p[0], p[1], p[2], p[4], p[14], roundedMode (p[3], 3) },
        { p[5], p[6], p[7], p[9], p[15], roundedMode (p[8], 3) },
    };
    const int triggerInput[2] = { 0, 2 }, signalInput[2] = { 1, 3 }, timeCvInput[2] = { 4, 5 };

    const float mixA = p[10], mixB = p[11], offset = p[13];
    const float l = std::clamp (p[12], -1.0f, 1.0f);

    for (int n = 0; n < count; ++n)
    {
        // Both sides are stepped before any output is written, because the mix and the logic need
        // the two functions of the same sample.
        float function[2], end[2];
        for (int side = 0; side < 2; ++side)
        {
            auto& sideState = state.sides[side][n];
            function[side] =
                stepArcSide (sideState, settings[side], readInputChannel (m.inputs[(size_t) triggerInput[side]], n),
                             readInputChannel (m.inputs[(size_t) signalInput[side]], n),
                             readInputChannel (m.inputs[(size_t) timeCvInput[side]], n), T, endPulseSamples);
            end[side] = stepPulse (sideState.endCountdown);
        }

        const float fA = function[0], fB = function[1];
        // With functions of 2 V and 6 V the mean is 4 V; a logic setting of -0.5 then gives 3 V
        // and +0.5 gives 5 V.
        const float lower = std::min (fA, fB), upper = std::max (fA, fB), mean = 0.5f * (fA + fB);
        // Logic sweeps from the lower function (-1) through the mean (0) to the higher (+1).
        const float logicValue = l <= 0.0f ? lower + (mean - lower) * (l + 1.0f) : mean + (upper - mean) * l;

        m.outputs[0].voltages[n] = fA;
        m.outputs[1].voltages[n] = end[0];
        m.outputs[2].voltages[n] = fB;
        m.outputs[3].voltages[n] = end[1];
        // The offset goes into both the mix and the logic output, but not into the plain minimum
        // and maximum.
        m.outputs[4].voltages[n] = flushSubnormal (std::clamp (fA * mixA + fB * mixB + offset, -10.0f, 10.0f));
        m.outputs[5].voltages[n] = flushSubnormal (std::clamp (offset + logicValue, -10.0f, 10.0f));
        m.outputs[6].voltages[n] = lower;
        m.outputs[7].voltages[n] = upper;
    }

    storeReadout (m.readoutWord(), m.outputs[5].voltages[0]);
}

//==============================================================================
// waypoint-function keeps, per channel: level the value (V), lastInputA / lastInputB the previous
// trigger and gate, auxA the value where the segment began, auxD the end countdown (signed
// samples), stage the segment (0 idle, 1..4) and phase the segment's phase.
void enterWaypointSegment (ChannelState& voice, int segment) noexcept
{
    // The segment starts from the present level, so a restart in mid-path does not jump. A caller
    // that has just finished a segment must set the level to its target first.
    voice.stage = (std::uint8_t) segment;
    voice.auxA = voice.level;
    voice.phase = 0.0;
}

void processWaypointFunction (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const double rate = m.engine.sampleRate;

    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6 }, count);
    const int mode = roundedMode (p[2], 2);
    const float global = std::clamp (p[0], 0.25f, 4.0f);
    const float c = std::clamp (p[1], -1.0f, 1.0f);
    const auto endPulseSamples = (std::uint32_t) m.engine.timing.samples1ms;
    const auto& levelCv = m.inputs[3];

    for (int n = 0; n < count; ++n)
    {
        auto& voice = channelStateAt (m.slot, n);
        const float gate = readInputChannel (m.inputs[1], n);
        const bool triggered = risingEdge (readInputChannel (m.inputs[0], n), voice.lastInputA);
        const bool gateRose = risingEdge (gate, voice.lastInputB);
        const bool gateHigh = isGateHigh (gate);
        // The countdown is stored signed; a negative value would turn into a huge unsigned count,
        // so it is raised to 0.
        auto endCountdown = (std::uint32_t) std::max (voice.auxD.asInt(), 0);

        // Reset acts by level, not by edge: the function stays at 0 V while the input is high. The
        // edges above are still read, so a trigger that arrives meanwhile is used up and does not
        // fire later.
        if (isGateHigh (readInputChannel (m.inputs[4], n)))
        {
            voice.level = 0.0f;
            voice.auxA = 0.0f;
            voice.stage = 0;
            voice.phase = 0.0;
            endCountdown = 0;
        }
        else if (triggered || (mode == gatedMode && gateRose))
        {
            // In gated mode a rising gate starts the path as well as a trigger. A restart also
            // cuts short an end pulse still running.
            enterWaypointSegment (voice, 1);
            endCountdown = 0;
        }

        // In stage 0 nothing moves, so after a finished one-shot the level rests at the target of
        // segment 4 until a trigger or reset.
        if (voice.stage >= 1 && voice.stage <= 4)
        {
            const int k = voice.stage;
            // Two volts of CV make one octave of time: +2 V doubles the segment's length.
            const float octaves = std::clamp (0.5f * readInputChannel (m.inputs[2], n), -5.0f, 5.0f);
            // Segment k takes its time from p[1 + 2k] and its target from p[2 + 2k], so segment 1
            // uses p[3] and p[4], and segment 4 uses p[9] and p[10].
            const float seconds = std::clamp (global * p[1 + 2 * k] * std::exp2 (octaves), 0.001f, 40.0f);
            const float target = std::clamp (p[2 + 2 * k], -10.0f, 10.0f);
            const bool holding = mode == gatedMode && k == waypointHoldSegment && gateHigh;

            // Once the hold is reached the level follows the target parameter. When the gate falls
            // the other branch runs again with the phase still at 1, which moves on to segment 4
            // in that same sample.
            if (holding && voice.phase >= 1.0)
            {
                voice.level = target;
            }
            else
            {
                // The cap at 1 lets the segment end exactly, even when the last step would
                // overshoot. At 48 kHz a segment of 0.1 s adds 1/4800 per sample.
                voice.phase = std::min (voice.phase + 1.0 / ((double) seconds * rate), 1.0);
                const double shaped = waypointShape (voice.phase, c);
                voice.level = (float) ((double) voice.auxA + ((double) target - (double) voice.auxA) * shaped);

                if (voice.phase >= 1.0)
                {
                    // Lands on the exact target before the next segment copies the level as its
                    // starting value.
                    voice.level = target;
                    if (k == 4)
                    {
                        endCountdown = endPulseSamples;
                        if (mode == loopMode)
                            enterWaypointSegment (voice, 1);
                        else
                            voice.stage = 0;
                    }
                    else if (! holding)
                    {
                        enterWaypointSegment (voice, k + 1);
                    }
                }
            }
        }

        // With a cable, 10 V is full level and a negative voltage inverts the output; without one
        // the scale is 1. The stored level stays unscaled, so the CV does not affect the path.
        const float scale = levelCv.flag != 0 ? std::clamp (0.1f * readInputChannel (levelCv, n), -1.0f, 1.0f) : 1.0f;
        const float out = flushSubnormal (clampFinite (scale * voice.level, -10.0f, 10.0f));
        m.outputs[0].voltages[n] = out;
        m.outputs[1].voltages[n] = -out;
        // Written after the transitions, so the sample that ends a segment already shows the next
        // one's gate.
        for (int segment = 1; segment <= 4; ++segment)
            m.outputs[(size_t) (1 + segment)].voltages[n] = gateVolts (voice.stage == segment);
        m.outputs[6].voltages[n] = stepPulse (endCountdown);
        // stepPulse works on the local copy, so the count must be stored after it; storing it
        // earlier would lose that step.
        voice.auxD.setInt ((std::int32_t) endCountdown);
    }

    storeReadout (m.readoutWord(), (float) channelStateAt (m.slot, 0).stage);
}

//==============================================================================
void processCurveAtelier (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const double rate = m.engine.sampleRate;
    const double T = (double) m.engine.sampleTime;
    auto& state = m.slot.state<CurveAtelierState>();

    // One count serves all four contours, so a polyphonic cable at any input widens every output.
    const int count = polyphonicChannelCount (m.inputs, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    setOutputChannels (m.outputs, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, count);
    const auto endPulseSamples = (std::uint32_t) m.engine.timing.samples1ms;

    for (int k = 0; k < 4; ++k)
    {
        const float* q = p + 6 * k; // time, shape, warp, bend, level, cycle
        const float level = std::clamp (q[4], 0.0f, 10.0f);
        const bool cycle = q[5] >= 0.5f;
        const auto& trigger = m.inputs[(size_t) (1 + 3 * k)];
        const auto& timeCv = m.inputs[(size_t) (2 + 3 * k)];
        const auto& warpCv = m.inputs[(size_t) (3 + 3 * k)];

        for (int n = 0; n < count; ++n)
        {
            auto& contour = curvePointAt (state.contours[k], n);
            // One volt doubles the time: 0.5 s with +2 V becomes 2 s. The fade is derived from
            // this result, so a contour of 4 ms fades over 0.5 ms, or 24 samples at 48 kHz.
            const float seconds = std::clamp (
                q[0] * std::exp2 (std::clamp (readInputChannel (timeCv, n), -10.0f, 10.0f)), 0.001f, 3600.0f);
            // The restart fade lasts an eighth of the contour, at most 1 ms.
            const std::int32_t fadeSamples = samplesForDuration (std::min ((double) seconds / 8.0, 0.001), rate);

            const bool reset = risingEdge (readInputChannel (m.inputs[0], n), contour.lastReset);
            const bool triggered = risingEdge (readInputChannel (trigger, n), contour.lastTrigger);
            // Switching cycle on starts a resting contour but leaves a running one alone. The
            // stored switch is updated on every pass, so this is true for a single sample.
            const bool cycleSwitchedOn = cycle && contour.lastCycleSwitch == 0;
            contour.lastCycleSwitch = cycle ? 1 : 0;

            // Reset comes before a trigger in the same sample. It clears the fade and the old
            // value, so the contour drops to its start at once, and it keeps running only in cycle
            // mode.
            if (reset)
            {
                contour.phase = 0.0;
                contour.running = cycle ? 1 : 0;
                contour.fadeSamplesLeft = 0;
                contour.endCountdown = 0;
                contour.value = 0.0f;
            }
            else if (triggered || (cycleSwitchedOn && contour.running == 0))
            {
                // Takes the previous sample's output, which may itself be in the middle of a fade,
                // before this sample overwrites it.
                contour.fadeStartValue = contour.value;
                contour.fadeSamplesLeft = fadeSamples;
                contour.phase = 0.0;
                contour.running = 1;
            }

            float out = 0.0f;
            if (contour.running != 0)
            {
                // Five volts of CV move the warp by 1, from the centre to one end of its range.
                const float warp = std::clamp (0.2f * readInputChannel (warpCv, n) + q[2], -1.0f, 1.0f);
                out = grainWindowGain ((float) contour.phase, q[1], warp, q[3]) * level;
            }

            // A restart glides from where the envelope was into the new contour.
            if (contour.fadeSamplesLeft >= 1)
            {
                // The first faded sample has w = 1 and repeats the old value; with 48 fade samples
                // the last has w = 1/48. The time CV can shorten fadeSamples in mid-fade, and the
                // clamp then keeps w from passing 1.
                const float w = std::clamp ((float) contour.fadeSamplesLeft / (float) fadeSamples, 0.0f, 1.0f);
                out = w * contour.fadeStartValue + (1.0f - w) * out;
                --contour.fadeSamplesLeft;
            }

            // The level bounds the faded value too, so turning it down during a fade takes effect
            // at once.
            contour.value = flushSubnormal (clampFinite (out, 0.0f, level));

            if (contour.running != 0)
            {
                // The phase advances after the window has been read, so a restart plays phase 0
                // first.
                contour.phase += T / (double) seconds;
                if (contour.phase >= 1.0)
                {
                    contour.endCountdown = endPulseSamples;
                    contour.running = cycle ? 1 : 0;
                    // A cycling contour keeps the overshoot, 1.0003 becoming 0.0003, so its period
                    // does not drift. A finished one is parked at 1, which the readout then shows
                    // for the first contour.
                    contour.phase = cycle ? contour.phase - std::floor (contour.phase) : 1.0;
                }
            }

            m.outputs[(size_t) k].voltages[n] = contour.value;
            // Complement to the set level, not to 10 V: the two outputs add up to the level.
            m.outputs[(size_t) (4 + k)].voltages[n] = flushSubnormal (level - contour.value);
            m.outputs[(size_t) (8 + k)].voltages[n] = stepPulse (contour.endCountdown);
        }
    }

    storeReadout (m.readoutWord(), (float) curvePointAt (state.contours[0], 0).phase);
}

} // namespace vemla::orvek
