#include "engine/RackEngine.h"

#include "engine/PortLanes.h"
#include "modules/HostedHandOver.h"
#include "modules/ModuleFrame.h"

#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"

#include <algorithm>
#include <array>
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
    planSlotRuns();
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

        runSlots (s & 1);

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
    // Only a slot's own processing can write past its outputs, into either of its buffers: all
    // those ports are cleared when its output count changes (a slot that was inactive counts as
    // changed), and at every block start each port there that something reads (a cable, the
    // morph CV).
    for (int k = 0; k < maxModuleSlots; ++k)
    {
        if (((activeSlotMask >> k) & 1u) == 0)
        {
            clearedPastOutputs[(size_t) k] = unknownOutputCount;
            continue;
        }
        const auto count = (std::uint8_t) outputCountOf (slots[(size_t) k].type);
        blockOutputCount[(size_t) k] = count;
        if (clearedPastOutputs[(size_t) k] != count)
        {
            for (auto& side : portBuffers[(size_t) k])
                for (int l = count; l < maxPortsPerDirection; ++l)
                    side[(size_t) l].clear();
            clearedPastOutputs[(size_t) k] = count;
        }
        if (slots[(size_t) k].type == ModuleType::sidebandWeave)
            slots[(size_t) k].display<SidebandDisplay>().runningPeaks.fill (0.0f);
    }

    const auto clearUnusedPort = [this] (int k, int port)
    {
        if (k < maxModuleSlots && ((activeSlotMask >> k) & 1u) != 0 && port >= blockOutputCount[(size_t) k] &&
            port < maxPortsPerDirection)
            for (auto& side : portBuffers[(size_t) k])
                side[(size_t) port].clear();
    };
    for (const auto& cable : cables)
        if (cable.active)
            clearUnusedPort (cable.sourceSlot, cable.sourcePort);
    clearUnusedPort (modulation.morphCvSlot, modulation.morphCvPort);
}

void RackEngine::refreshActiveSlots() noexcept
{
    activeSlotMask = 0;
    for (int k = 0; k < maxModuleSlots; ++k)
        if (slots[(size_t) k].active)
            activeSlotMask |= std::uint64_t{ 1 } << k;
}

// The block's running order: per active slot, in slot order, what it calls, its output buffer
// and, for each connected input, where its cables read. A cable from a slot that runs earlier in
// the sample delivers this sample's value, any other cable (from a later slot or from the slot
// itself) the previous sample's; a cable from an inactive slot the value it left.
namespace
{
// The first count ports are one channel wide with their other channels at +0, as a clear leaves
// them: clearing channel 0 and the flag then clears them entirely.
bool onlyChannelZeroUsed (const PortArray& ports, int count) noexcept
{
    for (int l = 0; l < count; ++l)
    {
        const auto& port = ports[(size_t) l];
        if (port.channels != 1)
            return false;
        for (int n = 1; n < maxChannels; ++n)
            if (std::bit_cast<std::uint32_t> (port.voltages[n]) != 0u)
                return false;
    }
    return true;
}

// The first count ports hold +0 in every lane past the first ones a slot handing over in its
// first lanes writes: clearing those first lanes then leaves them as a full clear would. (So
// they are whenever such a slot has its standard processing: a new module's ports start clear
// and nothing else writes there. Checked all the same: it costs nothing per sample.)
bool onlyFirstLanesUsed (const PortArray& ports, int count) noexcept
{
    for (int l = 0; l < count; ++l)
        for (int n = firstLanesRead; n < maxChannels; ++n)
            if (std::bit_cast<std::uint32_t> (ports[(size_t) l].voltages[n]) != 0u)
                return false;
    return true;
}
} // namespace

void RackEngine::planSlotRuns() noexcept
{
    const auto usable = [] (const EngineCable& cable)
    {
        return cable.active && cable.destinationPort < maxPortsPerDirection &&
               cable.sourcePort < maxPortsPerDirection && cable.sourceSlot < maxModuleSlots;
    };
    // Slot j's current buffer flips each time it runs: on sample s of the block it is
    // side ^ (s & 1) before j runs and side ^ (~s & 1) after.
    const auto sourceOf = [this] (const EngineCable& cable, int reader, const PortValue*(&source)[2])
    {
        const int j = cable.sourceSlot;
        const unsigned side = currentPortSide[(size_t) j];
        const auto& buffers = portBuffers[(size_t) j];
        const bool runs = ((activeSlotMask >> j) & 1u) != 0;
        const unsigned evenSide = ! runs ? side : (j < reader ? side ^ 1u : side);
        const unsigned oddSide = runs ? evenSide ^ 1u : side;
        source[0] = &buffers[evenSide][cable.sourcePort];
        source[1] = &buffers[oddSide][cable.sourcePort];
    };

    slotRunCount = 0;
    outputRunCount = 0;
    int takeCount = 0;
    int inputCount = 0;
    int extraCount = 0;
    for (int k = 0; k < maxModuleSlots; ++k)
        activeSideFlip[(size_t) k] = (std::uint8_t) ((activeSlotMask >> k) & 1u);

    for (auto pending = activeSlotMask; pending != 0; pending &= pending - 1)
    {
        const int k = std::countr_zero (pending);
        auto& slot = slots[(size_t) k];
        auto& run = slotRuns[(size_t) slotRunCount++];
        run.process = processingFor (slot.type);
        auto& evenOutputs = portBuffers[(size_t) k][currentPortSide[(size_t) k] ^ 1u];
        auto& oddOutputs = portBuffers[(size_t) k][currentPortSide[(size_t) k]];

        // A hosted slot with its standard processing reads its own inputs, which its processing
        // gathers: cleared here, their connected ports flagged, the rest stay clear through the
        // block; a gather overwrites what the slot reads (channel 0, or the lanes within the
        // width), so they need no clearing after it runs. One handing over on channel 0, into
        // outputs whose other channels are clear and whose widths are 1, has its inputs gathered
        // there alone, needs no clearing of its outputs (it writes all of them) and has them
        // metered on channel 0 by its processing. One handing over in its first lanes, into
        // outputs clear past them, has its processing clear and meter its outputs there.
        const int outputCount = blockOutputCount[(size_t) k];
        const bool hosted = run.process == processingFunctionOf (slot.type) && readsInputsWithinWidth (slot.type);
        const bool channelZero = hosted && outputsWrittenOnChannelZero (slot.type) == outputCount &&
                                 onlyChannelZeroUsed (evenOutputs, outputCount) &&
                                 onlyChannelZeroUsed (oddOutputs, outputCount);
        const bool firstLanes = hosted && outputsWrittenInFirstLanes (slot.type) == outputCount &&
                                onlyFirstLanesUsed (evenOutputs, outputCount) &&
                                onlyFirstLanesUsed (oddOutputs, outputCount);
        const bool ownOutputs = channelZero || firstLanes;
        auto& inputPorts = hosted ? ownInputs[(size_t) k] : gatheredInputs;
        if (hosted)
        {
            for (auto& port : inputPorts)
                port.clear();
            run.process = hostedProcessingOf (slot.type, ownOutputs);
        }
        run.context[0].emplace (ModuleContext{ *this, slot, k, inputPorts, evenOutputs });
        run.context[1].emplace (ModuleContext{ *this, slot, k, inputPorts, oddOutputs });
        for (int l = 0; ! ownOutputs && l < outputCount; ++l)
            outputRuns[(size_t) outputRunCount++] = { { &evenOutputs[(size_t) l], &oddOutputs[(size_t) l] },
                                                      &meterLevels[(size_t) k][(size_t) l] };
        run.firstInput = (std::uint16_t) inputCount;

        // The first cable into a port opens its run; the others into it follow in cable order.
        std::array<std::int16_t, maxPortsPerDirection> portRun;
        portRun.fill (-1);
        const auto& list = cableIndex[(size_t) k];
        const int cablesIn = cableCount[(size_t) k];
        for (int i = 0; i < cablesIn; ++i)
        {
            const auto& cable = cables[list[(size_t) i]];
            if (! usable (cable))
                continue;
            auto& opened = portRun[cable.destinationPort];
            if (opened >= 0)
            {
                ++inputRuns[(size_t) opened].extraCount;
                continue;
            }
            opened = (std::int16_t) inputCount;
            auto& input = inputRuns[(size_t) inputCount++];
            input.input = &inputPorts[cable.destinationPort];
            if (hosted)
                input.input->flag = 1;
            sourceOf (cable, k, input.source);
            input.extraCount = 0;
        }
        for (int r = run.firstInput; r < inputCount; ++r)
        {
            inputRuns[(size_t) r].firstExtra = (std::uint16_t) extraCount;
            extraCount += inputRuns[(size_t) r].extraCount;
            inputRuns[(size_t) r].extraCount = 0;
        }
        std::uint64_t opened = 0;
        for (int i = 0; i < cablesIn; ++i)
        {
            const auto& cable = cables[list[(size_t) i]];
            if (! usable (cable))
                continue;
            const auto portBit = std::uint64_t{ 1 } << cable.destinationPort;
            if ((opened & portBit) == 0)
            {
                opened |= portBit;
                continue;
            }
            auto& input = inputRuns[(size_t) portRun[cable.destinationPort]];
            sourceOf (cable, k, extraSources[(size_t) (input.firstExtra + input.extraCount++)].source);
        }
        run.inputCount = (std::uint16_t) (inputCount - run.firstInput);
        if (hosted)
        {
            auto& own = hostedInputRuns[(size_t) k];
            own = { &evenOutputs, run.firstInput, run.inputCount, false, (std::uint16_t) takeCount, 0, 0 };
            for (int r = own.first; r < own.first + own.count; ++r)
                own.summed = own.summed || inputRuns[(size_t) r].extraCount != 0;
            for (int r = own.first; channelZero && ! own.summed && r < own.first + own.count; ++r)
            {
                const auto& input = inputRuns[(size_t) r];
                channelZeroTakes[(size_t) takeCount++] = { { input.source[0]->voltages, input.source[1]->voltages },
                                                           input.input->voltages };
            }
            // Three left over are taken as a group with a spare take, one or two alone.
            while (channelZero && ! own.summed && (takeCount - own.firstTake) % 4 == 3)
                channelZeroTakes[(size_t) takeCount++] = { { &spareTake[0], &spareTake[0] }, &spareTake[1] };
            own.takeGroups = (std::uint8_t) ((takeCount - own.firstTake) / 4);
            own.takesAlone = (std::uint8_t) ((takeCount - own.firstTake) % 4);
            run.inputCount = 0;
        }
    }
}

namespace
{
// A port's channel count as its readers take it: 1..16.
inline int channelsOf (const PortValue& port) noexcept
{
    return std::clamp ((int) port.channels, 1, maxChannels);
}

// The meter's step from the port's peak over its first channels.
inline void updateMeter (const PortValue& port, int channels, float& level) noexcept
{
    level = meterStep (level, peakMagnitude (port, channels));
}

// An input with several cables: their sum within the widest source's channels, sanitised.
[[gnu::noinline]] void gatherSummedInput (const InputRun& run, const ExtraSource* extras, int parity) noexcept
{
    const auto& first = *run.source[parity];
    auto& input = *run.input;
    input.flag = 1;
    const auto* more = extras + run.firstExtra;
    int lanes = channelsOf (first);
    for (int e = 0; e < run.extraCount; ++e)
        lanes = std::max (lanes, channelsOf (*more[e].source[parity]));
    input.channels = (std::uint8_t) lanes;
    addSourceLanes (input, first, channelsOf (first), lanes);
    for (int e = 0; e < run.extraCount; ++e)
        addSourceLanes (input, *more[e].source[parity], channelsOf (*more[e].source[parity]), lanes);
    sanitiseInputLanes (input, inputVoltageLimit);
}

// An input with one cable: its source's channels, sanitised. Kept inline in the block loop: as a
// call it costs a fifth more.
[[gnu::always_inline]] inline void gatherInput (const InputRun& run, const ExtraSource* extras, int parity) noexcept
{
    if (run.extraCount != 0)
    {
        gatherSummedInput (run, extras, parity);
        return;
    }
    const auto& source = *run.source[parity];
    auto& input = *run.input;
    const int lanes = channelsOf (source);
    input.flag = 1;
    input.channels = (std::uint8_t) lanes;
    takeSanitisedLanes (input, source, lanes);
}

inline void updateMeter (const PortValue& port, float& level) noexcept
{
    updateMeter (port, channelsOf (port), level);
}
} // namespace

namespace
{
// An input of a slot that reads channel 0 alone: its cables' sum there (in cable order, from 0),
// sanitised; the same channel 0 as a full gather, which the slot would read alone. Its flag is set
// for the block, its width stays 1 and its other channels 0.
inline void gatherChannelZero (const InputRun& run, const ExtraSource* extras, int parity) noexcept
{
    const auto* more = extras + run.firstExtra;
#if ORVEK_PORT_LANES_SSE2
    __m128 sum = _mm_add_ss (_mm_setzero_ps(), _mm_load_ss (run.source[parity]->voltages));
    for (int e = 0; e < run.extraCount; ++e)
        sum = _mm_add_ss (sum, _mm_load_ss (more[e].source[parity]->voltages));
    _mm_store_ss (run.input->voltages, sanitisedFirstLane (sum, inputVoltageLimit));
#else
    float sum = 0.0f + run.source[parity]->voltages[0];
    for (int e = 0; e < run.extraCount; ++e)
        sum += more[e].source[parity]->voltages[0];
    run.input->voltages[0] = sanitisedLane (sum, inputVoltageLimit);
#endif
}

// The same for inputs with one cable each: groups of four, then some alone.
inline void takeChannelZero (const ChannelZeroTake* takes, int groups, int alone, int parity) noexcept
{
#if ORVEK_PORT_LANES_SSE2
    const __m128 high = inputLimitLanes.lanes(), low = negativeInputLimitLanes.lanes();
    for (int g = 0; g < groups; ++g, takes += 4)
    {
        const __m128 values = _mm_setr_ps (*takes[0].source[parity], *takes[1].source[parity], *takes[2].source[parity],
                                           *takes[3].source[parity]);
        const __m128 taken = sanitisedLanes (_mm_add_ps (_mm_setzero_ps(), values), high, low);
        _mm_store_ss (takes[0].input, taken);
        _mm_store_ss (takes[1].input, _mm_shuffle_ps (taken, taken, 1));
        _mm_store_ss (takes[2].input, _mm_movehl_ps (taken, taken));
        _mm_store_ss (takes[3].input, _mm_shuffle_ps (taken, taken, 3));
    }
    for (int t = 0; t < alone; ++t)
    {
        const __m128 value = _mm_add_ss (_mm_setzero_ps(), _mm_load_ss (takes[t].source[parity]));
        _mm_store_ss (takes[t].input, sanitisedFirstLane (value, inputVoltageLimit));
    }
#else
    for (int t = 0; t < groups * 4 + alone; ++t)
        *takes[t].input = sanitisedLane (0.0f + *takes[t].source[parity], inputVoltageLimit);
#endif
}

// The meters of a slot's first n outputs, written on channel 0 alone and one channel wide: four
// at a time, then two and one (the lanes past them are 0 and not stored).
template <int n> inline void meterChannelZero (const PortArray& outputs, float* meters) noexcept
{
#if ORVEK_PORT_LANES_SSE2
    const auto value = [&outputs] (int l) { return outputs[(size_t) l].voltages[0]; };
    int l = 0;
    for (; l + 4 <= n; l += 4)
    {
        const __m128 values = _mm_setr_ps (value (l), value (l + 1), value (l + 2), value (l + 3));
        _mm_storeu_ps (meters + l, meterSteps (_mm_loadu_ps (meters + l), laneMagnitudes (values)));
    }
    if constexpr (n % 4 >= 2)
    {
        const __m128 values = _mm_setr_ps (value (l), value (l + 1), 0.0f, 0.0f);
        const __m128 levels = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (meters + l)));
        _mm_store_sd (reinterpret_cast<double*> (meters + l),
                      _mm_castps_pd (meterSteps (levels, laneMagnitudes (values))));
        l += 2;
    }
    if constexpr (n % 2 == 1)
        _mm_store_ss (meters + l, meterSteps (_mm_load_ss (meters + l), laneMagnitudes (_mm_set_ss (value (l)))));
#else
    for (int l = 0; l < n; ++l)
        updateMeter (outputs[(size_t) l], 1, meters[l]);
#endif
}

// channelsOf for every width byte, looked up: the clamp's compares cost more on a hot path.
constexpr auto readWidths = []
{
    std::array<std::uint8_t, 256> widths{};
    for (int n = 0; n < 256; ++n)
        widths[(size_t) n] = (std::uint8_t) std::clamp (n, 1, maxChannels);
    return widths;
}();

// Inputs with one cable each, of a slot reading its first lanes alone: each takes its source's
// width, and its first lanes each added to 0 and sanitised (those past the width too: never read).
inline void takeFirstLanes (const InputRun* inputs, int count, int parity) noexcept
{
#if ORVEK_PORT_LANES_SSE2
    const __m128 high = inputLimitLanes.lanes(), low = negativeInputLimitLanes.lanes();
#endif
    for (int i = 0; i < count; ++i)
    {
        const auto& source = *inputs[i].source[parity];
        auto& input = *inputs[i].input;
        input.channels = readWidths[source.channels];
#if ORVEK_PORT_LANES_SSE2
        const __m128 values = _mm_add_ps (_mm_setzero_ps(), _mm_loadu_ps (source.voltages));
        _mm_storeu_ps (input.voltages, sanitisedLanes (values, high, low));
#else
        for (int n = 0; n < firstLanesRead; ++n)
            input.voltages[n] = sanitisedLane (0.0f + source.voltages[n], inputVoltageLimit);
#endif
    }
}

inline void clearFirstLanes (PortValue& output) noexcept
{
#if ORVEK_PORT_LANES_SSE2
    _mm_storeu_ps (output.voltages, _mm_setzero_ps());
#else
    for (int n = 0; n < firstLanesRead; ++n)
        output.voltages[n] = 0.0f;
#endif
}

// The meters of two outputs written within their first lanes, the others there +0: the peak of
// those lanes is the peak within the width.
inline void meterFirstLanes (const PortValue& first, const PortValue& second, float* meters) noexcept
{
#if ORVEK_PORT_LANES_SSE2
    const __m128 a = laneMagnitudes (_mm_loadu_ps (first.voltages));
    const __m128 b = laneMagnitudes (_mm_loadu_ps (second.voltages));
    // (a0 a2, b0 b2, a1 a3, b1 b3), then the first two lanes: a's peak, b's.
    const __m128 pairs = _mm_max_ps (_mm_unpacklo_ps (a, b), _mm_unpackhi_ps (a, b));
    const __m128 peaks = _mm_max_ps (pairs, _mm_movehl_ps (pairs, pairs));
    const __m128 levels = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (meters)));
    _mm_store_sd (reinterpret_cast<double*> (meters), _mm_castps_pd (meterSteps (levels, peaks)));
#else
    updateMeter (first, firstLanesRead, meters[0]);
    updateMeter (second, firstLanesRead, meters[1]);
#endif
}
} // namespace

// The inputs of a hosted slot reading them over their widths, a summed one cleared first: it
// holds an earlier sample's sum. Out of line: the hosted processing that calls it then needs no
// registers saved on its own fast path.
namespace
{
[[gnu::noinline]] void gatherHostedInputs (const InputRun* inputs, int count, const ExtraSource* extras,
                                           int parity) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (inputs[i].extraCount != 0)
            inputs[i].input->clear();
        gatherInput (inputs[i], extras, parity);
    }
}
} // namespace

// The processing of a hosted slot: its own inputs gathered, then its type's processing. A
// summed input is cleared first: it holds an earlier sample's sum. One handing over on channel 0
// (writing its `channelZeroOutputs` outputs there) has them metered right after: nothing else
// writes them in this sample.
template <ModuleProcessFunction process, int channelZeroOutputs>
void RackEngine::processHosted (ModuleContext& m) noexcept
{
    constexpr bool channelZero = channelZeroOutputs != 0;
    auto& engine = m.engine;
    const auto& runs = engine.hostedInputRuns[(size_t) m.slotIndex];
    const int parity = &m.outputs == runs.evenOutputs ? 0 : 1;
    const auto* inputs = engine.inputRuns.data() + runs.first;
    const auto* extras = engine.extraSources.data();
    if (channelZero && ! runs.summed)
        takeChannelZero (engine.channelZeroTakes.data() + runs.firstTake, runs.takeGroups, runs.takesAlone, parity);
    else if constexpr (channelZero)
        for (int i = 0; i < runs.count; ++i)
            gatherChannelZero (inputs[i], extras, parity);
    else
        gatherHostedInputs (inputs, runs.count, extras, parity);
    process (m);
    if constexpr (channelZero)
        meterChannelZero<channelZeroOutputs> (m.outputs, engine.meterLevels[(size_t) m.slotIndex].data());
}

// The processing of a hosted slot handing over in its first lanes. An input with one cable
// takes its source's width and first lanes, sanitised (the lanes past them are never read); a
// summed one is gathered in full. Its outputs' first lanes are cleared before it runs (the lanes
// past them are clear: the plan checked, and only its processing writes there, within them);
// then they hold what a full clear and its processing leave, and are metered over those lanes.
template <ModuleProcessFunction process, int outputs>
void RackEngine::processHostedInFirstLanes (ModuleContext& m) noexcept
{
    static_assert (outputs == 2 && firstLanesRead == 4, "one group of four lanes per port, two meters");
    auto& engine = m.engine;
    const auto& runs = engine.hostedInputRuns[(size_t) m.slotIndex];
    const int parity = &m.outputs == runs.evenOutputs ? 0 : 1;
    const auto* inputs = engine.inputRuns.data() + runs.first;
    if (! runs.summed)
        takeFirstLanes (inputs, runs.count, parity);
    else
        gatherHostedInputs (inputs, runs.count, engine.extraSources.data(), parity);
    for (int l = 0; l < outputs; ++l)
        clearFirstLanes (m.outputs[(size_t) l]);
    process (m);
    meterFirstLanes (m.outputs[0], m.outputs[1], engine.meterLevels[(size_t) m.slotIndex].data());
}

ModuleProcessFunction RackEngine::hostedProcessingOf (ModuleType type, bool ownOutputs) noexcept
{
    const auto either = [ownOutputs]<ModuleProcessFunction process, ModuleType of>() -> ModuleProcessFunction
    { return ownOutputs ? processHosted<process, outputsWrittenOnChannelZero (of)> : processHosted<process, 0>; };
    using enum ModuleType;
    switch (type)
    {
    case spectrumVoice:
        return ownOutputs ? processHostedInFirstLanes<processSpectrumVoice, outputsWrittenInFirstLanes (spectrumVoice)>
                          : processHosted<processSpectrumVoice, 0>;
    case resonantBody:
        return either.template operator()<processResonantBody, resonantBody>();
    case particleLoom:
        return either.template operator()<processParticleLoom, particleLoom>();
    case tidalFunction:
        return either.template operator()<processTidalFunction, tidalFunction>();
    case chanceGarden:
        return either.template operator()<processChanceGarden, chanceGarden>();
    case vectorFold:
        return either.template operator()<processVectorFold, vectorFold>();
    case granularField:
        return either.template operator()<processGranularField, granularField>();
    case grainCitadel:
        return either.template operator()<processGrainCitadel, grainCitadel>();
    case echoAtlas:
        return either.template operator()<processDelayEffect, echoAtlas>();
    case aetherVault:
        return either.template operator()<processDelayEffect, aetherVault>();
    case triadFurnace:
        return either.template operator()<processDelayEffect, triadFurnace>();
    case chromeCurrent:
        return either.template operator()<processModulationEffect, chromeCurrent>();
    case velvetChoir:
        return either.template operator()<processModulationEffect, velvetChoir>();
    case driftEnsemble:
        return either.template operator()<processModulationEffect, driftEnsemble>();
    default:
        return processingFunctionOf (type);
    }
}

// One sample of every active slot. The outputs it writes are cleared first, all at once: until
// a slot runs in this sample nothing reads that buffer (its current one is the other, and a
// self-cable reads that). Then in slot order each slot's inputs are gathered, it processes and
// its inputs are cleared again for the next slot. Then the meters of what was written, and
// every active slot's current buffer flips. (A hosted slot's processing gathers its own inputs;
// one handing over on channel 0 meters its outputs too.)
void RackEngine::runSlots (int parity) noexcept
{
    for (int o = 0; o < outputRunCount; ++o)
        outputRuns[(size_t) o].port[parity]->clear();

    for (int r = 0; r < slotRunCount; ++r)
    {
        auto& run = slotRuns[(size_t) r];
        const auto* inputs = inputRuns.data() + run.firstInput;
        for (int i = 0; i < run.inputCount; ++i)
            gatherInput (inputs[i], extraSources.data(), parity);

        if (run.process != nullptr)
            run.process (*run.context[parity]);

        for (int i = 0; i < run.inputCount; ++i)
            inputs[i].input->clear();
    }

    for (int o = 0; o < outputRunCount; ++o)
        updateMeter (*outputRuns[(size_t) o].port[parity], *outputRuns[(size_t) o].meter);

    for (int k = 0; k < maxModuleSlots; ++k)
        currentPortSide[(size_t) k] ^= activeSideFlip[(size_t) k];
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

void RackEngine::forgetSamplesWithoutViews (std::span<const SampleSlotView> views) noexcept
{
    for (auto& slot : slots)
    {
        if (! slot.active)
            continue;
        unsigned viewed = 0;
        for (const auto& view : views)
            if (view.moduleId == slot.moduleId && view.slot < samplesPerModule)
                viewed |= 1u << view.slot;
        for (int k = 0; k < samplesPerModule; ++k)
            if ((viewed & (1u << k)) == 0 && slot.samples[k].left != nullptr)
                assignSampleToModule (slot.moduleId, k, BoundSample{});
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
