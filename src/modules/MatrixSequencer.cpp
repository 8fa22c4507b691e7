// The matrix sequencer: one sequencer position (a step count and a fraction of a step) drives
// the pattern chain, four modulation lanes and sixteen tracks, each with its own length, divisor,
// direction, per-step timing offsets, ratchets, conditions and slides.

#include "modules/MatrixSequencer.h"

#include "modules/MatrixSequencerSteps.h"
#include "modules/ModuleFrame.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/HostPositionCap.h"
#include "modules/dsp/KeptResult.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/ScaleQuantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vemla::orvek
{
namespace
{
using namespace matrixSequencerPorts;

enum Parameter
{
    sourceParameter = 0, // below 0.5: MIDI pass-through
    tempoParameter = 1,
    runParameter = 2,
    swingParameter = 3,
    transposeParameter = 4,
    scaleParameter = 5,
    rootParameter = 6,
    clockModeParameter = 7,
};

enum ClockMode
{
    internalClock = 0,
    hostClock = 1,
    midiClock = 2,
};

constexpr float voltsPerValue = 0.07874016f; // 10 / 127: velocity and lane values
constexpr double fractionBelowOne = 0.999999;
constexpr double midiClocksPerStep = 6.0;
constexpr float slideSeconds = 0.03f;

int roundToInt (float x) noexcept
{
    return (int) std::lround (x);
}

// roundToInt of a parameter that mostly holds still.
int roundKept (float x, KeptRounding& kept) noexcept
{
    return callKept (x, kept.argument, kept.value, kept.kept, roundToInt);
}

// A stretch of positions that keeps nothing: no position lies in it.
void forgetStretch (SequencerTrackWindow& window) noexcept
{
    window.spanStart = 1.0;
    window.spanEnd = 0.0;
}

// From 2^53 on whole + 1 is no longer a double; positions that large (far beyond any session)
// are searched every sample instead of being kept.
constexpr double largestKeptWhole = 0x1.0p52;

void publishStep (std::atomic<std::int32_t>& word, std::int32_t value) noexcept
{
    if (word.load (std::memory_order_relaxed) != value)
        word.store (value, std::memory_order_relaxed);
}

void setPosition (ModuleSlot& slot, double steps) noexcept
{
    const double x = capPositionCount (steps);
    const double whole = std::floor (x);
    slot.sequencerStepCount = (std::uint64_t) whole;
    slot.sequencerStepFraction = x - whole;
}

// Track t's pitch, gate and velocity follow MIDI voice t; the sequencer itself stands still.
void passThroughMidiVoices (ModuleContext& m) noexcept
{
    for (int t = 0; t < sequencerTracks; ++t)
    {
        const auto& voice = m.engine.midiVoices[(size_t) t];
        m.outputs[(size_t) (firstPitchOutput + t)].voltages[0] = ((float) voice.note - 60.0f) / 12.0f;
        m.outputs[(size_t) (firstGateOutput + t)].voltages[0] = voice.gate ? gateHighVolts : 0.0f;
        m.outputs[velocityOutput].voltages[t] = voice.velocity * 10.0f;
        publishStep (m.engine.readouts.trackStep[m.slotIndex][t], -1);
    }
    publishStep (m.engine.readouts.playingPattern[m.slotIndex], -1);
}

// Measures the clock cable's interval; true on a rising clock edge.
bool readClockCable (MatrixSequencerState& state, float clockVolts) noexcept
{
    if (state.intervalMeasuring != 0 && state.samplesSinceEdge != std::numeric_limits<std::uint64_t>::max())
        ++state.samplesSinceEdge;

    if (! risingEdge (clockVolts, state.lastClockInput))
        return false;

    if (state.intervalMeasuring != 0 && state.samplesSinceEdge >= 2)
    {
        const auto s = (double) state.samplesSinceEdge;
        const auto interval = state.clockInterval;
        // A jump beyond half or double the estimate is taken at once; small drifts are smoothed.
        state.clockInterval =
            (interval <= 0.0 || s < interval * 0.5 || s > interval * 2.0) ? s : 0.25 * s + 0.75 * interval;
    }
    state.intervalMeasuring = 1;
    state.samplesSinceEdge = 0;
    return true;
}

float laneOutput (SequencerLaneWindow& kept, const SequencerPattern& pattern, int lane, double position,
                  std::uint32_t moduleId) noexcept
{
    const int divisor = std::clamp<int> (pattern.laneDivisor[(size_t) lane], 1, 16);
    const double x = divisor == 1 ? position : position / divisor; // x / 1 is x exactly

    // The values change only when the whole lane position does.
    if (! (kept.start <= x && x < kept.end))
    {
        const int length = std::clamp<int> (pattern.laneLength[(size_t) lane], 1, 16);
        const double whole = std::floor (x);
        const auto k = (std::uint64_t) whole;

        auto order = initLanePlayOrder();
        order.length = (std::uint8_t) length;
        order.direction = pattern.laneDirection[(size_t) lane];
        const auto salt = (std::uint32_t) (sequencerTracks + lane);
        const auto& values = pattern.laneValues[(size_t) lane];

        kept.value = values[(size_t) nextSequencerStep (k, order, length, moduleId, salt)];
        kept.next = values[(size_t) nextSequencerStep (k + 1, order, length, moduleId, salt)];
        kept.whole = whole;
        kept.start = whole < largestKeptWhole ? whole : 1.0;
        kept.end = whole < largestKeptWhole ? whole + 1.0 : 0.0;
    }

    float value = kept.value;
    if (pattern.laneSlew[(size_t) lane] != 0)
    {
        const auto u = (float) (x - kept.whole);
        float shaped = u;
        if (pattern.laneCurve[(size_t) lane] == 1)
            shaped = u * u;
        else if (pattern.laneCurve[(size_t) lane] == 2)
            shaped = u * u * (3.0f - 2.0f * u);
        value += (kept.next - value) * shaped;
    }
    return value * voltsPerValue;
}

// A kept step's decisions, as bits.
constexpr std::uint8_t stepPasses = 1;   // gate on, probability roll and condition met
constexpr std::uint8_t fillPlays = 2;    // one of the positions a fill plays

// Whether the step at index j (step cell, n playable steps) plays on its own and under a fill.
std::uint8_t decideStep (const SequencerStep& cell, std::uint64_t j, int n, std::uint32_t moduleId, int t) noexcept
{
    const auto count = (std::uint64_t) n;
    const auto pass = (j >> 32) == 0 ? (std::uint32_t) j / (std::uint32_t) count : j / count;
    const auto roll =
        ((std::uint32_t) moduleId + (std::uint32_t) j * 1103515245u + (std::uint32_t) t * 12345u) % 100u;
    const bool conditionOk = testStepCondition (cell.condition, pass);

    // A fill plays min (n, 4) evenly spaced positions of the list whatever the steps hold.
    const auto spread = std::min<std::uint64_t> (count, 4);
    const bool fill = ((j % count) * spread) % count < spread;

    std::uint8_t decision = 0;
    if (cell.gate != 0 && roll < cell.probability && conditionOk)
        decision |= stepPasses;
    if (fill)
        decision |= fillPlays;
    return decision;
}

struct TrackContext
{
    std::uint64_t bankRevision;
    int pattern;
    std::uint32_t moduleId;
    double position; // step count + fraction
    std::uint16_t audibleMask; // bit t: running, and track t neither muted, outside a solo, nor hidden by the scene
    std::uint16_t fillMask;
    int scale;
    int root;
    float transposeSemitones;
    float slideCoefficient;
};

// The step a track sounds at its own position x, searched in its window (rebuilt when its first
// index moved), goes into the window's found fields. When it sounds and the window's starts rise,
// the stretch of positions with the same answer is kept. False when the track has no playable step.
// Out of line: it runs at step changes only, and inlined it would crowd the per-sample loop.
[[gnu::noinline]] bool findStep (SequencerTrackWindow& window, const SequencerPattern& pattern, int t, const TrackContext& c,
               double x) noexcept
{
    const auto& settings = pattern.tracks[(size_t) t];
    const auto& steps = pattern.steps[(size_t) t];

    const double whole = std::floor (x);
    const auto k = (std::uint64_t) whole;
    const std::uint64_t first = k > 0 ? k - 1 : 0;
    const auto salt = (std::uint32_t) t;

    forgetStretch (window);
    if (window.revision != c.bankRevision || window.first != first || window.pattern != c.pattern ||
        window.moduleId != c.moduleId)
    {
        const int length = std::clamp<int> (settings.length, 1, 16);
        const auto list = collectPlayableSteps (steps, settings, length);
        window.count = (std::uint8_t) list.count;
        for (std::uint64_t q = 0; q < 4; ++q)
        {
            const int step = nextPlayableStep (first + q, settings, list, c.moduleId, salt);
            window.steps[q] = (std::uint8_t) step;
            window.starts[q] = (double) (first + q) + steps[(size_t) step].timingOffset * 0.01;
        }
        for (std::uint64_t q = 0; q < 3 && list.count > 0; ++q)
        {
            const auto& cell = steps[window.steps[q]];
            window.decisions[q] = decideStep (cell, first + q, list.count, c.moduleId, t);
            window.notes[q] = (std::uint8_t) quantizeNoteToScale (cell.note, c.scale, c.root);
        }
        window.ordered = window.starts[0] < window.starts[1] && window.starts[1] < window.starts[2] &&
                                 window.starts[2] < window.starts[3]
                             ? 1
                             : 0;
        window.revision = c.bankRevision;
        window.first = first;
        window.pattern = (std::uint8_t) c.pattern;
        window.moduleId = c.moduleId;
    }

    if (window.count == 0)
        return false;

    int current = window.steps[k - first];
    std::uint64_t j = k;
    bool inStep = false;

    // Step i sounds from i + its offset to i + 1 + the next step's offset: a late step extends
    // its predecessor, an early one starts inside it. Outside every window the track is silent.
    for (std::uint64_t i = first; i <= k + 1; ++i)
    {
        const double a = window.starts[i - first];
        const double b = window.starts[i - first + 1];
        if (a <= x && x < b)
        {
            current = window.steps[i - first];
            j = i;
            inStep = true;
            break;
        }
    }

    const auto kept = (std::size_t) (j - first);
    const auto& cell = steps[(size_t) current];
    const auto playsWhen = (std::uint8_t) (((c.fillMask >> t) & 1u) != 0 ? stepPasses | fillPlays : stepPasses);
    window.foundIndex = (std::uint8_t) kept;
    window.foundStep = (std::uint8_t) current;
    window.foundPlays = inStep && (window.decisions[kept] & playsWhen) != 0 ? 1 : 0;
    window.foundSlide = cell.slide != 0 ? 1 : 0;
    window.foundSemitones = (float) (window.notes[kept] - 60);
    window.foundVelocity = cell.velocity * voltsPerValue;
    window.foundStart = window.starts[kept];
    window.foundLength = std::max (window.starts[kept + 1] - window.starts[kept], 0.1);
    window.foundRatchets = std::clamp<int> (cell.ratchet, 1, 8);
    window.foundGateLength = cell.gateLength * 0.01;

    // Within the same whole position the window stays the same; as the stretches of rising starts
    // are apart, so does the answer within the found step's stretch [a, b), or, outside every
    // stretch, before the first one or after the last one searched.
    if (window.ordered != 0 && whole < largestKeptWhole)
    {
        double start = whole;
        double end = whole + 1.0;
        if (inStep)
        {
            start = std::max (start, window.starts[kept]);
            end = std::min (end, window.starts[kept + 1]);
        }
        else if (x < window.starts[0])
            end = std::min (end, window.starts[0]);
        else
            start = std::max (start, window.starts[k + 2 - first]);
        window.spanStart = start;
        window.spanEnd = end;
    }
    return true;
}

// Where a track writes one sample.
struct TrackOutputs
{
    float& pitch;
    float& gate;
    float& velocity;
    std::atomic<std::int32_t>& step;
};

void processTrack (MatrixSequencerState& state, const SequencerPattern& pattern, int t, const TrackContext& c,
                   const TrackOutputs& out) noexcept
{
    const auto& settings = pattern.tracks[(size_t) t];
    auto& window = state.windows[t];

    const int divisor = settings.divisor; // 0 counts as 1
    const double x = divisor <= 1 ? c.position : c.position / divisor; // x / 1 is x exactly

    bool found = true;
    if (! (window.spanStart <= x && x < window.spanEnd))
    {
        found = findStep (window, pattern, t, c, x);
        if (((state.heldMask >> t) & 1u) != 0 || (found && window.foundPlays == 0))
            state.heldDirty = 1;
    }
    if (! found)
    {
        // Nothing to play: silent, pitch held.
        out.pitch = state.trackPitch[t];
        out.gate = 0.0f;
        out.velocity = 0.0f;
        publishStep (out.step, -1);
        return;
    }

    const bool plays = ((c.audibleMask >> t) & 1u) != 0 && window.foundPlays != 0;

    // Each ratchet opens the gate for gateLength percent of its share of the step.
    float gate = 0.0f;
    if (plays)
    {
        const double frac = std::clamp ((x - window.foundStart) / window.foundLength, 0.0, fractionBelowOne);
        const double ratchetPosition = window.foundRatchets * frac;
        // floor (x) for 0 <= x < 8; the phase of -0 comes out +0, which compares the same.
        const double ratchetPhase = ratchetPosition - (double) (int) ratchetPosition;
        if (window.foundGateLength > ratchetPhase)
            gate = gateHighVolts;
    }
    out.gate = gate;

    auto& pitch = state.trackPitch[t];
    if (settings.cvLink == 0 || plays)
    {
        const float target = (window.foundSemitones + c.transposeSemitones) / 12.0f;
        if (window.foundSlide != 0)
            pitch += (target - pitch) * c.slideCoefficient;
        else
            pitch = target;
    }

    out.pitch = pitch;
    out.velocity = window.foundVelocity;
    publishStep (out.step, window.foundStep);
}

// Finds the tracks that hold still and the stretch of positions they all hold over.
void gatherHeldTracks (MatrixSequencerState& state, const SequencerPattern& pattern) noexcept
{
    state.heldMask = 0;
    state.heldStart = 0.0;
    state.heldEnd = std::numeric_limits<double>::infinity();
    for (int t = 0; t < sequencerTracks; ++t)
    {
        const auto& window = state.windows[t];
        const auto& settings = pattern.tracks[(size_t) t];
        if (window.spanStart < window.spanEnd && window.foundPlays == 0 && settings.cvLink != 0 &&
            settings.divisor <= 1)
        {
            state.heldMask |= (std::uint16_t) (1u << t);
            state.heldStart = std::max (state.heldStart, window.spanStart);
            state.heldEnd = std::min (state.heldEnd, window.spanEnd);
        }
    }
    state.heldDirty = 0;
}

// Drops every track and lane window and takes the pattern's mute and solo flags.
void forgetWindows (MatrixSequencerState& state, const SequencerPattern& pattern) noexcept
{
    for (auto& window : state.windows)
    {
        window.revision = 0;
        forgetStretch (window);
    }
    for (auto& lane : state.lanes)
    {
        lane.start = 1.0;
        lane.end = 0.0;
    }
    state.lanesStill = 1;
    for (int lane = 0; lane < sequencerLanes; ++lane)
        if (pattern.laneSlew[(size_t) lane] != 0 || std::clamp<int> (pattern.laneDivisor[(size_t) lane], 1, 16) != 1)
            state.lanesStill = 0;
    state.lanesStart = 1.0;
    state.lanesEnd = 0.0;
    state.heldMask = 0;
    state.heldDirty = 1;
    state.muteMask = 0;
    state.soloMask = 0;
    for (int t = 0; t < sequencerTracks; ++t)
    {
        const auto& track = pattern.tracks[(size_t) t];
        state.muteMask |= (std::uint16_t) ((track.mute != 0 ? 1u : 0u) << t);
        state.soloMask |= (std::uint16_t) ((track.solo != 0 ? 1u : 0u) << t);
    }
}
} // namespace

void processMatrixSequencer (ModuleContext& m) noexcept
{
    auto& engine = m.engine;
    auto& slot = m.slot;
    if (slot.sequencerBankIndex >= numSequencerBanks || ! engine.bankInUse[slot.sequencerBankIndex])
        return;
    const auto& bank = engine.banks[slot.sequencerBankIndex];
    auto& state = slot.state<MatrixSequencerState>();
    const float* p = slot.parameters;
    const auto& inputs = m.inputs;
    auto& outputs = m.outputs;

    outputs[velocityOutput].channels = sequencerTracks;

    if (p[sourceParameter] < 0.5f)
    {
        passThroughMidiVoices (m);
        return;
    }

    if (risingEdge (inputs[resetInput].voltages[0], state.lastResetInput))
    {
        slot.sequencerStepCount = 0;
        slot.sequencerStepFraction = 0.0;
        state.started = 0;
    }

    const bool clockCable = inputs[clockInput].flag != 0;
    const int mode = std::clamp (roundKept (p[clockModeParameter], state.clockMode), 0, 2);
    const bool hostSync = mode == hostClock && engine.transport.positionValid;

    bool running = p[runParameter] >= 0.5f;
    if (inputs[runInput].flag != 0)
        running = isGateHigh (inputs[runInput].voltages[0]);
    else if (! clockCable && mode == midiClock)
        running = engine.midi.clockRunning;
    else if (! clockCable && hostSync)
        running = engine.transport.playing;

    // Plugging or unplugging the clock cable restarts the clock measurement, not the position.
    if (clockCable != (state.clockCableSeen != 0))
    {
        state.clockCableSeen = clockCable ? 1 : 0;
        state.intervalMeasuring = 0;
        state.samplesSinceEdge = 0;
        state.clockInterval = 0.0;
        state.lastClockInput = 0.0f;
        state.started = 0;
        slot.sequencerStepFraction = 0.0;
    }

    const bool clockEdge = clockCable && readClockCable (state, inputs[clockInput].voltages[0]);

    auto& rate = state.rate;
    const auto tempoBits = std::bit_cast<std::uint32_t> (p[tempoParameter]);
    const auto swingBits = std::bit_cast<std::uint32_t> (p[swingParameter]);
    const auto sampleRateBits = std::bit_cast<std::uint64_t> (engine.sampleRate);
    if (rate.kept == 0 || rate.tempoBits != tempoBits || rate.swingBits != swingBits ||
        rate.sampleRateBits != sampleRateBits)
    {
        rate.tempoBpm = std::clamp ((double) p[tempoParameter], 20.0, 300.0);
        rate.stepsPerSample = rate.tempoBpm * 4.0 / (engine.sampleRate * 60.0); // four steps per beat
        // Swing: even steps last (1 + w), odd steps (1 - w) sixteenth notes.
        const double swing = std::clamp ((double) p[swingParameter], 0.0, 0.75);
        rate.evenIncrement = rate.stepsPerSample / (1.0 + swing);
        rate.oddIncrement = rate.stepsPerSample / (1.0 - swing);
        rate.tempoBits = tempoBits;
        rate.swingBits = swingBits;
        rate.sampleRateBits = sampleRateBits;
        rate.kept = 1;
    }
    const double tempoBpm = rate.tempoBpm;
    const double stepsPerSample = rate.stepsPerSample;

    if (running)
    {
        if (clockCable)
        {
            // The first edge plays the current step; each later edge advances one. Between edges
            // the fraction is extrapolated and held below 1, so a late clock never skips a step.
            if (clockEdge)
            {
                if (state.started != 0)
                    ++slot.sequencerStepCount;
                state.started = 1;
                slot.sequencerStepFraction = 0.0;
            }
            else if (state.started != 0)
            {
                const double increment = state.clockInterval >= 2.0 ? 1.0 / state.clockInterval : stepsPerSample;
                slot.sequencerStepFraction = std::min (slot.sequencerStepFraction + increment, fractionBelowOne);
            }
        }
        else if (hostSync)
        {
            setPosition (slot, engine.transport.position * 4.0);
        }
        else if (mode == midiClock)
        {
            const auto& midi = engine.midi;
            const double sinceClock =
                midi.clockInterval >= 2.0
                    ? std::min ((double) midi.samplesSinceClock / midi.clockInterval, fractionBelowOne)
                    : 0.0;
            setPosition (slot,
                         midi.songPositionValid ? ((double) midi.clockPosition + sinceClock) / midiClocksPerStep : 0.0);
        }
        else
        {
            slot.sequencerStepFraction += (slot.sequencerStepCount & 1u) != 0 ? rate.oddIncrement : rate.evenIncrement;
            if (slot.sequencerStepFraction >= 1.0)
            {
                slot.sequencerStepFraction -= std::floor (slot.sequencerStepFraction);
                ++slot.sequencerStepCount;
            }
        }
    }

    double tempoReadout = tempoBpm;
    if (clockCable && state.clockInterval >= 2.0)
        tempoReadout = engine.sampleRate * 60.0 / (state.clockInterval * 4.0);
    else if (mode == midiClock && engine.midi.clockInterval >= 2.0)
        tempoReadout = engine.sampleRate * 60.0 / (engine.midi.clockInterval * 24.0);
    else if (hostSync)
        tempoReadout = engine.transport.tempo;
    storeReadout (m.readoutWord(), (float) tempoReadout);

    // The chain's choice changes only with the bar (16 steps) and the bank.
    const auto bar = slot.sequencerStepCount / sequencerSteps;
    if (state.chainRevision != engine.sequencerBankRevision || state.chainBar != bar)
    {
        const auto chosen = selectChainPattern (bank, slot.sequencerStepCount);
        state.chainRevision = engine.sequencerBankRevision;
        state.chainBar = bar;
        state.chainPattern = (std::uint8_t) chosen.pattern;
        state.chainPosition = (std::uint8_t) chosen.chainPosition;
    }
    const ChainSelection selection{state.chainPattern, state.chainPosition};
    const auto& pattern = bank.patterns[(size_t) selection.pattern];
    publishStep (engine.readouts.playingPattern[m.slotIndex], selection.pattern);

    const int scale = std::clamp (roundKept (p[scaleParameter], state.scale), 0, 6);
    const int root = std::clamp (roundKept (p[rootParameter], state.root), 0, 11);

    // The windows hold for one bank revision, pattern and module, and the kept notes are snapped
    // to the scale and root they were kept with.
    if (engine.sequencerBankRevision != state.keptRevision || selection.pattern != state.keptPattern ||
        slot.moduleId != state.keptModuleId || scale != state.keptScale || root != state.keptRoot)
    {
        forgetWindows (state, pattern);
        state.keptRevision = engine.sequencerBankRevision;
        state.keptPattern = (std::uint8_t) selection.pattern;
        state.keptModuleId = slot.moduleId;
        state.keptScale = (std::uint8_t) scale;
        state.keptRoot = (std::uint8_t) root;
    }

    const double position = (double) slot.sequencerStepCount + slot.sequencerStepFraction;
    if (state.lanesStill == 0 || ! (state.lanesStart <= position && position < state.lanesEnd))
    {
        state.lanesStart = 0.0;
        state.lanesEnd = std::numeric_limits<double>::infinity();
        for (int lane = 0; lane < sequencerLanes; ++lane)
        {
            auto& kept = state.lanes[lane];
            state.laneOutputs[lane] = laneOutput (kept, pattern, lane, position, slot.moduleId);
            state.lanesStart = std::max (state.lanesStart, kept.start);
            state.lanesEnd = std::min (state.lanesEnd, kept.end);
        }
    }
    for (int lane = 0; lane < sequencerLanes; ++lane)
        outputs[(size_t) (firstModOutput + lane)].voltages[0] = state.laneOutputs[lane];

    const auto sceneMask = bank.chainOn != 0 ? bank.sceneMasks[(size_t) selection.chainPosition] : 0u;
    const auto soloMask = state.soloMask != 0 ? state.soloMask : 0xFFFFu;

    TrackContext context;
    context.bankRevision = engine.sequencerBankRevision;
    context.pattern = selection.pattern;
    context.moduleId = slot.moduleId;
    context.position = position;
    context.audibleMask = running ? (std::uint16_t) (~state.muteMask & soloMask & ~sceneMask) : 0;
    context.fillMask = bank.fillMask;
    context.scale = scale;
    context.root = root;
    context.transposeSemitones = inputs[transposeInput].voltages[0] * 12.0f + p[transposeParameter];
    context.slideCoefficient = callKept (engine.sampleTime, state.keptSampleTime, state.slideCoefficient,
                                         state.slideKept, [] (float sampleTime) {
                                             return 1.0f - std::exp (-sampleTime / slideSeconds); // a 30 ms glide
                                         });

    auto* ports = outputs.data();
    float* velocities = outputs[velocityOutput].voltages;
    auto* stepReadouts = engine.readouts.trackStep[m.slotIndex];
    if (state.heldDirty != 0)
        gatherHeldTracks (state, pattern);
    const auto held = state.heldStart <= position && position < state.heldEnd ? state.heldMask : 0u;
    for (int t = 0; t < sequencerTracks; ++t)
    {
        auto& pitchOut = ports[firstPitchOutput + t].voltages[0];
        auto& gateOut = ports[firstGateOutput + t].voltages[0];
        if (((held >> t) & 1u) != 0)
        {
            // What processTrack gives a track that holds still: silent, pitch held, its step's velocity.
            const auto& window = state.windows[t];
            pitchOut = state.trackPitch[t];
            gateOut = 0.0f;
            velocities[t] = window.foundVelocity;
            publishStep (stepReadouts[t], window.foundStep);
        }
        else
        {
            processTrack (state, pattern, t, context, {pitchOut, gateOut, velocities[t], stepReadouts[t]});
        }
    }

    // A trigger at the start of every sequencer step.
    outputs[stepOutput].voltages[0] = running && slot.sequencerStepFraction < 0.1 ? gateHighVolts : 0.0f;
}

} // namespace vemla::orvek
