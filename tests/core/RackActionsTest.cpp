// The processor's rack actions: replacing the whole rack (keep or reset, host controls rebuilt,
// sample requests and publications following), duplicating and removing modules, removing
// cables, parameters that move a macro or belong to the morph, and matrix sequencer edits.

#include "core/PatchStream.h"
#include "core/ProcessorTestRig.h"
#include "core/RackStore.h"
#include "engine/PatchSnapshot.h"
#include "support/SampleFixtures.h"
#include "support/SnapshotModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The hash the store holds once known.wav has loaded, so it belongs to the exact samples
// SampleProcessor writes. Changing that fixture means changing this digest too.
constexpr const char* knownDigest = "c42052a700f992d93bcfa6611f57b61ade665f023cfecee129d552383e420134";
// Has the same length and alphabet as a real digest but matches nothing written here, so a load
// checked against it ends as differentFile.
constexpr const char* otherDigest = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Copies the state of a fresh RackStore. The tests count on its ids: 1 is the midi-cv, 2 the vco,
// 3 the vcf, 6 the adsr and 7 the lfo, joined by 8 cables.
RackState defaultPatch()
{
    RackStore store;
    return store.copyState();
}

// The default patch with modules appended (ids from 9 on), in a rack of 8 rows.
RackState defaultPatchWith (std::initializer_list<ModuleType> types)
{
    auto rack = defaultPatch();
    rack.rows = 8;
    // Modules go to column 60 of successive rows, so the first type gets id 9 in row 0 and the
    // second id 10 in row 1. Eight types fill the rows set above.
    int row = 0;
    for (auto type : types)
        addDefaultPatchModule (rack, rack.nextModuleId++, type, 60, row++);
    return rack;
}

// The normalised value the host sees, read from the parameter object. The store keeps its own copy
// in hostControls[i].value, and the tests compare the two separately.
float hostValue (OrvekProcessor& p, int index)
{
    return p.hostControls[(size_t) index]->getValue();
}
} // namespace

// Runs the four combinations of the two flags on a fresh rig. A host value of 0.9 is live while
// the applied rack carries 0.3, so the value found afterwards tells which side won.
TEST (RackActions, ApplyingARackKeepsOrResetsAndRebuildsTheHostControls)
{
    struct Case
    {
        const char* name;
        bool sameDocument, keepHostValues;
        // A reset shows in three places at once: the engine's epoch, the document token and the
        // generation of the binding.
        bool expectReset, expectHostValueKept;
    };
    const Case cases[] = {
        { "same document keeps module state", true, false, false, false },
        { "same document keeping host values", true, true, false, true },
        { "a new document resets everything", false, false, true, false },
        { "a new document never keeps host values", false, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (2, 2, 48000.0, 64);
        auto& p = *rig.processor;
        p.hostControls[1]->setValueNotifyingHost (0.9f); // the vcf's cutoff, bound in the default patch
        // One block goes through the engine before epochCounter is read, so the effects of the
        // first block cannot be taken for those of applyRackState.
        rig.render (64, 64);

        auto state = p.rackStore.copyState();
        state.hostControls[1].value = 0.3f;
        // A mark that the rack was really applied, which has to hold in all four cases whatever
        // happens to the host value.
        state.columns = 100;
        const auto epoch = p.engine->epochCounter;
        const auto token = p.documentToken;
        const auto generation = p.hostControlValues[1].bindingGeneration.load();

        p.applyRackState (state, c.sameDocument, c.keepHostValues);

        const auto live = p.rackStore.copyState();
        EXPECT_EQ (live.columns, 100);
        // Checked before another block is rendered: the epoch moves when the rack is applied, not
        // when the engine picks it up.
        EXPECT_EQ (p.engine->epochCounter != epoch, c.expectReset);
        EXPECT_EQ (p.documentToken != token, c.expectReset);
        // A binding that stayed keeps its generation within a document.
        EXPECT_EQ (p.hostControlValues[1].bindingGeneration.load() != generation, c.expectReset);
        // The generation exists in the store and in the processor's atomic, and both must name the
        // same binding after the rebuild.
        EXPECT_EQ (live.hostControls[1].bindingGeneration, p.hostControlValues[1].bindingGeneration.load());

        const float expected = c.expectHostValueKept ? 0.9f : 0.3f;
        EXPECT_FLOAT_EQ (hostValue (p, 1), expected);
        EXPECT_FLOAT_EQ (live.hostControls[1].value, expected);
        // Host controls hold 0..1 while placements hold the parameter in its own unit, so the
        // expected value passes through the descriptor's range first.
        const auto cutoff = getParameterDescriptor (ModuleType::vcf, 0)->fromNormalisedClamped (expected);
        // The applied rack changed the host control's value and not the vcf's cutoff, so a match
        // here means the bound control wrote its value into the placement.
        EXPECT_FLOAT_EQ (live.findPlacement (3)->parameters[0], cutoff);

        rig.render (64, 64);
        // The block above lets the engine take the publication. The tolerance is relative to the
        // cutoff because the value is in the parameter's own unit, not 0..1.
        EXPECT_NEAR (rig.engineParameter (3, 0), cutoff, cutoff * 1.0e-5f);
    }
}

// Each case prepares the default patch, installs it, duplicates one module and checks its place,
// its cables and the undo step. Refused cases must leave the rack and the undo list as they were.
TEST (RackActions, DuplicatingAModule)
{
    struct Case
    {
        const char* name;
        std::function<void (RackState&)> prepare; // the live rack
        std::uint32_t source;
        std::int32_t column, row;
        bool withCables;
        bool accepted;
        // Read for accepted cases alone; the refused ones fill these with zeros.
        std::int32_t expectedColumn, expectedRow;
        size_t copiedCables;
    };
    // Cables are told apart by id, so the same connection can be repeated to reach a total. From
    // the 8 of the default patch to 255 this adds 247, which leaves room for one more copy before
    // the limit.
    const auto fillCables = [] (RackState& rack, int total)
    {
        // midi-cv gate into the adsr's gate, as many times as it takes.
        while ((int) rack.cables.size() < total)
            rack.cables.push_back ({ rack.nextCableId++, 1, 1, 6, 0, 0 });
    };
    // The vcf (3) has three cables: from the vco, from the lfo and to the vca.
    const Case cases[] = {
        { "a vcf with its three cables", [] (RackState&) {}, 3, 60, 0, true, true, 60, 0, 3 },
        { "without cables", [] (RackState&) {}, 2, 60, 0, false, true, 60, 0, 0 },
        { "row 7 in a rack of 2 rows lands in row 1", [] (RackState&) {}, 2, 60, 7, false, true, 60, 1, 0 },
        { "a negative column becomes 0", [] (RackState& r) { r.rows = 3; }, 2, -5, 2, false, true, 0, 2, 0 },
        { "a third grain-citadel is refused",
          [] (RackState& r)
          {
              // These two get ids 9 and 10, and the case duplicates number 9. The rack is far from
              // 64 modules, so the refusal comes from the number of grain-citadels.
              addDefaultPatchModule (r, r.nextModuleId++, ModuleType::grainCitadel, 60, 0);
              addDefaultPatchModule (r, r.nextModuleId++, ModuleType::grainCitadel, 60, 1);
          },
          9, 80, 0, false, false, 0, 0, 0 },
        { "a 65th module is refused",
          [] (RackState& r)
          {
              r.rows = 8;
              r.columns = 240;
              // The loop ends on the number of placements, not on i. Forty modules go in row 0 at
              // columns 60 to 216 in steps of 4, and the next starts row 1 at column 60 again.
              for (int i = 0; r.placements.size() < 64; ++i)
                  addDefaultPatchModule (r, r.nextModuleId++, ModuleType::multiple, 60 + 4 * (i % 40), i / 40);
          },
          2, 60, 7, false, false, 0, 0, 0 },
        { "in a rack of 255 cables only the first of three is copied", [&] (RackState& r) { fillCables (r, 255); }, 3,
          60, 0, true, true, 60, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig (2, 2, 48000.0, 64);
        auto& p = *rig.processor;
        auto rack = defaultPatch();
        c.prepare (rack);
        rig.install (rack);

        // Taken from the store rather than from rack, since installing can adjust a rack. The
        // source pointer below points into this copy, so the copy has to outlive its use.
        const auto before = p.rackStore.copyState();
        const auto* source = before.findPlacement (c.source);
        ASSERT_NE (source, nullptr);
        const auto id = p.duplicateModule (*source, before.cables, c.column, c.row, c.withCables);
        const auto after = p.rackStore.copyState();
        ASSERT_EQ (id.has_value(), c.accepted);
        if (! c.accepted)
        {
            // A refusal must come before any change: no placement is added, and no undo step is
            // pushed that would undo nothing.
            EXPECT_EQ (after.placements.size(), before.placements.size());
            EXPECT_TRUE (p.undoEntries().empty());
            continue;
        }

        EXPECT_EQ (*id, before.nextModuleId);
        const auto* copy = after.findPlacement (*id);
        ASSERT_NE (copy, nullptr);
        EXPECT_EQ (copy->type, source->type);
        EXPECT_EQ (copy->parameters, source->parameters);
        EXPECT_EQ (copy->column, c.expectedColumn);
        EXPECT_EQ (copy->row, c.expectedRow);

        size_t copied = 0;
        // Either end counts, and a cable with both ends on the copy would count once. The total
        // below then shows that the originals were neither lost nor rewired.
        for (const auto& cable : after.cables)
            if (cable.source == *id || cable.target == *id)
                ++copied;
        EXPECT_EQ (copied, c.copiedCables);
        EXPECT_EQ (after.cables.size(), before.cables.size() + c.copiedCables);

        // One undo step, which brings the rack before the copy back, with the engine's state kept.
        ASSERT_EQ (p.undoEntries().size(), 1u);
        // Read after the duplication and compared after the undo, so it covers the undo alone:
        // going back must not restart the modules that stay.
        const auto epoch = p.engine->epochCounter;
        p.undo();
        EXPECT_EQ (p.rackStore.copyState().findPlacement (*id), nullptr);
        EXPECT_EQ (p.engine->epochCounter, epoch);
    }
}

// When both ends of a cable sit on the duplicated module, both must move to the copy. With one end
// elsewhere, that end stays where it was.
TEST (RackActions, ACableFromTheSourceToItselfLoopsOnTheCopy)
{
    ProcessorRig rig;
    auto& p = *rig.processor;
    auto rack = defaultPatch();
    rack.cables.push_back ({ rack.nextCableId++, 7, 0, 7, 0, 1 }); // lfo sine into its own rate input
    rig.install (rack);
    const auto before = p.rackStore.copyState();
    // The 8 cables of the default patch and the one added above, which is therefore last in the
    // list.
    ASSERT_EQ (before.cables.size(), 9u);

    const auto id = p.duplicateModule (*before.findPlacement (7), before.cables, 70, 1, true);
    ASSERT_TRUE (id.has_value());
    const auto after = p.rackStore.copyState();
    // Copies are appended in the order of the originals, so the copy of the self-cable comes last
    // and the copy of the vcf cable just before it.
    EXPECT_EQ (after.cables.back().source, *id);
    EXPECT_EQ (after.cables.back().target, *id);
    // The lfo's cable into the vcf's cutoff is copied from the copy.
    EXPECT_EQ (after.cables[after.cables.size() - 2].source, *id);
    EXPECT_EQ (after.cables[after.cables.size() - 2].target, 3u);
}

// Ids are never reused: the last 32-bit id is handed out once, then adding refuses with a message
// and pushes no undo step (a wrapped id used to land on 0 and then on an id already in use).
TEST (RackActions, DuplicatingRefusesWhenNoModuleIdIsLeft)
{
    // 4294967295: one more would wrap to 0, the value an unbound host control uses for its module.
    constexpr auto lastId = std::numeric_limits<std::uint32_t>::max();
    struct Case
    {
        const char* name;
        std::function<void (RackState&)> prepare;
        bool firstAccepted; // the first of two duplicates gets the last id
    };
    const Case cases[] = {
        { "the next id is the last one", [] (RackState& r) { r.nextModuleId = lastId; }, true },
        { "a module holds the last id",
          [] (RackState& r) { addDefaultPatchModule (r, lastId, ModuleType::lfo, 60, 1); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        auto& p = *rig.processor;
        auto rack = defaultPatch();
        c.prepare (rack);
        rig.install (rack);
        // Copies the placement itself. The rack returned by copyState() is a temporary that ends
        // with this statement, so a pointer or reference into it would dangle.
        const auto source = *p.rackStore.copyState().findPlacement (7);

        juce::String refusal;
        const auto first = p.duplicateModule (source, {}, 80, 0, false, &refusal);
        // In the first case the counter stands on the last id and no module holds it, so it can
        // still be given out. In the second the lfo already has it.
        EXPECT_EQ (first, c.firstAccepted ? std::optional<std::uint32_t> (lastId) : std::nullopt);
        const auto before = p.rackStore.copyState();
        const auto undoSteps = p.undoEntries().size();
        EXPECT_EQ (undoSteps, c.firstAccepted ? 1u : 0u);

        // Cleared so that the message checked below can come from the second call alone.
        refusal = {};
        EXPECT_FALSE (p.duplicateModule (source, {}, 90, 0, false, &refusal).has_value());
        EXPECT_EQ (refusal, "No module id is left in this rack.");
        const auto after = p.rackStore.copyState();
        EXPECT_EQ (after.placements.size(), before.placements.size());
        // The counter stops at the last id instead of wrapping. It reads the same whether that id
        // is free or taken, so the number alone does not tell if a module can be added.
        EXPECT_EQ (after.nextModuleId, lastId);
        EXPECT_EQ (p.undoEntries().size(), undoSteps);
    }
}

// Running out of cable ids is milder than running out of module ids: the module is still
// duplicated, and its cables are left out.
TEST (RackActions, DuplicatingWithCablesStopsCopyingThemWhenNoCableIdIsLeft)
{
    constexpr auto lastId = std::numeric_limits<std::uint32_t>::max();
    ProcessorRig rig;
    auto& p = *rig.processor;
    auto rack = defaultPatch();
    rack.cables.back().id = lastId;
    rig.install (rack);
    const auto before = p.rackStore.copyState();
    // Installing moved the counter up to the highest id in use and stopped there, since there is
    // no id after it.
    EXPECT_EQ (before.nextCableId, lastId);

    const auto id = p.duplicateModule (*before.findPlacement (3), before.cables, 70, 1, true);
    ASSERT_TRUE (id.has_value());
    const auto after = p.rackStore.copyState();
    // The vcf has three cables that would be copied, and the last id is taken, so none of them
    // gets a copy.
    EXPECT_EQ (after.cables.size(), before.cables.size());
    EXPECT_EQ (after.nextCableId, lastId);
}

TEST (RackActions, RemovingAModuleUnbindsItsHostControlsAndDropsItsCablesAndWorkshopUse)
{
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    auto rack = defaultPatch();
    // Binds a free control to the lfo's parameter 0. The fourth value is the reserved flag, which
    // must outlive the binding.
    rack.hostControls[12] = { 7, ModuleType::lfo, 0, true, 0.5f, 0 };
    // Module 2 stays in the rack and so must stay locked, which shows that the list is filtered
    // and not emptied.
    rack.workshop.lockedModules = { 2, 7 };
    rack.workshop.macros[0].targets = { { 7, ModuleType::lfo, 1, 0.0f, 1.0f, 1.0f } };
    rig.install (rack);
    ASSERT_EQ (p.rackStore.copyState().hostControls[12].module, 7u);
    const auto generation = p.hostControlValues[12].bindingGeneration.load();
    // Leaves a gesture open on the control, so the removal has to end it. The depth of 0 checked
    // below would otherwise still be 1.
    p.beginHostControlGesture (12);

    const auto epoch = p.engine->epochCounter;
    EXPECT_TRUE (p.removeModule (7));

    const auto live = p.rackStore.copyState();
    EXPECT_EQ (live.findPlacement (7), nullptr);
    EXPECT_EQ (live.hostControls[12].module, 0u);
    // The control goes back to module 0 but keeps its reserved flag.
    EXPECT_TRUE (live.hostControls[12].reserved);
    EXPECT_EQ (p.hostControlValues[12].bindingGeneration.load(), generation + 1);
    EXPECT_EQ (p.gestureDepth[12], 0);
    for (const auto& cable : live.cables)
        EXPECT_TRUE (cable.source != 7 && cable.target != 7);
    // 8 in the default patch less the one from the lfo to the vcf's cutoff.
    EXPECT_EQ (live.cables.size(), 7u);
    EXPECT_EQ (live.workshop.lockedModules, std::vector<std::uint32_t>{ 2 });
    EXPECT_TRUE (live.workshop.macros[0].targets.empty());

    // Travels whole, keeping the state of the modules that stay.
    rig.render (64, 64);
    EXPECT_EQ (p.engine->epochCounter, epoch);
    // The engine drops the module when it renders the new publication, which is why a block comes
    // first. A negative slot means not found.
    EXPECT_LT (p.engine->findModuleSlot (7), 0);
    EXPECT_GE (p.engine->findModuleSlot (2), 0);

    // A second removal of 7 and the removal of id 0 find no module. They must return false without
    // publishing, so the sequence stays put.
    const auto sequence = p.engine->publicationSequence;
    EXPECT_FALSE (p.removeModule (7));
    EXPECT_FALSE (p.removeModule (0));
    EXPECT_EQ (p.engine->publicationSequence, sequence);
}

// An installed rack is widened to hold its rightmost module. Removing that module gives back the
// width above 240 but does not shrink a rack that was within it, even though the rest needs just
// 56.
TEST (RackActions, RemovingTheRightmostModuleGivesBackTheWidthItNeeded)
{
    struct Case
    {
        const char* name;
        std::int32_t columns;
        std::int32_t lfoColumn;
        std::int32_t expected;
    };
    // Without the lfo, the rest needs 56 HP.
    const Case cases[] = {
        { "beyond the maximum, back to what the rest needs", 240, 300, 240 },
        { "within the maximum the width stays", 200, 150, 200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        auto& p = *rig.processor;
        auto rack = defaultPatch();
        rack.columns = c.columns;
        rack.findPlacement (7)->column = c.lfoColumn;
        rig.install (rack);
        const auto lfoWidth = (std::int32_t) getModuleDescriptor (ModuleType::lfo).widthHp;
        // The store keeps 2 HP free to the right of the last module. With the lfo at 300 the width
        // becomes 302 plus the lfo's width; with it at 150 the 200 asked for is enough.
        ASSERT_EQ (p.rackStore.copyState().columns, std::max (c.columns, c.lfoColumn + lfoWidth + 2));

        ASSERT_TRUE (p.removeModule (7));
        const auto live = p.rackStore.copyState();
        EXPECT_EQ (live.columns, c.expected);
        // As a rack installed anew would be.
        RackStore probe;
        // A fresh store works out the width from the rack it is given. If it changed the number,
        // removal and installation would disagree and a saved rack would come back with another
        // width.
        probe.replaceState (live);
        EXPECT_EQ (probe.copyState().columns, live.columns);
    }
}

TEST (RackActions, RemovingACable)
{
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    // Nothing is installed: the processor starts with the default patch, and the engine knows its
    // cables once a block has been rendered.
    rig.render (64, 64);
    ASSERT_GE (p.engine->findCableSlot (4), 0);
    const auto revision = p.rackStore.getRevision();

    EXPECT_TRUE (p.removeCable (4));
    EXPECT_EQ (p.rackStore.getRevision(), revision + 1);
    EXPECT_EQ (p.rackStore.copyState().cables.size(), 7u);
    rig.render (64, 64);
    EXPECT_LT (p.engine->findCableSlot (4), 0);

    // Cable 4 is gone by now and 99 was not in the rack. Neither call may raise the revision,
    // which counts real changes.
    EXPECT_FALSE (p.removeCable (4));
    EXPECT_FALSE (p.removeCable (99));
    EXPECT_EQ (p.rackStore.getRevision(), revision + 1);
}

// Turning a knob that a macro drives moves the macro instead, by working its range and curve
// backwards. With morph on, the morphed parameter and the macro target both refuse the edit.
TEST (RackActions, AParameterOfAMacroOrTheMorph)
{
    // Macro 2 drives the vcf's drive (0..1); the morph blends the vco's fine tune.
    auto workshopRack = [] (float low, float high, bool morph)
    {
        auto rack = defaultPatch();
        // The range runs from low to high and the last number is the curve's exponent, so the
        // target gets low + (high - low) * macro^2.
        rack.workshop.macros[1].targets = { { 3, ModuleType::vcf, 2, low, high, 2.0f } };
        rack.workshop.scenes[0].controls = { { 2, ModuleType::vco, 1, -0.5f } };
        rack.workshop.scenes[1].controls = { { 2, ModuleType::vco, 1, 0.5f } };
        rack.workshop.morphEnabled = morph;
        return rack;
    };
    struct Case
    {
        const char* name;
        RackState rack;
        std::uint32_t module;
        std::uint8_t parameter;
        float value;
        bool accepted;
        // The macro at index 1 is host control 57.
        int movedHostControl; // -1: the parameter itself moves
        // For refused edits this is the value the default patch already has: 0.15 for the vcf's
        // drive, 0 for the vco's fine tune.
        float expected;       // the host control's value, or the parameter's
    };
    // In the first case 0.4 lies halfway between 0.2 and 0.6, and the curve's square gives 0.5 at
    // sqrt(0.5), about 0.707. A value of 0.1 is under the range and clamps to 0. With 0.4 to 0.4
    // there is no span to divide by, so the edit is refused.
    const Case cases[] = {
        { "a target moves its macro", workshopRack (0.2f, 0.6f, false), 3, 2, 0.4f, true, 57, std::sqrt (0.5f) },
        { "below the range the macro goes to 0", workshopRack (0.2f, 0.6f, false), 3, 2, 0.1f, true, 57, 0.0f },
        { "a macro without range refuses", workshopRack (0.4f, 0.4f, false), 3, 2, 0.4f, false, -1, 0.15f },
        { "a morphed parameter is refused while morph is on", workshopRack (0.2f, 0.6f, true), 2, 1, 0.25f, false, -1,
          0.0f },
        { "with morph off the parameter moves", workshopRack (0.2f, 0.6f, false), 2, 1, 0.25f, true, -1, 0.25f },
        { "the morph owns every macro target while on", workshopRack (0.2f, 0.6f, true), 3, 2, 0.4f, false, -1, 0.15f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorRig rig;
        auto& p = *rig.processor;
        rig.install (c.rack);
        const auto before = p.rackStore.copyState();

        EXPECT_EQ (p.setModuleParameter (c.module, c.parameter, c.value), c.accepted);
        const auto live = p.rackStore.copyState();
        if (c.movedHostControl >= 0)
        {
            EXPECT_NEAR (hostValue (p, c.movedHostControl), c.expected, 1.0e-6f);
            // The macro moves and the stored parameter keeps its own value; the macro's effect is
            // not written into the placement.
            EXPECT_EQ (live.findPlacement (c.module)->parameters, before.findPlacement (c.module)->parameters);
        }
        else
        {
            EXPECT_FLOAT_EQ (live.findPlacement (c.module)->parameters[c.parameter], c.expected);
        }
    }
}

// Step and lane edits name no pattern and go to the sequencer's current one, here 3, while a bank
// edit names its pattern. Accepted edits are clamped and published once; refused ones publish
// nothing.
TEST (RackActions, SequencerEditsReachTheStoreAndTheEngine)
{
    ProcessorRig rig (2, 2, 48000.0, 64);
    auto& p = *rig.processor;
    rig.install (defaultPatchWith ({ ModuleType::matrixSequencer }));
    ASSERT_TRUE (p.rackStore.setSequencerCurrentPattern (9, 3));
    rig.render (64, 64);
    // Returns the bank by value: the rack that holds the pointer to it is a temporary that ends
    // with the call.
    auto bankOf = [&p] { return *p.rackStore.copyState().findPlacement (9)->sequencerBank; };

    // A step beyond its ranges is clamped on the way in.
    SequencerStep step;
    step.gate = 1;
    step.note = 72;
    // Over the limit on purpose: 20 is stored as 8, while the note of 72 is in range and passes
    // unchanged.
    step.ratchet = 20;
    auto sequence = p.engine->publicationSequence;
    ASSERT_TRUE (p.applySequencerStepEdit (9, 2, 5, step));
    EXPECT_EQ (p.engine->publicationSequence, sequence + 1);
    EXPECT_EQ (bankOf().patterns[3].steps[2][5].note, 72);
    EXPECT_EQ (bankOf().patterns[3].steps[2][5].ratchet, 8);

    ASSERT_TRUE (p.applySequencerLaneEdit (9, 1, 4, 200));
    EXPECT_EQ (bankOf().patterns[3].laneValues[1][4], 127);

    auto pattern = makeDefaultSequencerPattern();
    pattern.steps[0][0].velocity = 200;
    // A bank edit clamps the whole pattern as well: this length of 40 becomes 16 and the velocity
    // of 200 becomes 127.
    pattern.tracks[0].length = 40;
    sequence = p.engine->publicationSequence;
    ASSERT_TRUE (p.applySequencerBankEdit (9, 6, pattern));
    EXPECT_EQ (p.engine->publicationSequence, sequence + 1);
    EXPECT_EQ (bankOf().patterns[6].steps[0][0].velocity, 127);
    EXPECT_EQ (bankOf().patterns[6].tracks[0].length, 16);

    // Refused: not a sequencer, out of range, missing.
    sequence = p.engine->publicationSequence;
    EXPECT_FALSE (p.applySequencerStepEdit (2, 0, 0, step));
    EXPECT_FALSE (p.applySequencerStepEdit (9, 16, 0, step));
    EXPECT_FALSE (p.applySequencerLaneEdit (9, 4, 0, 1));
    EXPECT_FALSE (p.applySequencerBankEdit (9, 8, pattern));
    EXPECT_FALSE (p.applySequencerBankEdit (42, 0, pattern));
    EXPECT_EQ (p.engine->publicationSequence, sequence);

    // With the pattern ring full, the whole rack goes instead, marking only this bank changed.
    SequencerPatternUpdate filler;
    filler.moduleId = 9;
    // Pushes until the ring refuses. No block is rendered from here on, so the engine cannot empty
    // the ring before the edit below.
    while (p.engine->pushSequencerPattern (filler))
    {
    }
    // Taken before the edit, so it names the snapshot that the edit is about to fill. The matching
    // sequence number below confirms that this is the one published.
    const auto& back = p.engine->backSnapshot();
    pattern.steps[1][1].note = 30;
    ASSERT_TRUE (p.applySequencerBankEdit (9, 1, pattern));
    EXPECT_TRUE (back.keepState);
    EXPECT_EQ (back.sequence, p.engine->publicationSequence);
    // Tells the engine which bank to take over anew. The vco, which the edit did not touch, must
    // not be marked.
    EXPECT_TRUE (findModule (back, 9)->bankChanged);
    EXPECT_FALSE (findModule (back, 2)->bankChanged);
    // Banks lie in an array of their own within the snapshot, and the module holds an index into
    // it.
    EXPECT_EQ (back.banks[findModule (back, 9)->bankIndex].patterns[1].steps[1][1].note, 30);
}

//==============================================================================
namespace
{
// A rig with one clip-cell, id 9, and a small WAV file on disk for it to load. The helpers ask
// about a slot's audio and its request separately, because a slot can have either without the
// other.
struct SampleProcessor
{
    SampleProcessor()
    {
        rig.install (defaultPatchWith ({ ModuleType::clipCell }));
        // Five mono samples at 8000 Hz, the same 5, 8000 and 1 that the linked references further
        // down carry. The members are built before this body runs, so the folder and the file name
        // already exist.
        writeBytes (known, makePcm16WavBytes (8000, { 0, 1000, -1000, 0, 500 }));
    }

    OrvekProcessor& processor() { return *rig.processor; }
    RackState live() { return processor().rackStore.copyState(); }
    bool hasAudio (int slot)
    {
        SampleOverview overview;
        return processor().getSampleOverview (clipCell, slot, overview);
    }
    std::optional<SampleRequest> request (int slot)
    {
        return processor().sampleAssets.getSampleRequest (clipCell, slot);
    }

    // Loads the known file into the slot and waits until it plays.
    void loadKnown (int slot)
    {
        // The ASSERT macros return from the function they are in, which must be void. A failure
        // here ends this helper but not the test that called it.
        ASSERT_TRUE (processor().requestSampleLoad (clipCell, slot, known, false));
        ASSERT_TRUE (waitForDecodes (processor().sampleAssets));
        ASSERT_EQ (request (slot)->status, SampleLoadStatus::ready);
        ASSERT_TRUE (hasAudio (slot));
    }

    // Declared first, so JUCE's initialiser inside the rig runs before the folder and file are
    // made and ends after they are gone.
    ProcessorRig rig{ 2, 2, 48000.0, 64 };
    TemporaryFolder folder;
    // Has to follow folder, since members are initialised in the order they are declared.
    juce::File known = folder.file ("known.wav");
    static constexpr std::uint32_t clipCell = 9;
};
} // namespace

// Within a document a slot's hash decides whether its audio stays. An equal hash keeps it, even
// under a new name; another hash removes it at once and loads the file again with a check.
TEST (RackActions, SameDocumentSampleSlotsFollowTheirReferences)
{
    SampleProcessor bench;
    auto& p = bench.processor();
    bench.loadKnown (0);
    bench.loadKnown (1);
    ASSERT_EQ (bench.live().findPlacement (9)->samples[0].hash, knownDigest);
    // A new load would get another id, so an equal id later shows that the finished request was
    // left alone.
    const auto firstRequest = bench.request (0)->requestId;

    // Unchanged: the asset stays and no load starts.
    p.applyRackState (bench.live(), true, false);
    EXPECT_TRUE (bench.hasAudio (0));
    EXPECT_EQ (bench.request (0)->requestId, firstRequest);
    EXPECT_EQ (p.sampleAssets.getDecodePool()->getNumJobs(), 0);

    // Only the name changes: the asset stays, a load in progress for that slot is dropped.
    {
        // Holds the decode back, so the load is still under way when the renamed rack is applied.
        // The wait comes after this scope, once the gate has let go.
        DecodeGate gate (p.sampleAssets);
        ASSERT_TRUE (p.requestSampleLoad (9, 0, bench.known, false));
        auto renamed = bench.live();
        renamed.findPlacement (9)->samples[0].name = "renamed.wav";
        p.applyRackState (renamed, true, false);
        // The request is gone, yet the slot plays on with the audio from the earlier load.
        EXPECT_FALSE (bench.request (0).has_value());
        EXPECT_TRUE (bench.hasAudio (0));
    }
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    EXPECT_EQ (bench.live().findPlacement (9)->samples[0].name, "renamed.wav"); // the stale job stored nothing

    // Another hash: the asset goes at once and a verified load starts, which finds other content.
    auto rehashed = bench.live();
    rehashed.findPlacement (9)->samples[1].hash = otherDigest;
    {
        DecodeGate gate (p.sampleAssets);
        p.applyRackState (rehashed, true, false);
        EXPECT_FALSE (bench.hasAudio (1));
        ASSERT_TRUE (bench.request (1).has_value());
        EXPECT_EQ (bench.request (1)->status, SampleLoadStatus::loading);
    }
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));
    // The path still leads to known.wav, whose content does not have the new hash. The file is
    // refused, and the audio dropped earlier does not come back.
    EXPECT_EQ (bench.request (1)->status, SampleLoadStatus::differentFile);
    EXPECT_FALSE (bench.hasAudio (1));
    EXPECT_TRUE (bench.hasAudio (0));
}

// Paths as POSIX systems write them.
#if ! JUCE_WINDOWS
namespace
{
// The home folder as the file system sees it, changed for a while.
struct ScopedHome
{
    explicit ScopedHome (const juce::File& folder)
    {
        // The value is copied into a string because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        // A HOME that was not set is removed again; setting it to an empty string would be a
        // different state.
        if (previous)
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
    }

    std::optional<std::string> previous;
};
} // namespace

// Puts the cases in the clip-cell's slots, one each, and restores them together through the saved
// bytes as a host would. A path that is not absolute on this system gets a request that ends as
// missing, without being looked up elsewhere.
TEST (RackActions, LinkedSamplesAreRequestedAgainWhenTheirLocationIsAbsoluteHere)
{
    SampleProcessor bench;
    auto& p = bench.processor();
    const auto knownPath = bench.known.getFullPathName();
    // The cases below depend on the file's path being absolute in the POSIX form.
    ASSERT_TRUE (knownPath.startsWithChar ('/'));

    struct Case
    {
        const char* name;
        // The leading number says where the path belongs, 0 for a linked file and 1 for the
        // managed folder. Path, hash and name follow, then length, sample rate and channels.
        SampleAssetReference reference;
        std::optional<SampleLoadStatus> status; // none: no request
    };
    const Case cases[] = {
        { "an absolute path", { 0, knownPath, {}, "known.wav", 5, 8000, 1 }, SampleLoadStatus::ready },
        { "an absolute path with its hash",
          { 0, knownPath, knownDigest, "known.wav", 5, 8000, 1 },
          SampleLoadStatus::ready },
        { "an absolute path with another hash",
          { 0, knownPath, otherDigest, "known.wav", 5, 8000, 1 },
          SampleLoadStatus::differentFile },
        { "an absolute path to no file",
          { 0, bench.folder.file ("gone.wav").getFullPathName(), {}, "gone.wav" },
          SampleLoadStatus::missing },
        { "a relative path", { 0, "samples/known.wav", {}, "known.wav" }, SampleLoadStatus::missing },
        { "a home-folder path is not expanded", { 0, "~/known.wav", {}, "known.wav" }, SampleLoadStatus::missing },
#if ! JUCE_WINDOWS
        { "a drive path is not absolute here",
          { 0, "C:/samples/known.wav", {}, "known.wav" },
          SampleLoadStatus::missing },
#endif
        { "a managed-folder file is not requested here", { 1, "known.wav", {}, "known.wav" }, std::nullopt },
    };

    auto rack = bench.live();
    // The index of a case is also its slot, so a new case takes the next slot and an insertion
    // shifts those after it, including slot 4 used at the end.
    for (size_t slot = 0; slot < std::size (cases); ++slot)
        rack.findPlacement (9)->samples[slot] = cases[slot].reference;
    const auto state = writePatchStream (rack);
    {
        // Were "~" expanded, it would name the known file.
        const ScopedHome home (bench.folder.path());
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
    ASSERT_TRUE (waitForDecodes (p.sampleAssets));

    for (size_t slot = 0; slot < std::size (cases); ++slot)
    {
        const auto& c = cases[slot];
        SCOPED_TRACE (c.name);
        const auto request = bench.request ((int) slot);
        // Stops the test when one side has a value and the other has none, so c.status can be
        // dereferenced after the check below.
        ASSERT_EQ (request.has_value(), c.status.has_value());
        if (! request)
            continue;
        EXPECT_EQ (request->status, *c.status);
        if (*c.status == SampleLoadStatus::missing)
        {
            EXPECT_EQ (request->message, "Sample file is missing or unavailable.");
        }
        EXPECT_EQ (bench.hasAudio ((int) slot), *c.status == SampleLoadStatus::ready);
    }

    // The same rack as a new document keeps the audio it has and requests nothing again.
    const auto again = writePatchStream (p.rackStore.copyState());
    p.setStateInformation (again.getData(), (int) again.getSize());
    EXPECT_TRUE (bench.hasAudio (0));
    EXPECT_FALSE (bench.request (0).has_value());
    // Slot 4 holds the relative path. It has no audio to keep, and its missing status is there as
    // soon as the call returns, without a wait for decodes.
    EXPECT_EQ (bench.request (4)->status, SampleLoadStatus::missing);
}

#endif

TEST (RackActions, RemovingASamplePlayerDropsItsRequestsAndRetiresItsAudio)
{
    SampleProcessor bench;
    auto& p = bench.processor();
    bench.loadKnown (0);
    // A finished request stays on record as ready, so the removal has both a request and audio to
    // clear.
    ASSERT_TRUE (bench.request (0).has_value());

    EXPECT_TRUE (p.removeModule (9));
    EXPECT_FALSE (bench.request (0).has_value());
    EXPECT_FALSE (bench.hasAudio (0));
}
