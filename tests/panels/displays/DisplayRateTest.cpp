// The rate the editor's displays draw at: the processor's last prepareToPlay, 48 kHz before the
// first, never a host's setup that the engine has not been prepared for. A host sets the plug-in
// up on a thread of its own while the editor paints: scripts/sanitize runs the threaded test
// under ThreadSanitizer, which reports a rate the painters read without a hand-off.

#include "editor/PanelFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

TEST (DisplayRate, IsTheLastPreparedRateAnd48kHzBeforeTheFirst)
{
    OrvekProcessor processor;
    EXPECT_EQ (processor.preparedSampleRate(), 48000.0);

    struct Step
    {
        double rate;
        bool prepare; // else only the rate a host's setupProcessing gives the wrapper
        double shown;
    };
    const Step steps[] = {
        { 96000.0, false, 48000.0 }, { 96000.0, true, 96000.0 },   { 44100.0, true, 44100.0 },
        { 8000.0, false, 44100.0 },  { 384000.0, true, 384000.0 }, { 22050.0, true, 22050.0 },
    };
    for (const auto& step : steps)
    {
        processor.setRateAndBufferSizeDetails (step.rate, 512);
        if (step.prepare)
            processor.prepareToPlay (step.rate, 512);
        EXPECT_EQ (processor.preparedSampleRate(), step.shown) << step.rate << (step.prepare ? " prepared" : " set up");
    }
}

TEST (DisplayRateThreads, PanelsPaintWhileAHostThreadSetsUpAndPrepares)
{
    // Every panel whose display draws at the processor's rate.
    RackState rack;
    rack.columns = 84;
    const ModuleType types[] = { ModuleType::vcf,           ModuleType::ladderOrvek, ModuleType::phaseCanopy,
                                 ModuleType::sidebandWeave, ModuleType::prismTable,  ModuleType::harmonicBasin };
    std::uint32_t id = 1;
    for (auto type : types)
    {
        addDefaultPatchModule (rack, id, type, 0, (int) id - 1);
        ++id;
    }
    rack.rows = (int) id - 1;
    rack.nextModuleId = id;
    PanelRig r (rack);
    ASSERT_EQ (r.canvas->panels.size(), std::size (types));

    // As JUCE's wrapper answers a host's setupProcessing and setActive (true), on the host's thread.
    constexpr int setups = 60;
    constexpr double lastRate = 96000.0;
    std::atomic<bool> hosting{ true };
    std::thread host (
        [&]
        {
            for (int i = setups - 1; i >= 0; --i)
            {
                const double rate = i % 2 == 0 ? lastRate : 44100.0;
                r.rig.processor->setRateAndBufferSizeDetails (rate, 512);
                r.rig.processor->prepareToPlay (rate, 512);
            }
            hosting = false;
        });

    // The message thread paints every panel whole, over and over, while the host sets up.
    int rounds = 0;
    for (; hosting.load() || rounds == 0; ++rounds)
        for (auto& panel : r.canvas->panels)
            panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    host.join();

    EXPECT_GT (rounds, 0);
    EXPECT_EQ (r.rig.processor->preparedSampleRate(), lastRate);
}
