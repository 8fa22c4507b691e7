// The block loop: cable timing by slot order, input gathering and its clamps, host audio,
// meters, transport, host-control values and sample binding.

#include "engine/RackEngine.h"
#include "modules/ModuleFrame.h"
#include "support/Rig.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Voltages = std::vector<float>;

// The inputs a mixer slot received in the last sample it ran.
PortArray inspectedInputs{};

// Takes the place of the mixer's processing and copies what the engine gathered for it. Every run
// overwrites the copy, so a rack should hold one such mixer: with two, only the one run later
// would be seen.
void inspectInputs (ModuleContext& m)
{
    inspectedInputs = m.inputs;
}

// The mixer override is set last, so it stands whatever installTestModules puts there. In the
// tests below the attenuverter gives its input plus 1, the vca repeats its input, the lfo counts
// 1, 2, 3 and so on, and the noise module gives fixed voltages on three outputs.
Rig makeRig()
{
    Rig rig;
    installTestModules (rig.engine());
    rig.engine().overrideProcessing (ModuleType::mixer, inspectInputs);
    return rig;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (EngineBlock, CablesFromEarlierSlotsArriveInTheSameSampleAndOthersOneLater)
{
    {
        // A self-patched adder hears its own output one sample late.
        Rig rig = makeRig();
        const auto adder = rig.add (ModuleType::attenuverter);
        // In the first sample the adder hears 0 and gives 1, in the second it hears that 1 and
        // gives 2. A loop is therefore legal and costs one sample of delay.
        rig.connect (adder, 0, adder, 0);
        const auto probe = rig.watch (adder, 0);
        EXPECT_EQ (rig.renderSamples (4).voltages (probe), (Voltages{1, 2, 3, 4}));
    }
    {
        // Two adders in a loop: slot 1 hears slot 0 at once, slot 0 hears slot 1 a sample late.
        Rig rig = makeRig();
        const auto first = rig.add (ModuleType::attenuverter);
        const auto second = rig.add (ModuleType::attenuverter);
        // Sample one: slot 0 hears 0 and gives 1, slot 1 hears that 1 and gives 2. Sample two:
        // slot 0 hears the 2 and gives 3, slot 1 gives 4. The order in which modules are added
        // decides which cable of the loop is late.
        rig.connect (first, 0, second, 0);
        rig.connect (second, 0, first, 0);
        const auto a = rig.watch (first, 0), b = rig.watch (second, 0);
        const auto out = rig.renderSamples (3);
        EXPECT_EQ (out.voltages (a), (Voltages{1, 3, 5}));
        EXPECT_EQ (out.voltages (b), (Voltages{2, 4, 6}));
    }
    {
        // A follower in slot 0 fed from a source in slot 1 starts one sample behind it.
        Rig rig = makeRig();
        // Added first on purpose, to take slot 0. It runs before the counter, so the counter's 1
        // from the first sample arrives in the second.
        const auto follower = rig.add (ModuleType::vca);
        const auto counter = rig.add (ModuleType::lfo);
        rig.connect (counter, 0, follower, 0);
        const auto probe = rig.watch (follower, 0);
        EXPECT_EQ (rig.renderSamples (4).voltages (probe), (Voltages{0, 1, 2, 3}));
    }
}

TEST (EngineBlock, InputsSumTheirCablesChannelByChannel)
{
    Rig rig = makeRig();
    const auto source = rig.add (ModuleType::noise);
    const auto inspector = rig.add (ModuleType::mixer);
    rig.connect (source, 0, inspector, 0); // four channels 1..4 V
    rig.connect (source, 1, inspector, 0); // one channel of 10.25 V feeds all four
    rig.connect (source, 1, inspector, 1);
    rig.connect (source, 1, inspector, 1); // 20.5 V arrives as 20 V
    rig.connect (source, 2, inspector, 2); // NaN arrives as 0 V
    rig.renderSamples (1);

    // Channel 0 is 1 + 10.25 = 11.25 and channel 3 is 4 + 10.25 = 14.25: the widest cable sets the
    // channel count and a one-channel cable is added to all of them. These fractions are exact in
    // binary, so plain equality holds.
    const auto& sum = inspectedInputs[0];
    EXPECT_EQ (sum.flag, 1);
    ASSERT_EQ (sum.channels, 4);
    EXPECT_EQ ((Voltages{sum.voltages, sum.voltages + 4}), (Voltages{11.25f, 12.25f, 13.25f, 14.25f}));
    // Voltages past the channel count stay 0 and do not receive the one-channel cable.
    EXPECT_EQ (sum.voltages[4], 0.0f);

    EXPECT_EQ (inspectedInputs[1].channels, 1);
    EXPECT_EQ (inspectedInputs[1].voltages[0], 20.0f);
    // The flag tells that a cable is present, not that its voltage was usable.
    EXPECT_EQ (inspectedInputs[2].flag, 1);
    EXPECT_EQ (inspectedInputs[2].voltages[0], 0.0f);

    // An input without a cable still reports one channel at 0 V, so a module can read channel 0
    // without looking at the flag.
    const auto& unconnected = inspectedInputs[3];
    EXPECT_EQ (unconnected.flag, 0);
    EXPECT_EQ (unconnected.channels, 1);
    for (float v : unconnected.voltages)
        EXPECT_EQ (v, 0.0f);
}

TEST (EngineBlock, AnInputIsClearedAgainOnceItsCableIsRemoved)
{
    Rig rig = makeRig();
    const auto source = rig.add (ModuleType::noise);
    const auto inspector = rig.add (ModuleType::mixer);
    const auto cable = rig.connect (source, 0, inspector, 2);
    rig.renderSamples (1);
    ASSERT_EQ (inspectedInputs[2].channels, 4);

    // The removal takes effect in the next block. That block has to reset the flag, the channel
    // count and the voltage, or the four channels of the earlier sample would linger in an input
    // nobody feeds.
    rig.disconnect (cable);
    rig.renderSamples (1);
    EXPECT_EQ (inspectedInputs[2].flag, 0);
    EXPECT_EQ (inspectedInputs[2].channels, 1);
    EXPECT_EQ (inspectedInputs[2].voltages[0], 0.0f);
}

TEST (EngineBlock, HostAudioIsClampedToEightAndNaNBecomesZero)
{
    Rig rig = makeRig();
    const auto inlet = rig.add (ModuleType::hostInlet);
    const auto outlet = rig.add (ModuleType::audioOutput);
    rig.connect (inlet, 0, outlet, 0);
    // One case per sample: 9 and -20 are cut to 8 and -8, 0.5 passes. Infinity becomes 0 like NaN
    // and not 8, so the finite check has to come before the clamp.
    const Voltages left{9.0f, -20.0f, notANumber, 0.5f, std::numeric_limits<float>::infinity()};
    // The callback indexes left by sample number, so the test must not render more than the five
    // samples listed.
    rig.setHostInput ([&] (std::int64_t n) { return left[(size_t) n]; }, [] (std::int64_t) { return -3.0f; });
    const auto inLeft = rig.watch (inlet, 0), inRight = rig.watch (inlet, 1);

    const auto out = rig.renderSamples (5);
    EXPECT_EQ (out.voltages (inLeft), (Voltages{8.0f, -8.0f, 0.0f, 0.5f, 0.0f}));
    // The parentheses matter: Voltages (5, -3.0f) is five copies of -3, while braces would make a
    // list of two values.
    EXPECT_EQ (out.voltages (inRight), (Voltages (5, -3.0f)));
    EXPECT_EQ (out.left, (Voltages{8.0f, -8.0f, 0.0f, 0.5f, 0.0f}));
    EXPECT_EQ (out.right, (Voltages (5, 0.0f))); // the outlet adds NaN to the right word
}

TEST (EngineBlock, HostOutputBeyondEightIsClampedAndAbsentChannelsAreSkipped)
{
    Rig rig = makeRig();
    const auto source = rig.add (ModuleType::noise);
    const auto outlet = rig.add (ModuleType::audioOutput);
    // Two cables of 10.25 V sum to 20.5 V, which the input limits to 20 V before the output limits
    // it again to 8.
    rig.connect (source, 1, outlet, 0);
    rig.connect (source, 1, outlet, 0);
    const auto out = rig.renderSamples (2);
    EXPECT_EQ (out.left, (Voltages{8.0f, 8.0f})); // 20 V in, +8 out

    float left[4] = {1, 1, 1, 1};
    // With no right buffer the left one must still be filled to its last sample.
    rig.engine().processBlock (left, nullptr, 4, {}, nullptr, {}, nullptr, nullptr);
    EXPECT_EQ (left[3], 8.0f);
}

TEST (EngineBlock, ABlockOfNoSamplesAppliesCommandsButRunsNothing)
{
    Rig rig = makeRig();
    const auto counter = rig.add (ModuleType::lfo);
    // Applies the queued command through a block of no samples. The module has its slot
    // afterwards, but the output is still 0, where a single sample would have made the counter
    // give 1.
    rig.apply();
    ASSERT_EQ (rig.slotOf (counter), 0);
    EXPECT_EQ (rig.engine().currentOutput (0, 0).voltages[0], 0.0f);
    EXPECT_EQ (rig.engine().readouts.meters[0][0].load(), 0.0f);
}

TEST (EngineBlock, MetersHoldPeaksAndDecayPerSample)
{
    // Meters are indexed by module slot and then by output. The source is in slot 0 and the
    // follower, which repeats the source's four channels, in slot 1.
    Rig rig = makeRig();
    const auto source = rig.add (ModuleType::noise);
    const auto follower = rig.add (ModuleType::vca);
    const auto cable = rig.connect (source, 0, follower, 0);
    rig.renderSamples (3);
    auto& meters = rig.engine().readouts.meters;
    EXPECT_FLOAT_EQ (meters[0][0].load(), 0.4f); // the loudest of four channels, 4 V x 0.1
    EXPECT_EQ (meters[0][1].load(), 1.0f);       // 10.25 V reads as full scale
    EXPECT_EQ (meters[0][2].load(), 0.0f);       // NaN is not a peak
    EXPECT_FLOAT_EQ (meters[1][0].load(), 0.4f);

    // Without its cable the follower gives 0 V, so nothing refreshes the peak and only the decay
    // is left.
    rig.disconnect (cable);
    rig.renderSamples (100);
    // 0.4 times 0.9995 to the power of 100 is about 0.3805. The loop repeats the per-sample
    // multiplication in float, to stay close to the engine's own rounding.
    float expected = 0.4f;
    for (int i = 0; i < 100; ++i)
        expected *= 0.9995f;
    EXPECT_NEAR (meters[1][0].load(), expected, 1e-6f);
}

TEST (EngineBlock, TransportAdvancesWhilePlayingWithAValidPosition)
{
    struct Case
    {
        bool playing, valid;
        double expected;
    };
    // 48000 samples, run as 100 blocks of 480, are one second at 48 kHz. At 120 BPM that is two
    // beats, so 1.0 becomes 3.0. The position stays at 1.0 when the host is stopped or its
    // position is not valid.
    const Case cases[] = {{true, true, 3.0}, {false, true, 1.0}, {true, false, 1.0}};
    for (auto& c : cases)
    {
        Rig rig;
        rig.setBlockSize (480);
        rig.setTransport (120.0, c.playing, 1.0, c.valid);
        rig.renderSamples (48000);
        EXPECT_NEAR (rig.engine().transport.position, c.expected, 1e-9);
    }
}

TEST (EngineBlock, HostTempoIsSanitised)
{
    struct Case
    {
        double bpm, position, expectedBpm, expectedPosition;
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Finite tempos are limited to 20 to 300. A tempo that is not finite becomes 120, and the
    // shared engine makes that visible: the case before left 300, so the old tempo is not kept. A
    // position that is not finite becomes 0.
    const Case cases[] = {
        {100.0, 2.5, 100.0, 2.5},          {10.0, 0.0, 20.0, 0.0},
        {400.0, 0.0, 300.0, 0.0},          {std::nan (""), std::nan (""), 120.0, 0.0},
        {infinity, -infinity, 120.0, 0.0},
    };
    auto engine = std::make_unique<RackEngine>();
    for (auto& c : cases)
    {
        engine->setHostTempo (c.bpm, true, c.position, true);
        EXPECT_EQ (engine->transport.tempo, c.expectedBpm) << c.bpm;
        EXPECT_EQ (engine->transport.position, c.expectedPosition) << c.position;
    }
}

TEST (EngineBlock, SamplesSinceTheLastClockCountOnceAClockWasSeen)
{
    Rig rig;
    rig.renderSamples (10);
    // Without a clock seen there is nothing to measure from, so the count stays at 0.
    EXPECT_EQ (rig.engine().midi.samplesSinceClock, 0u);
    rig.engine().midi.clockSeen = true;
    rig.renderSamples (10);
    EXPECT_EQ (rig.engine().midi.samplesSinceClock, 10u);
    // The count must stop at its maximum. If it wrapped, two more samples would turn it into 1,
    // which would look like a clock that had just arrived.
    rig.engine().midi.samplesSinceClock = std::numeric_limits<std::uint64_t>::max();
    rig.renderSamples (2);
    EXPECT_EQ (rig.engine().midi.samplesSinceClock, std::numeric_limits<std::uint64_t>::max());
}

TEST (EngineBlock, BoundHostControlsMoveTheirParameterOnlyWhenTheValueChanges)
{
    Rig rig = makeRig();
    const auto lfo = rig.add (ModuleType::lfo); // parameter 1: depth 0..10 V
    rig.apply();
    rig.bindHostControl (4, lfo, 1);
    rig.apply();
    EXPECT_EQ (rig.slot (lfo).parameters[1], 5.0f); // binding alone changes nothing

    // Host values run from 0 to 1 over the parameter's range, so 0.25 of 0 to 10 V is 2.5 V.
    rig.setHostControlValue (4, 0.25f);
    rig.apply();
    EXPECT_FLOAT_EQ (rig.slot (lfo).parameters[1], 2.5f);

    rig.setParameter (lfo, 1, 9.0f);
    rig.apply();
    EXPECT_EQ (rig.slot (lfo).parameters[1], 9.0f); // the unchanged host value is not applied again

    rig.setHostControlValue (4, 0.25f); // the same value set again is a new change
    rig.apply();
    EXPECT_FLOAT_EQ (rig.slot (lfo).parameters[1], 2.5f);
}

TEST (EngineBlock, AHostValueOfAnotherBindingGenerationIsSkipped)
{
    auto engine = std::make_unique<RackEngine>();
    installTestModules (*engine);
    engine->pushCommand (EngineCommand::addModule (3, ModuleType::lfo));
    EngineHostControl binding;
    binding.module = 3;
    binding.type = ModuleType::lfo;
    binding.parameter = 1;
    binding.bindingGeneration = 7;
    engine->pushCommand (EngineCommand::setHostControl (0, binding));

    std::array<HostControlValue, engineHostControlCount> values;
    // The binding has generation 7, so a value marked 8 belongs to another binding and must not
    // move this parameter.
    values[0].bindingGeneration = 8;
    // The low 32 bits hold the float's bit pattern. The 1 above them keeps the word different from
    // 0 for every float, so that a host value of 0.0 is not mistaken for one that was never set.
    values[0].valueWord = (std::uint64_t{1} << 32) | std::bit_cast<std::uint32_t> (1.0f);
    engine->processBlock (nullptr, nullptr, 0, {}, values.data(), {}, nullptr, nullptr);
    EXPECT_EQ (engine->slots[0].parameters[1], 5.0f);
    // The skipped word is not recorded as applied. That is why the same word still takes effect
    // below, once its generation matches.
    EXPECT_EQ (engine->lastAppliedHostValue[0], 0u);

    engine->processBlock (nullptr, nullptr, 0, {}, nullptr, {}, nullptr, nullptr); // no values: nothing read
    EXPECT_EQ (engine->lastAppliedHostValue[0], 0u);

    // Only the generation changes, not the value word. 1.0 is the top of the 0 to 10 V range.
    values[0].bindingGeneration = 7;
    engine->processBlock (nullptr, nullptr, 0, {}, values.data(), {}, nullptr, nullptr);
    EXPECT_EQ (engine->slots[0].parameters[1], 10.0f);
    EXPECT_EQ (engine->lastAppliedHostValue[0], values[0].valueWord.load());
}

TEST (EngineBlock, AHostValueForAMissingModuleOrAnotherTypeIsMarkedSeen)
{
    struct Case
    {
        std::uint32_t module;
        ModuleType type;
        int parameter;
    };
    // In contrast to a wrong generation, these values are recorded as seen although no parameter
    // moves, so the engine does not take them for new again in the next block.
    const Case cases[] = {
        {99, ModuleType::lfo, 1}, // no such module
        {3, ModuleType::vca, 1},  // another type
        {3, ModuleType::lfo, 20}, // no such parameter
    };
    for (auto& c : cases)
    {
        auto engine = std::make_unique<RackEngine>();
        engine->pushCommand (EngineCommand::addModule (3, ModuleType::lfo));
        EngineHostControl binding;
        binding.module = c.module;
        binding.type = c.type;
        binding.parameter = (std::uint8_t) c.parameter;
        // values[9] keeps its initial generation, which has to equal this 1 for the value to get
        // past the generation check and reach the cases tested here.
        binding.bindingGeneration = 1;
        engine->pushCommand (EngineCommand::setHostControl (9, binding));
        std::array<HostControlValue, engineHostControlCount> values;
        values[9].valueWord = (std::uint64_t{1} << 32) | std::bit_cast<std::uint32_t> (1.0f);
        engine->processBlock (nullptr, nullptr, 0, {}, values.data(), {}, nullptr, nullptr);
        EXPECT_EQ (engine->slots[0].parameters[1], 5.0f);
        EXPECT_EQ (engine->lastAppliedHostValue[9], values[9].valueWord.load());
    }
}

TEST (EngineBlock, SampleViewsBindOnlyWhenPlayable)
{
    const float audio[4] = {};
    // accepted is what the call returns and depends on the module and the sample slot. bound tells
    // whether the view can be played: an unplayable view is accepted too, but leaves the slot with
    // a null pointer.
    struct Case
    {
        const char* what;
        int sampleSlot;
        BoundSample view;
        bool accepted, bound;
    };
    const Case cases[] = {
        {"valid mono", 2, {audio, audio, 4, 48000.0, 1, 1}, true, true},
        {"slot 8", 8, {audio, audio, 4, 48000.0, 1, 1}, false, false},
        {"one frame", 0, {audio, audio, 1, 48000.0, 1, 1}, true, false},
        {"no data", 0, {nullptr, nullptr, 4, 48000.0, 1, 1}, true, false},
        {"NaN rate", 0, {audio, audio, 4, std::nan (""), 1, 1}, true, false},
        {"three channels", 0, {audio, audio, 4, 48000.0, 1, 3}, true, false},
    };
    for (auto& c : cases)
    {
        Rig rig;
        const auto player = rig.add (ModuleType::clipCell);
        rig.apply();
        EXPECT_EQ (rig.engine().assignSampleToModule (player, c.sampleSlot, c.view), c.accepted) << c.what;
        // Slot 8 lies outside the module's sample array, so there is no entry to look at.
        if (c.sampleSlot < samplesPerModule)
        {
            const auto& bound = rig.slot (player).samples[c.sampleSlot];
            EXPECT_EQ (bound.left != nullptr, c.bound) << c.what;
            EXPECT_EQ (SampleSlotView::isValid (bound), c.bound) << c.what;
        }
    }
    Rig rig;
    EXPECT_FALSE (rig.engine().assignSampleToModule (42, 0, {audio, audio, 4, 48000.0, 1, 1}));
}

TEST (EngineBlock, ANewBindingStopsPlaybackAndAnUnchangedOneDoesNot)
{
    // Only the addresses matter: the second array gives a binding that differs in its pointer
    // while the length and rate stay the same.
    const float audio[8] = {};
    const float moved[8] = {};
    Rig rig;
    const auto clip = rig.add (ModuleType::clipCell);
    const auto pads = rig.add (ModuleType::hitConstellation);
    rig.apply();
    rig.sampleViews = {{clip, 0, audio, audio, 8, 48000.0, 1, 1}, {pads, 3, audio, audio, 8, 48000.0, 1, 1}};
    rig.apply();

    auto& clipPlay = rig.slot (clip).play;
    auto& padPlay = rig.slot (pads).play;
    // Puts all channels of both players into a known running state, so that every field changed
    // afterwards can be traced to the binding.
    const auto startPlaying = [&]
    {
        for (int n = 0; n < maxChannels; ++n)
        {
            clipPlay.playing[n] = padPlay.playing[n] = 1;
            clipPlay.endPulse[n] = padPlay.endPulse[n] = 5;
            clipPlay.position[n] = padPlay.position[n] = 2.0;
        }
    };

    startPlaying();
    rig.apply(); // the same views again
    EXPECT_EQ (clipPlay.playing[7], 1);
    EXPECT_EQ (padPlay.playing[3], 1);

    // Two different kinds of change, a new pointer for the clip and a new generation for the pad.
    // Either alone has to count as a new binding.
    rig.sampleViews[0].left = moved;
    rig.sampleViews[1].generation = 2;
    rig.apply();
    // The clip cell plays one sample on all its channels, so all of them stop and their end pulses
    // are dropped.
    for (int n = 0; n < maxChannels; ++n)
    {
        EXPECT_EQ (clipPlay.playing[n], 0);
        EXPECT_EQ (clipPlay.endPulse[n], 0u);
        EXPECT_EQ (clipPlay.position[n], 2.0); // positions stay
    }
    // The pads have one sample each: view 3 concerns pad 3 alone, which also goes back to position
    // 0, unlike the clip.
    EXPECT_EQ (padPlay.playing[3], 0);
    EXPECT_EQ (padPlay.position[3], 0.0);
    EXPECT_EQ (padPlay.playing[2], 1); // only the rebound pad stops

    startPlaying();
    rig.sampleViews = {{clip, 1, moved, moved, 8, 48000.0, 1, 1}}; // a slot the clip cell does not play
    rig.apply();
    EXPECT_EQ (clipPlay.playing[0], 1);
}
