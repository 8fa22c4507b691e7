// The workshop flattened for the engine, and the same rules folded into a copy of the rack.

#include "workshop/ModulationSnapshot.h"
#include "core/RackModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace vemla::orvek;

namespace
{
constexpr int lfoDepth = 1;  // 0..10, linear
constexpr int vcfCutoff = 0; // 20..20,000 Hz, logarithmic

// Gives each module the id the test names and its descriptor's default values, so a changed
// parameter can be told from an untouched one; an untouched LFO depth, for instance, reads 5. Ids
// go in as given, with no check for duplicates.
RackState rackWith (std::initializer_list<std::pair<std::uint32_t, ModuleType>> modules)
{
    RackState rack;
    for (auto [id, type] : modules)
    {
        ModulePlacement placement;
        placement.id = id;
        placement.type = type;
        const auto& parameters = getModuleDescriptor (type).parameters;
        // Only as many entries as the type's descriptor lists are written; the rest of the
        // placement's parameter array keeps its initial contents.
        for (size_t p = 0; p < parameters.size(); ++p)
            placement.parameters[p] = parameters[p].defaultValue;
        rack.placements.push_back (placement);
    }
    return rack;
}

// The default range 0..1 with curve 1 hands the macro's value on unchanged; the cases that probe
// range or curve pass their own.
MacroTarget target (std::uint32_t module, ModuleType type, int parameter, float low = 0.0f, float high = 1.0f,
                    float curve = 1.0f)
{
    return {module, type, (std::uint8_t) parameter, low, high, curve};
}

// Appends without looking whether the rack holds the module or whether the type fits, which lets
// the tests put in captures that must not pair up.
void capture (RackState& rack, int scene, std::uint32_t module, ModuleType type, int parameter, float value)
{
    rack.workshop.scenes[(size_t) scene].controls.push_back ({module, type, (std::uint8_t) parameter, value});
}

// The placement is dereferenced unchecked, so the module must be in the rack.
float parameterOf (const RackState& rack, std::uint32_t module, int parameter)
{
    return rack.findPlacement (module)->parameters[(size_t) parameter];
}
} // namespace

TEST (ModulationSnapshotBuild, TargetsInMacroOrderAndPairsOnlyWhileMorphing)
{
    auto rack = rackWith ({{1, ModuleType::lfo}, {2, ModuleType::vcf}});
    auto& workshop = rack.workshop;
    // Macro 3 is filled before macro 0, so an order by time of filling would fail: the build has
    // to go through the macros from 0 upwards and give VCF cutoff, LFO parameter 0, LFO depth.
    workshop.macros[3].targets = {target (1, ModuleType::lfo, lfoDepth, 0.1f, 0.9f, 2.0f)};
    workshop.macros[0].targets = {target (2, ModuleType::vcf, vcfCutoff), target (1, ModuleType::lfo, 0)};
    // Neither default scene index is kept as it was: a build that ignored sceneA and sceneB and
    // took scenes 0 and 1 would find scene 1 empty instead of the value 300.
    workshop.sceneA = 2;
    workshop.sceneB = 0;
    workshop.scenes[2].macroValues[4] = 0.75f;
    workshop.scenes[0].macroValues[4] = 0.25f;
    capture (rack, 2, 2, ModuleType::vcf, vcfCutoff, 300.0f);
    capture (rack, 2, 1, ModuleType::lfo, lfoDepth, 1.0f); // only in scene A: no pair
    capture (rack, 0, 2, ModuleType::vcf, vcfCutoff, 3000.0f);
    capture (rack, 0, 2, ModuleType::lfo, vcfCutoff, 3000.0f); // another type: no pair
    workshop.morphCvModule = 1;
    workshop.morphCvPort = 2;
    workshop.morphDepth = -0.5f;

    const auto off = std::make_unique<ModulationSnapshot> (buildModulationSnapshot (rack));
    ASSERT_EQ (off->targetCount, 3u);
    EXPECT_EQ (off->targets[0].module, 2u);
    EXPECT_EQ (off->targets[1].parameter, 0);
    EXPECT_EQ (off->targets[2].macro, 3);
    EXPECT_FLOAT_EQ (off->targets[2].curve, 2.0f);
    // The build resolves nothing: each slot, the morph CV's included, starts out as
    // unresolvedSlot.
    for (std::uint64_t t = 0; t < off->targetCount; ++t)
        EXPECT_EQ (off->targets[t].slot, unresolvedSlot);
    // The captures are already in both scenes, but with morph off none becomes a pair. The scenes'
    // macro values are copied even now.
    EXPECT_EQ (off->pairCount, 0u);
    EXPECT_FLOAT_EQ (off->sceneAMacros[4], 0.75f);
    EXPECT_FLOAT_EQ (off->sceneBMacros[4], 0.25f);
    EXPECT_EQ (off->morphCvModule, 1u);
    EXPECT_EQ (off->morphCvPort, 2);
    EXPECT_EQ (off->morphCvSlot, unresolvedSlot);
    EXPECT_FLOAT_EQ (off->morphDepth, -0.5f);

    // workshop is a reference into rack, so the second build sees this change.
    workshop.morphEnabled = true;
    const auto on = std::make_unique<ModulationSnapshot> (buildModulationSnapshot (rack));
    ASSERT_EQ (on->pairCount, 1u);
    EXPECT_EQ (on->pairs[0].module, 2u);
    EXPECT_FLOAT_EQ (on->pairs[0].valueA, 300.0f);
    EXPECT_FLOAT_EQ (on->pairs[0].valueB, 3000.0f);
    EXPECT_EQ (on->pairs[0].slot, unresolvedSlot);
    EXPECT_TRUE (on->morphEnabled);
}

// 8 macros with 9 targets each make 72, of which 64 fit: macros 0 to 6 give 63 and macro 7 just
// its first, id 100 * 7 + 0 = 700. Of 2100 pairs 2048 stay, the last from i = 2047 with id 2048.
// What lies beyond a limit is cut off at the end; the build still succeeds.
TEST (ModulationSnapshotBuild, KeepsTheFirst64TargetsAndTheFirst2048Pairs)
{
    auto rack = rackWith ({{1, ModuleType::lfo}});
    for (int m = 0; m < 8; ++m)
        for (int t = 0; t < 9; ++t)
            rack.workshop.macros[(size_t) m].targets.push_back (
                target ((std::uint32_t) (100 * m + t), ModuleType::lfo, 1));
    rack.workshop.morphEnabled = true;
    for (int i = 0; i < 2100; ++i)
    {
        // Nearly all these ids are absent from the rack, which holds module 1 alone; the build
        // keeps their pairs all the same.
        capture (rack, 0, (std::uint32_t) i + 1, ModuleType::lfo, 1, 1.0f);
        capture (rack, 1, (std::uint32_t) i + 1, ModuleType::lfo, 1, 2.0f);
    }

    const auto snapshot = std::make_unique<ModulationSnapshot> (buildModulationSnapshot (rack));
    ASSERT_EQ (snapshot->targetCount, 64u);
    EXPECT_EQ (snapshot->targets[63].module, 700u); // macro 7's first target
    EXPECT_EQ (snapshot->targets[63].macro, 7);
    ASSERT_EQ (snapshot->pairCount, 2048u);
    EXPECT_EQ (snapshot->pairs[2047].module, 2048u);
}

TEST (ModulationSnapshotApply, MacrosOnARackCopy)
{
    struct Case
    {
        const char* name;
        ModuleType type;
        int parameter;
        float low, high, curve, hostValue;
        float expected;
        float tolerance;
    };
    // The macro value is clamped to 0..1, raised to the curve, laid over low..high and then mapped
    // to the parameter's own scale. Range and curve: 0.5^2 = 0.25, 0.2 + 0.25 * 0.6 = 0.35, so
    // depth 3.5. Logarithmic: 20 * 1000^0.5 = 632.456 Hz. Curves are held to 0.25..4: 0.5^4 =
    // 0.0625 gives 0.625, and 0.5^0.25 = 0.8409 gives 8.409.
    const Case cases[] = {
        {"range and curve", ModuleType::lfo, lfoDepth, 0.2f, 0.8f, 2.0f, 0.5f, 3.5f, 1e-5f},
        {"logarithmic", ModuleType::vcf, vcfCutoff, 0.0f, 1.0f, 1.0f, 0.5f, 632.456f, 0.01f},
        {"macro 0 gives low", ModuleType::lfo, lfoDepth, 0.3f, 1.0f, 1.0f, 0.0f, 3.0f, 1e-6f},
        {"NaN counts as 0", ModuleType::lfo, lfoDepth, 0.3f, 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f,
         1e-6f},
        {"-2 counts as 0", ModuleType::lfo, lfoDepth, 0.3f, 1.0f, 0.5f, -2.0f, 3.0f, 1e-6f},
        {"7 counts as 1", ModuleType::lfo, lfoDepth, 0.3f, 0.6f, 1.0f, 7.0f, 6.0f, 1e-5f},
        {"curve 10 acts as 4", ModuleType::lfo, lfoDepth, 0.0f, 1.0f, 10.0f, 0.5f, 0.625f, 1e-5f},
        {"curve 0.01 acts as 0.25", ModuleType::lfo, lfoDepth, 0.0f, 1.0f, 0.01f, 0.5f, 8.40896f, 1e-4f},
    };
    for (const auto& c : cases)
    {
        auto rack = rackWith ({{4, c.type}});
        rack.workshop.macros[1].targets = {target (4, c.type, c.parameter, c.low, c.high, c.curve)};
        // Index 56 + m is the host control of macro m, so 57 drives macro 1.
        rack.hostControls[57].value = c.hostValue;
        rack.applyMacrosAndMorph (0.0f);
        EXPECT_NEAR (parameterOf (rack, 4, c.parameter), c.expected, c.tolerance) << c.name;
    }
}

TEST (ModulationSnapshotApply, TheMorphOnARackCopy)
{
    struct Case
    {
        const char* name;
        ModuleType type;
        int parameter;
        float valueA, valueB, hostMorph, cv, depth;
        float expected;
        float tolerance;
    };
    // Position = host morph + cv / 10 * depth, clamped to 0..1: 0.1 + 0.4 * 0.5 = 0.3 gives depth
    // 3. The logarithmic quarter is 20 * 1000^0.25 = 112.468. An infinite CV puts the position at
    // 0, hence scene A's 4 and not the 7 that host morph 0.5 alone would give. With a NaN in scene
    // A the depth ends at the LFO's default 5.
    const Case cases[] = {
        {"linear quarter", ModuleType::lfo, lfoDepth, 2.0f, 6.0f, 0.25f, 0.0f, 1.0f, 3.0f, 1e-5f},
        {"logarithmic quarter", ModuleType::vcf, vcfCutoff, 20.0f, 20000.0f, 0.25f, 0.0f, 1.0f, 112.468f, 0.01f},
        {"CV with depth", ModuleType::lfo, lfoDepth, 0.0f, 10.0f, 0.1f, 4.0f, 0.5f, 3.0f, 1e-5f},
        {"negative depth", ModuleType::lfo, lfoDepth, 0.0f, 10.0f, 1.0f, 5.0f, -2.0f, 0.0f, 0.0f},
        {"CV beyond the end", ModuleType::lfo, lfoDepth, 0.0f, 10.0f, 0.5f, 10.0f, 1.0f, 10.0f, 0.0f},
        {"non-finite CV", ModuleType::lfo, lfoDepth, 4.0f, 10.0f, 0.5f, std::numeric_limits<float>::infinity(), 1.0f,
         4.0f, 0.0f},
        {"non-finite scene value", ModuleType::lfo, lfoDepth, std::numeric_limits<float>::quiet_NaN(), 10.0f, 0.0f,
         0.0f, 1.0f, 5.0f, 1e-6f},
    };
    for (const auto& c : cases)
    {
        auto rack = rackWith ({{4, c.type}, {5, ModuleType::lfo}});
        rack.workshop.morphEnabled = true;
        rack.workshop.morphDepth = c.depth;
        capture (rack, 0, 4, c.type, c.parameter, c.valueA);
        capture (rack, 1, 4, c.type, c.parameter, c.valueB);
        capture (rack, 0, 5, ModuleType::lfo, lfoDepth, 1.0f); // only in scene A: stays
        // Index 55 is the morph position, just below the macros' controls, which start at 56.
        rack.hostControls[55].value = c.hostMorph;
        rack.applyMacrosAndMorph (c.cv);
        EXPECT_NEAR (parameterOf (rack, 4, c.parameter), c.expected, c.tolerance) << c.name;
        // Compared exactly: a control captured in just one scene must keep its default bit for
        // bit.
        EXPECT_EQ (parameterOf (rack, 5, lfoDepth), 5.0f) << c.name;
    }
}

// Three sources compete for one depth. Halfway between the scenes' macro values 0.2 and 0.6 lies
// 0.4, so depth 4; the pair would give 9 and the host's macro value 10.
TEST (ModulationSnapshotApply, WhileMorphingTheMacrosFollowTheScenesAndWinOverPairs)
{
    auto rack = rackWith ({{4, ModuleType::lfo}});
    auto& workshop = rack.workshop;
    workshop.morphEnabled = true;
    workshop.macros[0].targets = {target (4, ModuleType::lfo, lfoDepth)};
    workshop.scenes[0].macroValues[0] = 0.2f;
    workshop.scenes[1].macroValues[0] = 0.6f;
    capture (rack, 0, 4, ModuleType::lfo, lfoDepth, 9.0f);
    capture (rack, 1, 4, ModuleType::lfo, lfoDepth, 9.0f);
    rack.hostControls[55].value = 0.5f;
    rack.hostControls[56].value = 1.0f; // ignored while morphing
    rack.applyMacrosAndMorph (0.0f);
    EXPECT_NEAR (parameterOf (rack, 4, lfoDepth), 4.0f, 1e-5);
}

TEST (ModulationSnapshotApply, NothingToEvaluateChangesNothing)
{
    auto rack = rackWith ({{4, ModuleType::lfo}, {5, ModuleType::vcf}});
    // 7.25 is not the default depth, so a reset to defaults would show as well as a write by a
    // macro or the morph.
    rack.placements[0].parameters[lfoDepth] = 7.25f;
    // Morph is off and no macro has a target, so neither these host values nor the CV of 3 passed
    // below has anything to act on.
    rack.hostControls[55].value = 0.8f;
    rack.hostControls[56].value = 0.3f;
    const auto before = rack.placements;
    rack.applyMacrosAndMorph (3.0f);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (rack.placements[i].parameters, before[i].parameters);
}
