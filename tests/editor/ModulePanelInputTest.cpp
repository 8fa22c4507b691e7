// Mouse input on module panels (dragging modules with snapping, Shift+click, the sequencer's
// SOURCE switch) and the module context menu: its entries and what each result does to the rack,
// the undo list and the engine.
#include "editor/EditorSeams.h"
#include "editor/ModuleContextMenu.h"
#include "editor/PanelFixtures.h"
#include "editor/RackGeometry.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Drags a panel by its title from the press point by an offset in canvas pixels.
void dragPanel (RackCanvas& canvas, RackCanvas::ModulePanel& panel, juce::Point<float> offset)
{
    // The point is in panel coordinates and lies in the title area; a press at y 200 would not
    // start a drag.
    const juce::Point<float> press{ 20.0f, 20.0f };
    panel.mouseDown (mouseAt (panel, press, leftButton));
    // Each drag event is relative to the panel where it is at that moment.
    const auto startOnCanvas = canvas.getLocalPoint (&panel, press);
    // The drag goes halfway and then all the way. For an offset of 53 pixels the mouse is at 26.5
    // and then 53 from its start on the canvas.
    for (float f : { 0.5f, 1.0f })
    {
        const auto target = panel.getLocalPoint (&canvas, startOnCanvas + offset * f);
        panel.mouseDrag (mouseAt (panel, target, leftButton, 1, press));
    }
    // The release repeats the full offset with no button held, converted again because the panel
    // has moved since the press.
    panel.mouseUp (mouseAt (panel, panel.getLocalPoint (&canvas, startOnCanvas + offset), {}, 1, press));
}

struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Every entry of a menu and its submenus, in order.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    // The second argument makes the iterator descend into submenus, so nested entries land in the
    // same flat list.
    juce::PopupMenu::MenuItemIterator it (menu, true);
    while (it.next())
    {
        const auto& item = it.getItem();
        // JUCE gives separators, headers and other items that cannot be chosen the id 0, so they
        // are left out of the list.
        if (item.itemID != 0)
            entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return entries;
}

// The result points into the vector passed in, so that vector must be kept in a variable while the
// entry is used. An absent id gives nullptr.
const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
{
    for (const auto& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

RackState grainRack()
{
    auto rack = oneModuleRack();
    // The grain citadel is added last, so it is the back of the placements here and its panel is
    // the back of the canvas list.
    addDefaultPatchModule (rack, 9, ModuleType::grainCitadel, 30, 0);
    rack.nextModuleId = 10;
    return rack;
}
} // namespace

TEST (ModulePanelInput, DraggingATitleSnapsTheModuleToTheNearestCell)
{
    struct Case
    {
        const char* name;
        juce::Point<float> offset;
        int column, row;
        // Says whether the drop adds an undo step. Snapping back to the starting cell after a
        // small movement does not.
        bool undoStep;
    };
    // A column is 16 pixels wide and the module starts at column 20: 53 pixels is 3.3 columns and
    // lands on 23, 7 pixels is under half a column and stays. Downwards, 150 pixels stays on row 0
    // and 250 reaches row 1. Drops outside the rack are clamped to its edge. The drop to the far
    // left goes to row 1, where the VCO at column 2 of row 0 is not in the way.
    const Case cases[] = {
        { "three columns right", { 3 * 16 + 5.0f, 0.0f }, 23, 0, true },
        { "less than half a cell", { 7.0f, 150.0f }, 20, 0, false },
        { "more than half a row down", { 0.0f, 250.0f }, 20, 1, true },
        { "below the last row", { 0.0f, 2000.0f }, 20, 1, true },
        { "above the first row", { 0.0f, -900.0f }, 20, 0, true },
        { "left of the first column", { -1000.0f, 408.0f }, 0, 1, true },
    };
    PanelRig r;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh rack for each case puts the VCF back at column 20 and in second place, so no
        // case depends on the one before.
        r.rig.install (twoModulesAndCableRack());
        r.canvas->refreshFromProcessor();
        // Both baselines are taken after the install, so that loading the rack does not count as
        // an effect of the drag.
        const auto revision = r.rig.processor->rackStore.getRevision();
        const auto undo = r.undoCount();
        dragPanel (*r.canvas, r.panel (1), c.offset); // the VCF at column 20

        const auto live = r.live();
        // Stops before back is called on a list that may be empty.
        ASSERT_EQ (live.placements.size(), 2u);
        // Released modules always move to the end of the list, and the revision moves.
        EXPECT_EQ (live.placements.back().id, vcfId);
        EXPECT_EQ (live.placements.back().column, c.column);
        EXPECT_EQ (live.placements.back().row, c.row);
        // The revision grows even for the drop that snaps back, because moving the module to the
        // end of the list is itself a change to the rack.
        EXPECT_GT (r.rig.processor->rackStore.getRevision(), revision);
        EXPECT_EQ (r.undoCount(), undo + (c.undoStep ? 1u : 0u));
        // The rebuilt panels sit on the grid again, and the cable is untouched.
        EXPECT_EQ (r.canvas->panels.back()->placement.id, vcfId);
        // The panel is fetched again from the canvas, since the one that was dragged has been
        // replaced by the rebuild.
        EXPECT_EQ (r.canvas->panels.back()->getBounds(),
                   modulePanelBounds (c.column, c.row, (int) getModuleDescriptor (ModuleType::vcf).widthHp));
        EXPECT_EQ (live.cables.size(), 1u);
    }
}

TEST (ModulePanelInput, ADroppedModuleNeverOverlapsAndWidensTheRack)
{
    PanelRig r;
    // The VCF dropped onto the VCO's columns is pushed right past it.
    dragPanel (*r.canvas, r.panel (1), { -18 * 16.0f, 0.0f });
    // The rack is kept in a named copy because the references below point into it. Modules are
    // found by id, as the drop changes their order.
    const auto live = r.live();
    const auto& vco = *live.findPlacement (vcoId);
    const auto& vcf = *live.findPlacement (vcfId);
    // The drop aims at column 20 - 18 = 2, the VCO's own column, so the first free place begins
    // where the VCO's width ends.
    EXPECT_GE (vcf.column, vco.column + (int) getModuleDescriptor (ModuleType::vco).widthHp);

    // Far to the right: the rack grows to hold it with two HP to spare.
    PanelRig wide;
    dragPanel (*wide.canvas, wide.panel (1), { 100 * 16.0f, 0.0f });
    const auto grown = wide.live();
    // Column 20 plus 100 columns of movement gives 120, with no clamp on the right side.
    EXPECT_EQ (grown.findPlacement (vcfId)->column, 120);
    EXPECT_EQ (grown.columns, 120 + (int) getModuleDescriptor (ModuleType::vcf).widthHp + 2);
}

TEST (ModulePanelInput, PressesBelowTheTitleAndShiftClicksAwayFromCablesDoNotMoveTheModule)
{
    PanelRig r;
    auto& panel = r.panel (0);
    // This press must leave no drag behind, or the check after the Shift+click would pass without
    // that click having started one.
    panel.mouseDown (mouseAt (panel, { 20.0f, 200.0f }, leftButton));
    EXPECT_FALSE (panel.moduleDragActive);

    // Shift+click with no cable near: falls through to a drag start in the title area.
    const auto cableColour = r.live().cables[0].colour;
    panel.mouseDown (mouseAt (panel, { 20.0f, 20.0f }, leftButton.withFlags (juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (panel.moduleDragActive);
    EXPECT_EQ (r.live().cables[0].colour, cableColour);
}

TEST (ModulePanelInput, ShiftClickOnACableOverThePanelRecoloursIt)
{
    PanelRig r;
    const auto& vcoPanel = r.panel (0);
    // The cable leaves from the VCO's first output jack: click on its plug.
    auto& out = r.jack (0, 0, true);
    // The jack's centre is converted from the jack's own coordinates to the panel's, because the
    // event is sent to the panel.
    const auto onPanel = vcoPanel.getLocalPoint (&out, out.getLocalBounds().toFloat().getCentre());
    const auto colour = r.live().cables[0].colour;
    const auto undo = r.undoCount();
    // The press goes straight to the panel and bypasses the jack, so it is the panel that has to
    // find the cable under the point.
    r.panel (0).mouseDown (mouseAt (r.panel (0), onPanel, leftButton.withFlags (juce::ModifierKeys::shiftModifier)));
    // Colours are numbered 0 to 5 and the last wraps round: 5 becomes (5 + 1) % 6 = 0.
    EXPECT_EQ (r.live().cables[0].colour, (colour + 1) % 6);
    EXPECT_EQ (r.undoCount(), undo + 1);
}

TEST (ModulePanelInput, TheSequencerSourceSwitchFlipsSourceAsOneStep)
{
    RackState rack;
    addDefaultPatchModule (rack, 3, ModuleType::matrixSequencer, 0, 0);
    rack.nextModuleId = 4;
    PanelRig r (rack);
    auto& panel = r.panel (0);
    const auto before = r.live().placements[0].parameters[0];
    const auto undo = r.undoCount();
    // The point 60, 45 lies on the SOURCE switch, while 200, 20 further down is in the title but
    // off the switch.
    panel.mouseDown (mouseAt (panel, { 60.0f, 45.0f }, leftButton));
    EXPECT_EQ (r.undoCount(), undo + 1);
    EXPECT_EQ (r.live().placements[0].parameters[0], before >= 0.5f ? 0.0f : 1.0f);
    EXPECT_EQ (panel.placement.parameters[0], before >= 0.5f ? 0.0f : 1.0f);
    // The switch uses up the press, so flipping it cannot also begin to move the module.
    EXPECT_FALSE (panel.moduleDragActive);
    // Outside the switch the title still drags.
    panel.mouseDown (mouseAt (panel, { 200.0f, 20.0f }, leftButton));
    EXPECT_TRUE (panel.moduleDragActive);
}

TEST (ModuleContextMenu, EntriesFollowTheClipboardCablesAndType)
{
    const auto rack = twoModulesAndCableRack();
    auto entries = entriesOf (makeModuleContextMenu (rack, vcoId, false));
    std::vector<int> ids;
    for (const auto& e : entries)
        ids.push_back (e.id);
    EXPECT_EQ (ids, (std::vector<int>{ 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ (findEntry (entries, 4)->text, "Cut module with cables");
    // Whether Paste is enabled depends on the last argument, the clipboard flag, and not on the
    // rack.
    EXPECT_FALSE (findEntry (entries, moduleMenu::paste)->enabled);
    EXPECT_TRUE (findEntry (entries, moduleMenu::disconnectAll)->enabled);
    const auto withClipboard = entriesOf (makeModuleContextMenu (rack, vcoId, true));
    EXPECT_TRUE (findEntry (withClipboard, moduleMenu::paste)->enabled);
    const auto uncabled = entriesOf (makeModuleContextMenu (oneModuleRack(), vcoId, false));
    EXPECT_FALSE (findEntry (uncabled, moduleMenu::disconnectAll)->enabled);
    // An id that is not in the rack gives an empty menu, even with something on the clipboard.
    EXPECT_EQ (makeModuleContextMenu (rack, 77, true).getNumItems(), 0);

    auto grain = grainRack();
    auto& p = grain.placements.back().parameters;
    // Parameter values select the ticked entries by offset: 2 in parameter 21 ticks 1000 + 2, and
    // 3 in parameter 20 ticks 1010 + 3. Parameter 30 is a switch with the single entry 1020.
    p[21] = 2.0f;
    p[20] = 3.0f;
    p[30] = 1.0f;
    const auto grainEntries = entriesOf (makeModuleContextMenu (grain, 9, false));
    // The module's own entries come before the common ones.
    EXPECT_EQ (grainEntries.front().id, 1000);
    EXPECT_TRUE (findEntry (grainEntries, 1002)->ticked);
    EXPECT_FALSE (findEntry (grainEntries, 1001)->ticked);
    EXPECT_EQ (findEntry (grainEntries, 1013)->text, "8 s");
    EXPECT_TRUE (findEntry (grainEntries, 1013)->ticked);
    EXPECT_TRUE (findEntry (grainEntries, 1020)->ticked);
    EXPECT_EQ (findEntry (grainEntries, 1035)->text, "100 Hz");
    EXPECT_EQ (findEntry (grainEntries, 1040)->text, "Save audio to selected bank");
    // These ids are 1100 plus a parameter index, so 1120 shows the label of parameter 20. The
    // range ends at index 31, which is why 1131 exists and 1132 does not.
    EXPECT_EQ (findEntry (grainEntries, 1120)->text,
               getModuleDescriptor (ModuleType::grainCitadel).parameters[20].label);
    EXPECT_NE (findEntry (grainEntries, 1131), nullptr);
    EXPECT_EQ (findEntry (grainEntries, 1132), nullptr);
}

TEST (ModuleContextMenu, ClipboardEntriesCopyCutPasteAndDuplicate)
{
    PanelRig r;
    auto& canvas = *r.canvas;
    const auto undo = r.undoCount();
    // Cutting removes the module and its cable in one undo step and also fills the clipboard that
    // the paste below needs.
    canvas.handleModuleMenuResult (vcfId, moduleMenu::cutWithCables);
    EXPECT_EQ (r.live().placements.size(), 1u);
    EXPECT_TRUE (r.live().cables.empty());
    EXPECT_EQ (r.undoCount(), undo + 1);
    ASSERT_TRUE (canvas.clipboard.has_value());

    // Pasting next to the VCO re-creates the cable to it.
    canvas.handleModuleMenuResult (vcoId, moduleMenu::paste);
    auto live = r.live();
    ASSERT_EQ (live.placements.size(), 2u);
    EXPECT_EQ (live.placements[1].type, ModuleType::vcf);
    // The paste lands to the right of the clicked module with one column free: column 2, plus the
    // VCO's width, plus 1.
    EXPECT_EQ (live.placements[1].column, 2 + (int) getModuleDescriptor (ModuleType::vco).widthHp + 1);
    ASSERT_EQ (live.cables.size(), 1u);
    // The other end of the cable was never on the clipboard; it is found again in the rack by the
    // VCO's id.
    EXPECT_EQ (live.cables[0].source, vcoId);
    EXPECT_EQ (r.canvas->panels.size(), 2u);

    canvas.handleModuleMenuResult (vcoId, moduleMenu::duplicate);
    EXPECT_EQ (r.live().placements.size(), 3u);
    // Plain duplicate copies the module alone, so the cable count stays at 1.
    EXPECT_EQ (r.live().cables.size(), 1u);

    // A dismissed menu and a vanished module do nothing.
    const auto revision = r.rig.processor->rackStore.getRevision();
    // JUCE reports 0 when a popup menu is closed without a choice.
    canvas.handleModuleMenuResult (vcoId, 0);
    canvas.handleModuleMenuResult (77, moduleMenu::copy);
    canvas.handleModuleMenuResult (77, moduleMenu::duplicateWithCables);
    // Comparing revisions also catches a write that would leave the module count and the undo list
    // as they were.
    EXPECT_EQ (r.rig.processor->rackStore.getRevision(), revision);
}

TEST (ModuleContextMenu, DisconnectAndDeleteAreOneStepEach)
{
    PanelRig r;
    auto& canvas = *r.canvas;
    const auto undo = r.undoCount();
    canvas.handleModuleMenuResult (vcfId, moduleMenu::disconnectAll);
    EXPECT_TRUE (r.live().cables.empty());
    EXPECT_EQ (r.undoCount(), undo + 1);
    // The newest entry is the rack from before the disconnect, so it still has the cable.
    EXPECT_EQ (r.rig.processor->undoEntries().back().state.cables.size(), 1u);
    // Nothing left to disconnect: no step.
    canvas.handleModuleMenuResult (vcfId, moduleMenu::disconnectAll);
    EXPECT_EQ (r.undoCount(), undo + 1);

    canvas.handleModuleMenuResult (vcoId, moduleMenu::remove);
    EXPECT_EQ (r.live().placements.size(), 1u);
    EXPECT_EQ (r.canvas->panels.size(), 1u);
    // Two steps in total: the first disconnect and the removal. The repeated disconnect added
    // none.
    EXPECT_EQ (r.undoCount(), undo + 2);
}

TEST (ModuleContextMenu, GrainCitadelEntriesSetTheirParameters)
{
    struct Case
    {
        int id;
        int parameter;
        float value;
    };
    // The values for 1003 and 1011 are the last digit of the id, but 1033 stores 25, the value
    // that its entry stands for. The last two are pulses, so the value left behind is 0.
    const Case cases[] = { { 1003, 21, 3.0f },  { 1011, 20, 1.0f }, { 1020, 30, 1.0f },
                           { 1033, 29, 25.0f }, { 1040, 27, 0.0f }, { 1041, 28, 0.0f } };
    PanelRig r (grainRack());
    for (const auto& c : cases)
    {
        r.rig.install (grainRack());
        r.canvas->refreshFromProcessor();
        // Entry 1020 flips parameter 30, so it is put at 0 first to make 1 the expected result.
        // The undo count is read afterwards and leaves this write out.
        r.rig.processor->setModuleParameter (9, 30, 0.0f);
        const auto undo = r.undoCount();
        r.canvas->handleModuleMenuResult (9, c.id);
        EXPECT_EQ (r.live().findPlacement (9)->parameters[(size_t) c.parameter], c.value) << c.id;
        // For the two pulse entries the final 0 would look the same if nothing had happened, so
        // the extra undo step is what shows they acted.
        EXPECT_EQ (r.undoCount(), undo + 1) << c.id;
        EXPECT_EQ (r.canvas->panels.back()->placement.parameters[(size_t) c.parameter], c.value) << c.id;
    }

    // The bank entries are one rising edge: the engine sees 1 then 0, so SAVE and RELOAD rest at 0.
    const auto save = grainCitadelMenuChange (grainRack().placements.back(), moduleMenu::grainSave);
    ASSERT_TRUE (save.has_value());
    // The change carries the high value 1 together with a pulse flag, and the return to 0 is left
    // to whoever applies it.
    EXPECT_TRUE (save->pulse);
    EXPECT_EQ (save->value, 1.0f);

    // Ids past the table, and grain ids on another type, change nothing.
    const auto revision = r.rig.processor->rackStore.getRevision();
    // 1050 lies between the grain entries and the parameter entries and belongs to neither. The
    // next call sends a real grain id to the VCO, which has no such entry.
    r.canvas->handleModuleMenuResult (9, 1050);
    r.canvas->handleModuleMenuResult (vcoId, 1001);
    EXPECT_EQ (r.rig.processor->rackStore.getRevision(), revision);
}

TEST (ModuleContextMenu, ARightClickOnAPanelOpensItsMenuAndTheResultActs)
{
    auto r = std::make_unique<PanelRig>();
    int shown = 0;
    std::vector<MenuEntry> entries;
    std::function<void (int)> choose;
    ScopedEditorSeam<PopupMenuLauncher> menus (
        &EditorSeams::showPopupMenu,
        [&] (juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> callback)
        {
            ++shown;
            // The entries are copied while the launcher runs, since the menu is handed over by
            // reference and may not outlive the call.
            entries = entriesOf (menu);
            choose = std::move (callback);
        });

    // Below the title, away from the controls.
    auto& panel = r->panel (1);
    panel.mouseDown (mouseAt (panel, { 4.0f, 120.0f }, rightButton));
    // Stops if no menu was shown, because choose would then be empty and calling it would throw.
    ASSERT_EQ (shown, 1);
    EXPECT_EQ (entries.size(), 9u);
    EXPECT_FALSE (panel.moduleDragActive);

    // The choice removes the module whose panel opened the menu, so the panel reference must not
    // be used after this call.
    choose (moduleMenu::remove);
    EXPECT_EQ (r->live().placements.size(), 1u);
    EXPECT_EQ (r->canvas->panels.size(), 1u);

    // A result that arrives after the canvas is gone does nothing.
    r->panel (0).mouseDown (mouseAt (r->panel (0), { 4.0f, 120.0f }, rightButton));
    ASSERT_EQ (shown, 2);
    // The canvas is destroyed on its own while the processor stays, so the rack can still be read
    // to show that the late choice removed nothing.
    r->canvas.reset();
    choose (moduleMenu::remove);
    EXPECT_EQ (r->live().placements.size(), 1u);
}
