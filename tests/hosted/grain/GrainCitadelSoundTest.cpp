/*
 * Drives one module of a grain citadel pool sample by sample and checks it from outside, through
 * its output level and the status it publishes. The rig keeps its pool, parameters, inputs and
 * recorded audio from one run to the next, so each step of a test builds on the steps before it. A
 * run ends by publishing snapshots, which status() reads back, so a test has to run before it
 * asks.
 */
#include "hosted/grain/GrainCitadelPool.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace vemla::orvek
{
namespace
{
std::array<float, 32> defaultParameters()
{
    // Entries left at 0 keep the modulation depths, both mutes and HOLD off until a test sets
    // them.
    std::array<float, 32> p{};
    p[0] = 0.35f, p[1] = 0.5f, p[3] = 0.55f, p[4] = 0.45f, p[5] = 1.0f, p[6] = 0.1f, p[7] = 0.5f, p[8] = 0.8f;
    p[9] = 0.15f, p[10] = 1.0f, p[29] = 1.0f, p[30] = 1.0f;
    return p;
}

struct CitadelRig
{
    std::unique_ptr<GrainCitadelPool> pool = std::make_unique<GrainCitadelPool>();
    std::array<float, 32> parameters = defaultParameters();
    GrainCitadelInputs inputs;

    CitadelRig()
    {
        pool->prepare (48000.0);
        pool->addModule (5);
    }

    // Samples of a 2 V sine at 441 Hz; returns the output RMS over the second half.
    double run (int samples)
    {
        double sum = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            inputs.left = 2.0f * (float) std::sin (2.0 * 3.14159265358979 * 441.0 * n / 48000.0);
            const auto r = pool->process (5, parameters, inputs);
            // The first half is left out so that a setting changed just before the run has time to
            // take effect.
            if (n >= samples / 2)
                sum += (double) r.left * r.left;
        }
        pool->publishSnapshots();
        return std::sqrt (sum / (samples - samples / 2));
    }
    GrainCitadelStatus status() const { return pool->readStatus (5); }
};

TEST (GrainCitadelSound, ModulationFollowsItsSourceScaledByTheDepth)
{
    CitadelRig rig;
    rig.run (2000);
    auto s = rig.status();
    ASSERT_TRUE (s.valid);
    // Depth 0: every value sits at its knob, whatever the random source does.
    const std::array<float, 9> knobs{ 0.35f, 0.5f, 0.0f, 0.55f, 0.45f, 0.1f, 0.5f, 0.8f, 0.15f };
    // Parameter 5 has no modulated value, so from k = 5 on, value k belongs to parameter k + 1:
    // 0.1 is parameter 6.
    for (size_t k = 0; k < 9; ++k)
        EXPECT_NEAR (s.modulated[k], knobs[k], 1e-5f) << k;
    EXPECT_NE (s.randomOutput, 0.0f);

    // Full depth on SIZE: the random source x 0.1; on PITCH: x 12 semitones.
    rig.parameters[12] = 1.0f;
    rig.parameters[13] = 1.0f;
    rig.run (1000);
    s = rig.status();
    EXPECT_NEAR (s.modulated[1], std::clamp (0.5f + s.randomOutput * 0.1f, 0.0f, 1.0f), 1e-5f);
    EXPECT_NEAR (s.modulated[2], std::clamp (s.randomOutput * 12.0f, -48.0f, 48.0f), 1e-4f);
    EXPECT_EQ (s.sourceKinds[1], 0);

    // AUX takes over from the random source, a patched CV from AUX.
    rig.inputs.auxPatched = true;
    rig.inputs.aux = 2.0f;
    rig.inputs.cvPatched[2] = true;
    rig.inputs.cvs[2] = -1.0f;
    rig.inputs.vOct = 0.5f;
    rig.run (1000);
    s = rig.status();
    EXPECT_EQ (s.sourceKinds[1], 1);
    EXPECT_EQ (s.sourceKinds[2], 2);
    EXPECT_NEAR (s.modulated[1], 0.7f, 1e-5f);
    // PITCH adds its CV, -1 x 12 semitones, to the V/OCT input, 0.5 x 12, which makes -6.
    EXPECT_NEAR (s.modulated[2], -12.0f + 6.0f, 1e-4f);
}

TEST (GrainCitadelSound, PassesTheDrySignalThroughItsGainsAndMutes)
{
    CitadelRig rig;
    rig.parameters[8] = 0.0f; // MIX fully dry
    const double dry = rig.run (9600);
    // The sine's RMS is 1.414 and the dry gain at MIX 0 is 0.7071, so with the factor 0.5 about
    // 0.5 is expected.
    const double expected = std::sqrt (2.0) * granularWetDryGains (0.0f).second * 0.5;
    EXPECT_NEAR (dry, expected, 0.1 * expected);

    rig.parameters[10] = 2.0f; // OUT doubles
    EXPECT_NEAR (rig.run (9600), 2.0 * expected, 0.2 * expected);

    rig.parameters[25] = 1.0f; // OUT MUTE
    EXPECT_LT (rig.run (9600), 0.01 * expected);
    // OUT MUTE is lifted first, so that the silence measured next comes from IN MUTE alone.
    rig.parameters[25] = 0.0f;
    rig.parameters[24] = 1.0f; // IN MUTE
    EXPECT_LT (rig.run (9600), 0.01 * expected);
    EXPECT_TRUE (rig.status().inputMute);
}

TEST (GrainCitadelSound, FillGrowsWhileRecordingAndStartsOverAtANewTime)
{
    CitadelRig rig;
    rig.run (48000 / 2);
    const float half = rig.status().fill;
    // Each channel has 65,408 / 2 - 8 = 32,696 samples, or 1.022 s at 32 kHz, so half a second
    // fills about 0.49.
    EXPECT_NEAR (half, 0.5 / ((65408.0 / 2 - 8) / 32000.0), 0.01);

    rig.parameters[22] = 1.0f; // HOLD stops the clock
    rig.run (4800);
    EXPECT_EQ (rig.status().fill, half);
    EXPECT_TRUE (rig.status().hold);

    rig.parameters[22] = 0.0f;
    rig.parameters[20] = 1.0f; // TIME 1
    rig.run (1);
    EXPECT_LT (rig.status().fill, 0.001f);
    EXPECT_EQ (rig.status().quality, 1);
}

} // namespace
} // namespace vemla::orvek
