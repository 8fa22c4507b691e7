// The processor's workshop and assistant actions: each accepted action is exactly one undo step
// installed on the live rack, each refusal leaves the rack, the undo list and the document alone.

#include "core/ProcessorTestRig.h"
#include "support/SignalAnalysis.h"
#include "support/WiringRacks.h"
#include "workshop/AssistantParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using T = ModuleType;

using Voice = VoiceRack;

// The index is narrowed to a byte to match the parameter fields of CapturedControl and
// MacroTarget. This helper does not check the lookup itself, so a misspelt id is not reported
// here.
std::uint8_t indexOf (T type, const char* id) { return (std::uint8_t) findParameterIndex (type, id); }

// Whatever an action may touch, to compare before and after a refusal.
struct Trace
{
    // A copy, not a reference: later changes to the live rack must not reach the state it is
    // compared with.
    RackState rack;
    size_t undos;
    // Inspire gives the document a new token while a lab variation keeps it, so a changed token
    // after a refusal means the document was replaced.
    std::uint64_t token;

    // Build this after all the setup of a test, because a setup step such as binding a host
    // control may itself change the rack or the undo list and would then be taken for a trace of
    // the refused action.
    explicit Trace (OrvekProcessor& p) : rack (p.rackStore.copyState()), undos (p.undoEntries().size()), token (p.documentToken) {}
    // The size check is an ASSERT because the loop below indexes both lists with one counter. It
    // ends only this function, so the calling test runs on after a failure here.
    void expectUnchanged (OrvekProcessor& p, const char* what) const
    {
        const auto now = p.rackStore.copyState();
        EXPECT_EQ (p.undoEntries().size(), undos) << what;
        EXPECT_EQ (p.documentToken, token) << what;
        EXPECT_EQ (now.workshop, rack.workshop) << what;
        EXPECT_EQ (now.hostControls, rack.hostControls) << what;
        ASSERT_EQ (now.placements.size(), rack.placements.size()) << what;
        for (size_t i = 0; i < now.placements.size(); ++i)
            EXPECT_EQ (now.placements[i].parameters, rack.placements[i].parameters) << what;
    }
};

double noteLevel (ProcessorRig& rig)
{
    const auto out = rig.render (9600, 512, { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    // The two channel levels are added as RMS values, which are never negative, so the channels
    // cannot cancel and a sound in just one of them still counts.
    return rms (channelOf (out, 0), 2400) + rms (channelOf (out, 1), 2400);
}

// The index counts from zero over the whole host control list. The value is the normalised one,
// from 0 to 1, not the parameter's own unit.
float hostValue (OrvekProcessor& p, int index) { return p.hostControls[(size_t) index]->getValue(); }
} // namespace

TEST (WorkshopActions, InspireInstallsANewDocumentThatPlays)
{
    ProcessorRig rig;
    Voice v;
    // A counter well above the ids in use makes the id check below meaningful: a new document that
    // restarted its numbering would not begin at 40.
    v.rack.nextModuleId = 40;
    rig.install (v.rack);
    auto& p = *rig.processor;
    const Trace before (p);

    // The seed is fixed, so the same patch is generated in every run and the exact module count
    // can be asserted.
    const auto result = p.applyInspireLab ({ 0, 0, 0 }, 1234);
    ASSERT_TRUE (result.accepted);
    const auto live = p.rackStore.copyState();
    EXPECT_EQ (live.placements.size(), 7u);
    EXPECT_EQ (live.placements.front().id, 40u); // ids never repeat within the document
    EXPECT_EQ (live.cables, result.state.cables);
    EXPECT_EQ (live.guide, result.state.guide);
    EXPECT_EQ (p.undoEntries().size(), before.undos + 1);
    // Inspire replaces the document, unlike a lab variation, so the token has to change along with
    // the new undo step.
    EXPECT_NE (p.documentToken, before.token);
    for (int i = 0; i < 6; ++i)
    {
        // The bound module must match exactly, while the value is compared with a tolerance
        // because it is read back through the host parameter as a float.
        EXPECT_EQ (live.hostControls[(size_t) i].module, result.state.hostControls[(size_t) i].module);
        EXPECT_NEAR (hostValue (p, i), result.state.hostControls[(size_t) i].value, 1e-6);
    }
    // The level is measured before the undo below, while the generated patch is still the live
    // rack.
    EXPECT_GT (noteLevel (rig), 0.01);

    p.undo();
    EXPECT_EQ (p.rackStore.copyState().placements.size(), v.rack.placements.size());

    // The editor's command: goal Any, complexity 1.
    const auto editor = p.applyInspirePatch (0, 77);
    // The expected title is generated from an empty RackState, while the processor starts from the
    // restored rack. Equal titles mean that the goal, complexity and seed decided it here, not the
    // rack being replaced.
    EXPECT_EQ (editor.state.guide.title, inspirePatch (RackState {}, { 0, 0, 1 }, 77).state.guide.title);
}

TEST (WorkshopActions, RefusedInspireAndLabLeaveNoTrace)
{
    ProcessorRig rig;
    Voice v;
    // From 0xFFFFFFF0 only sixteen values are left in 32 bits. Inspire must refuse here rather
    // than let the new module ids wrap round.
    v.rack.nextModuleId = 0xFFFFFFF0u;
    // Scene morph is on only while scenes A and B share a control.
    const CapturedControl cutoff { v.vcf, T::vcf, indexOf (T::vcf, "cutoff"), 900.0f };
    v.rack.workshop.scenes[0].controls = { cutoff };
    v.rack.workshop.scenes[1].controls = { cutoff };
    v.rack.workshop.morphEnabled = true;
    rig.install (v.rack);
    auto& p = *rig.processor;
    // This checks that installing kept morph on. Without it the lab refusal below would be tested
    // against a different rack from the one set up above.
    ASSERT_TRUE (p.rackStore.copyState().workshop.morphEnabled);
    // One trace serves both refusals, so the second comparison also covers anything the first
    // refusal left behind.
    const Trace before (p);

    EXPECT_EQ (p.applyInspirePatch (1, 5).message, "Patch identity space is exhausted.");
    before.expectUnchanged (p, "inspire");
    EXPECT_FALSE (p.applyLabVariation (LabVariationMode::newTimbre, 5).accepted);
    before.expectUnchanged (p, "lab");
}

TEST (WorkshopActions, LabVariationKeepsTheDocument)
{
    ProcessorRig rig;
    Voice v;
    rig.install (v.rack);
    auto& p = *rig.processor;
    const Trace before (p);

    const auto result = p.applyLabVariation (LabVariationMode::newFilter, 8);
    ASSERT_TRUE (result.accepted);
    EXPECT_EQ (p.undoEntries().size(), before.undos + 1);
    // A variation changes the sound of the current document but does not open a new one, so the
    // token stays while the undo list grows by one.
    EXPECT_EQ (p.documentToken, before.token);
    EXPECT_EQ (p.rackStore.copyState().findPlacement (v.vcf)->parameters, result.state.findPlacement (v.vcf)->parameters);
    // Comparing the live rack with the result is not enough, since a variation that did nothing
    // would pass. The filter settings must also differ from the rack that was installed.
    EXPECT_NE (result.state.findPlacement (v.vcf)->parameters, v.rack.findPlacement (v.vcf)->parameters);
}

TEST (WorkshopActions, WorkshopStateIsNormalisedAndOneUndoStep)
{
    ProcessorRig rig;
    Voice v;
    rig.install (v.rack);
    auto& p = *rig.processor;
    const auto undos = p.undoEntries().size();

    WorkshopState w;
    // The list holds a module that does not exist, a duplicate and an order that is not the stored
    // one. The expected result drops 999, keeps the VCF once and puts the VCO first.
    w.lockedModules = { v.vcf, 999, v.vco, v.vcf };
    w.macros[0].name = "Bright";
    // The target names the missing module 999. Only the target is dropped: the macro itself stays
    // and keeps its name.
    w.macros[0].targets.push_back ({ 999, T::vcf, 0, 0.0f, 1.0f, 1.0f });
    EXPECT_TRUE (p.applyWorkshopState (w));
    const auto live = p.rackStore.copyState().workshop;
    EXPECT_EQ (live.lockedModules, (std::vector<std::uint32_t> { v.vco, v.vcf }));
    EXPECT_EQ (live.macros[0].name, "Bright");
    EXPECT_TRUE (live.macros[0].targets.empty());
    // The clean-up belongs to the same edit, so it must not add a second undo step.
    EXPECT_EQ (p.undoEntries().size(), undos + 1);
}

TEST (WorkshopActions, AssignMacroTargetRefusals)
{
    const auto cutoff = indexOf (T::vcf, "cutoff");
    struct Case
    {
        const char* name;
        int macro;
        MacroTarget target;
        // Defaulting to false lets the other rows leave the field out. The binding is made on the
        // rig of each case, before its trace is taken.
        bool bindHostControl59 = false;
    };
    Voice v;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row spoils one thing in an otherwise valid assignment, so a failure points at one rule.
    // The curves 0.2 and 4.5 lie just outside the accepted range of 0.25 to 4. In the last row
    // macro 3 would need host control 56 + 3 = 59, which is already bound to another parameter.
    const Case cases[] = {
        { "macro 8", 8, { v.vcf, T::vcf, cutoff, 0, 1, 1 } },
        { "macro -1", -1, { v.vcf, T::vcf, cutoff, 0, 1, 1 } },
        { "curve 0.2", 0, { v.vcf, T::vcf, cutoff, 0, 1, 0.2f } },
        { "curve 4.5", 0, { v.vcf, T::vcf, cutoff, 0, 1, 4.5f } },
        { "NaN low", 0, { v.vcf, T::vcf, cutoff, nan, 1, 1 } },
        { "infinite high", 0, { v.vcf, T::vcf, cutoff, 0, std::numeric_limits<float>::infinity(), 1 } },
        { "no such module", 0, { 999, T::vcf, cutoff, 0, 1, 1 } },
        { "wrong type", 0, { v.vcf, T::vco, cutoff, 0, 1, 1 } },
        { "no such parameter", 0, { v.vcf, T::vcf, 31, 0, 1, 1 } },
        { "host control 59 bound", 3, { v.vcf, T::vcf, cutoff, 0, 1, 1 }, true },
    };
    for (auto& c : cases)
    {
        // A new rig for each case keeps an assignment that was wrongly accepted from changing the
        // outcome of the cases after it.
        ProcessorRig rig;
        rig.install (v.rack);
        auto& p = *rig.processor;
        if (c.bindHostControl59)
        {
            ASSERT_TRUE (p.bindHostControl (59, v.vco, indexOf (T::vco, "fine")));
        }
        // The trace comes after the optional binding, so that the binding counts as part of the
        // starting state.
        const Trace before (p);
        EXPECT_FALSE (p.assignMacroTarget (c.macro, c.target, "Name")) << c.name;
        before.expectUnchanged (p, c.name);
    }
}

TEST (WorkshopActions, AssignMacroTargetAddsMovesAndReplaces)
{
    ProcessorRig rig;
    Voice v;
    rig.install (v.rack);
    auto& p = *rig.processor;
    const auto undos = p.undoEntries().size();
    const auto vcaLevel = indexOf (T::vca, "gain");
    const auto* levelDescriptor = &getModuleDescriptor (T::vca).parameters[vcaLevel];
    // setModuleParameter takes the value in the parameter's own unit, so the normalised 0.3 is
    // converted through the descriptor first.
    ASSERT_TRUE (p.setModuleParameter (v.vca, vcaLevel, (float) levelDescriptor->fromNormalised (0.3)));

    // The first target sets the macro where the parameter already is; curves 0.25 and 4 are fine.
    ASSERT_TRUE (p.assignMacroTarget (2, { v.vca, T::vca, vcaLevel, 0.0f, 1.0f, 1.0f }, "Swell"));
    // Macro 2 is host control 56 + 2 = 58. With the range 0 to 1 and curve 1 the macro value
    // equals the normalised parameter, so it lands on 0.3 and the sound does not jump.
    EXPECT_NEAR (hostValue (p, 58), 0.3f, 1e-4f);
    EXPECT_EQ (p.rackStore.copyState().workshop.macros[2].name, "Swell");
    ASSERT_TRUE (p.assignMacroTarget (2, { v.vcf, T::vcf, indexOf (T::vcf, "cutoff"), 0.2f, 0.9f, 0.25f }, "Swell"));
    EXPECT_NEAR (hostValue (p, 58), 0.3f, 1e-4f); // a second target does not move the macro
    ASSERT_TRUE (p.assignMacroTarget (2, { v.vcf, T::vcf, indexOf (T::vcf, "resonance"), 0.0f, 0.5f, 4.0f }, "Swell"));
    EXPECT_EQ (p.rackStore.copyState().workshop.macros[2].targets.size(), 3u);

    // Moving a parameter to macro 5 takes it from macro 2.
    ASSERT_TRUE (p.assignMacroTarget (5, { v.vca, T::vca, vcaLevel, 0.1f, 0.6f, 2.0f }, "Moved"));
    auto w = p.rackStore.copyState().workshop;
    // A parameter belongs to one macro at a time. Of the three targets the level has left, so
    // cutoff and resonance remain.
    EXPECT_EQ (w.macros[2].targets.size(), 2u);
    ASSERT_EQ (w.macros[5].targets.size(), 1u);
    EXPECT_EQ (w.macros[5].targets[0].curve, 2.0f);

    // Re-assigning replaces the range.
    ASSERT_TRUE (p.assignMacroTarget (5, { v.vca, T::vca, vcaLevel, 0.4f, 0.5f, 1.0f }, "Moved"));
    w = p.rackStore.copyState().workshop;
    // The size is still one: a target for the same parameter is overwritten, not appended.
    ASSERT_EQ (w.macros[5].targets.size(), 1u);
    EXPECT_EQ (w.macros[5].targets[0].low, 0.4f);
    EXPECT_EQ (w.macros[5].targets[0].high, 0.5f);
    // The count was taken before the setModuleParameter call, so the five assignments account for
    // every new step and that parameter edit adds none.
    EXPECT_EQ (p.undoEntries().size(), undos + 5); // one per assignment
}

TEST (WorkshopActions, NinthTargetIsRefusedAndABoundParameterIsFreed)
{
    ProcessorRig rig;
    WiringRack w;
    // Despite its name, this variable holds the id of the echoAtlas module.
    const auto vco = w.add (T::echoAtlas);
    rig.install (w.rack);
    auto& p = *rig.processor;

    int assigned = 0;
    const auto parameters = getModuleDescriptor (T::echoAtlas).parameters;
    // The indices are collected through isTargetableParameter because not every parameter need
    // qualify, and a refusal for that reason would hide the limit under test.
    std::vector<std::uint8_t> targetable;
    for (int i = 0; i < (int) parameters.size(); ++i)
        if (isTargetableParameter (T::echoAtlas, i))
            targetable.push_back ((std::uint8_t) i);
    // Nine are needed: eight to fill the macro and one to be refused. It must be an ASSERT, since
    // targetable[8] is read below.
    ASSERT_GE (targetable.size(), 9u);

    // This binds the first parameter to an ordinary rack control. Unlike a binding on the macro's
    // own host control, it does not block the assignment: the macro takes the parameter over.
    ASSERT_TRUE (p.bindHostControl (0, vco, targetable[0]));
    for (int i = 0; i < 8; ++i)
        assigned += p.assignMacroTarget (1, { vco, T::echoAtlas, targetable[(size_t) i], 0, 1, 1 }, "Eight") ? 1 : 0;
    EXPECT_EQ (assigned, 8);
    EXPECT_EQ (p.rackStore.copyState().hostControls[0].module, 0u); // the macro took it from Rack Control 01

    const Trace before (p);
    EXPECT_FALSE (p.assignMacroTarget (1, { vco, T::echoAtlas, targetable[8], 0, 1, 1 }, "Eight"));
    before.expectUnchanged (p, "ninth");
    // The macro is still full, but this parameter is already its eighth target. Replacing a range
    // adds nothing to the count, so it is accepted.
    EXPECT_TRUE (p.assignMacroTarget (1, { vco, T::echoAtlas, targetable[7], 0.5f, 0.7f, 1 }, "Eight"));
}

TEST (WorkshopActions, AParameterOutsideItsTargetRangeMapsToAnEndOfTheMacro)
{
    // The ratio is clamped before the inverse curve: a value outside the range gives 0 or 1, not NaN.
    ProcessorRig rig;
    Voice v;
    rig.install (v.rack);
    auto& p = *rig.processor;
    const auto level = indexOf (T::vca, "gain");
    const auto& descriptor = getModuleDescriptor (T::vca).parameters[level];
    ASSERT_TRUE (p.setModuleParameter (v.vca, level, (float) descriptor.fromNormalised (0.1)));
    ASSERT_TRUE (p.assignMacroTarget (0, { v.vca, T::vca, level, 0.4f, 0.8f, 0.5f }, "M"));
    // Macro 0 is host control 56. The ratio is (0.1 - 0.4) / (0.8 - 0.4) = -0.75 and the inverse
    // exponent is 1 / 0.5 = 2. Without the clamp this would give 0.5625, but clamped first it
    // gives exactly 0.
    EXPECT_EQ (hostValue (p, 56), 0.0f);

    // A panel edit of a macro target moves the macro instead.
    ASSERT_TRUE (p.setModuleParameter (v.vca, level, descriptor.maximum));
    // At the maximum the ratio is (1 - 0.4) / 0.4 = 1.5, which is clamped to 1, so the macro stops
    // at its upper end.
    EXPECT_EQ (hostValue (p, 56), 1.0f);
    ASSERT_TRUE (p.setModuleParameter (v.vca, level, (float) descriptor.fromNormalised (0.6)));
    // Here the ratio lies inside the range: (0.6 - 0.4) / 0.4 = 0.5, and squaring it gives 0.25.
    EXPECT_NEAR (hostValue (p, 56), 0.25f, 1e-3f); // (0.5)^(1/0.5)
}

TEST (WorkshopActions, RecallScene)
{
    ProcessorRig rig;
    Voice v;
    const auto cutoff = indexOf (T::vcf, "cutoff");
    const auto fine = indexOf (T::vco, "fine");
    v.rack.workshop.scenes[1].controls = { { v.vcf, T::vcf, cutoff, 700.0f }, { v.vco, T::vco, fine, 0.25f } };
    v.rack.workshop.scenes[1].macroValues = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };
    // The cutoff is also bound to host control 0, starting at value 0, so the recall has to move
    // this control together with the parameter.
    v.rack.hostControls[0] = { v.vcf, T::vcf, cutoff, true, 0.0f, 0 };
    rig.install (v.rack);
    auto& p = *rig.processor;

    // Scenes 4 and -1 do not exist, while 0, 2 and 3 exist but nothing has been captured in them.
    // Both kinds are refused without a trace.
    for (int scene : { 4, -1, 0, 2, 3 })
    {
        const Trace before (p);
        EXPECT_FALSE (p.recallScene (scene)) << scene;
        before.expectUnchanged (p, "empty or missing scene");
    }

    const auto undos = p.undoEntries().size();
    ASSERT_TRUE (p.recallScene (1));
    const auto live = p.rackStore.copyState();
    EXPECT_NEAR (live.findPlacement (v.vcf)->parameters[cutoff], 700.0f, 0.5f);
    EXPECT_FLOAT_EQ (live.findPlacement (v.vco)->parameters[fine], 0.25f);
    for (int m = 0; m < numWorkshopMacros; ++m)
        EXPECT_FLOAT_EQ (hostValue (p, firstMacroHostControl + m), 0.1f * (float) (m + 1));
    const auto& cutoffDescriptor = getModuleDescriptor (T::vcf).parameters[cutoff];
    // The bound control shows the recalled cutoff in normalised form. Left at its old 0 it would
    // disagree with the parameter it drives.
    EXPECT_NEAR (hostValue (p, 0), cutoffDescriptor.toNormalised (700.0), 1e-5);
    // Two parameters, eight macros and a bound control change together, yet a single undo must
    // take them all back.
    EXPECT_EQ (p.undoEntries().size(), undos + 1);
}
