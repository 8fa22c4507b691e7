// tidal-function through the engine and through the plug-in's processor: it sounds once added,
// after the host prepares again and after its rack returns from saved host state, on one
// channel whatever its inputs carry.

#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int rangeParameter = 2, rateParameter = 3;

// A 220 Hz tidal-function in the AUDIO range into both sides of the main output.
RackState oscillatorRack()
{
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::tidalFunction, 0, 0);
    addDefaultPatchModule (rack, 2, ModuleType::audioOutput, 30, 0);
    rack.placements[0].parameters[rangeParameter] = 1.0f;
    rack.placements[0].parameters[rateParameter] = 220.0f;
    rack.cables.push_back ({ 1, 1, 0, 2, 0, 0 });
    rack.cables.push_back ({ 2, 1, 1, 2, 1, 0 });
    rack.nextModuleId = 3;
    rack.nextCableId = 3;
    return rack;
}

void expectSounds (ProcessorRig& rig, double rate, const char* when)
{
    const auto left = channelOf (rig.render ((std::int64_t) rate / 2, 512), 0);
    EXPECT_GT (rms (left, left.size() / 2), 0.05) << when;
    EXPECT_NEAR (zeroCrossingFrequency (left, rate, left.size() / 2), 220.0, 1.0) << when;
}
} // namespace

TEST (TidalFunctionRack, SoundsOnOneChannelAndFollowsChannelZeroOfItsInputs)
{
    Rig rig (48000.0);
    TestSource source (rig);
    const auto tidal = rig.add (ModuleType::tidalFunction);
    rig.setParameter (tidal, rangeParameter, 1.0f);
    rig.setParameter (tidal, rateParameter, 220.0f);
    rig.connect (source.id(), 0, tidal, 2); // V/OCT: +1 V on channel 0, other channels ignored
    source.set (0, std::vector<float>{ 1.0f, 3.0f, -2.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                       1.0f, 1.0f, 1.0f });
    rig.apply();
    std::vector<int> watched;
    for (int k = 0; k < 4; ++k)
        watched.push_back (rig.watch (tidal, k));
    const auto out = rig.render (0.5);
    for (int w : watched)
    {
        for (int channels : out.channelCounts (w))
            ASSERT_EQ (channels, 1);
        const auto v = out.voltages (w);
        EXPECT_NEAR (zeroCrossingFrequency (v, 48000.0, 2400), 440.0, 1.0) << "output " << w;
        EXPECT_NEAR (peak (v, 2400), 4.0f, 0.1f) << "output " << w;
    }

    // Prepared again at another rate, the slot starts over and keeps sounding at the same pitch.
    rig.prepare (96000.0);
    const auto after = rig.render (0.25).voltages (watched[0]);
    EXPECT_NEAR (zeroCrossingFrequency (after, 96000.0, 4800), 440.0, 1.0);
}

TEST (TidalFunctionRack, SoundsAfterPrepareToPlayAndAfterAStateLoad)
{
    juce::MemoryBlock state;
    {
        ProcessorRig rig;
        rig.install (oscillatorRack());
        expectSounds (rig, 48000.0, "installed");
        rig.processor->prepareToPlay (44100.0, 512);
        expectSounds (rig, 44100.0, "prepared again at 44.1 kHz");
        rig.processor->getStateInformation (state);
    }
    ProcessorRig restored;
    restored.processor->setStateInformation (state.getData(), (int) state.getSize());
    expectSounds (restored, 48000.0, "after the state load");
}
