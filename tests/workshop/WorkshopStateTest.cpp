/*
 * Checks how a rack repairs its workshop state so that scenes, macros, locks and the morph refer
 * to things the rack really has. The normalisation tests build a rack, write good and bad values
 * into its workshop and compare what is left after normaliseWorkshop. Module ids, types, parameter
 * ranges and bound host controls decide what is kept, so the modules must be in the rack before
 * the call. The last test works on a bare WorkshopState and asks which parameters the morph
 * controls, without normalising first.
 */
#include "core/RackModel.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vemla::orvek;

namespace
{
// NaN is unequal even to itself, so an expected value is the replacement, and a NaN that got
// through would fail the comparison.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// midi-cv 1, vcf 3, adsr 5, lfo 9, vco 12.
RackState workshopRack()
{
    // The ids have gaps and differ from the positions in the list, so code that mixes up the two
    // finds the wrong module. Id 40, which the tests use for a missing module, must stay unused
    // here.
    RackState rack;
    addDefaultPatchModule (rack, 1, ModuleType::midiCv, 0, 0);
    addDefaultPatchModule (rack, 3, ModuleType::vcf, 10, 0);
    addDefaultPatchModule (rack, 5, ModuleType::adsr, 30, 0);
    addDefaultPatchModule (rack, 9, ModuleType::lfo, 0, 1);
    addDefaultPatchModule (rack, 12, ModuleType::vco, 20, 1);
    return rack;
}

// The defaults are a full range with a straight curve, values that normalisation leaves as they
// are, so a test spells out just what it is about.
MacroTarget target (std::uint32_t module, ModuleType type, std::uint8_t parameter, float low = 0.0f, float high = 1.0f, float curve = 1.0f)
{
    return { module, type, parameter, low, high, curve };
}

// Slots count from 0, one less than the number in the test names: slot 55 is the morph's host
// control 56, and the macros start at slot 56. The slot is not range checked.
void bindHostControl (RackState& rack, int slot, std::uint32_t module, ModuleType type, std::uint8_t parameter)
{
    rack.hostControls[(size_t) slot].module = module;
    rack.hostControls[(size_t) slot].type = type;
    rack.hostControls[(size_t) slot].parameter = parameter;
}

// The rack is taken by value, so the caller's rack keeps its unrepaired state.
WorkshopState normalised (RackState rack)
{
    rack.normaliseWorkshop();
    return rack.workshop;
}
} // namespace

TEST (WorkshopNormalisation, SceneIndicesAndDepth)
{
    struct Case
    {
        int sceneA, sceneB;
        float depth;
        int expectedA, expectedB;
        float expectedDepth;
    };
    // Scene indices are clamped to 0 to 3, so 7 becomes 3 and -1 becomes 0. Depth is clamped to -2
    // to 2, but a value that is not finite becomes 1, so infinity does not end up at 2. Equal
    // indices for both scenes are left alone.
    const Case cases[] = {
        { 7, -1, notANumber, 3, 0, 1.0f }, { 2, 2, 5.0f, 2, 2, 2.0f },      { 0, 3, -3.0f, 0, 3, -2.0f },
        { 1, 0, infinity, 1, 0, 1.0f },    { 1, 0, -infinity, 1, 0, 1.0f }, { 1, 0, -0.5f, 1, 0, -0.5f },
    };
    for (auto& c : cases)
    {
        auto rack = workshopRack();
        rack.workshop.sceneA = c.sceneA;
        rack.workshop.sceneB = c.sceneB;
        rack.workshop.morphDepth = c.depth;
        auto w = normalised (rack);
        EXPECT_EQ (w.sceneA, c.expectedA);
        EXPECT_EQ (w.sceneB, c.expectedB);
        EXPECT_EQ (w.morphDepth, c.expectedDepth);
    }
}

TEST (WorkshopNormalisation, LocksKeepPresentModulesSortedOnce)
{
    RackState rack;
    addDefaultPatchModule (rack, 3, ModuleType::vco, 0, 0);
    addDefaultPatchModule (rack, 9, ModuleType::vcf, 20, 0);
    // Module 42 is not in the rack and 3 is listed twice, so 3 and 9 remain, in ascending order.
    rack.workshop.lockedModules = { 9, 3, 3, 42 };
    EXPECT_EQ (normalised (rack).lockedModules, (std::vector<std::uint32_t> { 3, 9 }));
}

TEST (WorkshopNormalisation, MacroTargetsThatDoNotFitAreRemoved)
{
    struct Case
    {
        const char* name;
        std::vector<MacroTarget> targets;
        std::function<void (RackState&)> prepare;
        std::vector<MacroTarget> kept;
    };
    // A target is dropped when it cannot be meant for this rack and clamped when it is merely out
    // of range. In the last case 1.5 and -0.2 become 1 and 0, and the reversed range is kept;
    // curves are held between 0.25 and 4. A bound host control is matched by module and parameter,
    // not by type. A target takes its parameter after passing the other checks, so a dropped one
    // does not block a later good one.
    const Case cases[] = {
        { "missing module", { target (40, ModuleType::vcf, 0) }, nullptr, {} },
        { "another type", { target (3, ModuleType::vco, 0) }, nullptr, {} },
        { "not targetable", { target (1, ModuleType::midiCv, 0) }, nullptr, {} },
        { "no such parameter", { target (3, ModuleType::vcf, 4) }, nullptr, {} },
        { "NaN low", { target (3, ModuleType::vcf, 0, notANumber) }, nullptr, {} },
        { "infinite high", { target (3, ModuleType::vcf, 0, 0.0f, infinity) }, nullptr, {} },
        { "NaN curve", { target (3, ModuleType::vcf, 0, 0.0f, 1.0f, notANumber) }, nullptr, {} },
        { "parameter bound to a host control", { target (3, ModuleType::vcf, 1), target (3, ModuleType::vcf, 0) },
          [] (auto& r) { bindHostControl (r, 12, 3, ModuleType::vcf, 1); }, { target (3, ModuleType::vcf, 0) } },
        { "bound to the morph's host control", { target (3, ModuleType::vcf, 1) },
          [] (auto& r) { bindHostControl (r, 55, 3, ModuleType::vcf, 1); }, {} },
        { "host control of another type still takes the parameter", { target (3, ModuleType::vcf, 1) },
          [] (auto& r) { bindHostControl (r, 3, 3, ModuleType::vco, 1); }, {} },
        { "a repeat keeps the first", { target (3, ModuleType::vcf, 0, 0.1f), target (3, ModuleType::vcf, 0, 0.9f) }, nullptr,
          { target (3, ModuleType::vcf, 0, 0.1f) } },
        { "an invalid first occurrence does not block", { target (3, ModuleType::vcf, 0, notANumber), target (3, ModuleType::vcf, 0, 0.3f) },
          nullptr, { target (3, ModuleType::vcf, 0, 0.3f) } },
        { "ranges are clamped", { target (3, ModuleType::vcf, 0, 1.5f, -0.2f, 10.0f), target (12, ModuleType::vco, 4, 0.2f, 0.4f, 0.1f) }, nullptr,
          { target (3, ModuleType::vcf, 0, 1.0f, 0.0f, 4.0f), target (12, ModuleType::vco, 4, 0.2f, 0.4f, 0.25f) } },
    };
    for (auto& c : cases)
    {
        auto rack = workshopRack();
        // Cases without a preparation hold an empty std::function, and calling that would throw.
        if (c.prepare)
            c.prepare (rack);
        rack.workshop.macros[1].targets = c.targets;
        EXPECT_EQ (normalised (rack).macros[1].targets, c.kept) << c.name;
    }
}

TEST (WorkshopNormalisation, MacrosShareOneSetOfTakenParameters)
{
    auto rack = workshopRack();
    rack.workshop.macros[2].targets = { target (12, ModuleType::vco, 4, 0.1f) };
    // A parameter belongs to one macro in the whole workshop. Macro 2 comes first and keeps VCO
    // parameter 4; macro 5 loses its copy but keeps the LFO target.
    rack.workshop.macros[5].targets = { target (12, ModuleType::vco, 4, 0.7f), target (9, ModuleType::lfo, 0) };
    auto w = normalised (rack);
    EXPECT_EQ (w.macros[2].targets, (std::vector { target (12, ModuleType::vco, 4, 0.1f) }));
    EXPECT_EQ (w.macros[5].targets, (std::vector { target (9, ModuleType::lfo, 0) }));
}

TEST (WorkshopNormalisation, BoundMacroHostControlClearsTheMacro)
{
    auto rack = workshopRack();
    rack.workshop.macros[3].targets = { target (3, ModuleType::vcf, 0) };
    rack.workshop.macros[4].targets = { target (3, ModuleType::vcf, 1) };
    // A macro is driven by its own host control. Once that slot is bound to a parameter, the macro
    // loses its targets even though they are valid. Macro 4 sits in the next slot and is not
    // touched.
    bindHostControl (rack, 56 + 3, 12, ModuleType::vco, 0); // "Rack Control 60" drives macro 3
    auto w = normalised (rack);
    EXPECT_TRUE (w.macros[3].targets.empty());
    EXPECT_EQ (w.macros[4].targets.size(), 1u);
}

TEST (WorkshopNormalisation, AtMostEightTargetsPerMacro)
{
    auto rack = workshopRack();
    auto& targets = rack.workshop.macros[0].targets;
    for (std::uint8_t p = 0; p < 4; ++p)
        targets.push_back (target (3, ModuleType::vcf, p));
    for (std::uint8_t p = 0; p < 5; ++p)
        targets.push_back (target (12, ModuleType::vco, p));
    // There are now ten entries, nine of them valid. The invalid one goes first and then the limit
    // keeps four VCF and four VCO targets, so VCO parameter 4 is cut. Cutting to eight before the
    // check would leave seven.
    targets.insert (targets.begin(), target (40, ModuleType::vcf, 0)); // removed before the limit applies

    auto w = normalised (rack);
    ASSERT_EQ (w.macros[0].targets.size(), 8u);
    EXPECT_EQ (w.macros[0].targets.front(), target (3, ModuleType::vcf, 0));
    EXPECT_EQ (w.macros[0].targets.back(), target (12, ModuleType::vco, 3));
}

TEST (WorkshopNormalisation, NamesAreCutAt48BytesOnWholeCharacters)
{
    struct Case
    {
        juce::String name;
        juce::String expected;
    };
    const auto sixty = juce::String::repeatedString ("m", 60);
    const auto ae = juce::String::fromUTF8 ("\xc3\xa4"); // two bytes
    // The limit counts UTF-8 bytes, not characters. After the "x", 23 two-byte characters make 1 +
    // 46 = 47 bytes; one more would need 49, so the name ends a byte short instead of splitting a
    // character. Without the "x", 24 of them fill the 48 exactly.
    const Case cases[] = {
        { sixty, sixty.substring (0, 48) },
        { "Short", "Short" },
        { "x" + juce::String::repeatedString (ae, 30), "x" + juce::String::repeatedString (ae, 23) }, // 47 bytes
        { juce::String::repeatedString (ae, 30), juce::String::repeatedString (ae, 24) }, // 48 bytes
    };
    for (auto& c : cases)
    {
        auto rack = workshopRack();
        rack.workshop.macros[7].name = c.name;
        rack.workshop.scenes[2].name = c.name;
        auto w = normalised (rack);
        EXPECT_EQ (w.macros[7].name, c.expected);
        EXPECT_EQ (w.scenes[2].name, c.expected);
        EXPECT_LE (w.scenes[2].name.getNumBytesAsUTF8(), 48u);
    }
}

TEST (WorkshopNormalisation, SceneValuesAndControls)
{
    auto rack = workshopRack();
    auto& scene = rack.workshop.scenes[1];
    // Macro values are clamped to 0 to 1, and values that are not finite become 0, so positive
    // infinity gives 0 and not 1.
    scene.macroValues = { notANumber, 1.5f, -1.0f, 0.25f, infinity, -infinity, 0.0f, 1.0f };
    scene.controls = {
        { 40, ModuleType::vcf, 0, 100.0f }, // missing module
        { 3, ModuleType::vco, 0, 100.0f }, // another type
        { 3, ModuleType::vcf, 9, 1.0f }, // no such parameter
        { 1, ModuleType::midiCv, 0, 4.0f }, // not targetable
        { 3, ModuleType::vcf, 1, notANumber }, // not finite
        { 12, ModuleType::vco, 0, 9000.0f }, // above the maximum of 48
        { 3, ModuleType::vcf, 0, 5.0f }, // below the minimum of 20
        { 12, ModuleType::vco, 0, 3.0f }, // repeat: the first stays
        { 3, ModuleType::vcf, 1, 0.5f }, // the NaN one did not take the pair
    };
    rack.workshop.scenes[2].controls = { { 12, ModuleType::vco, 0, 3.0f } }; // each scene has its own pairs

    auto w = normalised (rack);
    EXPECT_EQ (w.scenes[1].macroValues, (std::array<float, 8> { 0, 1, 0, 0.25f, 0, 0, 0, 1 }));
    // The order of the survivors is kept. The first VCO entry wins over the repeat even though its
    // 9000 had to be cut to 48 and the later 3 was in range.
    EXPECT_EQ (w.scenes[1].controls, (std::vector<CapturedControl> { { 12, ModuleType::vco, 0, 48.0f },
                                                                     { 3, ModuleType::vcf, 0, 20.0f },
                                                                     { 3, ModuleType::vcf, 1, 0.5f } }));
    EXPECT_EQ (w.scenes[2].controls.size(), 1u);
}

TEST (WorkshopNormalisation, MorphNeedsAFreeHostControlAndSharedControls)
{
    const CapturedControl cutoff { 3, ModuleType::vcf, 0, 1000.0f };
    const CapturedControl rate { 9, ModuleType::lfo, 0, 2.0f };
    struct Case
    {
        const char* name;
        std::vector<CapturedControl> a, b;
        int sceneB;
        bool bindMorphControl;
        bool stays;
    };
    // The morph stays on when its host control is unbound and the two scenes share a module and
    // parameter. A scene compared with itself shares what it holds, so that case stays on. In the
    // last case both scenes name module 40, which the control check removes, so the morph has to
    // be judged after the scenes are cleaned.
    const Case cases[] = {
        { "shared control", { cutoff, rate }, { rate }, 1, false, true },
        { "host control 56 bound", { cutoff }, { cutoff }, 1, true, false },
        { "scene B empty", { cutoff }, {}, 1, false, false },
        { "nothing in common", { cutoff }, { rate }, 1, false, false },
        { "scene A and B the same scene", { cutoff }, {}, 0, false, true },
        { "the shared control is dropped", { { 40, ModuleType::vcf, 0, 1.0f } }, { { 40, ModuleType::vcf, 0, 2.0f } }, 1, false, false },
    };
    for (auto& c : cases)
    {
        auto rack = workshopRack();
        rack.workshop.morphEnabled = true;
        rack.workshop.scenes[0].controls = c.a;
        rack.workshop.scenes[1].controls = c.b;
        // Scene A is left at its default index, which the cases rely on being 0, and sceneB picks
        // the partner.
        rack.workshop.sceneB = c.sceneB;
        if (c.bindMorphControl)
            bindHostControl (rack, 55, 12, ModuleType::vco, 1);
        auto w = normalised (rack);
        EXPECT_EQ (w.morphEnabled, c.stays) << c.name;
    }
}

TEST (WorkshopNormalisation, MorphCvSourceNeedsACvOutput)
{
    struct Case
    {
        const char* name;
        std::uint32_t module;
        std::uint8_t port;
        std::uint32_t expected;
    };
    // Module 0 means no source. The output must exist and be of kind CV, so of the MIDI module's
    // outputs velocity passes while pitch and gate do not.
    const Case cases[] = {
        { "lfo sine", 9, 0, 9 },
        { "adsr inverse", 5, 1, 5 },
        { "lfo has no output 4", 9, 4, 0 },
        { "vco outputs are audio", 12, 0, 0 },
        { "midi-cv pitch output", 1, 0, 0 },
        { "midi-cv gate output", 1, 1, 0 },
        { "midi-cv velocity is CV", 1, 2, 1 },
        { "missing module", 40, 0, 0 },
        { "none", 0, 3, 0 },
    };
    for (auto& c : cases)
    {
        auto rack = workshopRack();
        rack.workshop.morphCvModule = c.module;
        rack.workshop.morphCvPort = c.port;
        auto w = normalised (rack);
        EXPECT_EQ (w.morphCvModule, c.expected) << c.name;
        // The port number is left as it was even when the module is cleared, so the port on its
        // own does not tell whether a source is set.
        EXPECT_EQ (w.morphCvPort, c.port) << c.name;
    }
}

TEST (WorkshopNormalisation, IsIdempotent)
{
    auto rack = workshopRack();
    auto& w = rack.workshop;
    w.sceneA = -4;
    w.sceneB = 12;
    w.morphDepth = 9.0f;
    w.morphEnabled = true;
    w.lockedModules = { 12, 1, 77, 1 };
    // This name is too long, the range and curve need clamping, and the second target repeats the
    // first, so several repairs run in a single pass.
    w.macros[0] = { juce::String::repeatedString ("n", 70), { target (3, ModuleType::vcf, 0, -1.0f, 2.0f, 0.0f), target (3, ModuleType::vcf, 0) } };
    // Scenes 0 and 3 share the filter's parameter 0. The indices -4 and 12 clamp to just these
    // two, which keeps the morph on.
    w.scenes[0] = { "A", { { 3, ModuleType::vcf, 0, 1.0e9f }, { 12, ModuleType::vco, 1, -7.0f } }, { 2.0f } };
    w.scenes[3] = { "B", { { 3, ModuleType::vcf, 0, 0.0f } }, {} };
    w.morphCvModule = 9;
    w.morphCvPort = 2;

    rack.normaliseWorkshop();
    const auto once = rack.workshop;
    // With the morph switched off, the second pass would skip the more involved path, so it is
    // checked to be still on before comparing.
    EXPECT_TRUE (once.morphEnabled);
    rack.normaliseWorkshop();
    EXPECT_EQ (rack.workshop, once);
}

TEST (WorkshopMorphOwnership, FollowsTheMorphSwitchMacrosAndBothScenes)
{
    WorkshopState w;
    // Nothing is normalised in this test: the method has to work from the stored state alone, and
    // there is no rack to check the ids against.
    w.macros[6].targets = { target (12, ModuleType::vco, 4) };
    w.scenes[0].controls = { { 3, ModuleType::vcf, 0, 100.0f }, { 3, ModuleType::vcf, 1, 0.5f } };
    w.scenes[2].controls = { { 3, ModuleType::vcf, 0, 900.0f } };
    w.sceneA = 0;
    w.sceneB = 2;

    struct Case
    {
        std::uint32_t module;
        std::uint8_t parameter;
        bool controlled;
    };
    // A macro target counts by itself, while a captured control has to be in both selected scenes.
    const Case cases[] = {
        { 12, 4, true }, // a macro target, in neither scene
        { 3, 0, true }, // captured in scene A and scene B
        { 3, 1, false }, // captured in scene A only
        { 12, 3, false },
        { 99, 0, false },
    };
    for (auto& c : cases)
    {
        // With the morph off nothing is controlled, not even the pairs that match. The switch is
        // reset at the end of the loop body so that the next case starts from off again.
        EXPECT_FALSE (w.isMorphControlled (c.module, c.parameter));
        w.morphEnabled = true;
        EXPECT_EQ (w.isMorphControlled (c.module, c.parameter), c.controlled) << c.module << ":" << (int) c.parameter;
        w.morphEnabled = false;
    }

    // Scene indices out of range are clamped, never read past the four scenes.
    w.morphEnabled = true;
    w.sceneA = -7;
    w.sceneB = 40;
    w.scenes[3].controls = { { 3, ModuleType::vcf, 1, 0.1f } };
    // The indices -7 and 40 act as scenes 0 and 3. Parameter 1 is in both, so it is controlled
    // now. Parameter 0 is in scenes 0 and 2 but not in 3, so it no longer is.
    EXPECT_TRUE (w.isMorphControlled (3, 1));
    EXPECT_FALSE (w.isMorphControlled (3, 0));
}
