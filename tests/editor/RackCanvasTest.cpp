// The rack canvas: the refresh rule, the wood and rails, browser drops into the live rack, the
// module clipboard and the knob locks.
#include "editor/RackCanvas.h"
#include "editor/EditorFixtures.h"
#include "editor/ModulePanel.h"
#include "editor/RackGeometry.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Puts a rack into a real processor and builds the canvas on it, without an editor or a window.
// Tests call the canvas directly and compare its panels with the processor's rack.
struct CanvasRig
{
    explicit CanvasRig (RackState rack = twoModulesAndCableRack())
    {
        rig.install (std::move (rack));
        canvas = std::make_unique<RackCanvas> (*rig.processor);
    }

    // A copy taken at the moment of the call, so it has to be fetched again after each change to
    // the rack.
    RackState live() const { return rig.processor->rackStore.copyState(); }

    // The source component is null: these tests drive a drop by its description and position
    // alone.
    juce::DragAndDropTarget::SourceDetails drag (const juce::String& description, juce::Point<int> at)
    {
        return { description, nullptr, at };
    }

    // Declared before the canvas, so the processor is destroyed after the canvas that uses it.
    ProcessorRig rig;
    std::unique_ptr<RackCanvas> canvas;
};

// The addresses serve to compare identity across a refresh. The canvas owns the panels, so after a
// rebuild these pointers must not be followed.
std::vector<RackCanvas::ModulePanel*> panelPointers (const RackCanvas& canvas)
{
    std::vector<RackCanvas::ModulePanel*> result;
    for (auto& panel : canvas.panels)
        result.push_back (panel.get());
    return result;
}
} // namespace

TEST (RackCanvas, BuildsOnePanelPerPlacementAtItsGridPlace)
{
    CanvasRig c;
    const auto rack = c.live();
    EXPECT_EQ (c.canvas->getBounds(), rackCanvasBounds (rack.columns, rack.rows));
    ASSERT_EQ (c.canvas->panels.size(), 2u);
    // Panels stand in the same order as the placements, so one index serves both lists.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& p = rack.placements[i];
        EXPECT_EQ (c.canvas->panels[i]->placement.id, p.id);
        EXPECT_EQ (c.canvas->panels[i]->getBounds(),
                   modulePanelBounds (p.column, p.row, (int) getModuleDescriptor (p.type).widthHp));
    }

    // An empty rack: the canvas keeps its size, no panels.
    CanvasRig empty (RackState{});
    EXPECT_TRUE (empty.canvas->panels.empty());
    // 16 pixels for each column plus 56, which is the 28-pixel margin on both sides.
    EXPECT_EQ (empty.canvas->getWidth(), RackState{}.columns * 16 + 56);
}

TEST (RackCanvas, RefreshKeepsPanelsForValueChangesAndRebuildsForNewOrder)
{
    CanvasRig c;
    const auto before = panelPointers (*c.canvas);
    // The mark tells old panels from new ones even if a rebuilt panel happens to get the address
    // of a deleted one.
    for (auto* panel : before)
        panel->getProperties().set ("first build", true);

    ASSERT_TRUE (c.rig.processor->setModuleParameter (vcoId, 0, 0.5f));
    c.canvas->refreshFromProcessor();
    EXPECT_EQ (panelPointers (*c.canvas), before);
    // Keeping the panel is not enough: its own copy of the placement has to take on the new value
    // too.
    EXPECT_EQ (c.canvas->panels[0]->placement.parameters[0], c.live().placements[0].parameters[0]);

    // Moving a module re-appends it: another order rebuilds every panel.
    {
        // The state is edited directly, so the store's mutex is held by hand. The block ends
        // before the refresh, which has to read the same store.
        const std::scoped_lock lock (c.rig.processor->rackStore.mutex);
        auto& placements = c.rig.processor->rackStore.state.placements;
        // Rotating by one turns VCO, VCF into VCF, VCO: the same modules with the same ids, in
        // another order only.
        std::rotate (placements.begin(), placements.begin() + 1, placements.end());
        // A direct edit bypasses the processor's own methods, so the revision has to be counted up
        // here as well.
        ++c.rig.processor->rackStore.revision;
    }
    // Set by hand so that the end of the test can see the rebuild clearing it.
    c.canvas->cableDrag.active = true;
    c.canvas->refreshFromProcessor();
    ASSERT_EQ (c.canvas->panels.size(), 2u);
    EXPECT_EQ (c.canvas->panels[0]->placement.id, vcfId);
    for (auto& panel : c.canvas->panels)
        EXPECT_FALSE (panel->getProperties().contains ("first build"));
    EXPECT_FALSE (c.canvas->cableDrag.active); // a rebuild ends a cable gesture
}

TEST (RackCanvas, PaintsWoodRailsHolesAndTheBed)
{
    CanvasRig c (oneModuleRack());
    // Without panels the bare rack shows; sample known points.
    c.canvas->panels.clear();
    // The image starts cleared to black, so the checks for bright pixels cannot pass on leftover
    // memory.
    juce::Image image (juce::Image::RGB, c.canvas->getWidth(), c.canvas->getHeight(), true);
    {
        juce::Graphics g (image);
        c.canvas->paint (g);
    }
    const auto wood = image.getPixelAt (10, 200);
    EXPECT_GT (wood.getRed(), wood.getBlue() + 40); // warm wood in the margin
    const auto bed = image.getPixelAt (600, 200);
    EXPECT_LT (bed.getBrightness(), 0.06f); // 0xff090a0b panel bed
    // 28 is the top margin and 11 the depth into the rail, which gives y = 39.
    const auto strip = image.getPixelAt (600, 28 + 11);
    EXPECT_GT (strip.getBrightness(), 0.55f); // the bright rail strip
    // 36 is the margin plus half a column, so holes sit at column centres; this one is at x = 116,
    // in column 5 counted from 0.
    const auto hole = image.getPixelAt (36 + 16 * 5, 28 + 12);
    EXPECT_LT (hole.getBrightness(), 0.1f); // a screw hole in the strip
    // Row 0 covers y 28 to 436, so y = 423 is still inside it, near its lower edge.
    const auto lowerRail = image.getPixelAt (600, 412 + 11);
    EXPECT_GT (lowerRail.getBrightness(), 0.55f);
}

TEST (RackCanvas, DropInsertsADefaultModuleAsOneUndoStep)
{
    CanvasRig c;
    const auto before = c.live();
    const auto undoDepth = c.rig.processor->undoEntries().size();
    const auto type = ModuleType::matrixSequencer;
    // A browser drag carries the type as a number after "module:". Other prefixes, such as the
    // cable below, are turned away.
    const auto description = juce::String ("module:") + juce::String ((int) type);

    ASSERT_TRUE (c.canvas->isInterestedInDragSource (c.drag (description, {})));
    EXPECT_FALSE (c.canvas->isInterestedInDragSource (c.drag ("cable:1", {})));
    c.canvas->itemDragEnter (c.drag (description, { 30, 500 }));
    EXPECT_TRUE (c.canvas->dropTypeValid && c.canvas->dropPreviewShown);
    // x = 76 is 48 pixels past the margin, so column 3. y = 441 is 5 pixels into the second row,
    // so row 1. The drop's own position counts, not the one given on entering.
    c.canvas->itemDropped (c.drag (description, { 28 + 16 * 3, 28 + 408 + 5 }));
    EXPECT_FALSE (c.canvas->dropPreviewShown);

    const auto after = c.live();
    ASSERT_EQ (after.placements.size(), before.placements.size() + 1);
    const auto& added = after.placements.back();
    // The new module takes the id that was next in line, and the counter moves on so that no later
    // module gets it again.
    EXPECT_EQ (added.id, before.nextModuleId);
    EXPECT_EQ (after.nextModuleId, before.nextModuleId + 1);
    EXPECT_EQ (added.type, type);
    EXPECT_EQ ((added.column), 3);
    EXPECT_EQ (added.row, 1);
    ASSERT_NE (added.sequencerBank, nullptr); // a matrix sequencer gets its default bank
    const auto& descriptor = getModuleDescriptor (type);
    for (size_t i = 0; i < descriptor.parameters.size(); ++i)
        EXPECT_EQ (added.parameters[i], descriptor.parameters[i].defaultValue) << i;
    EXPECT_EQ (c.rig.processor->undoEntries().size(), undoDepth + 1);
    // No refresh is called here, so the drop itself has to bring the panels up to date.
    EXPECT_EQ (c.canvas->panels.size(), after.placements.size());
}

TEST (RackCanvas, DropOntoModulesMovesRightAndGrowsTheRack)
{
    CanvasRig c;
    // Onto the VCO: past it (and past the VCF when that is in the way), same as the preview.
    const juce::Point<int> onVco (28 + 16 * 3, 100);
    // Worked out before the drop: afterwards the new module would occupy the place, and the
    // preview would move on past it.
    const auto preview = makeDropPreview (c.canvas->rack, ModuleType::vca, onVco.toFloat());
    c.canvas->itemDropped (c.drag ("module:3", onVco));
    EXPECT_EQ (c.live().placements.back().column, preview.column);

    // At the right edge the rack grows to column + HP + 2.
    const int columns = c.live().columns;
    // The drop lands on the last column, where a module wider than one column cannot fit without
    // more room.
    c.canvas->itemDropped (c.drag ("module:3", { 28 + 16 * (columns - 1), 100 }));
    const auto rack = c.live();
    const auto& edge = rack.placements.back();
    // The two extra columns stay free to the right of the new module.
    EXPECT_EQ (rack.columns, edge.column + (int) getModuleDescriptor (ModuleType::vca).widthHp + 2);
}

TEST (RackCanvas, RefusedDropsChangeNothing)
{
    RackState full;
    full.columns = 240;
    full.rows = 8;
    // Two modules of this type reach its limit before the first drop, in a rack with plenty of
    // free space, so the refusal cannot come from a lack of room.
    for (int i = 0; i < 2; ++i)
        addDefaultPatchModule (full, (std::uint32_t) i + 1, ModuleType::grainCitadel, 0, i);
    // Ids 1 and 2 were given by hand, so the counter has to be set past them; otherwise a drop
    // could hand out an id already in use.
    full.nextModuleId = 3;
    CanvasRig c (full);
    const auto revision = c.rig.processor->rackStore.getRevision();
    const auto undoDepth = c.rig.processor->undoEntries().size();

    c.canvas->itemDropped (c.drag ("module:90", { 100, 100 })); // the type's limit of 2
    c.canvas->itemDropped (c.drag ("module:97", { 100, 100 })); // no such type
    // With no digits after the colon the number reads as 0, which is a real type, so this drop is
    // accepted.
    c.canvas->itemDropped (c.drag ("module:", { 100, 900 }));   // type 0 is fine
    // Two modules plus the one accepted drop make three, and the single undo step below shows that
    // the refused drops left none.
    EXPECT_EQ (c.live().placements.size(), 3u);
    EXPECT_EQ (c.rig.processor->undoEntries().size(), undoDepth + 1);
    EXPECT_GT (c.rig.processor->rackStore.getRevision(), revision);
}

TEST (RackCanvas, ClipboardCopyCutPasteAndDuplicate)
{
    CanvasRig c;
    EXPECT_FALSE (c.canvas->pasteClipboardNextTo (vcfId)); // nothing copied yet
    // No module has id 99. The failed copy must leave the clipboard empty, not partly filled.
    EXPECT_FALSE (c.canvas->copyModuleToClipboard (99, true));
    EXPECT_FALSE (c.canvas->clipboard.has_value());

    ASSERT_TRUE (c.canvas->copyModuleToClipboard (vcoId, true));
    ASSERT_EQ (c.canvas->clipboard->cables.size(), 1u);
    EXPECT_TRUE (c.canvas->clipboard->withCables);

    // Cut with cables, then paste next to the VCF: the cable to the VCF comes back.
    ASSERT_TRUE (c.canvas->cutModuleToClipboard (vcoId, true));
    // The cut takes the module and its cable out of the rack; from here on the clipboard holds the
    // only copy of both.
    auto rack = c.live();
    ASSERT_EQ (rack.placements.size(), 1u);
    EXPECT_TRUE (rack.cables.empty());
    ASSERT_TRUE (c.canvas->pasteClipboardNextTo (vcfId));
    rack = c.live();
    ASSERT_EQ (rack.placements.size(), 2u);
    // Both references point into the local copy, so rack must not be assigned again while they are
    // in use.
    const auto& pasted = rack.placements.back();
    const auto& vcf = *rack.findPlacement (vcfId);
    // A pasted module gets a new id even though the original is gone, so the stored cable has to
    // be moved over to it.
    EXPECT_NE (pasted.id, vcoId);
    EXPECT_EQ (pasted.type, ModuleType::vco);
    // The 1 keeps at least one free column between the two modules.
    EXPECT_GE (pasted.column, vcf.column + (int) getModuleDescriptor (ModuleType::vcf).widthHp + 1);
    ASSERT_EQ (rack.cables.size(), 1u);
    EXPECT_EQ (rack.cables[0].source, pasted.id);
    EXPECT_EQ (rack.cables[0].target, vcfId);

    // Duplicate without cables leaves the clipboard alone.
    const auto clipboardModule = c.canvas->clipboard->placement.id;
    ASSERT_TRUE (c.canvas->duplicateModuleNextTo (vcfId, false));
    EXPECT_EQ (c.live().placements.size(), 3u);
    EXPECT_EQ (c.live().cables.size(), 1u);
    // The clipboard still holds the VCO although the VCF was duplicated, so a later paste gives
    // what the user last copied.
    EXPECT_EQ (c.canvas->clipboard->placement.id, clipboardModule);
    EXPECT_FALSE (c.canvas->duplicateModuleNextTo (12345, true));
    EXPECT_EQ (c.canvas->panels.size(), 3u);

    // Paste still works after the copied module is gone, but not next to a missing module.
    EXPECT_FALSE (c.canvas->pasteClipboardNextTo (vcoId));
}

TEST (RackCanvas, KnobLocksFromMorphAndFixedMacroRanges)
{
    auto rack = twoModulesAndCableRack();
    // Builds the part of the tooltip that is there with or without a lock: the label, then " | "
    // and the unit if there is one. The reason for a lock comes after it.
    const auto label = [] (int p)
    {
        const auto d = *getParameterDescriptor (ModuleType::vco, p);
        return juce::String (d.label) + (juce::String (d.unit).isNotEmpty() ? " | " + juce::String (d.unit) : "");
    };
    // Parameter 1 captured in scenes A and B, parameter 2 a macro target with min == max.
    for (int s : { 0, 1 })
        rack.workshop.scenes[(size_t) s].controls.push_back ({ vcoId, ModuleType::vco, 1, 0.5f });
    // With both ends at 0.4 the macro can only ever give that one value, so turning the knob would
    // have no effect.
    rack.workshop.macros[3].targets.push_back ({ vcoId, ModuleType::vco, 2, 0.4f, 0.4f, 1.0f });

    struct Case
    {
        bool morphOn;
        int parameter;
        bool enabled;
        const char* suffix;
    };
    for (auto c :
         std::vector<Case>{ { false, 0, true, "" },
                            { false, 1, true, "" },
                            { true, 1, false, " | Scene morph owns this control. Disable morph in Workshop to edit." },
                            { false, 2, false, " | Fixed macro range. Edit the mapping in Workshop." },
                            { true, 0, true, "" } })
    {
        // Only this switch changes between cases. Parameter 1 shows that being captured in a scene
        // does not lock a knob until morph is on, while parameter 2 is locked with morph off.
        rack.workshop.morphEnabled = c.morphOn;
        const auto lock = knobLockFor (rack, vcoId, ModuleType::vco, c.parameter);
        EXPECT_EQ (lock.enabled, c.enabled) << c.parameter << " morph " << c.morphOn;
        EXPECT_EQ (lock.tooltip, label (c.parameter) + c.suffix) << c.parameter;
    }

    // The canvas applies the locks to the panel's knobs on every refresh.
    rack.workshop.morphEnabled = true;
    CanvasRig c (rack);
    auto& knobs = c.canvas->panels[0]->knobs;
    // Stops the test before the indexing below could run past the end.
    ASSERT_GT (knobs.size(), 2u);
    // Asked of the installed rack instead of written as a constant, so the knob is compared with
    // what the processor really holds.
    const bool expectedMorphLock = c.live().workshop.isMorphControlled (vcoId, 1);
    EXPECT_EQ (knobs[1]->isEnabled(), ! expectedMorphLock);
    EXPECT_FALSE (knobs[2]->isEnabled());
    EXPECT_TRUE (knobs[0]->isEnabled());
}
