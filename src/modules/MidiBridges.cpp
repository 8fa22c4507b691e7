// The MIDI and host bridges. Every output carries one channel except the keybed bridge's three
// poly outputs, which carry its voice count.

#include "modules/MidiBridges.h"

#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/HostPositionCap.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Turns MIDI and host transport state into output voltages, one sample per call. The five process
// functions do not depend on one another: each limits its slot parameters, reads the engine state,
// writes its outputs and ends by storing one figure for the readout. The keybed bridge and the
// trigger grid work from the current voices alone, while the pulse, expression and control bridges
// keep countdowns or smoothed voltages in their slot state between samples.
int roundedParameter (float value, int low, int high) noexcept
{
    // The limits matter to the callers: the result serves as a divisor and as an array index. A
    // value of 2.5 rounds to 3.
    return std::clamp ((int) std::lround (value), low, high);
}

// Velocity 0..1 bent by the curve (above 1 lowers the middle velocities, below 1 raises them), as 0..10 V.
float velocityVolts (float velocity, float curve) noexcept
{
    // The clamp comes before the power, because a negative base with a fractional exponent would
    // give NaN. Velocity 0.5 with curve 2 gives 0.25 * 10 = 2.5 V.
    return std::pow (std::clamp (velocity, 0.0f, 1.0f), curve) * 10.0f;
}

// The smoothing factor of a one-pole glide of s seconds; 1 (no glide) at 0.
float glideFactor (float seconds, float sampleTime) noexcept
{
    const float s = std::clamp (seconds, 0.0f, 0.5f);
    // The threshold keeps the division away from zero. At 48 kHz a glide of 0.01 s gives 1 -
    // exp(-1/480), about 0.0021 of the remaining distance per sample, which covers some 63 % of a
    // step in 0.01 s.
    return s <= 0.000001f ? 1.0f : 1.0f - std::exp (-sampleTime / s);
}

void glide (float& value, float target, float factor) noexcept
{
    // A tail towards 0 shrinks by a fixed ratio and would otherwise linger among the subnormal
    // numbers.
    value = flushSubnormal (value + factor * (target - value));
}

float pulseVolts (std::uint32_t countdown) noexcept { return countdown > 0 ? gateHighVolts : 0.0f; }
} // namespace

void processKeybedBridge (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const int voices = roundedParameter (p[0], 1, 4);
    const float gateLevel = std::clamp (p[2], 1.0f, 10.0f);
    const float curve = std::clamp (p[3], 0.25f, 4.0f);
    setOutputChannels (m.outputs, { 0, 1, 2 }, voices);

    // All four voices are visited whatever the voice count, because the single outputs exist for
    // each of them.
    for (int k = 0; k < 4; ++k)
    {
        const auto& voice = m.engine.midiVoices[(size_t) k];
        // One volt per octave with note 60 at 0 V; p[1] transposes in semitones. Note 72 with p[1]
        // at -12 gives 1 - 1 = 0 V.
        const float pitch = ((float) voice.note - 60.0f) / 12.0f + p[1] / 12.0f;
        const float gate = k < voices && voice.gate ? gateLevel : 0.0f;

        if (k < voices)
        {
            m.outputs[0].voltages[k] = pitch;
            m.outputs[1].voltages[k] = gate;
            m.outputs[2].voltages[k] = velocityVolts (voice.velocity, curve);
        }
        // A voice past the count still shows its pitch, with its gate at 0 V.
        m.outputs[(size_t) (3 + 2 * k)].voltages[0] = pitch;
        // Pitch and gate alternate from output 3 on: voice 0 uses 3 and 4, voice 3 uses 9 and 10.
        m.outputs[(size_t) (4 + 2 * k)].voltages[0] = gate;
    }

    storeReadout (m.readoutWord(), (float) voices);
}

void processMidiPulseBridge (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& bridge = m.slot.state<PulseBridgeState>();
    const auto& midi = m.engine.midi;
    const auto& host = m.engine.transport;

    const int division = roundedParameter (p[0], 1, 24);
    const auto longestPulse = (long) (0.1 * m.engine.sampleRate);
    // At least one sample, so that a very short setting still yields a pulse. A width of 0.01 s at
    // 48 kHz is 480 samples.
    const auto pulse = (std::uint32_t) std::clamp (
        std::lround ((float) m.engine.sampleRate * std::clamp (p[1], 0.001f, 0.05f)), 1L, longestPulse);
    const bool hostSource = p[2] >= 0.5f;

    // A change of source drops pending pulses and the host clock's history.
    if ((std::uint8_t) hostSource != bridge.previousSourceIsHost)
    {
        bridge.clockCountdown = bridge.stepCountdown = bridge.startCountdown = bridge.stopCountdown = 0;
        // With no stored index the first host sample only records where the host stands and fires
        // no clock.
        bridge.lastHostClockIndex = noHostClockIndex;
        // Counting as stopped, a switch to a host that is already playing fires a start pulse.
        bridge.previousRunning = 0;
        bridge.previousSourceIsHost = (std::uint8_t) hostSource;
    }

    // MIDI clock: the phase climbs in 24 steps per quarter note.
    float phaseVolts = midi.songPositionValid ? (float) (midi.clockPosition % 24) * 0.41666666f : 0.0f;
    // Twenty-four clocks make a quarter note: an interval of 1000 samples at 48 kHz gives 48000 *
    // 60 / 24000 = 120 beats per minute. An interval of 0 means no tempo yet and must not reach
    // the division.
    float tempo = midi.clockInterval > 0.0 ? (float) (m.engine.sampleRate * 60.0 / (midi.clockInterval * 24.0)) : 0.0f;
    bool running = midi.clockRunning;

    if (! hostSource)
    {
        if (midi.clockTick != 0)
        {
            // The countdown is restarted, not added to. At 120 beats per minute clocks are about
            // 20.8 ms apart, so a 50 ms pulse stays high across them.
            bridge.clockCountdown = pulse;
            // The clock output follows ticks even while stopped; steps need a running clock.
            // Division 6 fires at positions 0, 6, 12 and so on.
            if (midi.clockRunning && midi.clockPosition % (std::uint64_t) division == 0)
                bridge.stepCountdown = pulse;
        }
        if (midi.startFlag != 0 || midi.continueFlag != 0)
            bridge.startCountdown = pulse;
        if (midi.stopFlag != 0)
            bridge.stopCountdown = pulse;
    }
    else
    {
        running = host.positionValid && host.playing;
        // Positions before the song start count as 0. The tiny amount added before the floor below
        // lets a product such as 7.9999999999 count as clock 8 and not 7.
        const double quarterNotes = host.positionValid ? std::max (host.position, 0.0) : 0.0;
        // 24 clocks per quarter note; capped so an endless position cannot overflow the index.
        const auto index = (std::int64_t) std::floor (capPositionCount (quarterNotes * 24.0) + 0.000000001);

        if (bridge.lastHostClockIndex == noHostClockIndex)
        {
            bridge.lastHostClockIndex = index;
        }
        else if (running && index != bridge.lastHostClockIndex)
        {
            // Any change of index gives a single pulse: a jump from 10 to 50 does not fire forty
            // clocks, and a loop back also counts as a change.
            bridge.clockCountdown = pulse;
            if (index % division == 0)
                bridge.stepCountdown = pulse;
            // Not updated while stopped, so restarting from another position fires a clock at
            // once.
            bridge.lastHostClockIndex = index;
        }

        if (running && bridge.previousRunning == 0)
            bridge.startCountdown = pulse;
        if (! running && bridge.previousRunning == 1)
            bridge.stopCountdown = pulse;
        bridge.previousRunning = running ? 1 : 0;

        // Unlike the stepped MIDI phase this one is continuous: position 2.25 gives 2.5 V.
        phaseVolts = host.positionValid ? (float) (std::fmod (quarterNotes, 1.0) * 10.0) : 0.0f;
        tempo = host.positionValid ? (float) host.tempo : 0.0f;
    }

    m.outputs[0].voltages[0] = pulseVolts (bridge.clockCountdown);
    m.outputs[1].voltages[0] = pulseVolts (bridge.stepCountdown);
    m.outputs[2].voltages[0] = running ? gateHighVolts : 0.0f;
    m.outputs[3].voltages[0] = pulseVolts (bridge.startCountdown);
    m.outputs[4].voltages[0] = pulseVolts (bridge.stopCountdown);
    m.outputs[5].voltages[0] = phaseVolts;

    // A pulse set in this sample lasts exactly pulse samples, this one included.
    for (auto* countdown :
         { &bridge.clockCountdown, &bridge.stepCountdown, &bridge.startCountdown, &bridge.stopCountdown })
        if (*countdown > 0)
            --*countdown;

    storeReadout (m.readoutWord(), std::clamp (tempo, 0.0f, 999.0f));
}

void processMidiExpressionBridge (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& bridge = m.slot.state<ExpressionBridgeState>();
    const auto& midi = m.engine.midi;

    const int rangeSemitones = roundedParameter (p[0], 1, 24);
    const float factor = glideFactor (p[1], m.engine.sampleTime);

    // Semitones become volts by the division by 12: a bend of 0.5 over 12 semitones aims at 0.5 V.
    glide (bridge.bendVolts, (float) rangeSemitones * midi.pitchBend / 12.0f, factor);
    glide (bridge.modVolts, midi.modulationWheel * 10.0f, factor);
    glide (bridge.pressureVolts, midi.pressure * 10.0f, factor);
    glide (bridge.expressionVolts, midi.expression * 10.0f, factor);
    glide (bridge.breathVolts, midi.breath * 10.0f, factor);
    bridge.sustainVolts = midi.sustain >= 0.5f ? gateHighVolts : 0.0f; // a pedal is not smoothed

    m.outputs[0].voltages[0] = bridge.bendVolts;
    m.outputs[1].voltages[0] = bridge.modVolts;
    m.outputs[2].voltages[0] = bridge.pressureVolts;
    m.outputs[3].voltages[0] = bridge.sustainVolts;
    m.outputs[4].voltages[0] = bridge.expressionVolts;
    m.outputs[5].voltages[0] = bridge.breathVolts;

    // The readout shows the unsmoothed bend in semitones, ahead of the gliding output.
    storeReadout (m.readoutWord(), (float) rangeSemitones * midi.pitchBend);
}

void processMidiControlBank (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    auto& bank = m.slot.state<ControlBankState>();
    const auto& midi = m.engine.midi;
    const float factor = glideFactor (p[8], m.engine.sampleTime);

    for (int lane = 0; lane < 8; ++lane)
    {
        const int controller = roundedParameter (p[lane], 0, 127);
        auto& volts = bank.laneVolts[lane];
        volts += (midi.controllers[controller] * 10.0f - volts) * factor;
        // The stored voltage feeds the next sample, so a non-finite value has to be stopped here
        // or it would stay in the lane.
        volts = flushSubnormal (clampFinite (volts, 0.0f, 10.0f));
        m.outputs[(size_t) lane].voltages[0] = volts;
    }

    // Controller number and value in one figure: 74,500 is controller 74 at half.
    const float readout = midi.lastController == noController
                              ? -1.0f
                              : (float) midi.lastController * 1000.0f + std::round (midi.lastControllerValue * 999.0f);
    // The factor 999 keeps a full value inside its own controller: 74 at 1 reads 74999, where 1000
    // would give 75000. Before any controller has arrived the figure is -1.
    storeReadout (m.readoutWord(), readout);
}

void processMidiTriggerGrid (ModuleContext& m) noexcept
{
    const auto* p = m.slot.parameters;
    const float gateLevel = std::clamp (p[8], 1.0f, 10.0f);
    const float curve = std::clamp (p[9], 0.25f, 4.0f);

    int heldLanes = 0;
    for (int lane = 0; lane < 8; ++lane)
    {
        const int note = roundedParameter (p[lane], 0, 127);
        bool held = false;
        float velocity = 0.0f;
        for (const auto& voice : m.engine.midiVoices)
        {
            if (voice.gate && voice.note == note)
            {
                held = true;
                // Several voices may hold the same note; the loudest one sets the lane.
                velocity = std::max (velocity, voice.velocity);
            }
        }

        heldLanes += held ? 1 : 0;
        m.outputs[(size_t) lane].voltages[0] = held ? gateLevel : 0.0f;
        // Without a held voice the velocity is 0, so this output drops to 0 V together with the
        // gate.
        m.outputs[(size_t) (8 + lane)].voltages[0] = velocityVolts (velocity, curve);
    }

    storeReadout (m.readoutWord(), (float) heldLanes);
}

} // namespace vemla::orvek
