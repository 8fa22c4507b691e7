// The toolbar's rack commands driven through the editor's buttons against a real processor: the
// assistants and their guide-label messages, whole-rack undo/redo, width and rows, cables, PANIC.
#include "editor/EditorFixtures.h"
#include "editor/OrvekEditor.h"
#include "support/WiringRacks.h"
#include "workshop/SplitMix64.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Presses the editor's buttons, or calls the handlers behind them, and then reads both sides of
// the result: the rack and undo lists in the processor, and the labels, panels and change sum in
// the editor. The tests that need an editor build a ToolbarRig, which installs the rack first and
// then opens the editor on it. Button states are read after a hand-made call of timerCallback().
// The seed and guide-text helpers are tested as plain functions without a rig.
struct ToolbarRig
{
    // The rack goes in before the editor exists, so the editor is built on the rack under test and
    // not on the processor's initial one.
    explicit ToolbarRig (RackState rack)
    {
        rig.install (std::move (rack));
        editor = std::make_unique<OrvekEditor> (*rig.processor);
    }
    // The editor was built on *rig.processor, so it has to go first. Reverse member order gives
    // the same result while editor is declared after rig; the reset keeps it true if the members
    // are ever reordered.
    ~ToolbarRig() { editor.reset(); }

    OrvekEditor& e() { return *editor; }
    OrvekProcessor& p() { return *rig.processor; }

    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
};

// Ids count up from 1 in list order and nextModuleId ends one past the last: three modules get 1,
// 2 and 3 and leave 4, an empty list leaves 1.
RackState rackOf (int columns, int rows, std::initializer_list<std::tuple<ModuleType, int, int>> modules)
{
    RackState rack;
    rack.columns = columns;
    rack.rows = rows;
    std::uint32_t id = 1;
    for (auto [type, column, row] : modules)
        addDefaultPatchModule (rack, id++, type, column, row);
    rack.nextModuleId = id;
    return rack;
}

int widthOf (ModuleType type) { return (int) getModuleDescriptor (type).widthHp; }
} // namespace

TEST (ToolbarCommands, AutoPatchShowsItsMessageAndRefreshesOnce)
{
    ToolbarRig r (unwiredVoice());
    auto& e = r.e();
    e.autoPatchButton.onClick();
    auto rack = r.p().getCurrentRack();
    // Seven cables but a single undo entry: the whole run is one undo step.
    EXPECT_EQ (rack.cables.size(), 7u);
    EXPECT_EQ (r.p().undoEntries().size(), 1u);
    EXPECT_EQ (e.lastChangeSum, e.changeSum());
    EXPECT_FALSE (e.guideLabel.getText().isEmpty());
    EXPECT_EQ (e.guideLabel.getTooltip(), e.guideLabel.getText());

    // Ctrl+Shift+A: a second run is refused; the refusal's message is shown and nothing changes.
    const auto firstMessage = e.guideLabel.getText();
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS. The key counts as handled
    // even though the command behind it is refused.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('A', juce::ModifierKeys (juce::ModifierKeys::commandModifier
                                                                            | juce::ModifierKeys::shiftModifier), 0)));
    EXPECT_EQ (r.p().getCurrentRack().cables.size(), 7u);
    EXPECT_EQ (r.p().undoEntries().size(), 1u);
    EXPECT_NE (e.guideLabel.getText(), firstMessage);
    EXPECT_EQ (e.guideLabel.getTooltip(), e.guideLabel.getText());
}

TEST (ToolbarCommands, InspireNeverRepeatsARecipeAndUndoRestoresTheRack)
{
    ToolbarRig r (twoModulesAndCableRack());
    auto& e = r.e();
    const auto original = r.p().getCurrentRack();
    // getChildFile only builds a path, so nothing is written to disk. A non-empty value is needed
    // here for the check after the loop to show that Inspire forgets the patch file.
    e.lastPatchFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a.vmopatch");
    e.modeBox.setSelectedId (1, juce::dontSendNotification);

    // A remainder of 6 is at most 5, so 99 lets the first press pass with any recipe.
    std::uint64_t previousRecipe = 99;
    // Eight presses over six recipes must bring at least one back, so the rule tested is that
    // neighbours differ, not that all presses do.
    for (int press = 0; press < 8; ++press)
    {
        e.runInspirePatch();
        const auto rack = r.p().getCurrentRack();
        ASSERT_TRUE (rack.guide.inspired);
        EXPECT_FALSE (rack.guide.selfPlaying);
        EXPECT_NE (rack.guide.seed % 6, previousRecipe) << press;
        previousRecipe = rack.guide.seed % 6;
        EXPECT_EQ (e.guideLabel.getTooltip(), rack.guide.route);
        EXPECT_FALSE (e.guideLabel.getText().isEmpty());
        EXPECT_EQ (e.lastChangeSum, e.changeSum());
    }
    EXPECT_EQ (e.lastPatchFile, juce::File());
    EXPECT_EQ ((int) e.canvas.panels.size(), (int) r.p().getCurrentRack().placements.size());

    e.modeBox.setSelectedId (2, juce::dontSendNotification);
    e.runInspirePatch();
    EXPECT_TRUE (r.p().getCurrentRack().guide.selfPlaying);

    // Eight presses in the first mode and one in the second make nine undo steps.
    for (int i = 0; i < 9; ++i)
        e.undoRack();
    EXPECT_EQ (r.p().getCurrentRack().placements.size(), original.placements.size());
    EXPECT_FALSE (r.p().getCurrentRack().guide.inspired);
    EXPECT_EQ (e.canvas.panels.size(), original.placements.size());
}

TEST (ToolbarCommands, DrawInspireSeedSkipsTheCurrentRecipeOnlyForInspiredRacks)
{
    // Both states start at 0, so first is the plain next draw. A guide that is not inspired must
    // leave that draw as it is.
    std::uint64_t state = 0, copy = 0;
    const auto first = nextSplitMix64 (copy);
    EXPECT_EQ (drawInspireSeed (state, PatchGuide {}), first);

    PatchGuide inspired;
    inspired.inspired = true;
    // Every pass starts again from state 0 and so meets the same first draw. Seeds 0 to 11 cover
    // each remainder twice, so two of them are sure to collide with that draw and force the skip.
    for (std::uint64_t seed = 0; seed < 12; ++seed)
    {
        inspired.seed = seed;
        std::uint64_t s = 0;
        EXPECT_NE (drawInspireSeed (s, inspired) % 6, seed % 6);
    }
}

TEST (ToolbarCommands, UndoAndRedoButtonsStepThroughWholeRacks)
{
    ToolbarRig r (twoModulesAndCableRack());
    auto& e = r.e();
    e.undoRack(); // empty lists: nothing happens
    e.redoRack();
    EXPECT_TRUE (r.p().undoEntries().empty());
    EXPECT_TRUE (r.p().redoEntries().empty());

    e.resizeRack (0, 1);
    EXPECT_EQ (r.p().getCurrentRack().rows, 3);
    e.timerCallback();
    EXPECT_TRUE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());

    e.undoButton.onClick();
    EXPECT_EQ (r.p().getCurrentRack().rows, 2);
    EXPECT_EQ (e.canvas.panels.size(), 2u);
    e.timerCallback();
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_TRUE (e.redoButton.isEnabled());

    e.redoButton.onClick();
    EXPECT_EQ (r.p().getCurrentRack().rows, 3);
}

TEST (ToolbarCommands, ResizeRackClampsAndPacksModules)
{
    // The deltas are what resizeRack is given, columns and rows the size expected afterwards.
    // undoEntry is false where clamping leaves the size as it was, since an edit without effect
    // must not fill the undo list.
    struct Case
    {
        const char* name;
        RackState rack;
        int columnDelta, rowDelta;
        int columns, rows;
        bool undoEntry;
    };
    // 238 + 7 = 245 is cut to 240, which still is a change and gets its undo entry. In the last
    // case the module ends at column 60, so 63 - 7 = 56 is raised to 60 + 2 = 62.
    const Case cases[] = {
        { "narrower at 42", rackOf (42, 2, {}), -7, 0, 42, 2, false },
        { "wider at 240", rackOf (240, 2, {}), 7, 0, 240, 2, false },
        { "wider at 238", rackOf (238, 2, {}), 7, 0, 240, 2, true },
        { "one row less at 1", rackOf (84, 1, {}), 0, -1, 84, 1, false },
        { "one row more at 8", rackOf (84, 8, {}), 0, 1, 84, 8, false },
        { "narrower keeps 2 HP past the last module", rackOf (63, 2, { { ModuleType::vco, 60 - widthOf (ModuleType::vco), 0 } }),
          -7, 0, 62, 2, true },
    };
    for (const auto& c : cases)
    {
        ToolbarRig r (c.rack);
        r.e().resizeRack (c.columnDelta, c.rowDelta);
        const auto rack = r.p().getCurrentRack();
        EXPECT_EQ (rack.columns, c.columns) << c.name;
        EXPECT_EQ (rack.rows, c.rows) << c.name;
        EXPECT_EQ (r.p().undoEntries().size(), c.undoEntry ? 1u : 0u) << c.name;
    }

    // Two rows to one: row 1's modules join row 0 at the first free place at or right of their column.
    const int w = widthOf (ModuleType::vco);
    ToolbarRig r (rackOf (84, 2, { { ModuleType::vco, 0, 0 }, { ModuleType::vco, 2, 1 }, { ModuleType::vco, 80, 1 } }));
    r.e().removeRowButton.onClick();
    const auto rack = r.p().getCurrentRack();
    ASSERT_EQ (rack.placements.size(), 3u);
    EXPECT_EQ (rack.rows, 1);
    for (const auto& p : rack.placements)
        EXPECT_EQ (p.row, 0);
    EXPECT_EQ (rack.placements[0].column, 0);
    // The module from column 2 would overlap the one filling columns 0 to w - 1, so it moves right
    // to w.
    EXPECT_EQ (rack.placements[1].column, w);
    EXPECT_EQ (rack.placements[2].column, 80);
    // Column 80 is free and stays, and the rack grows to hold that module and 2 HP more.
    EXPECT_EQ (rack.columns, 80 + w + 2);
    EXPECT_EQ (r.e().canvas.panels.size(), 3u);
}

TEST (ToolbarCommands, CablesToggleAndPanic)
{
    ToolbarRig r (twoModulesAndCableRack());
    auto& e = r.e();
    // Dimming belongs to the view: an unchanged revision shows that toggling it, by button or by
    // handler, never writes to the rack store.
    const auto revision = r.p().rackStore.getRevision();
    e.cablesButton.onClick();
    EXPECT_TRUE (e.cablesDimmed);
    EXPECT_EQ (e.cablesButton.getButtonText(), "CABLES DIM");
    e.toggleCablesDimmed();
    EXPECT_FALSE (e.cablesDimmed);
    EXPECT_EQ (e.cablesButton.getButtonText(), "CABLES FULL");
    EXPECT_EQ (r.p().rackStore.getRevision(), revision);

    // Cleared first, so that only the button can have raised the flag.
    r.p().panicRequested = false;
    e.panicButton.onClick();
    EXPECT_TRUE (r.p().panicRequested.load());
    EXPECT_TRUE (r.p().undoEntries().empty());
}

TEST (ToolbarCommands, PatchGuideTexts)
{
    EXPECT_TRUE (patchGuideText (PatchGuide {}).startsWith ("PATCH GUIDE\n\nAuto Patch connects the placed modules"));
    EXPECT_TRUE (patchGuideText (PatchGuide {}).endsWith ("A slow LFO adds movement."));

    PatchGuide guide;
    guide.title = "Night Bell";
    guide.route = "VCO > VCF";
    // The empty tip keeps its number, so the third tip is still 3.
    guide.tips = { "Turn cutoff.", "", "Add echo." };
    EXPECT_EQ (patchGuideText (guide), "Night Bell\n\nStarting signal path: VCO > VCF\n\n1. Turn cutoff.\n\n2. \n\n3. Add echo.\n\n");

    guide.inspired = true;
    // The top bit is set, so a seed cut to 32 bits or printed as a signed number would not give
    // these sixteen digits.
    guide.seed = 0xF00000000000ABCDull;
    EXPECT_TRUE (patchGuideText (guide).endsWith ("3. Add echo.\n\nVariation: f00000000000abcd\nThis guide describes the "
                                                  "starting patch. Explore freely and save your own version."));
    guide.seed = 0;
    EXPECT_TRUE (patchGuideText (guide).contains ("Variation: 0\n"));
}

TEST (ToolbarCommands, GuideButtonOpensTheGuideAtTheButton)
{
    ToolbarRig r (twoModulesAndCableRack());
    auto& e = r.e();
    e.runInspirePatch();
    e.guideButton.onClick();
    ASSERT_EQ (e.numOpenCallOuts(), 1);
    juce::TextEditor* text = nullptr;
    // The call-out box is a direct child of the editor and the text box a direct child of the
    // call-out; the casts pass over other children.
    for (auto* child : e.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            for (auto* inner : box->getChildren())
                if (auto* t = dynamic_cast<juce::TextEditor*> (inner))
                    text = t;
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), patchGuideText (r.p().getCurrentRack().guide));
    EXPECT_TRUE (text->isReadOnly());
    EXPECT_TRUE (text->isMultiLine());
    EXPECT_EQ (text->getWidth(), 640);
    EXPECT_EQ (text->getHeight(), 310);
}
