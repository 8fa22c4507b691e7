// A sample load that finishes while the user's gesture edits the rack waits for the gesture's
// edit to end, then lands whole. The gestures that work from a copy of the rack (a scene stored on
// the workshop, Duplicate and Paste from a module's menu) would otherwise put the copy's empty slot
// back over the load; a knob's turn, which edits in place, already kept it.
#include "editor/MenuCapture.h"
#include "editor/ModuleContextMenu.h"
#include "editor/OrvekEditor.h"
#include "editor/PanelFixtures.h"
#include "support/SampleLoads.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t clip = samplerClip, vco = samplerVco, vcf = samplerVcf;
const std::uint8_t coarse = parameterIndexOf (ModuleType::vco, "coarse");

struct Bench
{
    Bench()
    {
        rig.install (samplerRack());
        editor = std::make_unique<OrvekEditor> (*rig.processor);
        editor->setWorkshopVisible (true);
        editor->workshopPanel->setActiveTab (scenesTab);
    }
    ~Bench() { editor.reset(); }

    OrvekProcessor& p() { return *rig.processor; }
    RackCanvas& canvas() { return editor->canvas; }
    RackState live() { return p().rackStore.copyState(); }

    void chooseFromModuleMenu (std::uint32_t moduleId, int item)
    {
        clickWith (panelOf (canvas(), moduleId), rightButton, { 30.0f, 200.0f });
        ASSERT_FALSE (menus.shown.empty());
        menus.shown.back().choose (item);
    }

    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
    MenuCapture menus;
    TemporaryFolder folder;
};
} // namespace

TEST (SampleLoadInsideEdit, ALoadFinishingDuringAGestureLandsWholeAfterItsEdit)
{
    struct Case
    {
        const char* name;
        std::function<void (Bench&)> gesture;
        // What the gesture left, which proves it edited.
        std::function<void (Bench&)> applied;
        std::function<void (Bench&)> before = [] (Bench&) {};
    };
    const Case cases[] = {
        { "STORE of scene 2 on the workshop's SCENES",
          [] (Bench& b) { clickWith (b.editor->workshopPanel->storeButtons[1], leftButton); },
          [] (Bench& b) { EXPECT_FALSE (b.live().workshop.scenes[1].controls.empty()); } },
        { "Duplicate with cables from the VCO's menu",
          [] (Bench& b) { b.chooseFromModuleMenu (vco, moduleMenu::duplicateWithCables); },
          [] (Bench& b)
          {
              EXPECT_EQ (b.live().placements.size(), 4u);
              EXPECT_EQ (b.live().cables.size(), 2u);
          } },
        { "Paste of the copied VCO from the VCF's menu",
          [] (Bench& b) { b.chooseFromModuleMenu (vcf, moduleMenu::paste); },
          [] (Bench& b) { EXPECT_EQ (b.live().placements.size(), 4u); },
          [] (Bench& b) { b.chooseFromModuleMenu (vco, moduleMenu::copyWithCables); } },
        { "a turn of the VCO's COARSE knob",
          [] (Bench& b)
          {
              auto* knob = knobFor (panelOf (b.canvas(), vco), coarse);
              ASSERT_NE (knob, nullptr);
              dragKnobUp (*knob);
          },
          [] (Bench& b) { EXPECT_GT (b.live().findPlacement (vco)->parameters[coarse], 0.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench b;
        auto& p = b.p();
        c.before (b);
        const auto file = distinctSampleFile (b.folder, 1);
        const auto undoBefore = p.undoEntries().size();
        {
            DecodeGate gate (p.sampleAssets);
            ASSERT_TRUE (p.requestSampleLoad (clip, 0, file, false));
            // The gesture's edit, from its first check to its last write.
            const auto edit = p.beginEdit();
            gate.release();
            ASSERT_TRUE (waitForLoadOutcome (p, clip, 0));
            EXPECT_TRUE (isLoading (p, clip, 0)) << "the load was stored inside the edit";
            c.gesture (b);
        }
        c.applied (b);
        EXPECT_EQ (p.undoEntries().size(), undoBefore + 1);

        ASSERT_TRUE (waitForDecodes (p.sampleAssets));
        EXPECT_TRUE (loadIsWhole (p, clip, 0, file));
    }
}
