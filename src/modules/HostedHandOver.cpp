// The hand-over to the hosted pools. Inputs are read on channel 0 (spectrum-voice: channel v per
// voice), in volts; parameters raw as the slot stores them; stepped fields are rounded half away
// from zero and clamped, so a pool never sees a model, mode or count outside its table.

#include "modules/HostedHandOver.h"

#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/Readout.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace vemla::orvek
{
namespace
{
// Translates rack ports and slot parameters into the plain input structures that the hosted pools
// take, and writes the pools' results back to the output ports. Each processing function builds
// its inputs, calls its pool with the module id and stores the returned values. Spectrum-voice
// does this once per voice, while the others use channel 0 alone. Control also flows backwards in
// one case: a reloaded grain bank changes the slot's parameters and reports the change through the
// engine's feedback.
float in (const PortArray& inputs, int port, int channel = 0) noexcept
{
    return readInputChannel (inputs[(size_t) port], channel);
}

// A patched input can carry 0 V, so the voltage alone cannot tell whether a cable is present. The
// builders pass this flag along where the pool needs to know.
bool patched (const PortArray& inputs, int port) noexcept
{
    return inputs[(size_t) port].flag != 0;
}

// Rounding comes before the clamp: with a range of 0 to 5, 2.5 becomes 3 and 7.2 becomes 5.
std::int32_t stepped (float value, std::int32_t low, std::int32_t high) noexcept
{
    return std::clamp ((std::int32_t) std::lround (value), low, high);
}

// This is a view of the slot's own array, not a copy, so it shows later writes to the parameters
// and must not outlive the slot.
std::span<const float, maxParameters> parametersOf (const ModuleSlot& slot) noexcept
{
    return std::span<const float, maxParameters> (slot.parameters);
}

// Output k takes value k on channel 0 and is marked written.
template <std::size_t N> void writeOutputs (PortArray& outputs, const std::array<float, N>& values, int count) noexcept
{
    // The count may be smaller than the array, as for effects that share one result type but have
    // fewer outputs. It must not exceed N or the number of ports.
    for (int k = 0; k < count; ++k)
    {
        outputs[(size_t) k].voltages[0] = values[(size_t) k];
        outputs[(size_t) k].flag = 1;
    }
}

// The grain-citadel parameters that a reloaded bank sets.
constexpr int grainTimeParameter = 20, grainModeParameter = 21, grainHoldParameter = 22;
} // namespace

//==============================================================================
int spectrumVoiceCount (const PortArray& inputs) noexcept
{
    // The lower bound gives one voice when input 0 reports no channels. The upper bound keeps the
    // voice index inside the pool slot's channels.
    return std::clamp ((int) inputs[0].channels, 1, SpectrumVoicePool::voicesPerSlot);
}

float spectrumVoiceTrigger (const PortArray& inputs, int v) noexcept
{
    // Ten volts become 1. This is a separate function because the trigger is needed every frame,
    // even when the full inputs are not built.
    return in (inputs, 6, v) * 0.1f;
}

float spectrumVoiceLevel (const float* p) noexcept
{
    // Both the per-frame call and the full input structure take the level from here, so the two
    // cannot drift apart.
    return p[11];
}

SpectrumVoiceInputs makeSpectrumVoiceInputs (const float* p, const PortArray& inputs, int v) noexcept
{
    SpectrumVoiceInputs r;
    // One volt is twelve semitones around note 60: 1 V with p[1] at 0 and p[2] at -5 gives 67.
    r.note = in (inputs, 0, v) * 12.0f + 60.0f + p[1] + p[2];
    r.engine = p[0];
    // The modulation inputs are scaled so that 5 V becomes 1. They are not clamped here.
    r.engineCv = in (inputs, 1, v) * 0.2f;
    r.frequencyCv = in (inputs, 2, v) * 0.2f;
    r.harmonics = p[3];
    r.harmonicsCv = in (inputs, 3, v) * 0.2f;
    r.timbre = p[4];
    r.timbreCv = in (inputs, 4, v) * 0.2f;
    r.morph = p[5];
    r.morphCv = in (inputs, 5, v) * 0.2f;
    r.fmAmount = p[6];
    r.timbreAmount = p[7];
    r.morphAmount = p[8];
    r.trigger = spectrumVoiceTrigger (inputs, v);
    // An unpatched level input counts as fully open. A patched one maps 0 to 10 V onto 0 to 1, and
    // a negative voltage closes it.
    r.levelCv = patched (inputs, 7) ? std::clamp (in (inputs, 7, v) * 0.1f, 0.0f, 1.0f) : 1.0f;
    r.decay = p[9];
    r.colour = p[10];
    r.level = spectrumVoiceLevel (p);
    r.engineCvPatched = patched (inputs, 1);
    r.frequencyCvPatched = patched (inputs, 2);
    r.harmonicsCvPatched = patched (inputs, 3);
    r.timbreCvPatched = patched (inputs, 4);
    r.morphCvPatched = patched (inputs, 5);
    r.triggerPatched = patched (inputs, 6);
    r.levelCvPatched = patched (inputs, 7);
    return r;
}

ResonantBodyInputs makeResonantBodyInputs (const float* p, const PortArray& inputs) noexcept
{
    ResonantBodyInputs r;
    r.audio = in (inputs, 0);
    // The pitch is already converted to a note number here, while the modulation inputs of this
    // module stay in volts, unlike those of spectrum-voice.
    r.note = in (inputs, 1) * 12.0f + 60.0f + p[2] + p[3];
    r.fm = in (inputs, 2);
    r.strum = in (inputs, 3) * 0.1f;
    r.structure = p[4];
    r.structureCv = in (inputs, 4);
    r.brightness = p[5];
    r.brightnessCv = in (inputs, 5);
    r.damping = p[6];
    r.dampingCv = in (inputs, 6);
    r.position = p[7];
    r.positionCv = in (inputs, 7);
    r.fmAmount = p[8];
    r.level = p[10];
    r.model = stepped (p[0], 0, 5);
    // The lower bound is 1, not 0, because this is a count and not a table index.
    r.polyphony = stepped (p[1], 1, 4);
    // The switch is stored as a float, so anything from 0.5 upwards counts as on.
    r.internalExciter = p[9] >= 0.5f;
    return r;
}

ParticleLoomInputs makeParticleLoomInputs (const float* p, const PortArray& inputs) noexcept
{
    ParticleLoomInputs r;
    r.left = in (inputs, 0);
    // With only the left input patched, the mono signal feeds both sides. A patched but silent
    // right input stays silent.
    r.right = patched (inputs, 1) ? in (inputs, 1) : r.left;
    r.time = p[1];
    r.timeCv = in (inputs, 2);
    r.size = p[2];
    r.sizeCv = in (inputs, 3);
    r.shape = p[3];
    r.shapeCv = in (inputs, 4);
    r.pitch = p[4];
    r.pitchCv = in (inputs, 5);
    r.density = p[5];
    r.densityCv = in (inputs, 6);
    r.feedback = p[6];
    r.mix = p[7];
    r.reverb = p[8];
    r.timeSpread = p[9];
    r.pitchSpread = p[10];
    // Freeze is scaled like a gate, with 10 V as 1, while the audio and modulation inputs above
    // stay in volts.
    r.freeze = in (inputs, 7) * 0.1f;
    r.level = p[11];
    r.media = stepped (p[0], 0, 3);
    r.timeCvPatched = patched (inputs, 2);
    r.sizeCvPatched = patched (inputs, 3);
    r.shapeCvPatched = patched (inputs, 4);
    r.pitchCvPatched = patched (inputs, 5);
    return r;
}

TidalFunctionInputs makeTidalFunctionInputs (const float* p, const PortArray& inputs) noexcept
{
    TidalFunctionInputs r;
    // Trigger and clock are scaled by a tenth, but pitch and the modulation inputs stay in volts.
    r.trigger = in (inputs, 0) * 0.1f;
    r.clock = in (inputs, 1) * 0.1f;
    r.pitch = in (inputs, 2);
    r.slope = p[4];
    r.slopeCv = in (inputs, 3);
    r.shape = p[5];
    r.shapeCv = in (inputs, 4);
    r.smoothness = p[6];
    r.smoothCv = in (inputs, 5);
    r.shift = p[7];
    r.shiftCv = in (inputs, 6);
    r.rate = p[3];
    r.pitchAmount = p[8];
    r.level = p[10];
    // Unlike spectrum-voice, an unpatched level input hands over 0: the pool decides by the flag.
    r.levelCv = std::clamp (in (inputs, 7) * 0.1f, 0.0f, 1.0f);
    r.mode = stepped (p[0], 0, 2);
    r.outputMode = stepped (p[1], 0, 3);
    r.range = stepped (p[2], 0, 1);
    // The ratio is handed over as an index from 0 to 16, not as a factor.
    r.clockRatio = stepped (p[9], 0, 16);
    r.triggerPatched = patched (inputs, 0);
    r.clockPatched = patched (inputs, 1);
    r.levelCvPatched = patched (inputs, 7);
    return r;
}

ChanceGardenInputs makeChanceGardenInputs (const float* p, const PortArray& inputs) noexcept
{
    ChanceGardenInputs r;
    // Both clocks and the reset become 1 at 10 V. Their patched flags follow below, so a cable
    // resting at 0 V differs from no cable.
    r.tClock = in (inputs, 0) * 0.1f;
    r.xClock = in (inputs, 1) * 0.1f;
    r.reset = in (inputs, 2) * 0.1f;
    r.rate = p[2];
    r.rateCv = in (inputs, 3);
    r.bias = p[3];
    r.biasCv = in (inputs, 4);
    r.jitter = p[4];
    r.jitterCv = in (inputs, 5);
    r.pulseWidth = p[5];
    r.spread = p[6];
    r.spreadCv = in (inputs, 6);
    r.steps = p[7];
    r.stepsCv = in (inputs, 7);
    r.dejaVu = p[8];
    r.level = p[11];
    // A length of 0 is ruled out: 0.3 rounds to 0 and is raised to 1.
    r.length = stepped (p[9], 1, 16);
    r.model = stepped (p[0], 0, 6);
    r.range = stepped (p[1], 0, 2);
    r.scale = stepped (p[10], 0, 5);
    r.tClockPatched = patched (inputs, 0);
    r.xClockPatched = patched (inputs, 1);
    r.resetPatched = patched (inputs, 2);
    return r;
}

VectorFoldInputs makeVectorFoldInputs (const float* p, const PortArray& inputs) noexcept
{
    VectorFoldInputs r;
    r.carrier = in (inputs, 0);
    r.modulator = in (inputs, 1);
    r.algorithm = p[0];
    r.algorithmCv = in (inputs, 2);
    r.timbre = p[1];
    r.timbreCv = in (inputs, 3);
    r.carrierDrive = p[2];
    r.modulatorDrive = p[3];
    // The two tuning parameters are added here, but the pitch input stays in volts, so the pool
    // receives two pitch values in different units.
    r.transpose = p[5] + p[6];
    r.pitch = in (inputs, 4);
    r.level = p[7];
    // Only the carrier shape is stepped. The algorithm above keeps its fraction.
    r.carrierShape = stepped (p[4], 0, 3);
    return r;
}

GranularFieldInputs makeGranularFieldInputs (const float* p, const PortArray& inputs) noexcept
{
    GranularFieldInputs r;
    r.left = in (inputs, 0);
    r.right = patched (inputs, 1) ? in (inputs, 1) : r.left;
    r.position = p[1];
    r.positionCv = in (inputs, 4);
    r.size = p[2];
    r.sizeCv = in (inputs, 5);
    r.pitch = p[3];
    r.pitchCv = in (inputs, 6);
    r.density = p[4];
    r.densityCv = in (inputs, 7);
    r.texture = p[5];
    r.dryWet = p[6];
    r.spread = p[7];
    r.feedback = p[8];
    r.reverb = p[9];
    // Either source can freeze: the parameter at 1 holds with nothing patched, and 5 V at the
    // input gives 1 with the parameter at 0.
    r.freeze = std::max (in (inputs, 3) * 0.2f, p[10]);
    // The trigger is passed in volts, not scaled like the freeze input above.
    r.trigger = in (inputs, 2);
    r.mode = stepped (p[0], 0, 3);
    r.quality = stepped (p[11], 0, 3);
    return r;
}

// Takes no parameters, because this pool receives the slot's whole parameter array next to these
// inputs. Everything here stays in volts.
GrainCitadelInputs makeGrainCitadelInputs (const PortArray& inputs) noexcept
{
    GrainCitadelInputs r;
    r.left = in (inputs, 0);
    r.right = in (inputs, 1);
    r.inVca = in (inputs, 2);
    r.outVca = in (inputs, 3);
    r.hold = in (inputs, 4);
    r.trigger = in (inputs, 5);
    r.vOct = in (inputs, 6);
    r.aux = in (inputs, 7);
    // The right input is not filled from the left here. The flag tells the pool that nothing is
    // patched.
    r.rightPatched = patched (inputs, 1);
    r.auxPatched = patched (inputs, 7);
    // posiCv .. spaceCv are inputs 8..16.
    for (int k = 0; k < (int) r.cvs.size(); ++k)
    {
        r.cvs[(size_t) k] = in (inputs, 8 + k);
        r.cvPatched[(size_t) k] = patched (inputs, 8 + k);
    }
    return r;
}

EffectInputs makeEffectInputs (const PortArray& inputs) noexcept
{
    EffectInputs r;
    // The structure's array size sets how many ports are read, so it must not exceed the number of
    // input ports.
    for (int k = 0; k < (int) r.inputs.size(); ++k)
        r.inputs[(size_t) k] = in (inputs, k);
    r.rightPatched = patched (inputs, 1);
    return r;
}

//==============================================================================
bool handsOverOnChannelZero (ModuleType type) noexcept
{
    // The table gives a count of outputs per module type. Zero means that the type does not belong
    // to this group.
    return outputsWrittenOnChannelZero (type) != 0;
}

bool readsInputsWithinWidth (ModuleType type) noexcept
{
    // Spectrum-voice is named separately because it writes one channel per voice and so is not in
    // the channel-0 group.
    return type == ModuleType::spectrumVoice || handsOverOnChannelZero (type);
}

void processSpectrumVoice (ModuleContext& m) noexcept
{
    const int voices = spectrumVoiceCount (m.inputs);
    // The pool may have no slot for this module. The voices then output zeros, and the ports still
    // get their width and flag.
    auto* slot = m.engine.spectrumVoicePool->slotOf (m.slot.moduleId);
    const float* p = m.slot.parameters;
    const float level = spectrumVoiceLevel (p);
    for (int v = 0; v < voices; ++v)
    {
        std::array<float, 2> pair{};
        // The builder is passed as a callable, so the many port reads happen only when the channel
        // asks for them. It captures by reference and must not be kept after the call.
        if (slot != nullptr)
            pair = slot->channels[(size_t) v].nextFrame (spectrumVoiceTrigger (m.inputs, v), level,
                                                         [&] { return makeSpectrumVoiceInputs (p, m.inputs, v); });
        m.outputs[0].voltages[v] = pair[0];
        m.outputs[1].voltages[v] = pair[1];
    }
    for (int k = 0; k < 2; ++k)
    {
        // Channels from the voice count upwards are not cleared, so the width must be set to mark
        // which values are current.
        m.outputs[(size_t) k].channels = (std::uint8_t) voices;
        m.outputs[(size_t) k].flag = 1;
    }
}

void processResonantBody (ModuleContext& m) noexcept
{
    // The module id selects the pool's state for this module. The inputs are rebuilt on each call.
    writeOutputs (
        m.outputs,
        m.engine.resonantBodyPool->process (m.slot.moduleId, makeResonantBodyInputs (m.slot.parameters, m.inputs)), 2);
}

void processParticleLoom (ModuleContext& m) noexcept
{
    writeOutputs (
        m.outputs,
        m.engine.particleLoomPool->process (m.slot.moduleId, makeParticleLoomInputs (m.slot.parameters, m.inputs)), 2);
}

void processTidalFunction (ModuleContext& m) noexcept
{
    writeOutputs (
        m.outputs,
        m.engine.tidalFunctionPool->process (m.slot.moduleId, makeTidalFunctionInputs (m.slot.parameters, m.inputs)),
        4);
}

void processChanceGarden (ModuleContext& m) noexcept
{
    writeOutputs (
        m.outputs,
        m.engine.chanceGardenPool->process (m.slot.moduleId, makeChanceGardenInputs (m.slot.parameters, m.inputs)), 7);
}

void processVectorFold (ModuleContext& m) noexcept
{
    writeOutputs (
        m.outputs,
        m.engine.vectorFoldPool->process (m.slot.moduleId, makeVectorFoldInputs (m.slot.parameters, m.inputs)), 2);
}

void processGranularField (ModuleContext& m) noexcept
{
    writeOutputs (
        m.outputs,
        m.engine.granularFieldPool->process (m.slot.moduleId, makeGranularFieldInputs (m.slot.parameters, m.inputs)),
        2);
}

void processGrainCitadel (ModuleContext& m) noexcept
{
    auto& slot = m.slot;
    // The pool reads the parameters before the code below changes them, so values from a reloaded
    // bank reach it as parameters from the next call on.
    const auto result =
        m.engine.grainCitadelPool->process (slot.moduleId, parametersOf (slot), makeGrainCitadelInputs (m.inputs));
    writeOutputs (m.outputs, std::array<float, 2>{ result.left, result.right }, 2);

    if (! result.bankReloaded)
        return;

    // A loaded bank brings its own time and mode and holds; the rack model learns of it through
    // the feedback ring, where it still holds the values the engine had before.
    ParameterFeedback feedback;
    feedback.moduleId = slot.moduleId;
    feedback.grainBankToken = slot.grainBankToken;
    // The old values must be captured before the slot is overwritten below. Otherwise expected
    // would equal values and the record would no longer show what was replaced.
    feedback.expected = { slot.parameters[grainTimeParameter], slot.parameters[grainModeParameter],
                          slot.parameters[grainHoldParameter] };
    // Hold is always set to 1 after a reload, whatever it was before, while time and mode come
    // from the pool's result.
    feedback.values = { (float) result.reloadedTime, (float) result.reloadedMode, 1.0f };

    slot.parameters[grainTimeParameter] = feedback.values[0];
    slot.parameters[grainModeParameter] = feedback.values[1];
    slot.parameters[grainHoldParameter] = feedback.values[2];

    // A full ring loses the record; the engine keeps the new values all the same.
    m.engine.pushFeedback (feedback);
}

void processDelayEffect (ModuleContext& m) noexcept
{
    const auto type = m.slot.type;
    const auto* p = m.slot.parameters;
    const auto values =
        m.engine.delayEffectsPool->process (type, m.slot.moduleId, parametersOf (m.slot), makeEffectInputs (m.inputs));

    // Eight outputs and the time readout are the default, used for any type not named below. A
    // time parameter of 0.35 reads as 350.
    int outputs = 8;
    float readout = p[0] * 1000.0f; // echo-atlas: time in milliseconds
    if (type == ModuleType::aetherVault)
    {
        outputs = 4;
        readout = p[2]; // decay
    }
    else if (type == ModuleType::triadFurnace)
    {
        outputs = 5;
        readout = p[1]; // mid drive
    }

    // The pool returns one array size for all types, so the count limits which ports are written
    // and marked.
    writeOutputs (m.outputs, values, outputs);
    // The shared writer sets only voltage and flag, so the width of one channel is set here.
    for (int k = 0; k < outputs; ++k)
        m.outputs[(size_t) k].channels = 1;
    storeReadout (m.readoutWord(), readout);
}

void processModulationEffect (ModuleContext& m) noexcept
{
    const auto values = m.engine.modulationEffectsPool->process (m.slot.type, m.slot.moduleId, parametersOf (m.slot),
                                                                 makeEffectInputs (m.inputs));
    // Unlike the delay effects, all types handled here have five outputs and show the same
    // parameter as readout.
    writeOutputs (m.outputs, values, 5);
    for (int k = 0; k < 5; ++k)
        m.outputs[(size_t) k].channels = 1;
    storeReadout (m.readoutWord(), m.slot.parameters[0]); // rate
}

} // namespace vemla::orvek
