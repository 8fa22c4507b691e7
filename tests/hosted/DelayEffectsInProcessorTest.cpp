// The delay and modulation effects inside the plug-in's processor: preparation frees their processors and
// the publication that follows brings them back, so they keep sounding after a new rate and
// after a host state is loaded into a fresh instance.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Host input -> effect -> main output, both sides.
RackState effectRack (ModuleType type)
{
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::hostInlet, 0, 0);
    addDefaultPatchModule (rack, 2, ModuleType::audioOutput, 20, 0);
    addDefaultPatchModule (rack, 3, type, 0, 1);
    rack.findPlacement (2)->parameters[1] = 0.0f; // no soft clip
    rack.nextModuleId = 4;
    rack.cables = { { 1, 1, 0, 3, 0, 0 }, { 2, 1, 1, 3, 1, 0 }, { 3, 3, 0, 2, 0, 0 }, { 4, 3, 1, 2, 1, 0 } };
    rack.nextCableId = 5;
    return rack;
}

struct Case
{
    ModuleType type;
    // Where, after an impulse, only the effect can put sound (seconds after the impulse).
    double from, to;
};
const Case cases[] = {
    { ModuleType::echoAtlas, 0.09375 - 0.001, 0.09375 + 0.001 }, // head 1 at a quarter of 375 ms
    { ModuleType::aetherVault, 0.02, 0.5 },                      // the tail after the pre-delay
    { ModuleType::triadFurnace, 0.0002, 0.0006 },                // dry and wet 24 samples late
    { ModuleType::chromeCurrent, 0.0003, 0.01 },                 // the swept 0.5..2.5 ms and repeats
    { ModuleType::velvetChoir, 0.005, 0.05 },                    // voices around 12 ms
    { ModuleType::driftEnsemble, 0.003, 0.03 },                  // heads around 8 ms
};

constexpr std::int64_t impulseAt = 1000;

// The left output's peak in the case's window after an input impulse of 1 V.
float effectPeak (ProcessorRig& rig, const Case& c, double rate)
{
    const auto length = impulseAt + (std::int64_t) (0.6 * rate);
    const auto out = rig.render (length, 256, {}, [] (int, std::int64_t i) { return i == impulseAt ? 0.2f : 0.0f; });
    const auto left = channelOf (out, 0);
    EXPECT_LT (std::fabs (left[(size_t) impulseAt]), 0.2f); // some of it went elsewhere
    return peak (left, (size_t) (impulseAt + (std::int64_t) (c.from * rate)),
                 (size_t) (impulseAt + (std::int64_t) (c.to * rate)));
}
} // namespace

TEST (DelayEffectsInProcessor, SoundAfterPreparationAndAfterAStateLoad)
{
    for (auto& c : cases)
    {
        const auto name = getModuleDescriptor (c.type).id;
        ProcessorRig rig (2, 2, 48000.0, 256);
        rig.install (effectRack (c.type));
        EXPECT_GT (effectPeak (rig, c, 48000.0), 0.001f) << name;

        rig.processor->setRateAndBufferSizeDetails (96000.0, 256);
        rig.processor->prepareToPlay (96000.0, 256);
        EXPECT_GT (effectPeak (rig, c, 96000.0), 0.001f) << name << " after a new rate";

        juce::MemoryBlock state;
        rig.processor->getStateInformation (state);
        ProcessorRig restored (2, 2, 44100.0, 256);
        restored.processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_GT (effectPeak (restored, c, 44100.0), 0.001f) << name << " after a state load";
    }
}
