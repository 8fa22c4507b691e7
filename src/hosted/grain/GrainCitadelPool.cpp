/*
 * Runs grain-citadel modules, each in a slot bound to a block of memory with a granular processor,
 * four bank stores and two records for readers. Per sample, process gathers commands, recalls a
 * bank if asked, renders the audio and then carries out a save, so a recall takes effect in the
 * same sample and a save sees the mode just run. Each change to the stores raises the publish
 * count and goes out through the bank snapshot. beginBlock clears the peaks before a block's
 * samples, and publishSnapshots sends the status after them.
 */
#include "hosted/grain/GrainCitadelPool.h"

#include "hosted/grain/GrainBankRecording.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr unsigned allBanks = (1u << numGrainBanks) - 1;

// The parameters whose rising edge sets command bit 0..3: TRIG, SAVE, RELOAD, SAVE ARM.
constexpr std::array<int, 4> commandParameters{ 23, 27, 28, 31 };
// Indices into the 32 parameters; the value at timeParameter is what the code below calls quality.
constexpr int timeParameter = 20, modeParameter = 21, holdParameter = 22, bankParameter = 26;
constexpr double saveArmSeconds = 5.0;
constexpr double loadedRecordingSeconds = 8.0; // longer than any recording
constexpr int inputGainParameter = 5, outputGainParameter = 10, inputMuteParameter = 24, outputMuteParameter = 25;
constexpr int randomRateParameter = 29, randomEnableParameter = 30;
// POSI, SIZE, PITCH, DENS, SHAPE, FDBK, PAN, MIX, SPACE: their knobs; the depths are 11..19.
constexpr std::array<int, 9> modulatedParameters{ 0, 1, 2, 3, 4, 6, 7, 8, 9 };
// A position in modulatedParameters, not a parameter index, though both are 2 here.
constexpr int pitchModulation = 2;

// A held random value in -5..+5 V from the top 24 bits of the state.
float heldRandomVolts (std::uint32_t s) noexcept
{
    // The top value is 16777215 * 10 / 16777216 - 5, just under +5; a state of 0x80000000 gives 0.
    return (float) ((double) (s >> 8) * 10.0 / 16777216.0 - 5.0);
}

// Seconds of audio a recording holds at a quality.
double recordingSeconds (std::int32_t q) noexcept
{
    // The same sample count as the head limit in isValid, divided by the rate: bit 0 of the
    // quality picks the block, and from 2 up a sample takes one byte instead of two and the rate
    // halves.
    const double bytes = (q & 1) != 0 ? (double) GranularCore::block0Bytes : (double) GranularCore::block1Bytes;
    return (bytes / (q >= 2 ? 1.0 : 2.0) - 8.0) / (q >= 2 ? 16000.0 : 32000.0);
}

std::int32_t steppedValue (float value) noexcept
{
    // Halves round away from zero, so 1.5 gives 2, and anything outside 0..3 goes to the nearer
    // end.
    return std::clamp ((std::int32_t) std::lroundf (value), 0, 3);
}
} // namespace

GrainCitadelPool::GrainCitadelPool() : memory (std::make_unique<SlotMemory[]> (numSlots)) {}

// Sets the rate and starts every claimed slot afresh. This empties their banks as well, so
// loadBanks has to bring them back afterwards.
void GrainCitadelPool::prepare (double rate)
{
    sampleRate = clampPoolSampleRate (rate, 48000.0);
    // A 5 ms glide, 240 samples at 48 kHz, and never less than one sample.
    rampSamples = (std::int32_t) std::max (1L, std::lround (0.005 * sampleRate));
    slots.forEachUsed ([this] (Slot& slot) { initialiseSlot (slot); });
}

void GrainCitadelPool::clearAll()
{
    slots.forEachUsed ([this] (Slot& slot) { freeSlot (slot); });
}

bool GrainCitadelPool::addModule (std::uint32_t moduleId)
{
    // Zero marks a free slot, so it cannot serve as a module's id.
    if (moduleId == 0)
        return false;
    return slots.claim (moduleId, [this] (Slot& slot) { initialiseSlot (slot); });
}

void GrainCitadelPool::removeModule (std::uint32_t moduleId)
{
    if (auto* slot = slots.find (moduleId))
        freeSlot (*slot);
}

// Sets the same bits as the rising edges in process: 0 TRIG, 1 SAVE, 2 RELOAD, 3 SAVE ARM. Asking
// twice before the next sample counts once.
void GrainCitadelPool::queueBankCommand (std::uint32_t moduleId, int command)
{
    if (command < 0 || command > 3)
        return;
    if (auto* slot = slots.find (moduleId))
        slot->control.bankCommands = (std::uint8_t) (slot->control.bankCommands | (1u << command));
}

// After a process call only the SAVE bit can still be set, while a save waits for its mode and
// quality.
std::uint8_t GrainCitadelPool::pendingBankCommands (std::uint32_t moduleId) noexcept
{
    auto* slot = slots.find (moduleId);
    return slot != nullptr ? slot->control.bankCommands : 0;
}

// Replaces all four stores at once. A null set, and any bank that is empty or invalid, leaves its
// store empty. The processor is not touched here; the next process call recalls the selected bank.
void GrainCitadelPool::loadBanks (std::uint32_t moduleId, const GrainBankSet* banks, std::uint64_t bankToken) noexcept
{
    auto* slot = slots.find (moduleId);
    if (slot == nullptr)
        return;

    // Set ahead of publishBanks, which sends the token along with the banks.
    slot->bankToken = bankToken;
    for (size_t k = 0; k < (size_t) numGrainBanks; ++k)
    {
        auto& store = slot->memory->stores[k];
        store.count = 0;
        if (banks == nullptr)
            continue;
        const auto& bank = banks->banks[k];
        // Never more than a store holds: a valid blob has at most maxWords words.
        if (! bank.empty() && GrainBankBlob::isValid (bank.data(), bank.size()))
        {
            std::copy (bank.begin(), bank.end(), store.words.begin());
            store.count = (std::uint32_t) bank.size();
        }
    }
    slot->control.reloadPending = true;
    publishBanks (*slot);
}

GrainCitadelResult GrainCitadelPool::process (std::uint32_t moduleId, std::span<const float, 32> parameters,
                                              const GrainCitadelInputs& inputs)
{
    auto* slot = slots.find (moduleId);
    if (slot == nullptr)
        return {};

    auto& control = slot->control;
    const auto parameter = [&parameters] (int index)
    {
        const auto value = parameters[(size_t) index];
        return std::isfinite (value) ? value : 0.0f;
    };

    // Both may be overridden further down by what a recalled bank brings.
    auto quality = steppedValue (parameter (timeParameter));
    auto mode = steppedValue (parameter (modeParameter));
    const auto bank = steppedValue (parameter (bankParameter));

    for (size_t n = 0; n < commandParameters.size(); ++n)
    {
        const bool high = parameter (commandParameters[n]) >= 0.5f;
        // Only the step from low to high sets the bit, so a button held down acts once.
        if (high && ! control.commandHigh[n])
            control.bankCommands = (std::uint8_t) (control.bankCommands | (1u << n));
        control.commandHigh[n] = high;
    }
    const auto commands = control.bankCommands;
    // For five seconds a BANK change merely selects, so a target for SAVE can be chosen without
    // its contents replacing the recording.
    if ((commands & 8) != 0)
        control.armTimer = saveArmSeconds;
    control.armTimer = std::max (0.0, control.armTimer - 1.0 / sampleRate);

    // Recall: RELOAD, a freshly loaded set, or a BANK change outside the save-arm window.
    auto& processor = slot->memory->processor;
    const auto& store = slot->memory->stores[(size_t) bank];
    // A negative lastBank means no bank has been seen yet, so the first selection recalls nothing.
    const bool bankChanged = control.lastBank >= 0 && control.lastBank != bank && control.armTimer <= 0.0;
    bool loaded = false;
    // A freshly loaded set with an empty selected bank is passed over silently, while RELOAD or a
    // change to an empty bank attempts the recall and sets failed.
    if ((commands & 4) != 0 || (control.reloadPending && store.count > 0) || bankChanged)
    {
        loaded = GrainBankBlob::recall (processor, store.words.data(), store.count);
        control.failed = ! loaded;
        if (loaded)
        {
            // These hold for this sample only. The next call reads the parameters again, so the
            // caller has to carry reloadedMode and reloadedTime over into them for the recalled
            // settings to last.
            mode = processor.getLastMode();
            quality = processor.getLastQuality();
            control.recordedTime = loadedRecordingSeconds; // the fill shows full
        }
    }
    control.reloadPending = false;
    // Updated inside the save-arm window too, so a change made there is not recalled once the
    // window closes.
    control.lastBank = bank;

    // A new time or mode (unless a bank brought them) starts the fill over where the recording goes.
    if (quality != control.lastQuality || mode != control.lastMode)
    {
        // Modes 0 to 2 share a fill: going from 0 to 2 keeps it, going from 2 to 3 or back clears
        // it, as does any change of quality.
        if (! loaded && (quality != control.lastQuality || mode == 3 || control.lastMode == 3))
            control.recordedTime = 0.0;
        control.lastQuality = quality;
        control.lastMode = mode;
    }

    // A recall also holds for the sample it happens in, whatever the HOLD parameter and input say.
    const bool hold = parameter (holdParameter) >= 0.5f || inputs.hold >= 1.0f || loaded;
    const auto out = render (*slot, parameters, inputs, mode, quality, hold, (commands & 1) != 0);

    // A save waits for the granular core to run the requested mode and quality; every other
    // command has been carried out.
    const bool saving = (commands & 2) != 0;
    // mode and quality are the recalled ones if a bank was loaded above. The bank is the one
    // selected when the save finally happens, not when it was asked for. While waiting only the
    // SAVE bit is kept, so a TRIG that came with it does not fire again.
    if (saving && processor.getLastMode() == mode && processor.getLastQuality() == quality)
    {
        saveBank (*slot, bank);
        control.bankCommands = 0;
    }
    else
        control.bankCommands = saving ? 2 : 0;
    // Time stands still while held; beyond a full recording it runs on and the clamp below keeps
    // the fill at 1.
    if (! hold)
        control.recordedTime += 1.0 / sampleRate;

    auto& status = control.status;
    status.fill = (float) std::clamp (control.recordedTime / recordingSeconds (quality), 0.0, 1.0);
    status.mode = (std::uint8_t) mode;
    status.quality = (std::uint8_t) quality;
    status.bank = (std::uint8_t) bank;
    status.occupancy = occupancyOf (*slot);
    status.hold = hold;
    status.inputMute = parameter (inputMuteParameter) >= 0.5f;
    status.outputMute = parameter (outputMuteParameter) >= 0.5f;
    status.randomOn = parameter (randomEnableParameter) >= 0.5f;
    status.armed = control.armTimer > 0.0;
    status.failed = control.failed;
    status.rate = (float) sampleRate;
    status.valid = true;

    GrainCitadelResult result;
    result.left = out[0];
    result.right = out[1];
    result.bankReloaded = loaded;
    result.reloadedMode = loaded ? mode : 0;
    result.reloadedTime = loaded ? quality : 0;
    return result;
}

// Writes the recording straight into the bank's store. On failure the store keeps its old words
// and count and nothing is published. Either way the save-arm window closes, so the next BANK
// change recalls again.
void GrainCitadelPool::saveBank (Slot& slot, std::int32_t bank) noexcept
{
    auto& slotMemory = *slot.memory;
    auto& store = slotMemory.stores[(size_t) bank];
    std::uint32_t written = 0;
    const bool saved = GrainBankBlob::write (slotMemory.processor, store.words.data(), store.words.size(), written);
    slot.control.failed = ! saved;
    slot.control.armTimer = 0.0;
    if (! saved)
        return;
    store.count = written;
    ++slotMemory.publishCount;
    // The other three banks have not changed, so only this one is copied.
    slotMemory.bankSnapshot.publish (slot.moduleId, slot.bankToken, slotMemory.publishCount, slotMemory.stores,
                                     1u << bank);
}

// Advances the module's random source by one sample and returns its value, or 0 when disabled. The
// phase and the sequence move on even then, so switching it on joins a running sequence. The rate
// is kept to 1..100 new values a second.
float GrainCitadelPool::nextRandomOutput (ControlState& control, bool enabled, float rate) const noexcept
{
    control.randomPhase += (double) std::clamp (finiteOrZero (rate), 1.0f, 100.0f) / sampleRate;
    if (control.randomPhase >= 1.0)
    {
        control.randomPhase -= 1.0;
        control.randomPrevious = control.randomNext;
        control.randomState = xorshiftStep (control.randomState);
        control.randomNext = heldRandomVolts (control.randomState);
    }
    if (! enabled)
        return 0.0f;
    // A smoothstep glide between the held values.
    const auto f = (float) control.randomPhase;
    // A quarter of the way, f * f * (3 - 2 * f) is 0.0625 * 2.5 = 0.15625, so a glide from -2 to 2
    // stands at -1.375.
    return control.randomPrevious + (control.randomNext - control.randomPrevious) * f * f * (3.0f - 2.0f * f);
}

// Turns one sample of parameters and inputs into the core's inputs, runs the processor and scales
// its output. It also leaves the values it used in the slot's status, for the display.
std::array<float, 2> GrainCitadelPool::render (Slot& slot, std::span<const float, 32> parameters,
                                               const GrainCitadelInputs& inputs, std::int32_t mode,
                                               std::int32_t quality, bool hold, bool trigger) noexcept
{
    auto& control = slot.control;
    auto& status = control.status;

    // Knobs 0..19 and the random rate glide; the rest are switches read as they are.
    std::array<float, 32> p{};
    // Cleaned before smoothing, since a NaN taken into a smoother could stay in its state.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = finiteOrZero (parameters[i]);
    for (size_t i = 0; i < p.size(); ++i)
        if (i < 20 || i == (size_t) randomRateParameter)
            p[i] = control.smoothers[i].advance (p[i], rampSamples, false);

    const float random = nextRandomOutput (control, p[randomEnableParameter] >= 0.5f, p[randomRateParameter]);

    // Each target takes one source: its own CV if patched, else the shared aux input, else the
    // random value. The kinds 2, 1 and 0 record which one it was.
    std::array<float, 9> modulated{};
    for (size_t k = 0; k < modulated.size(); ++k)
    {
        std::uint8_t kind = 0;
        float source = random;
        if (inputs.cvPatched[k])
            kind = 2, source = inputs.cvs[k];
        else if (inputs.auxPatched)
            kind = 1, source = inputs.aux;
        status.sourceKinds[k] = kind;

        // Depths follow the order of the targets, not of the knobs: FDBK is target 5, so its depth
        // is parameter 16 while its knob is parameter 6.
        const float depth = p[11 + k];
        const float base = p[(size_t) modulatedParameters[k]];
        // Pitch counts in semitones: at full depth 1 V moves it by 12, and V/oct adds its 12 per
        // volt whatever the depth. For the other targets 5 V at full depth adds 0.5 to a knob of
        // 0..1.
        if ((int) k == pitchModulation)
            modulated[k] = clampFinite (source * depth * 12.0f + inputs.vOct * 12.0f + base, -48.0f, 48.0f);
        else
            modulated[k] = clampFinite (source * depth * 0.1f + base, 0.0f, 1.0f);
    }

    // Mutes glide between 1 and 0 over the same ramp as the knobs, which avoids a click.
    const float inputMute = control.muteSmoothers[0].advance (p[inputMuteParameter] >= 0.5f ? 0.0f : 1.0f,
                                                              rampSamples, false);
    const float outputMute = control.muteSmoothers[1].advance (p[outputMuteParameter] >= 0.5f ? 0.0f : 1.0f,
                                                               rampSamples, false);
    // The CV adds to the knob, 5 V being worth 1.0, and the sum stays within 0..2. The input mute
    // is part of this gain; the output mute goes to the core as its own output gain, so the status
    // value outputGain does not show it.
    const float inputGain = inputMute * clampFinite (inputs.inVca * 0.2f + p[inputGainParameter], 0.0f, 2.0f);
    const float outputGain = clampFinite (inputs.outVca * 0.2f + p[outputGainParameter], 0.0f, 2.0f);
    const float inL = clampFinite (inputs.left * inputGain, -5.0f, 5.0f);
    // With nothing patched on the right, the left input feeds both sides.
    const float inR = clampFinite ((inputs.rightPatched ? inputs.right : inputs.left) * inputGain, -5.0f, 5.0f);

    GranularFieldInputs core;
    core.left = inL;
    core.right = inR;
    core.position = modulated[0];
    core.size = modulated[1];
    core.pitch = modulated[2];
    core.density = modulated[3];
    core.texture = modulated[4];
    core.feedback = modulated[5];
    core.spread = modulated[6];
    core.dryWet = modulated[7];
    core.reverb = modulated[8];
    core.freeze = hold ? 1.0f : 0.0f;
    // A TRIG command stands in for the trigger input during this one sample.
    core.trigger = trigger ? 10.0f : inputs.trigger;
    core.mode = mode;
    core.quality = quality;
    core.outputGain = outputMute;
    const auto [wetL, wetR] = slot.memory->processor.process (core);

    const float outL = clampFinite (wetL * outputGain, -10.0f, 10.0f);
    const float outR = clampFinite (wetR * outputGain, -10.0f, 10.0f);

    status.modulated = modulated;
    status.randomOutput = random;
    status.inputGain = inputGain;
    status.outputGain = outputGain;
    status.inputLeft = inL;
    status.inputRight = inR;
    status.outputLeft = outL;
    status.outputRight = outR;
    // Peaks only grow until beginBlock clears them.
    status.inputPeak = std::max ({ status.inputPeak, std::abs (inL), std::abs (inR) });
    status.outputPeak = std::max ({ status.outputPeak, std::abs (outL), std::abs (outR) });
    return { outL, outR };
}

void GrainCitadelPool::beginBlock()
{
    slots.forEachUsed (
        [] (Slot& slot)
        {
            slot.control.status.inputPeak = 0.0f;
            slot.control.status.outputPeak = 0.0f;
        });
}

// Completes a copy of each slot's status with its id, token and publish count and writes it to the
// record. A reader can pass that token and count to exportBanks to learn whether the banks have
// changed.
void GrainCitadelPool::publishSnapshots()
{
    slots.forEachUsed (
        [] (Slot& slot)
        {
            auto status = slot.control.status;
            status.moduleId = slot.moduleId;
            status.bankToken = slot.bankToken;
            status.publishCount = slot.memory->publishCount;
            slot.memory->statusRecord.write (encodeGrainCitadelStatus (status));
        });
}

// Searches the memory blocks rather than the slots, so it reads only the snapshots and none of the
// plain slot fields that change during processing. Each snapshot names its owner, which makes the
// order of the blocks irrelevant.
GrainBankExport GrainCitadelPool::exportBanks (std::uint32_t moduleId, std::uint64_t bankToken,
                                               std::uint64_t lastPublishCount) const
{
    for (int i = 0; i < numSlots; ++i)
        if (auto exported = memory[(size_t) i].bankSnapshot.read (moduleId, bankToken, lastPublishCount);
            exported.present)
            return exported;
    return {};
}

// Returns the first record that is valid or not ready. Records that are ready but not valid are
// passed over, and if none remains the result is a default status.
GrainCitadelStatus GrainCitadelPool::readStatus (std::uint32_t moduleId) const noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto status = readGrainCitadelStatus (memory[(size_t) i].statusRecord, moduleId);
        if (! status.ready || status.valid)
            return status;
    }
    return {};
}

// Brings a slot to its starting state for the module id it already carries, both when claimed and
// when the rate changes. The publish count lives in the memory block and is not reset, so it keeps
// rising when a block passes to another module.
void GrainCitadelPool::initialiseSlot (Slot& slot) noexcept
{
    // Each slot binds one block the first time it is claimed, so the blocks never run out.
    if (slot.memory == nullptr)
        slot.memory = &memory[(size_t) boundMemory++];
    slot.bankToken = 0;
    slot.control = ControlState{};
    emptyBanks (slot);

    // Each module's own random sequences, seeded from its id.
    auto& control = slot.control;
    const std::uint32_t seed = (slot.moduleId * 0x9E3779B9u) ^ 0xA341316Cu;
    // An xorshift generator never leaves zero, so a zero seed is replaced by 1.
    control.randomState = xorshiftStep (seed != 0 ? seed : 1u);
    control.randomNext = heldRandomVolts (control.randomState);
    slot.memory->processor.setRandomOverride (true, slot.moduleId ^ 0x73CDA211u);
    slot.memory->processor.prepare (sampleRate);

    // Replaces whatever status an earlier module left in this block.
    GrainCitadelStatus blank;
    blank.moduleId = slot.moduleId;
    slot.memory->statusRecord.write (encodeGrainCitadelStatus (blank));
}

void GrainCitadelPool::freeSlot (Slot& slot) noexcept
{
    // The id and token go first because emptyBanks publishes them: the snapshot then belongs to
    // module 0 and exportBanks no longer finds the removed module. The slot keeps its memory block
    // for its next claim.
    slot.used = false;
    slot.moduleId = 0;
    slot.bankToken = 0;
    emptyBanks (slot);
    slot.memory->statusRecord.publishEmpty();
}

void GrainCitadelPool::emptyBanks (Slot& slot) noexcept
{
    for (auto& store : slot.memory->stores)
        store.count = 0;
    publishBanks (slot);
}

// Sends all four banks under a new publish count, which tells readers that their copy is out of
// date.
void GrainCitadelPool::publishBanks (Slot& slot) noexcept
{
    auto& slotMemory = *slot.memory;
    ++slotMemory.publishCount;
    slotMemory.bankSnapshot.publish (slot.moduleId, slot.bankToken, slotMemory.publishCount, slotMemory.stores,
                                     allBanks);
}

// Bit k is set when bank k holds a blob: banks A and C give 1 + 4 = 5.
std::uint8_t GrainCitadelPool::occupancyOf (const Slot& slot) const noexcept
{
    std::uint8_t bits = 0;
    for (size_t k = 0; k < (size_t) numGrainBanks; ++k)
        if (slot.memory->stores[k].count > 0)
            bits = (std::uint8_t) (bits | (1u << k));
    return bits;
}

} // namespace vemla::orvek
