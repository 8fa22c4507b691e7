// The workshop's child of the patch tree: when it is written, its layout, and what the reader
// keeps of hand-made nodes (limits, clamps, repeated indices, several WORKSHOP children).
#include "workshop/WorkshopTree.h"
#include "core/PatchTree.h"
#include "support/PatchFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace vemla::orvek;
using vemla::orvek::testing::describeProperties;

namespace
{
// Gives an invalid tree when the writer adds no child, which is how the first test tells written
// from not written.
juce::ValueTree writtenChild (const WorkshopState& workshop)
{
    juce::ValueTree root ("VEMLA_MODULAR_ORVEK_PATCH");
    writeWorkshopTree (root, workshop);
    return root.getChildWithName ("WORKSHOP");
}

// Reads the nodes in order into one workshop, so a later node meets whatever the earlier ones left
// there. The test with two WORKSHOP children depends on that.
WorkshopState readNodes (std::initializer_list<juce::ValueTree> nodes)
{
    WorkshopState workshop;
    for (auto& node : nodes)
        readWorkshopTree (node, workshop);
    return workshop;
}

// A void version leaves the property out altogether, so a missing version can be tested apart from
// a version of 0. The default, 1, is the version the reader accepts.
juce::ValueTree workshopNode (juce::var version = 1)
{
    juce::ValueTree node ("WORKSHOP");
    if (! version.isVoid())
        node.setProperty ("version", version, nullptr);
    return node;
}

// Builds a MACRO or SCENE node, or one of an unknown type. A void index or a null name leaves that
// property out, so the tests can show that a missing index is not taken for 0.
juce::ValueTree indexed (const char* type, juce::var index, const char* name = nullptr)
{
    juce::ValueTree node (type);
    if (! index.isVoid())
        node.setProperty ("index", index, nullptr);
    if (name != nullptr)
        node.setProperty ("name", juce::String::fromUTF8 (name), nullptr);
    return node;
}

// Builds a TARGET or VALUE node. Range, curve and raw value are not set here, so whatever the
// reader gives for them is its default. A void type or parameter is left out.
juce::ValueTree entry (const char* type, juce::var moduleType, juce::var parameter, juce::int64 module = 3)
{
    juce::ValueTree node (type);
    node.setProperty ("module", module, nullptr);
    if (! moduleType.isVoid())
        node.setProperty ("type", moduleType, nullptr);
    if (! parameter.isVoid())
        node.setProperty ("parameter", parameter, nullptr);
    return node;
}

juce::ValueTree lockNode (juce::int64 id)
{
    juce::ValueTree node ("LOCK");
    node.setProperty ("id", id, nullptr);
    return node;
}
} // namespace

TEST (WorkshopTreeWriter, WrittenOnlyWhenTheWorkshopHoldsSomething)
{
    struct Case
    {
        const char* what;
        std::function<void (WorkshopState&)> change;
        bool written;
    };
    // Each case changes a default workshop in one way. Scene choice, CV source, depth, scene names
    // and macro values do not bring the child into being by themselves; a captured control in a
    // scene does.
    const Case cases[] = {
        { "default", [] (auto&) {}, false },
        { "scenes, CV source and depth only",
          [] (auto& w)
          {
              w.sceneA = 2;
              w.sceneB = 3;
              w.morphCvModule = 4;
              w.morphDepth = 0.5f;
          },
          false },
        { "scene with a name and macro values only",
          [] (auto& w)
          {
              w.scenes[1].name = "x";
              w.scenes[1].macroValues[0] = 1.0f;
          },
          false },
        { "morph on", [] (auto& w) { w.morphEnabled = true; }, true },
        { "a lock", [] (auto& w) { w.lockedModules = { 4 }; }, true },
        { "a macro name", [] (auto& w) { w.macros[7].name = "m"; }, true },
        { "a macro target", [] (auto& w) { w.macros[0].targets.push_back ({}); }, true },
        { "a captured control", [] (auto& w) { w.scenes[3].controls.push_back ({}); }, true },
    };
    for (auto& c : cases)
    {
        WorkshopState workshop;
        c.change (workshop);
        EXPECT_EQ (writtenChild (workshop).isValid(), c.written) << c.what;
    }

    // Without the child, a patch reads back with the default workshop whatever was set before.
    RackState rack;
    // Neither of these fields makes the writer add the child, so both values are lost on the way
    // through the patch.
    rack.workshop.sceneA = 3;
    rack.workshop.morphDepth = -2.0f;
    EXPECT_EQ (readPatchTree (writePatchTree (rack))->workshop, WorkshopState{});
}

TEST (WorkshopTreeWriter, LayoutOfTheChildAndItsNodes)
{
    WorkshopState workshop;
    // Out of ascending order on purpose of the check below: the nodes must come out as LOCK9
    // LOCK4, in the order of the list and not sorted.
    workshop.lockedModules = { 9, 4 };
    workshop.morphEnabled = true;
    // The largest 32-bit id. As a signed int it would turn negative, so the property has to be an
    // int64 to hold 4294967295.
    workshop.morphCvModule = 0xffffffffu;
    workshop.morphCvPort = 200;
    workshop.macros[5].name = "five";
    // Macro 1 has a target but no name, and macro 5 a name but no target. Either is enough for a
    // MACRO node, while the untouched macros get none.
    workshop.macros[1].targets = { { 3, ModuleType::vcf, 2, 0.25f, 0.5f, 4.0f } };
    workshop.scenes[2].controls = { { 7, ModuleType::vco, 1, -0.5f } };
    workshop.scenes[2].macroValues[7] = 0.5f;

    const auto node = writtenChild (workshop);
    EXPECT_EQ (describeProperties (node), "version:int a:int b:int enabled:bool cv:int64 port:int depth:double");
    EXPECT_EQ ((juce::int64) node["cv"], (juce::int64) 0xffffffffLL);

    juce::StringArray children;
    // Labels each child with its type and its index, or with its id for a LOCK, which has no
    // index.
    for (const auto& child : node)
        children.add (child.getType().toString() +
                      (child.hasProperty ("index") ? child["index"].toString() : child["id"].toString()));
    EXPECT_EQ (children.joinIntoString (" "), "LOCK9 LOCK4 MACRO1 MACRO5 SCENE2");

    // Child 2 is MACRO1, after the two locks. Its name is empty and yet the property is there.
    const auto macro = node.getChild (2);
    EXPECT_EQ (describeProperties (macro), "index:int name:text");
    EXPECT_EQ (describeProperties (macro.getChild (0)),
               "module:int64 type:int parameter:int low:double high:double curve:double");
    // Child 4 is SCENE2. All eight macro values are written although only the last one was set.
    EXPECT_EQ (
        describeProperties (node.getChild (4)),
        "index:int name:text macro0:double macro1:double macro2:double macro3:double macro4:double macro5:double "
        "macro6:double macro7:double");
    EXPECT_EQ (describeProperties (node.getChild (4).getChild (0)), "module:int64 type:int parameter:int raw:double");
    // Child 3 is MACRO5, which has a name only and so holds no TARGET nodes.
    EXPECT_EQ (node.getChild (3).getNumChildren(), 0);
}

TEST (WorkshopTreeRoundTrip, WorkshopComesBackExceptScenesWithoutControls)
{
    WorkshopState workshop;
    workshop.lockedModules = { 2, 5, 9 };
    workshop.sceneA = 2;
    workshop.sceneB = 0;
    workshop.morphEnabled = true;
    workshop.morphCvModule = 9;
    workshop.morphCvPort = 3;
    workshop.morphDepth = -1.25f;
    // The second target runs from 1 down to 0 and must come back that way round, not sorted into
    // low and high. The floats are stored as doubles, which hold them exactly, so the states can
    // be compared with plain equality.
    workshop.macros[0] = {
        "Sweep", { { 3, ModuleType::vcf, 0, 0.1f, 0.9f, 2.0f }, { 5, ModuleType::adsr, 1, 1.0f, 0.0f, 0.25f } }
    };
    workshop.macros[6].name = juce::String::fromUTF8 ("R\xc3\xa4um");
    workshop.scenes[0] = { "Calm", { { 3, ModuleType::vcf, 1, 0.4f } }, { 0.5f, 0, 1, 0.25f, 0, 0, 0, 0.125f } };
    workshop.scenes[1] = { "Storm", { { 3, ModuleType::vcf, 1, 0.9f } }, {} };
    workshop.scenes[3] = { "Unsaved", {}, { 1, 1, 1, 1, 1, 1, 1, 1 } };

    WorkshopState read;
    readWorkshopTree (writtenChild (workshop), read);

    auto expected = workshop;
    // Scene 3 has a name and macro values but no controls. The writer leaves such a scene out, so
    // it reads back as a default one.
    expected.scenes[3] = {};
    EXPECT_EQ (read, expected);
}

TEST (WorkshopTreeReader, VersionOtherThanOneLeavesTheWorkshop)
{
    // Missing, too low, too high and not a number. The node also turns morph on and locks module
    // 4, so if either its properties or its children were read the workshop would differ from the
    // default.
    for (juce::var version : { juce::var(), juce::var (0), juce::var (2), juce::var ("one") })
    {
        auto node = workshopNode (version);
        node.setProperty ("enabled", true, nullptr);
        node.appendChild (lockNode (4), nullptr);
        EXPECT_EQ (readNodes ({ node }), WorkshopState{}) << version.toString();
    }
}

TEST (WorkshopTreeReader, PropertiesAreDefaultedAndClamped)
{
    struct Case
    {
        const char* property;
        juce::var value;
        std::function<void (WorkshopState&)> expect;
    };
    // Scene choices are held to 0..3 and the port to 0..255, so 9 becomes 3 and 300 becomes 255.
    // Depth is not held to 0..1: 7.5 stays. The CV module keeps its low 32 bits, so 0x100000007
    // becomes 7.
    const Case cases[] = {
        { "a", 9, [] (auto& w) { w.sceneA = 3; } },
        { "a", -4, [] (auto& w) { w.sceneA = 0; } },
        { "b", 2, [] (auto& w) { w.sceneB = 2; } },
        { "b", -1, [] (auto& w) { w.sceneB = 0; } },
        { "port", 300, [] (auto& w) { w.morphCvPort = 255; } },
        { "port", -3, [] (auto& w) { w.morphCvPort = 0; } },
        { "depth", 7.5, [] (auto& w) { w.morphDepth = 7.5f; } },
        { "cv", (juce::int64) 0x100000007LL, [] (auto& w) { w.morphCvModule = 7; } },
        { "enabled", true, [] (auto& w) { w.morphEnabled = true; } },
    };
    for (auto& c : cases)
    {
        auto node = workshopNode();
        node.setProperty (c.property, c.value, nullptr);
        // Starts from the defaults, so the comparison also proves that the one property changed no
        // other field.
        WorkshopState expected;
        c.expect (expected);
        EXPECT_EQ (readNodes ({ node }), expected) << c.property << " " << c.value.toString();
    }

    // A read replaces the fields that a missing property defaults.
    WorkshopState changed;
    changed.sceneB = 3;
    changed.morphDepth = 0.5f;
    readWorkshopTree (workshopNode(), changed);
    EXPECT_EQ (changed, WorkshopState{});
}

TEST (WorkshopTreeReader, LimitsOnLocksTargetsAndValues)
{
    // One lock more than the limit of 64. The ids count up from 1, so a last kept id of 64 shows
    // that the surplus is dropped from the end.
    auto node = workshopNode();
    for (int i = 1; i <= 65; ++i)
        node.appendChild (lockNode (i), nullptr);

    auto macro = indexed ("MACRO", 0);
    macro.appendChild (entry ("TARGET", {}, 1), nullptr); // no type: ignored, not counted
    // Type 97 and the parameters 32 and -1 are out of range. None of the rejected entries may take
    // up one of the eight places, or the first kept target below would not be module 10.
    macro.appendChild (entry ("TARGET", 97, 1), nullptr);
    macro.appendChild (entry ("TARGET", 1, 32), nullptr);
    macro.appendChild (entry ("TARGET", 1, -1), nullptr);
    macro.appendChild (entry ("VALUE", 1, 1), nullptr); // wrong kind of child
    // Nine good targets on modules 10 to 18. The first eight fill the macro, so the last one kept
    // is module 17 and module 18 is dropped.
    for (int i = 0; i < 9; ++i)
        macro.appendChild (entry ("TARGET", 2, i, 10 + i), nullptr);
    node.appendChild (macro, nullptr);

    auto scene = indexed ("SCENE", 1);
    // The remainder keeps parameters within 0..31, so only the count can cause a drop. Modules
    // count up from 100 to tell the entries apart.
    for (int i = 0; i < maxSceneControls + 1; ++i)
        scene.appendChild (entry ("VALUE", 1, i % 32, 100 + i), nullptr);
    node.appendChild (scene, nullptr);

    const auto workshop = readNodes ({ node });
    ASSERT_EQ (workshop.lockedModules.size(), 64u);
    EXPECT_EQ (workshop.lockedModules.back(), 64u);

    const auto& targets = workshop.macros[0].targets;
    ASSERT_EQ (targets.size(), 8u);
    // The node gave no range or curve, so low 0, high 1 and curve 1 are the reader's defaults.
    // Type 2 reads as vcf.
    EXPECT_EQ (targets[0], (MacroTarget{ 10, ModuleType::vcf, 0, 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ (targets[7].module, 17u);

    const auto& controls = workshop.scenes[1].controls;
    ASSERT_EQ (controls.size(), (size_t) maxSceneControls);
    EXPECT_EQ (controls.back().module, 100u + maxSceneControls - 1);
}

TEST (WorkshopTreeReader, EachMacroAndSceneIndexIsReadOnce)
{
    auto node = workshopNode();
    // Within one WORKSHOP node the first MACRO with an index wins whole: the second one gives
    // neither its name nor its target.
    auto first = indexed ("MACRO", 3, "first");
    first.appendChild (entry ("TARGET", 1, 1), nullptr);
    auto second = indexed ("MACRO", 3, "second");
    second.appendChild (entry ("TARGET", 1, 2), nullptr);
    node.appendChild (first, nullptr);
    node.appendChild (second, nullptr);
    // Macro indices run 0..7. Index 8, a missing index and -1 are ignored rather than moved to the
    // nearest macro, which the loop over the other names checks.
    node.appendChild (indexed ("MACRO", 8, "eight"), nullptr);
    node.appendChild (indexed ("MACRO", {}, "none"), nullptr);
    node.appendChild (indexed ("MACRO", -1, "minus"), nullptr);
    node.appendChild (indexed ("SCENE", 0, "scene"), nullptr);
    node.appendChild (indexed ("SCENE", 0, "again"), nullptr);
    node.appendChild (indexed ("SCENE", 4, "four"), nullptr);
    // A node of an unknown type is skipped even though its index would suit a macro or a scene.
    node.appendChild (indexed ("OTHER", 1, "other"), nullptr);

    const auto workshop = readNodes ({ node });
    EXPECT_EQ (workshop.macros[3].name, "first");
    ASSERT_EQ (workshop.macros[3].targets.size(), 1u);
    EXPECT_EQ (workshop.macros[3].targets[0].parameter, 1);
    EXPECT_EQ (workshop.scenes[0].name, "scene");
    for (int m : { 0, 1, 2, 4, 5, 6, 7 })
        EXPECT_TRUE (workshop.macros[(size_t) m].name.isEmpty()) << m;
    for (int s : { 1, 2, 3 })
        EXPECT_TRUE (workshop.scenes[(size_t) s].name.isEmpty()) << s;
}

TEST (WorkshopTreeReader, SceneMacroValuesAndNames)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Finite values are held to 0..1, so 1.7 gives 1 and -0.5 gives 0. NaN and infinity give 0,
    // and so does 1e300, which is too large for a float, instead of the upper limit. A missing
    // value is 0 too.
    const double values[] = { 1.7, nan, inf, -0.5, 1e300, 0.25, 1.0 }; // macro7 left missing
    const float expected[] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 1.0f, 0.0f };

    // One character of two bytes, used to show that the name limit of 48 counts characters and not
    // bytes.
    const auto wide = juce::String::fromUTF8 ("\xc3\xa9");
    auto scene = indexed ("SCENE", 2);
    // Twelve characters over the limit, so the name is cut to 48.
    scene.setProperty ("name", juce::String::repeatedString ("n", 60), nullptr);
    for (int k = 0; k < 7; ++k)
        scene.setProperty ("macro" + juce::String (k), values[k], nullptr);
    auto macro = indexed ("MACRO", 1);
    macro.setProperty ("name", juce::String::repeatedString (wide, 48), nullptr);

    auto node = workshopNode();
    node.appendChild (scene, nullptr);
    node.appendChild (macro, nullptr);
    const auto workshop = readNodes ({ node });

    for (int k = 0; k < numWorkshopMacros; ++k)
        EXPECT_EQ (workshop.scenes[2].macroValues[(size_t) k], expected[k]) << k;
    EXPECT_EQ (workshop.scenes[2].name, juce::String::repeatedString ("n", 48));
    EXPECT_EQ (workshop.macros[1].name, juce::String::repeatedString (wide, 48)); // 96 bytes, kept whole here
}

TEST (WorkshopTreeReader, SecondWorkshopChildAddsToTheFirst)
{
    // Across two WORKSHOP nodes, lists grow while single values are replaced. The rule that an
    // index is read once holds within one node only, so macro 2 and scene 0 are read again from
    // the second.
    auto first = workshopNode();
    first.setProperty ("a", 1, nullptr);
    first.setProperty ("enabled", true, nullptr);
    for (int i = 1; i <= 40; ++i)
        first.appendChild (lockNode (i), nullptr);
    auto macro = indexed ("MACRO", 2, "one");
    for (int i = 0; i < 5; ++i)
        macro.appendChild (entry ("TARGET", 1, i), nullptr);
    first.appendChild (macro, nullptr);
    auto scene = indexed ("SCENE", 0, "calm");
    scene.setProperty ("macro0", 0.5, nullptr);
    scene.appendChild (entry ("VALUE", 1, 1), nullptr);
    first.appendChild (scene, nullptr);

    auto second = workshopNode();
    second.setProperty ("b", 3, nullptr);
    // Brings the locks offered to 80. The limit of 64 covers both nodes together, not each of
    // them.
    for (int i = 41; i <= 80; ++i)
        second.appendChild (lockNode (i), nullptr);
    auto again = indexed ("MACRO", 2, "two");
    for (int i = 0; i < 5; ++i)
        again.appendChild (entry ("TARGET", 2, i), nullptr);
    second.appendChild (again, nullptr);
    second.appendChild (indexed ("SCENE", 0, "storm"), nullptr);

    const auto workshop = readNodes ({ first, second });
    EXPECT_EQ (workshop.sceneA, 0); // replaced by the second node's default
    EXPECT_EQ (workshop.sceneB, 3);
    EXPECT_FALSE (workshop.morphEnabled);
    EXPECT_EQ (workshop.lockedModules.size(), 64u);
    EXPECT_EQ (workshop.macros[2].name, "two");
    ASSERT_EQ (workshop.macros[2].targets.size(), 8u);
    // The first node gave five targets of type 1, so place 5 holds the first one of the second
    // node. Three of its five fit before the limit of eight.
    EXPECT_EQ (workshop.macros[2].targets[5].type, ModuleType::vcf);
    EXPECT_EQ (workshop.scenes[0].name, "storm");
    // The second SCENE has no macro0, so the 0.5 from the first is replaced by the default. The
    // control captured by the first stays, as controls are added to.
    EXPECT_EQ (workshop.scenes[0].macroValues[0], 0.0f);
    EXPECT_EQ (workshop.scenes[0].controls.size(), 1u);
}
