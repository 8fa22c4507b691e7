// Macros and the scene morph on the audio thread: the 16-sample cadence, the 20 ms glide, the
// first pass that jumps, curves and ranges, the morph CV, and the order of pairs and targets.

#include "engine/RackEngine.h"
#include "modules/ModuleFrame.h"
#include "support/Rig.h"
#include "support/SnapshotWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int lfoDepth = 1;           // 0..10, linear
constexpr int vcfCutoff = 0;          // 20..20,000 Hz, logarithmic
constexpr int attenuverterAmount = 0; // -1..1, linear

// logDepth receives only the module context, so it finds its log through this pointer. Null
// switches logging off, and a test must set it back to null before its vector goes out of scope.
std::vector<float>* parameterLog = nullptr;

// Logs the lfo's depth parameter as each sample sees it.
void logDepth (ModuleContext& m)
{
    if (parameterLog != nullptr)
        parameterLog->push_back (m.slot.parameters[lfoDepth]);
}

// Binds host control k to nothing, with the generation of the rig's host values, so the
// evaluation reads the host's value words.
void followHost (SnapshotWriter& writer, int k)
{
    writer.snapshot.hostControls[(size_t) k].bindingGeneration = 1;
}
} // namespace

TEST (MacroMorphCadence, EvaluatesEvery16SamplesWhileThereIsSomethingToEvaluate)
{
    Rig rig;
    auto& engine = rig.engine();
    engine.overrideProcessing (ModuleType::lfo, logDepth);
    // 10 does not divide 16, so evaluations fall inside blocks. A cadence that restarted with each
    // block would show up in the logged positions.
    rig.setBlockSize (10);
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::lfo);
        writer.submit (false);
    }
    // If the counter ran during these 7 samples, the first evaluation below would no longer fall
    // on sample 0.
    rig.renderSamples (7); // nothing to evaluate: the counter stands still
    EXPECT_EQ (engine.macroEvaluationCounter, 0u);

    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::lfo);
        // The last argument is the macro. Macro 0 reads host control 56, which is why that control
        // is bound next.
        writer.target (1, ModuleType::lfo, lfoDepth, 0);
        followHost (writer, 56);
        writer.submit (false);
    }
    rig.setHostControlValue (56, 0.0f);
    std::vector<float> log;
    parameterLog = &log;
    rig.renderSamples (10);
    rig.setHostControlValue (56, 1.0f); // glides from here on, so every evaluation moves it
    rig.renderSamples (90);
    // The log is a local vector, so the global pointer must not outlive it.
    parameterLog = nullptr;

    ASSERT_EQ (log.size(), 100u);
    std::vector<int> changes;
    // Starting from the default makes the jump at sample 0 count as a change, which requires a
    // default depth other than 0.
    float previous = getParameterDescriptor (ModuleType::lfo, lfoDepth)->defaultValue;
    for (int s = 0; s < 100; ++s)
    {
        if (log[(size_t) s] != previous)
            changes.push_back (s);
        previous = log[(size_t) s];
    }
    // The first block's sample 0, the second's sample 6, the fourth's sample 2, ...
    EXPECT_EQ (changes, (std::vector<int>{0, 16, 32, 48, 64, 80, 96}));
    EXPECT_EQ (log[0], 0.0f); // the first pass jumps
}

TEST (MacroMorphCadence, TheMorphGlidesWithA20msOnePole)
{
    Rig rig (48000.0);
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::lfo);
        // The range 0 to 10 covers the whole depth parameter, so the depth is ten times the morph
        // position.
        writer.pair (1, ModuleType::lfo, lfoDepth, 0.0f, 10.0f);
        writer.snapshot.modulation.morphEnabled = true;
        followHost (writer, 55);
        writer.submit (false);
    }
    rig.setHostControlValue (55, 0.0f);
    // 16 samples hold exactly one evaluation, at sample 0. It uses up the first pass, so the later
    // step to 1 glides instead of jumping.
    rig.renderSamples (16); // the first pass
    EXPECT_EQ (engine.smoothedMorph, 0.0f);

    rig.setHostControlValue (55, 1.0f);
    rig.renderSamples (60 * 16);
    // An evaluation comes every 16 / 48000 s, a third of a millisecond, which is 1/60 of 20 ms.
    // Each one closes 1/60 of the remaining distance, so after 60 of them (59/60)^60, about 0.365,
    // is left.
    const double expected = 1.0 - std::pow (59.0 / 60.0, 60.0);
    EXPECT_NEAR (engine.smoothedMorph, expected, 1e-4);
    EXPECT_NEAR (expected, 0.635, 0.001);
    EXPECT_NEAR (rig.slot (1).parameters[lfoDepth], 10.0 * expected, 1e-3);
}

TEST (MacroMorphTargets, RangesCurvesAndMacroValues)
{
    struct Case
    {
        const char* name;
        ModuleType type;
        int parameter;
        // The low and high ends are normalised to 0..1, while expected is in the parameter's own
        // unit.
        float low, high, curve, macro;
        float expected;
        float tolerance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The normalised result is low + (high - low) * macro^curve. In the first row 0.2 + 0.6 * 0.25
    // gives 0.35, a depth of 3.5; in the logarithmic row half the range gives 20 * sqrt(1000),
    // about 632.456 Hz. The macro is limited to 0..1 before the power is taken, since a negative
    // base with curve 0.5 would give NaN. A tolerance of 0 demands the low end exactly.
    const Case cases[] = {
        {"range and curve", ModuleType::lfo, lfoDepth, 0.2f, 0.8f, 2.0f, 0.5f, 3.5f, 1e-5f},
        {"curve 10 acts as 4", ModuleType::lfo, lfoDepth, 0.0f, 1.0f, 10.0f, 0.5f, 0.625f, 1e-5f},
        {"curve 0 acts as 0.25", ModuleType::lfo, lfoDepth, 0.0f, 1.0f, 0.0f, 0.5f, 10.0f * std::pow (0.5f, 0.25f),
         1e-4f},
        {"high below low turns down", ModuleType::lfo, lfoDepth, 0.9f, 0.1f, 1.0f, 0.25f, 7.0f, 1e-5f},
        {"macro 0 gives low exactly", ModuleType::lfo, lfoDepth, 0.3f, 1.0f, 1.0f, 0.0f, 3.0f, 0.0f},
        {"NaN macro counts as 0", ModuleType::lfo, lfoDepth, 0.3f, 1.0f, 1.0f, nan, 3.0f, 0.0f},
        {"negative macro counts as 0", ModuleType::lfo, lfoDepth, 0.3f, 1.0f, 0.5f, -2.0f, 3.0f, 0.0f},
        {"macro above 1 counts as 1", ModuleType::lfo, lfoDepth, 0.3f, 0.6f, 0.25f, 7.0f, 6.0f, 1e-5f},
        {"logarithmic", ModuleType::vcf, vcfCutoff, 0.0f, 1.0f, 1.0f, 0.5f, 632.456f, 0.01f},
        {"linear around 0", ModuleType::attenuverter, attenuverterAmount, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1e-6f},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& engine = rig.engine();
        {
            SnapshotWriter writer (engine);
            writer.module (1, c.type);
            auto& target = writer.target (1, c.type, c.parameter, 3);
            target.low = c.low;
            target.high = c.high;
            target.curve = c.curve;
            // Host control 59 belongs to macro 3, the one the target names.
            writer.snapshot.hostControls[59].value = c.macro;
            writer.submit (false);
        }
        rig.apply();
        engine.applyMacrosAndMorph (nullptr, true); // without host values: the stored binding values
        // This is the first pass after the install, so the macro jumps to its value and one
        // evaluation is enough.
        EXPECT_NEAR (rig.slot (1).parameters[c.parameter], c.expected, c.tolerance) << c.name;
        EXPECT_FALSE (engine.macroFirstPass);
    }
}

TEST (MacroMorphTargets, PairsAreWrittenBeforeTargets)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::lfo);
        writer.pair (1, ModuleType::lfo, lfoDepth, 2.0f, 6.0f);
        // At macro value 1 the target gives its high end, 0.5, which is a depth of 5.
        writer.target (1, ModuleType::lfo, lfoDepth, 0).high = 0.5f;
        writer.snapshot.modulation.morphEnabled = true;
        // Both scenes hold 1, so the macro is 1 at any morph position and only the order of
        // writing decides the result.
        writer.snapshot.modulation.sceneAMacros[0] = 1.0f;
        writer.snapshot.modulation.sceneBMacros[0] = 1.0f;
        writer.snapshot.hostControls[55].value = 0.25f;
        writer.submit (false);
    }
    rig.apply();
    engine.applyMacrosAndMorph (nullptr, true);
    // The pair alone would give 3. Seeing 5 means that the target wrote after it.
    EXPECT_FLOAT_EQ (rig.slot (1).parameters[lfoDepth], 5.0f);

    // Without the target the pair shows: a quarter of the way from 2 to 6.
    engine.modulation.targetCount = 0;
    // This is no longer a first pass, but the morph already rests at 0.25, so there is no glide to
    // wait for.
    engine.applyMacrosAndMorph (nullptr, true);
    EXPECT_FLOAT_EQ (rig.slot (1).parameters[lfoDepth], 3.0f);
}

TEST (MacroMorphTargets, TheMorphDrivesTheMacrosFromTheScenes)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::lfo);
        writer.target (1, ModuleType::lfo, lfoDepth, 2);
        writer.snapshot.modulation.morphEnabled = true;
        writer.snapshot.modulation.sceneAMacros[2] = 0.2f;
        writer.snapshot.modulation.sceneBMacros[2] = 0.6f;
        followHost (writer, 55);
        followHost (writer, 58);
        writer.submit (false);
    }
    rig.setHostControlValue (55, 0.5f);
    rig.setHostControlValue (58, 1.0f); // ignored while the morph runs
    // One sample is enough: the first evaluation falls on it and jumps.
    rig.renderSamples (1);
    // Halfway from 0.2 to 0.6 is 0.4. The host's own macro value would have given 1.
    EXPECT_NEAR (engine.smoothedMacros[2], 0.4f, 1e-6);
    EXPECT_NEAR (rig.slot (1).parameters[lfoDepth], 4.0f, 1e-5);
}

TEST (MacroMorphCv, TheMorphCvMovesTheTargetAndIsClamped)
{
    struct Case
    {
        float hostValue, volts, depth;
        float expectedPosition;
    };
    // The position is the host value plus volts / 10 * depth, limited to 0..1. The rows give 1.3,
    // held at 1; 0.3 + 0.2 = 0.5; and 1 - 1 = 0. A NaN voltage ends at 0, not at the host value
    // 0.5.
    const Case cases[] = {
        {0.3f, 10.0f, 1.0f, 1.0f},
        {0.3f, 2.0f, 1.0f, 0.5f},
        {1.0f, 5.0f, -2.0f, 0.0f},
        {0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& engine = rig.engine();
        {
            SnapshotWriter writer (engine);
            writer.module (1, ModuleType::lfo);
            writer.module (2, ModuleType::vco);
            writer.pair (1, ModuleType::lfo, lfoDepth, 0.0f, 10.0f);
            auto& modulation = writer.snapshot.modulation;
            modulation.morphEnabled = true;
            modulation.morphCvModule = 2;
            modulation.morphCvPort = 3;
            modulation.morphDepth = c.depth;
            writer.snapshot.hostControls[55].value = c.hostValue;
            writer.submit (false);
        }
        rig.apply();
        // The argument is a slot: module 2 sits in slot 1. The morph reads the CV from the
        // previous ports, so a voltage written there by hand stands in for a rendered one.
        engine.previousPortsOf (1)[3].voltages[0] = c.volts;
        engine.applyMacrosAndMorph (nullptr, true);
        EXPECT_NEAR (engine.smoothedMorph, c.expectedPosition, 1e-6) << c.volts;
        EXPECT_NEAR (rig.slot (1).parameters[lfoDepth], 10.0f * c.expectedPosition, 1e-5);
    }
}

TEST (MacroMorphTargets, HostValuesOfAnotherBindingAndGoneModulesAreIgnored)
{
    Rig rig;
    auto& engine = rig.engine();
    {
        SnapshotWriter writer (engine);
        writer.module (1, ModuleType::lfo);
        writer.module (2, ModuleType::lfo);
        writer.target (1, ModuleType::lfo, lfoDepth, 0);
        writer.target (2, ModuleType::lfo, lfoDepth, 1);
        // This stored value is what macro 0 falls back on, because the host's word for control 56
        // has another generation.
        writer.snapshot.hostControls[56].value = 0.2f;
        writer.snapshot.hostControls[56].bindingGeneration = 9; // the host's values are generation 1
        followHost (writer, 57);
        writer.submit (false);
    }
    rig.setHostControlValue (56, 0.9f);
    rig.setHostControlValue (57, 0.9f);
    rig.renderSamples (1);
    EXPECT_FLOAT_EQ (engine.smoothedMacros[0], 0.2f); // kept its value from the install
    EXPECT_FLOAT_EQ (engine.smoothedMacros[1], 0.9f);

    // Module 2 leaves; its slot is taken by another module, which the target must not touch.
    constexpr std::uint32_t newcomer = 42;
    rig.remove (2);
    // The newcomer has the same type as the module that left, so a target that checked only slot
    // and type would take it for its own.
    rig.send (EngineCommand::addModule (newcomer, ModuleType::lfo));
    rig.apply();
    // If the newcomer landed elsewhere, the stale target could not reach it and the test would
    // show nothing.
    ASSERT_EQ (rig.slotOf (newcomer), 1);
    rig.slot (newcomer).parameters[lfoDepth] = 4.0f;
    // 32 samples hold two evaluations wherever the counter stands. A target still in force would
    // pull the depth from 4 towards 9, as macro 1 is at 0.9.
    rig.renderSamples (32);
    EXPECT_FLOAT_EQ (rig.slot (newcomer).parameters[lfoDepth], 4.0f);
}
