// Binding the Rack Controls from menus against a real processor: the texts of targets and rows,
// the parameter menu and the target menu as shown, what their choices do (and what the processor
// refuses), and the automation map panel following the rack and the host's values.
#include "editor/EditorFixtures.h"
#include "editor/HostControlMenus.h"
#include "editor/HostControlPanel.h"
#include "editor/MenuCapture.h"
#include "editor/OrvekEditor.h"
#include "editor/PatchMenu.h"
#include "editor/PanelFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t multipleId = 3;
constexpr std::uint8_t vcoLevel = 4, vcoPulseWidth = 2;

// ORVEK VCO #1, CASCADE VCF #2 and a MULTIPLE #3, which has no parameters.
RackState mapRack()
{
    auto rack = twoModulesAndCableRack();
    addDefaultPatchModule (rack, multipleId, ModuleType::multiple, 40, 0);
    rack.nextModuleId = multipleId + 1;
    return rack;
}

struct MapRig
{
    explicit MapRig (RackState rack = mapRack()) { rig.install (std::move (rack)); }
    OrvekProcessor& p() { return *rig.processor; }
    HostControlSlot slot (int k) { return p().getCurrentRack().hostControls[(size_t) k]; }
    // The module as a panel of the live rack shows it.
    ShownModule shown (std::uint32_t id)
    {
        const auto rack = p().getCurrentRack();
        return ShownModule::of (*rack.findPlacement (id), rack.document);
    }

    MenuCapture menus;
    ProcessorRig rig;
    juce::Component target; // a knob stand-in the menus are shown next to
};

MenuModel submenuItems (const MenuModel& menu, const juce::String& title)
{
    for (const auto& entry : menu)
        if (entry.kind == MenuEntry::Kind::submenu && entry.text == title)
            return entry.children;
    ADD_FAILURE() << "no submenu " << title;
    return {};
}
} // namespace

TEST (HostControlMap, TargetAndRowTexts)
{
    auto rack = mapRack();
    auto slotFor = [] (std::uint32_t module, ModuleType type, std::uint8_t parameter, bool reserved, float value)
    { return HostControlSlot{ module, type, parameter, reserved, value, 1 }; };

    const struct
    {
        HostControlSlot slot;
        const char* target;
        const char* status; // of row 05
    } cases[] = {
        { slotFor (0, ModuleType::midiCv, 0, false, 0.0f), "Unassigned", "Choose a module parameter" },
        { slotFor (0, ModuleType::vco, 4, true, 0.3f), "Unassigned", "Previously assigned control - currently inactive" },
        { slotFor (vcoId, ModuleType::vco, vcoLevel, true, 0.425f), "ORVEK VCO #1 / LEVEL", "Rack Control 05  |  42.50%" },
        // The type comes from the placement, not from the slot.
        { slotFor (vcfId, ModuleType::vco, 1, true, 1.0f), "CASCADE VCF #2 / RESONANCE", "Rack Control 05  |  100.00%" },
        // A deleted module, not yet cleared from its slot: no target, yet the number and value.
        { slotFor (77, ModuleType::vco, 0, true, 0.0f), "Unassigned", "Rack Control 05  |  0.00%" },
        { slotFor (vcfId, ModuleType::vcf, 4, true, 0.5f), "Unassigned", "Rack Control 05  |  50.00%" },
        { slotFor (multipleId, ModuleType::multiple, 0, true, 0.5f), "Unassigned", "Rack Control 05  |  50.00%" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (hostControlTargetText (rack, c.slot), c.target);
        rack.hostControls[4] = c.slot;
        const auto row = hostControlRowText (rack, 4);
        EXPECT_EQ (row.number, "05");
        EXPECT_EQ (row.target, c.target);
        EXPECT_EQ (row.status, c.status);
    }
    EXPECT_EQ (rackControlNumber (0), "01");
    EXPECT_EQ (rackControlNumber (63), "64");
    EXPECT_EQ (moduleLabel (rack.placements[2]), "MULTIPLE #3");
}

TEST (HostControlMap, ParameterMenuOffersBindingAndMovesIt)
{
    MapRig r;
    ASSERT_TRUE (r.p().bindHostControl (4, vcoId, vcoLevel));
    showParameterHostControlMenu (r.p(), r.shown (vcoId), vcoLevel, r.target);
    ASSERT_EQ (r.menus.shown.size(), 1u);
    const auto& menu = r.menus.shown[0];
    EXPECT_EQ (menu.target, &r.target);
    ASSERT_EQ (menu.model.size(), 6u);
    EXPECT_EQ (menu.model[0], MenuEntry::makeHeader ("DAW automation"));
    EXPECT_EQ (menu.model[1], MenuEntry::makeItem (1, "Unassign Rack Control 05"));
    const char* titles[] = { "Rack Controls 1-16", "Rack Controls 17-32", "Rack Controls 33-48", "Rack Controls 49-64" };
    for (int j = 0; j < 4; ++j)
    {
        const auto items = submenuItems (menu.model, titles[j]);
        ASSERT_EQ (items.size(), 16u);
        for (int i = 0; i < 16; ++i)
        {
            const int k = 16 * j + i;
            const auto text = k == 4 ? juce::String ("05  ORVEK VCO #1 / LEVEL") : rackControlNumber (k) + "  Unassigned";
            EXPECT_EQ (items[(size_t) i], MenuEntry::makeItem (100 + k, text, true, k == 4)) << k;
        }
    }

    // Control 12 takes the binding over; 05 is left reserved, unbound.
    menu.choose (100 + 11);
    EXPECT_EQ (r.slot (11).module, vcoId);
    EXPECT_EQ (r.slot (11).parameter, vcoLevel);
    EXPECT_EQ (r.slot (4).module, 0u);
    EXPECT_TRUE (r.slot (4).reserved);
    // The host parameter carries the parameter's value.
    EXPECT_FLOAT_EQ (r.p().hostControls[11]->getValue(), 0.8f);
    EXPECT_EQ (r.p().hostControls[11]->getName (64), "Rack Control 12");
    EXPECT_EQ (r.p().hostControls[11]->getText (0.8f, 16), "80.00");

    // Unassign from a fresh menu.
    showParameterHostControlMenu (r.p(), r.shown (vcoId), vcoLevel, r.target);
    EXPECT_EQ (r.menus.shown[1].model[1], MenuEntry::makeItem (1, "Unassign Rack Control 12"));
    r.menus.shown[1].choose (1);
    EXPECT_EQ (r.slot (11).module, 0u);

    // Unbound: assign the next unused control (05 and 12 are reserved now, so 01).
    showParameterHostControlMenu (r.p(), r.shown (vcoId), vcoPulseWidth, r.target);
    EXPECT_EQ (r.menus.shown[2].model[1], MenuEntry::makeItem (2, "Assign next unused Rack Control", true));
    r.menus.shown[2].choose (2);
    EXPECT_EQ (r.slot (0).module, vcoId);
    EXPECT_EQ (r.slot (0).parameter, vcoPulseWidth);

    // "Assign next" only binds the control it offered while that is still unused.
    showParameterHostControlMenu (r.p(), r.shown (vcoId), 0, r.target);
    ASSERT_EQ (r.menus.shown.size(), 4u);
    ASSERT_TRUE (r.p().bindHostControl (1, vcfId, 0)); // control 02, the next unused one, taken meanwhile
    r.menus.shown[3].choose (2);
    EXPECT_EQ (r.slot (1).module, vcfId);
    EXPECT_FALSE (r.p().findHostControlSlot (vcoId, 0).has_value());

    // Dismissed, or an id the menu never offered: nothing.
    const auto before = r.p().getCurrentRack().hostControls;
    for (const int result : { 0, 3, 99, 164 })
        r.menus.shown[2].choose (result);
    EXPECT_EQ (r.p().getCurrentRack().hostControls, before);
}

TEST (HostControlMap, AMacroTargetShowsItsMacroControlAndCannotBeBound)
{
    auto rack = mapRack();
    rack.workshop.macros[2].targets.push_back ({ vcoId, ModuleType::vco, vcoLevel, 0.0f, 1.0f, 1.0f });
    MapRig r (rack);
    showParameterHostControlMenu (r.p(), r.shown (vcoId), vcoLevel, r.target);
    const auto& menu = r.menus.shown.at (0);
    EXPECT_EQ (menu.model[1], MenuEntry::makeItem (1, "Unassign Rack Control 59"));
    EXPECT_TRUE (submenuItems (menu.model, "Rack Controls 49-64")[58 - 48].ticked);

    const auto before = r.p().getCurrentRack().hostControls;
    const auto undo = r.p().undoEntries().size();
    menu.choose (100 + 5);
    menu.choose (1); // control 59 is the macro's own, not bound to a module
    EXPECT_EQ (r.p().getCurrentRack().hostControls, before);
    EXPECT_EQ (r.p().undoEntries().size(), undo);
}

TEST (HostControlMap, WithEveryControlTakenOnlyTheSubmenusBind)
{
    auto rack = mapRack();
    for (auto& slot : rack.hostControls)
        slot.reserved = true;
    MapRig r (rack);
    showParameterHostControlMenu (r.p(), r.shown (vcfId), 0, r.target);
    const auto& menu = r.menus.shown.at (0);
    EXPECT_EQ (menu.model[1], MenuEntry::makeItem (2, "Assign next unused Rack Control", false));
    menu.choose (2);
    for (int k = 0; k < numHostControls; ++k)
        EXPECT_EQ (r.slot (k).module, 0u);
    menu.choose (100 + 30); // a reserved, unbound control can still be chosen
    EXPECT_EQ (r.slot (30).module, vcfId);
    EXPECT_EQ (hostControlTargetText (r.p().getCurrentRack(), r.slot (30)), "CASCADE VCF #2 / CUTOFF");
    EXPECT_EQ (firstFreeHostControl (r.p().getCurrentRack()), 64);
}

TEST (HostControlMap, TargetMenuListsModulesWithParametersAndBindsOrClears)
{
    MapRig r;
    ASSERT_TRUE (r.p().bindHostControl (7, vcfId, 2));
    showHostControlTargetMenu (r.p(), 7, r.target);
    const auto& menu = r.menus.shown.at (0);

    MenuModel vcoItems, vcfItems;
    int id = 100;
    for (const char* label : { "COARSE", "FINE", "PULSE WIDTH", "FM DEPTH", "LEVEL" })
        vcoItems.push_back (MenuEntry::makeItem (id++, label));
    for (const char* label : { "CUTOFF", "RESONANCE", "DRIVE", "CV DEPTH" })
        vcfItems.push_back (MenuEntry::makeItem (id++, label, true, juce::String (label) == "DRIVE"));
    const MenuModel expected{ MenuEntry::makeHeader ("Rack Control 08"), MenuEntry::makeItem (1, "Clear this mapping"),
                              MenuEntry::makeSeparator(), MenuEntry::makeSubmenu ("ORVEK VCO #1", vcoItems),
                              MenuEntry::makeSubmenu ("CASCADE VCF #2", vcfItems) };
    EXPECT_EQ (menu.model, expected); // no submenu for the MULTIPLE

    menu.choose (100 + 3); // FM DEPTH of the VCO
    EXPECT_EQ (r.slot (7).module, vcoId);
    EXPECT_EQ (r.slot (7).parameter, 3);
    menu.choose (109); // past the last candidate
    EXPECT_EQ (r.slot (7).module, vcoId);
    // This menu showed the VCF's DRIVE: it clears only that binding, not the one made since.
    menu.choose (1);
    EXPECT_EQ (r.slot (7).module, vcoId);
    showHostControlTargetMenu (r.p(), 7, r.target);
    r.menus.shown.at (1).choose (1);
    EXPECT_EQ (r.slot (7).module, 0u);

    // An unbound control cannot be cleared.
    showHostControlTargetMenu (r.p(), 7, r.target);
    EXPECT_EQ (r.menus.shown.at (2).model[1], MenuEntry::makeItem (1, "Clear this mapping", false));
    showHostControlTargetMenu (r.p(), 64, r.target);
    EXPECT_EQ (r.menus.shown.size(), 3u);

    // A module deleted while the menu was open: the processor refuses.
    showHostControlTargetMenu (r.p(), 9, r.target);
    ASSERT_TRUE (r.p().removeModule (vcoId));
    r.menus.shown.at (3).choose (100);
    EXPECT_EQ (r.slot (9).module, 0u);
}

TEST (HostControlMap, AKnobsRightClickOpensItsParameterMenu)
{
    MenuCapture menus;
    PanelRig rig (mapRack());
    auto& panel = rig.panel (0); // ORVEK VCO #1
    ASSERT_GT (panel.knobs.size(), (size_t) vcoLevel);
    auto& knob = *panel.knobs[(size_t) vcoLevel];
    ASSERT_EQ (panel.knobParameterIndices[(size_t) vcoLevel], vcoLevel);
    knob.mouseDown (mouseAt (knob, { 5.0f, 5.0f }, rightButton));
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_EQ (menus.shown[0].target, &knob);
    menus.shown[0].choose (100 + 9);
    EXPECT_EQ (rig.live().hostControls[9].module, vcoId);
    EXPECT_EQ (rig.live().hostControls[9].parameter, vcoLevel);
}

TEST (HostControlMap, AChoiceAfterTheTargetWentDoesNothing)
{
    MapRig r;
    auto knob = std::make_unique<juce::Component>();
    showParameterHostControlMenu (r.p(), r.shown (vcoId), vcoLevel, *knob);
    showHostControlTargetMenu (r.p(), 3, *knob);
    knob.reset();
    r.menus.shown.at (0).choose (100);
    r.menus.shown.at (1).choose (100);
    for (int k = 0; k < numHostControls; ++k)
        EXPECT_EQ (r.slot (k).module, 0u);
}

TEST (HostControlMap, PanelListsTheControlsAndFollowsTheHost)
{
    MapRig r;
    ASSERT_TRUE (r.p().bindHostControl (4, vcoId, vcoLevel));
    HostControlPanel panel (r.p());
    EXPECT_EQ (panel.getWidth(), 640);
    EXPECT_EQ (panel.getHeight(), 500);
    EXPECT_TRUE (panel.isOpaque());
    EXPECT_EQ (panel.listBox.getName(), "DAW automation map");
    EXPECT_EQ (panel.listBox.getModel(), &panel);
    EXPECT_EQ (panel.listBox.getRowHeight(), 44);
    EXPECT_EQ (panel.listBox.getOutlineThickness(), 1);
    EXPECT_EQ (panel.listBox.getBounds(), juce::Rectangle<int> (12, 64, 616, 424));
    EXPECT_EQ (panel.getNumRows(), 64);
    EXPECT_EQ (hostControlRowText (panel.rack, 4).status, "Rack Control 05  |  80.00%");

    // The host moves the control: the next tick shows the new value.
    r.p().hostControls[4]->setValueNotifyingHost (0.25f);
    panel.timerCallback();
    EXPECT_EQ (hostControlRowText (panel.rack, 4).status, "Rack Control 05  |  25.00%");
    EXPECT_EQ (panel.lastChangeStamp,
               (std::int64_t) (r.p().hostControlChangeCount.load() + r.p().rackStore.getRevision()));

    // A click on a row and Return on a row open the same target menu, at the list.
    panel.listBoxItemClicked (4, mouseAt (panel.listBox, { 20.0f, 20.0f }, leftButton));
    panel.returnKeyPressed (4);
    ASSERT_EQ (r.menus.shown.size(), 2u);
    EXPECT_EQ (r.menus.shown[0].model, r.menus.shown[1].model);
    EXPECT_EQ (r.menus.shown[0].target, &panel.listBox);
    EXPECT_EQ (r.menus.shown[0].model[0], MenuEntry::makeHeader ("Rack Control 05"));

    // Clearing through the menu shows on the next tick.
    r.menus.shown[0].choose (1);
    panel.timerCallback();
    EXPECT_EQ (hostControlRowText (panel.rack, 4).status, "Previously assigned control - currently inactive");

    // Rows paint without touching anything outside 0..63.
    juce::Image image (juce::Image::ARGB, 616, 44, true);
    juce::Graphics g (image);
    panel.paintListBoxItem (64, g, 616, 44, false);
    panel.paintListBoxItem (-1, g, 616, 44, false);
    panel.paintListBoxItem (4, g, 616, 44, true);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xff34544a));
}

TEST (HostControlMap, ThePatchMenuOpensTheMapInACallOut)
{
    ProcessorRig rig;
    rig.install (mapRack());
    OrvekEditor editor (*rig.processor);
    editor.setSize (1400, 900);
    editor.runPatchMenuItem (patchMenuAutomationMap);
    EXPECT_EQ (editor.numOpenCallOuts(), 1);
}
