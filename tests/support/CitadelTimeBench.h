#pragma once
// A grain citadel whose TIME Rack Control 05 drives, with the engine's feedback made to wait: the
// engine reloaded the citadel's bank, whose TIME then comes back to the rack (and to the host, as
// the Rack Control's value) at the next collection of the feedback, which a save, an undo step or
// a load makes.

#include "core/OrvekProcessor.h"
#include "core/ProcessorTestRig.h"
#include "engine/PatchSnapshot.h"
#include "support/GrainBankFixtures.h"

#include <gtest/gtest.h>

namespace vemla::orvek::testing
{

struct CitadelTimeBench
{
    static constexpr std::uint32_t citadel = 2;
    static constexpr std::uint8_t timeParameter = 20;
    static constexpr int timeControl = 4; // Rack Control 05, on TIME (0..3)

    CitadelTimeBench()
    {
        rig.install (grainCitadelRecordingRack());
        EXPECT_TRUE (p().bindHostControl (timeControl, citadel, timeParameter));
    }

    OrvekProcessor& p() { return *rig.processor; }
    float time() { return p().rackStore.copyState().findPlacement (citadel)->parameters[timeParameter]; }

    // The bank the engine reloaded has this TIME; it waits in the feedback ring.
    void feedbackWaits (float value)
    {
        const auto rack = p().getCurrentRack();
        const auto& parameters = rack.findPlacement (citadel)->parameters;
        ParameterFeedback feedback;
        feedback.moduleId = citadel;
        feedback.grainBankToken = p().grainBankVersions.at (citadel).version;
        feedback.expected = { parameters[20], parameters[21], parameters[22] };
        feedback.values = { value, parameters[21], parameters[22] };
        ASSERT_TRUE (p().engine->pushFeedback (feedback));
    }

    ProcessorRig rig;
};

} // namespace vemla::orvek::testing
