// voltage-carousel keeps its sequencer in its type state and channel 0's ChannelState (auxB the
// slewed CV, auxD the gate samples left); harmony-grid keeps four held notes in its type state.
// Both read every input at channel 0 and their parameters raw every sample.

#include "modules/VoltageCarouselAndHarmonyGrid.h"

#include "modules/dsp/CarouselWindow.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/GatePulses.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vemla::orvek
{
namespace
{
bool isConnected (const PortValue& input) noexcept
{
    return input.flag != 0;
}

// Rounded half away from zero, then limited.
int roundedClamp (float value, int low, int high) noexcept
{
    return std::clamp ((int) std::lround (value), low, high);
}
} // namespace

//==============================================================================
bool ClockPeriodMeter::process (bool connected, float x) noexcept
{
    // The first call, or a change of the cable, clears the whole meter, so a period measured on an
    // earlier clock is never used for a new one. It then takes two edges to make the period valid
    // again.
    if (! initialised || connected != connectedSeen)
    {
        *this = ClockPeriodMeter{};
        initialised = true;
        connectedSeen = connected;
    }
    if (! connected)
        return false;

    // The count stops at its maximum instead of wrapping to 0, which would make a very long pause
    // look like a short period.
    if (samplesCounted < std::numeric_limits<std::uint64_t>::max())
        ++samplesCounted;

    // The previous input is stored before the early return, so it stays current on samples without
    // an edge too.
    const bool rising = isGateHigh (x) && ! isGateHigh (previousInput);
    previousInput = x;
    if (! rising)
        return false;

    // The first edge merely starts the count. If one edge falls on sample 10 and the next on
    // sample 14, the count was cleared at 10 and has reached 4, so the period is 4 samples.
    if (edgeSeen)
    {
        periodSamples = (double) std::max<std::uint64_t> (samplesCounted, 1);
        periodValid = true;
    }
    edgeSeen = true;
    samplesCounted = 0;
    return true;
}

// With base 120, 1 V at depth 1 gives 240. The exponent is limited first and the result second:
// 300 raised by 8 octaves would be 76800 and becomes 4800. The lower limit of 0.5 keeps the
// carousel's phase increment above zero, which its step length divides by.
float expFrequencyClamped (float base, float cv, float depth) noexcept
{
    return std::clamp (base * std::exp2 (std::clamp (cv * depth, -8.0f, 8.0f)), 0.5f, 4800.0f);
}

// A value of 0.5 with 5 V at a depth of 4 gives 0.5 + 0.2 = 0.7.
float clampGateFraction (float value, float cv, float depth) noexcept
{
    return std::clamp (value + cv * depth * 0.01f, 0.02f, 0.95f);
}

// 24000 samples at a fraction of 0.5 give 12000. The minimum of 1 makes even the shortest open
// gate visible for one sample, and the 120 s limit is applied before the cast so that the value
// fits in 32 bits.
std::uint32_t clampDurationSamples (double samples, float fraction, double sampleRate) noexcept
{
    return (std::uint32_t) std::clamp (samples * (double) fraction, 1.0, 120.0 * sampleRate);
}

//==============================================================================
// voltage-carousel
namespace
{
// Full-scale voltage of a step, picked by the range parameter rounded to 0..3.
constexpr float rangeVolts[] = { 1.0f, 2.0f, 4.0f, 8.0f };

// The order is the order of the input ports, as the values index m.inputs directly.
enum CarouselInput
{
    clockIn,
    resetIn,
    runIn,
    addressIn,
    transposeIn,
    firstCvIn,
    lengthCvIn,
    rateCvIn,
    widthCvIn,
};

// Indices into the slot's parameters. The eight step levels take 8 to 15 and the eight step gates
// 16 to 23; a step number from 0 to 7 is added to the first of each.
enum CarouselParameter
{
    rateParam = 0,
    lengthParam = 1,
    directionParam = 2,
    gateWidthParam = 3,
    slewParam = 4,
    rangeParam = 5,
    bipolarParam = 6,
    runParam = 7,
    firstStepParam = 8,
    firstGateParam = 16,
    resetModeParam = 24,
    firstParam = 25,
    firstCvDepthParam = 26,
    lengthCvDepthParam = 27,
    rateCvDepthParam = 28,
    widthCvDepthParam = 29,
};

// One move of the position through a window of `length` steps; true on a wrap.
bool moveCarousel (CarouselState& state, CarouselDirection direction, int length, std::uint32_t& random) noexcept
{
    // The position is relative to the window's first step. The length must be at least 1, since it
    // is a divisor in the random case and length - 1 is a position in reverse.
    const int position = state.position;
    switch (direction)
    {
    case CarouselDirection::forward:
        if (position + 1 >= length)
        {
            state.position = 0;
            return true;
        }
        state.position = (std::uint8_t) (position + 1);
        return false;
    case CarouselDirection::reverse:
        if (position == 0)
        {
            state.position = (std::uint8_t) (length - 1);
            return true;
        }
        state.position = (std::uint8_t) (position - 1);
        return false;
    case CarouselDirection::pingPong:
    {
        // A single step has no neighbour to turn back to: length - 2 would be -1, so this case
        // stays at 0 and counts each move as a wrap.
        if (length == 1)
        {
            state.position = 0;
            return true;
        }
        // Both ends play once per pass: with length 4 the positions run 0 1 2 3 2 1 0 1. The wrap
        // is reported on the step after a turn, so on moving from 3 to 2 and from 0 to 1.
        const int next = position + state.pingPongDirection;
        if (next >= length)
        {
            state.pingPongDirection = -1;
            state.position = (std::uint8_t) (length - 2);
            return true;
        }
        if (next < 0)
        {
            state.pingPongDirection = 1;
            state.position = 1;
            return true;
        }
        state.position = (std::uint8_t) next;
        return false;
    }
    case CarouselDirection::random:
        // The generator state belongs to the caller and moves on with each draw. There is no round
        // to complete, so landing on position 0 counts as the wrap, even when it was already
        // there.
        random = xorshiftStep (random);
        state.position = (std::uint8_t) (random % (std::uint32_t) length);
        return state.position == 0;
    // Address mode does not move by clock; the caller sets the position from the address input.
    case CarouselDirection::address:
        break;
    }
    return false;
}
} // namespace

// Runs the sequencer for one sample. The order matters: the window is settled first, then reset,
// clock and movement, so that the gate, CV, record and outputs all describe the step chosen in
// this sample.
void processVoltageCarousel (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& state = m.slot.state<CarouselState>();
    auto& channel = channelStateAt (m.slot, 0);
    // A reference into the channel state, so the gate's remaining length carries over to the next
    // sample.
    auto& gateSamplesLeft = channel.auxD.bits;
    const double sampleRate = m.engine.sampleRate;
    const float sampleTime = m.engine.sampleTime;
    auto in = [&m] (int index) { return readInputChannel (m.inputs[(size_t) index], 0); };

    // 1-3. Window, order, gate width, tempo and run.
    const auto window = carouselWindow (p[firstParam], p[lengthParam], in (firstCvIn), in (lengthCvIn),
                                        p[firstCvDepthParam], p[lengthCvDepthParam]);
    const int length = window.length;
    const auto direction = (CarouselDirection) roundedClamp (p[directionParam], 0, 4);
    const float gateFraction = clampGateFraction (p[gateWidthParam], in (widthCvIn), p[widthCvDepthParam]);
    const float baseTempo = std::clamp (p[rateParam], 20.0f, 300.0f);
    const float tempo = expFrequencyClamped (baseTempo, in (rateCvIn), p[rateCvDepthParam]);
    // The fraction of a step per sample, at one step per beat: 120 BPM at 48 kHz gives 2 / 48000,
    // so 24000 samples per step.
    const double increment = (double) ((tempo / 60.0f) * sampleTime);
    const bool clockConnected = isConnected (m.inputs[clockIn]);
    // A cable in the run input takes over from the run parameter completely.
    const bool running = isConnected (m.inputs[runIn]) ? isGateHigh (in (runIn)) : p[runParam] >= 0.5f;

    // The END pulse is cleared separately, because an immediate reset lets it finish while a
    // relocation or a held reset cuts it off.
    auto clearPulses = [&] (bool includingEnd)
    {
        gateSamplesLeft = 0;
        state.triggerSamplesLeft = 0;
        if (includingEnd)
            state.endSamplesLeft = 0;
    };

    // 4. A moved window keeps the playing step when it is still inside, else starts over at its
    // start (its end when playing downwards).
    bool relocated = false;
    int previousStep = state.position;
    if (state.windowRemembered)
    {
        // The old position has a meaning only in the window it was counted in, so it is turned
        // into an absolute step with the remembered window and then into a position in the new
        // one. If the window's start moves from step 2 to step 3, position 1 becomes position 0
        // and the same step goes on playing.
        previousStep = carouselStepIndex (state.position, state.rememberedWindow);
        if (carouselStepInWindow (previousStep, window))
        {
            state.position = (std::uint8_t) carouselRelativeStep (previousStep, window);
        }
        else
        {
            const bool downwards = direction == CarouselDirection::reverse ||
                                   (direction == CarouselDirection::pingPong && state.pingPongDirection < 0);
            state.position = (std::uint8_t) (downwards ? length - 1 : 0);
            clearPulses (true);
            // A clock in this same sample must play the new starting step; without this flag it
            // would move past it.
            relocated = true;
        }
    }
    else
    {
        // On the first sample there is no older window to convert from, so the position is just
        // brought inside the current one.
        state.position = (std::uint8_t) std::min<int> (state.position, length - 1);
        previousStep = state.position;
    }
    state.rememberedWindow = window;
    state.windowRemembered = true;

    // 5. Reset: at once, or held until the next clock.
    const float reset = in (resetIn);
    const bool resetEdge = isGateHigh (reset) && ! isGateHigh (state.previousReset);
    // In the held mode the edge is only remembered. If the mode is switched while a reset is
    // pending, the other branch carries it out at once.
    if (p[resetModeParam] >= 0.5f)
    {
        if (resetEdge)
            state.resetPending = true;
    }
    else if (resetEdge || state.resetPending)
    {
        // Reset means position 0 in whichever direction, with ping-pong going upwards. It closes
        // the gate but starts no new one by itself: outside address mode that takes the next
        // advance.
        state.position = 0;
        state.pingPongDirection = 1;
        clearPulses (false);
        relocated = false;
        state.resetPending = false;
    }
    state.previousReset = reset;

    // 6. Clock.
    const float clock = in (clockIn);
    // The meter runs while the sequencer is stopped as well, so the period is up to date when it
    // starts again.
    const bool clockEdge = state.clockMeter.process (clockConnected, clock);
    bool advance = false;
    if (clockConnected)
    {
        advance = running && clockEdge;
    }
    else if (running)
    {
        // The phase stands still while stopped and resumes from there. Taking off whole steps but
        // keeping the remainder stops the rounding to samples from adding up to tempo drift.
        state.clockPhase += increment;
        if (state.clockPhase >= 1.0)
        {
            state.clockPhase -= std::floor (state.clockPhase);
            advance = true;
        }
    }

    // 7. A reset held for this clock plays position 0 without moving.
    bool resetStep = false;
    if (advance && state.resetPending)
    {
        state.resetPending = false;
        state.position = 0;
        state.pingPongDirection = 1;
        clearPulses (true);
        // Marks that this advance has been used up by the reset. No move follows, so wrap stays
        // false and no END pulse starts.
        resetStep = true;
    }

    // 8-9. Movement.
    bool wrap = false;
    bool stepPlays = false;
    if (direction == CarouselDirection::address)
    {
        const float address = std::clamp (in (addressIn), 0.0f, 10.0f);
        // With length 4, 5 V gives floor (2) = position 2. 10 V would give 4, which is outside the
        // window, so it is limited to 3.
        state.position = (std::uint8_t) std::clamp ((int) std::floor ((float) length * address / 10.0f), 0, length - 1);
        // A step plays when the address reaches another absolute step, even without a clock, and a
        // clock plays the current step again.
        stepPlays = running && (carouselStepIndex (state.position, window) != previousStep || advance);
    }
    else
    {
        if (advance && ! resetStep && ! relocated)
            wrap = moveCarousel (state, direction, length, m.slot.random);
        stepPlays = advance;
    }
    state.position = (std::uint8_t) std::min<int> (state.position, length - 1);
    const int step = carouselStepIndex (state.position, window);

    // 10. A new step opens its gate for the gate fraction of the step length.
    if (stepPlays && running)
    {
        // The internal clock's step length follows the tempo with its CV. On an external clock the
        // measured period is used; until two edges have arrived, the base tempo stands in, 24000
        // samples for 120 BPM at 48 kHz.
        double stepSamples = 1.0 / increment;
        if (clockConnected)
            stepSamples =
                state.clockMeter.periodValid ? state.clockMeter.periodSamples : sampleRate * 60.0 / (double) baseTempo;
        const bool gateOn = p[firstGateParam + step] >= 0.5f;
        // A step whose gate is off writes 0, which also ends a gate still open from the step
        // before.
        gateSamplesLeft = gateOn ? clampDurationSamples (stepSamples, gateFraction, sampleRate) : 0;
        state.lastGateFraction = gateFraction;
        state.lastGateLengthMs = (float) ((double) gateSamplesLeft * 1000.0 / sampleRate);
        state.stepSeen = true;
        state.lastGateOn = gateOn;

        // Trigger and END pulses are 1 ms, truncated rather than rounded.
        const auto pulseSamples = (std::uint32_t) std::max (0.001 * sampleRate, 1.0);
        // The trigger starts on every played step, including those with the gate off; 44.1 kHz
        // gives 44 samples.
        state.triggerSamplesLeft = pulseSamples;
        if (wrap)
            state.endSamplesLeft = pulseSamples;
    }

    // 11. CV with slew: y += (target - y) c, c = 1 - exp(-T / slew).
    float level = std::clamp (p[firstStepParam + step], 0.0f, 1.0f);
    // Stretches 0..1 to -1..1, so a level of 0.75 becomes 0.5 and, in the 4 V range, 2 V before
    // transposition.
    if (p[bipolarParam] >= 0.5f)
        level = 2.0f * level - 1.0f;
    const float target = in (transposeIn) + level * rangeVolts[roundedClamp (p[rangeParam], 0, 3)];
    const float slew = std::clamp (p[slewParam], 0.0f, 2.0f);
    // A slew of practically zero jumps straight to the target and avoids dividing by zero.
    const float coefficient = slew <= 0.00001f ? 1.0f : 1.0f - std::exp (-sampleTime / slew);
    float cv = channel.auxB;
    // This runs on each sample, also when stopped, so the CV completes its slide and follows the
    // transpose input. The clamped value is what gets stored, so the slew starts from what was
    // really output.
    cv = flushSubnormal (clampFinite (cv + (target - cv) * coefficient, -10.0f, 10.0f));
    channel.auxB = cv;

    // 12. Display record, and the reset-pending flag the engine publishes.
    auto& record = m.slot.display<CarouselSnapshot>();
    record.window = window;
    record.absoluteStep = (std::uint8_t) step;
    record.position = state.position;
    record.directionMode = (std::uint8_t) direction;
    record.resetPending = state.resetPending ? 1 : 0;
    record.running = running ? 1 : 0;
    record.pingPongDescending = state.pingPongDirection < 0 ? 1 : 0;
    record.clockConnected = clockConnected ? 1 : 0;
    record.valid = 1;
    record.internalTempo = tempo;
    // With a cable in, the tempo is worked back from the period: 24000 samples at 48 kHz show 120
    // BPM, and 0 means not measured yet.
    if (! clockConnected)
        record.shownTempo = tempo;
    else
        record.shownTempo =
            state.clockMeter.periodValid ? (float) (sampleRate * 60.0 / state.clockMeter.periodSamples) : 0.0f;
    record.gateFraction = gateFraction;
    record.lastGateFraction = state.lastGateFraction;
    record.lastGateLengthMs = state.lastGateLengthMs;
    record.gateTimeLeftMs = running ? (float) ((double) gateSamplesLeft * 1000.0 / sampleRate) : 0.0f;
    record.stepSeen = state.stepSeen ? 1 : 0;
    record.periodMeasured = state.clockMeter.periodValid ? 1 : 0;
    record.lastGateOn = state.lastGateOn ? 1 : 0;
    m.slot.resetPending = record.resetPending;

    // 13. Outputs, then the pulses count down.
    const bool clockHigh = clockConnected ? isGateHigh (clock) : state.clockPhase < 0.5;
    m.outputs[0].voltages[0] = cv;
    // Stopping mutes the gate, trigger and clock outputs, while a running END pulse is still sent.
    m.outputs[1].voltages[0] = gateVolts (running && gateSamplesLeft != 0);
    m.outputs[2].voltages[0] = gateVolts (running && state.triggerSamplesLeft != 0);
    m.outputs[3].voltages[0] = gateVolts (running && clockHigh);
    m.outputs[4].voltages[0] = gateVolts (state.endSamplesLeft != 0);
    // Counting down after the outputs are written makes a count of N last exactly N samples. The
    // counters also run while stopped, so a muted gate keeps losing time.
    for (auto* counter : { &gateSamplesLeft, &state.triggerSamplesLeft, &state.endSamplesLeft })
        if (*counter != 0)
            --*counter;

    // Steps count from 0 internally and from 1 in the readout.
    storeReadout (m.readoutWord(), (float) (step + 1));
}

//==============================================================================
// harmony-grid
std::int32_t quantizeToScale (float x, std::uint32_t mask, int root, int mode) noexcept
{
    // The second modulo makes the remainder non-negative for notes below the root: note 59 with
    // root 0 gives bit 11.
    auto inScale = [mask, root] (int note) { return ((mask >> (((note - root) % 12 + 12) % 12)) & 1u) != 0; };
    const int nearest = (int) std::lround (x);

    if (mode == 1 || mode == 2)
    {
        // With the major scale on root 0, x = 61.6 goes down from 61 to 60 in mode 1, and up to 62
        // in mode 2. The scan starts on the rounded note itself and covers two octaves, so a mask
        // with at least one of its twelve bits set yields a note.
        const int start = (int) (mode == 1 ? std::floor (x) : std::ceil (x));
        const int stride = mode == 1 ? -1 : 1;
        for (int i = 0; i < 24; ++i)
            if (inScale (start + stride * i))
                return start + stride * i;
        return nearest;
    }

    if (inScale (nearest))
        return nearest;
    // The lower neighbour is tried first at each distance, which settles ties: 61 in the same
    // scale gives 60, not 62.
    for (int d = 1; d <= 23; ++d)
    {
        if (inScale (nearest - d))
            return nearest - d;
        if (inScale (nearest + d))
            return nearest + d;
    }
    return nearest;
}

// Each of the four lanes turns its input into a held note when an update is due, and glides
// towards that note on all samples, so the glide continues between sample gates.
void processHarmonyGrid (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& state = m.slot.state<HarmonyGridState>();
    const double sampleRate = m.engine.sampleRate;

    const int root = roundedClamp (p[0], 0, 11);
    const int mode = roundedClamp (p[2], 0, 2);
    std::uint32_t mask = 0;
    for (int k = 0; k < 12; ++k)
        if (p[6 + k] >= 0.5f)
            mask |= 1u << k;
    // With all twelve notes switched off, the root alone remains, so the quantizer still has a
    // note to find.
    if (mask == 0)
        mask = 1;

    // Track every sample, or only on the SAMPLE gate's rising edge when it is patched.
    const bool sampleEdge = risingEdge (readInputChannel (m.inputs[4], 0), state.previousSample);
    const bool update = ! isConnected (m.inputs[4]) || sampleEdge;
    const auto changeSamples = roundedPulseSamples (p[5], sampleRate);
    const float glide = p[3];
    const float glideCoefficient =
        glide <= 0.0f ? 1.0f : 1.0f - std::exp (-m.engine.sampleTime / std::max (glide, 0.001f));
    const float transposeCv = readInputChannel (m.inputs[5], 0);

    m.outputs[8].channels = 4;
    for (int k = 0; k < 4; ++k)
    {
        auto& ch = state.channels[k];
        if (update)
        {
            // In semitones with 0 V = 60: an input of 0.25 V and 1 V of transposition give 3 + 60
            // + 12 = 75, plus the offset from p[1].
            const float note = readInputChannel (m.inputs[(size_t) k], 0) * 12.0f + 60.0f + p[1] + transposeCv * 12.0f;
            int quantized = quantizeToScale (note, mask, root, mode);
            // Hysteresis: a note near the held one keeps it.
            if (ch.heldNote >= 0 && std::fabs (note - (float) ch.heldNote) < p[4] * 12.0f + 0.5f)
                quantized = ch.heldNote;
            // A new note sets the glide target and starts the change pulse. The held note starts
            // at -1, so the first update latches a note without hysteresis.
            if (quantized != ch.heldNote)
            {
                ch.heldNote = quantized;
                ch.targetVolts = (float) (quantized - 60) / 12.0f;
                ch.changeSamplesLeft = changeSamples;
            }
        }

        // With no glide the target is copied directly. Otherwise the output closes a fixed
        // fraction of the remaining distance per sample, and the flush ends the approach to 0 V.
        ch.outputVolts = glide <= 0.0f
                             ? ch.targetVolts
                             : flushSubnormal (ch.outputVolts + glideCoefficient * (ch.targetVolts - ch.outputVolts));
        m.outputs[(size_t) k].voltages[0] = ch.outputVolts;
        m.outputs[(size_t) (4 + k)].voltages[0] = stepPulse (ch.changeSamplesLeft);
        // Output 8 carries the four glided pitches again, as the channels of one polyphonic cable.
        m.outputs[8].voltages[k] = ch.outputVolts;
    }

    // Shows the first lane's note number, which is -1 until its first update.
    storeReadout (m.readoutWord(), (float) state.channels[0].heldNote);
}

} // namespace vemla::orvek
