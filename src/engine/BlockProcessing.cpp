#include "engine/RackEngine.h"

#include "engine/PortLanes.h"

#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace vemla::orvek
{
namespace
{
// Host audio enters and leaves the rack finite and within +-8.
float sanitiseHostSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return std::clamp (x, -hostSignalLimit, hostSignalLimit);
}

constexpr float meterDecay = 0.9995f;
} // namespace

void RackEngine::processBlock (float* outputLeft, float* outputRight, int numSamples,
                               std::span<const RackMidiEvent> midiEvents, const HostControlValue* hostControlValues,
                               std::span<const SampleSlotView> sampleViews, const float* inputLeft,
                               const float* inputRight)
{
    applyPendingChanges();
    ++sequencerBankRevision; // edits arrive between blocks

    for (auto& view : sampleViews)
        assignSampleToModule (view.moduleId, view.slot, view.binding());

    if (hostControlValues != nullptr)
        applyHostControls (hostControlValues);

    refreshActiveSlots();
    prepareBlockOutputs();
    takeMeters();

    grainCitadelPool->beginBlock();
    delayEffectsPool->beginBlock();
    modulationEffectsPool->beginBlock();

    size_t nextEvent = 0;
    for (int s = 0; s < numSamples; ++s)
    {
        // The counter runs only while there is something to evaluate, so evaluations keep their
        // 16-sample spacing across block boundaries.
        if (! modulation.isEmpty() && macroEvaluationCounter++ % macroEvaluationInterval == 0)
            applyMacrosAndMorph (hostControlValues, macroFirstPass);

        midi.clearOneSampleFlags();

        hostInputLeft = inputLeft != nullptr ? sanitiseHostSample (inputLeft[s]) : 0.0f;
        hostInputRight = inputRight != nullptr ? sanitiseHostSample (inputRight[s]) : 0.0f;

        while (nextEvent < midiEvents.size() && midiEvents[nextEvent].sampleOffset <= s)
            handleMidiEvent (midiEvents[nextEvent++]);

        if (midi.clockSeen && midi.samplesSinceClock != std::numeric_limits<std::uint64_t>::max())
            ++midi.samplesSinceClock;

        hostOutputLeft = 0.0f;
        hostOutputRight = 0.0f;

        for (auto pending = activeSlotMask; pending != 0; pending &= pending - 1)
            runSlot (std::countr_zero (pending));

        if (outputLeft != nullptr)
            outputLeft[s] = sanitiseHostSample (hostOutputLeft);
        if (outputRight != nullptr)
            outputRight[s] = sanitiseHostSample (hostOutputRight);

        if (transport.playing && transport.positionValid)
            transport.position += transport.tempo / (sampleRate * 60.0);
    }

    if (numSamples > 0)
    {
        publishMeters();
        publishReadouts();
    }

    grainCitadelPool->publishSnapshots();
    delayEffectsPool->publishSnapshots();
    modulationEffectsPool->publishSnapshots();
}

void RackEngine::setHostTempo (double bpm, bool playing, double positionQuarterNotes, bool positionValid)
{
    transport.tempo = std::isfinite (bpm) ? std::clamp (bpm, 20.0, 300.0) : 120.0;
    transport.playing = playing;
    transport.position = std::isfinite (positionQuarterNotes) ? positionQuarterNotes : 0.0;
    transport.positionValid = positionValid;
}

void RackEngine::applyHostControls (const HostControlValue* values) noexcept
{
    for (int k = 0; k < engineHostControlCount; ++k)
    {
        const auto& binding = hostControls[(size_t) k];
        if (binding.module == 0)
            continue;

        const auto& value = values[k];
        if (value.bindingGeneration.load (std::memory_order_acquire) != binding.bindingGeneration)
            continue;
        const auto word = value.valueWord.load (std::memory_order_acquire);
        if (word == lastAppliedHostValue[(size_t) k])
            continue;
        // A binding that changed while the word was read must not reach the old parameter.
        if (value.bindingGeneration.load (std::memory_order_acquire) != binding.bindingGeneration)
            continue;

        const int slotIndex = findModuleSlot (binding.module);
        if (slotIndex >= 0 && slots[(size_t) slotIndex].type == binding.type)
            if (auto descriptor = getParameterDescriptor (binding.type, binding.parameter))
                slots[(size_t) slotIndex].parameters[binding.parameter] =
                    descriptor->fromNormalisedClamped (HostControlValue::valueOf (word));

        lastAppliedHostValue[(size_t) k] = word;
    }
}

void RackEngine::prepareBlockOutputs() noexcept
{
    for (auto pending = activeSlotMask; pending != 0; pending &= pending - 1)
    {
        const int k = std::countr_zero (pending);
        const int count = outputCountOf (slots[(size_t) k].type);
        blockOutputCount[(size_t) k] = (std::uint8_t) count;
        // Only the slot's own processing can write past its outputs, and only into its current
        // buffer; either buffer may be current during the block.
        for (auto& side : portBuffers[(size_t) k])
            for (int l = count; l < maxPortsPerDirection; ++l)
                side[(size_t) l].clear();
        if (slots[(size_t) k].type == ModuleType::sidebandWeave)
            slots[(size_t) k].display<SidebandDisplay>().runningPeaks.fill (0.0f);
    }
}

void RackEngine::refreshActiveSlots() noexcept
{
    activeSlotMask = 0;
    for (int k = 0; k < maxModuleSlots; ++k)
        if (slots[(size_t) k].active)
            activeSlotMask |= std::uint64_t{1} << k;
}

// One slot's turn in a sample. Its outputs of the previous sample become its previous ones just
// before it runs, so until then they are its current ones: a cable from a slot that already ran
// delivers this sample's value, any other cable (from a later slot or from the slot itself) the
// previous sample's.
void RackEngine::runSlot (int k) noexcept
{
    currentPortSide[(size_t) k] ^= 1u;
    auto& current = currentPortsOf (k);
    for (int l = 0; l < blockOutputCount[(size_t) k]; ++l)
        current[(size_t) l].clear();

    gatherInputs (k);
    processModule (k, gatheredInputs, current);
    releaseInputs (k);
    updateMeters (k);
}

void RackEngine::gatherInputs (int slotIndex) noexcept
{
    const int count = cableCount[(size_t) slotIndex];
    if (count == 0)
        return;
    const auto& list = cableIndex[(size_t) slotIndex];

    const auto sourceOf = [this, slotIndex] (const EngineCable& cable) -> const PortValue&
    {
        return (cable.sourceSlot == slotIndex ? previousPortsOf (slotIndex) : currentPortsOf (cable.sourceSlot))[cable.sourcePort];
    };
    const auto usable = [] (const EngineCable& cable)
    {
        return cable.active && cable.destinationPort < maxPortsPerDirection &&
               cable.sourcePort < maxPortsPerDirection && cable.sourceSlot < maxModuleSlots;
    };

    // One cable (most slots): its source alone sets the width.
    if (count == 1)
    {
        const auto& cable = cables[list[0]];
        if (! usable (cable))
            return; // the input stays cleared, as sanitising would leave it
        const auto& source = sourceOf (cable);
        auto& input = gatheredInputs[cable.destinationPort];
        input.flag = 1;
        input.channels = std::max (input.channels, std::min (source.channels, (std::uint8_t) maxChannels));
        addSourceLanes (input, source, std::clamp ((int) source.channels, 1, maxChannels), input.channels);
        sanitiseInputLanes (input, inputVoltageLimit);
        return;
    }

    // First every input's width (its widest source), so that only the lanes within it are summed
    // and sanitised; the lanes past it stay 0 from the cleared input.
    for (int i = 0; i < count; ++i)
    {
        const auto& cable = cables[list[(size_t) i]];
        if (! usable (cable))
            continue;
        auto& input = gatheredInputs[cable.destinationPort];
        input.flag = 1;
        input.channels = std::max (input.channels, std::min (sourceOf (cable).channels, (std::uint8_t) maxChannels));
    }

    for (int i = 0; i < count; ++i)
    {
        const auto& cable = cables[list[(size_t) i]];
        if (! usable (cable))
            continue;
        const auto& source = sourceOf (cable);
        auto& input = gatheredInputs[cable.destinationPort];
        addSourceLanes (input, source, std::clamp ((int) source.channels, 1, maxChannels), input.channels);
    }

    // Every connected input once more (an input with several cables is simply done again).
    for (int i = 0; i < count; ++i)
    {
        const auto port = cables[list[(size_t) i]].destinationPort;
        if (port >= maxPortsPerDirection)
            continue;
        sanitiseInputLanes (gatheredInputs[port], inputVoltageLimit);
    }
}

void RackEngine::releaseInputs (int slotIndex) noexcept
{
    const int count = cableCount[(size_t) slotIndex];
    const auto& list = cableIndex[(size_t) slotIndex];
    for (int i = 0; i < count; ++i)
    {
        const auto port = cables[list[(size_t) i]].destinationPort;
        if (port >= maxPortsPerDirection)
            continue;
        // A narrow input touched only its first group of four lanes.
        auto& input = gatheredInputs[port];
        if (input.channels <= 4)
        {
            input.voltages[0] = input.voltages[1] = input.voltages[2] = input.voltages[3] = 0.0f;
            input.channels = 1;
            input.flag = 0;
        }
        else
        {
            input.clear();
        }
    }
}

void RackEngine::updateMeters (int slotIndex) noexcept
{
    const auto& outputs = currentPortsOf (slotIndex);
    auto& levels = meterLevels[(size_t) slotIndex];
    for (int l = 0; l < blockOutputCount[(size_t) slotIndex]; ++l)
    {
        const auto& port = outputs[(size_t) l];
        const int n = std::clamp ((int) port.channels, 1, maxChannels);
        const float peak = peakMagnitude (port, n) * 0.1f;
        const float decayed = levels[(size_t) l] * meterDecay;
        levels[(size_t) l] = std::clamp (std::max (decayed, peak), 0.0f, 1.0f);
    }
}

// The meters run on plain floats through a block: taken from the published words before it and
// published after it (the editor reads them once per frame).
void RackEngine::takeMeters() noexcept
{
    for (auto pending = activeSlotMask; pending != 0; pending &= pending - 1)
    {
        const int k = std::countr_zero (pending);
        for (int l = 0; l < blockOutputCount[(size_t) k]; ++l)
            meterLevels[(size_t) k][(size_t) l] = readouts.meters[k][l].load (std::memory_order_relaxed);
    }
}

void RackEngine::publishMeters() noexcept
{
    for (auto pending = activeSlotMask; pending != 0; pending &= pending - 1)
    {
        const int k = std::countr_zero (pending);
        for (int l = 0; l < blockOutputCount[(size_t) k]; ++l)
            readouts.meters[k][l].store (meterLevels[(size_t) k][(size_t) l], std::memory_order_relaxed);
    }
}

bool RackEngine::assignSampleToModule (std::uint32_t moduleId, int sampleSlot, const BoundSample& view)
{
    if (sampleSlot < 0 || sampleSlot >= samplesPerModule)
        return false;
    const int slotIndex = findModuleSlot (moduleId);
    if (slotIndex < 0)
        return false;

    auto binding = view;
    const bool valid = binding.left != nullptr && binding.frames >= 2 && binding.sampleRate > 0.0 &&
                       std::isfinite (binding.sampleRate) && binding.channels >= 1 && binding.channels <= 2;
    if (! valid)
        binding = BoundSample{};

    auto& slot = slots[(size_t) slotIndex];
    auto& bound = slot.samples[sampleSlot];
    const bool unchanged = bound.generation == binding.generation && bound.left == binding.left &&
                           bound.right == binding.right && bound.frames == binding.frames &&
                           bound.sampleRate == binding.sampleRate;
    bound = binding;

    if (! unchanged)
    {
        if ((slot.type == ModuleType::clipCell || slot.type == ModuleType::sliceHarbor) && sampleSlot == 0)
        {
            for (int n = 0; n < maxChannels; ++n)
            {
                slot.play.playing[n] = 0;
                slot.play.endPulse[n] = 0;
            }
        }
        else if (slot.type == ModuleType::hitConstellation)
        {
            slot.play.position[sampleSlot] = 0.0;
            slot.play.endPulse[sampleSlot] = 0;
            slot.play.playing[sampleSlot] = 0;
        }
    }
    return true;
}

void RackEngine::rebuildCableIndex() noexcept
{
    cableCount.fill (0);
    for (int c = 0; c < maxCables; ++c)
    {
        const auto& cable = cables[(size_t) c];
        if (! cable.active || cable.destinationSlot >= maxModuleSlots)
            continue;
        auto& count = cableCount[cable.destinationSlot];
        if (count < maxCables)
            cableIndex[cable.destinationSlot][count++] = (std::uint16_t) c;
    }
}

} // namespace vemla::orvek
