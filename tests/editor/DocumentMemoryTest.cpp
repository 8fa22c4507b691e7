// What the editor remembers from one rack document and writes later: the module clipboard's
// cables, a Rack Control menu's bindings, the matrix sequencer's pattern undo list and the bank
// a whole-track or whole-pattern tool computes from. A new document (a host's state, the user's
// own patch load) arrives between the memory and the write; each write then lands only where the
// memory came from, or nowhere. The same gesture without the new document applies, which proves
// it reaches its edit. Driven through the real menus and buttons.
#include "editor/HostControlMenus.h"
#include "editor/MenuCapture.h"
#include "editor/ModuleContextMenu.h"
#include "editor/PanelFixtures.h"
#include "editor/SequencerEditFixtures.h"
#include "support/TemporaryFolder.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <utility>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The default rack's modules.
constexpr std::uint32_t midiCv = 1, vco = 2, vcf = 3, vca = 4, lfo = 7;

RackState defaultRack()
{
    return RackStore().copyState();
}

const std::uint8_t coarse = parameterIndexOf (ModuleType::vco, "coarse");
const std::uint8_t cutoff = parameterIndexOf (ModuleType::vcf, "cutoff");

// How a new document arrives.
enum class Arrival
{
    hostState,
    patchLoad
};

const char* nameOf (Arrival arrival)
{
    return arrival == Arrival::hostState ? "a host's state" : "the user's patch load";
}

void arrive (OrvekProcessor& processor, const RackState& rack, Arrival arrival, const juce::File& file)
{
    if (arrival == Arrival::hostState)
    {
        setStateAsHost (processor, rack);
        return;
    }
    ASSERT_EQ (loadAsPatchFile (processor, rack, file), "");
}

std::string cablesOf (const RackState& rack, std::uint32_t moduleId)
{
    std::ostringstream text;
    for (const auto& c : rack.cables)
        if (c.source == moduleId || c.target == moduleId)
            text << c.source << ":" << (int) c.sourcePort << "->" << c.target << ":" << (int) c.targetPort << " ";
    return text.str();
}

// Right-clicks the panel's title area and answers its module menu.
void chooseFromModuleMenu (PanelRig& r, MenuCapture& menus, std::uint32_t moduleId, int item)
{
    clickWith (panelOf (*r.canvas, moduleId), rightButton, { 30.0f, 200.0f });
    ASSERT_FALSE (menus.shown.empty());
    menus.shown.back().choose (item);
}
} // namespace

// The module pastes into any document; a cable copied with it comes back only while the module at
// its other end is still the one copied (document, id and type).
TEST (DocumentMemory, PastedCablesJoinOnlyTheModulesTheyWereCopiedWith)
{
    struct Case
    {
        const char* name;
        std::function<RackState (RackState)> next; // none: no new document
    };
    const Case cases[] = {
        { "no new document", {} },
        { "the VCF's id given to the VCA",
          [] (RackState r) {
              return withIdsSwapped (std::move (r), { { vcf, vca } });
          } },
        { "the MIDI CV's and the VCF's ids given to the LFO and the VCA",
          [] (RackState r) {
              return withIdsSwapped (std::move (r), { { midiCv, lfo }, { vcf, vca } });
          } },
        { "the same modules", [] (RackState r) { return r; } },
    };

    for (const auto arrival : { Arrival::hostState, Arrival::patchLoad })
        for (const int copyItem : { (int) moduleMenu::copyWithCables, (int) moduleMenu::cutWithCables })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (c.name) + ", " + nameOf (arrival) +
                              (copyItem == moduleMenu::cutWithCables ? ", cut" : ", copied"));
                TemporaryFolder folder;
                MenuCapture menus;
                PanelRig r (defaultRack());
                chooseFromModuleMenu (r, menus, vco, copyItem);
                ASSERT_TRUE (r.canvas->clipboard.has_value());

                if (c.next)
                {
                    arrive (*r.rig.processor, c.next (r.live()), arrival, folder.file ("next.vmopatch"));
                    if (HasFatalFailure())
                        return;
                }
                // The editor's tick shows the live rack; the user pastes next to its VCA.
                r.canvas->refreshFromProcessor();
                const auto before = r.live();
                chooseFromModuleMenu (r, menus, vca, moduleMenu::paste);

                const auto after = r.live();
                ASSERT_EQ (after.placements.size(), before.placements.size() + 1) << "the module pastes";
                const auto& pasted = after.placements.back();
                EXPECT_EQ (pasted.type, ModuleType::vco);
                const auto fromMidi = std::to_string (midiCv) + ":0->" + std::to_string (pasted.id) + ":0 ";
                if (! c.next)
                    EXPECT_NE (cablesOf (after, pasted.id).find (fromMidi), std::string::npos)
                        << "the copied cables come back: " << cablesOf (after, pasted.id);
                else
                    EXPECT_EQ (cablesOf (after, pasted.id), "");
                // Nothing else changed.
                auto others = after;
                others.placements.pop_back();
                std::erase_if (others.cables, [&] (const Cable& cable)
                               { return cable.source == pasted.id || cable.target == pasted.id; });
                EXPECT_EQ (others.cables, before.cables);
            }
}

namespace
{
// The default rack with the VCO's COARSE unbound: Rack Controls 02..04 drive the VCF's CUTOFF, the
// VCA and the output.
RackState rackWithCoarseUnbound()
{
    auto rack = defaultRack();
    rack.hostControls[0].module = 0;
    rack.hostControls[0].reserved = false;
    return rack;
}

// The item of the automation map's target menu that binds this parameter of this module.
int targetMenuItem (const RackState& rack, std::uint32_t moduleId, std::uint8_t parameter)
{
    int item = 100;
    for (const auto& placement : rack.placements)
    {
        if (placement.id == moduleId)
            return item + parameter;
        item += (int) getModuleDescriptor (placement.type).parameters.size();
    }
    throw std::runtime_error ("no such module");
}

std::string bindingsOf (OrvekProcessor& processor)
{
    std::ostringstream text;
    const auto rack = processor.rackStore.copyState();
    for (int k = 0; k < numHostControls; ++k)
        if (const auto& slot = rack.hostControls[(size_t) k]; slot.module != 0)
            text << k + 1 << "=" << slot.module << "/" << (int) slot.parameter << " ";
    return text.str();
}
} // namespace

// A Rack Control chosen from a menu applies only while the chosen control's binding and the
// parameter's own binding are what the menu showed.
TEST (DocumentMemory, ARackControlChosenFromAMenuMovesNoBindingTheMenuDidNotShow)
{
    struct Menu
    {
        const char* name;
        // Opens the menu on the editor's panels; the choice binds the VCO's COARSE to a control.
        std::function<void (PanelRig&)> open;
        std::function<int (const RackState&, int control)> item;
    };
    const Menu menuKinds[] = {
        { "the COARSE knob's DAW automation menu",
          [] (PanelRig& r)
          {
              auto& knob = *knobFor (panelOf (*r.canvas, vco), coarse);
              knob.mouseDown (mouseAt (knob, { 5.0f, 5.0f }, rightButton));
          },
          [] (const RackState&, int control) { return 100 + control; } },
        { "the automation map's target menu",
          {}, // opened for the chosen control below
          [] (const RackState& rack, int) { return targetMenuItem (rack, vco, coarse); } },
    };
    struct Change
    {
        const char* name;
        int control; // the one the user chooses
        // While the menu is open, in the same document or as a new one.
        std::function<void (PanelRig&, std::optional<Arrival>)> apply;
    };
    const auto inTheSameDocument = [] (PanelRig& r, int control, std::uint32_t module, std::uint8_t parameter)
    { ASSERT_TRUE (r.rig.processor->bindHostControl (control, module, parameter)); };
    const auto inANewDocument =
        [] (PanelRig& r, Arrival arrival, int control, std::uint32_t module, std::uint8_t parameter)
    {
        auto next = r.live();
        for (auto& slot : next.hostControls)
            if (slot.module == module && slot.parameter == parameter)
            {
                slot.module = 0;
                slot.reserved = false;
            }
        auto& slot = next.hostControls[(size_t) control];
        slot = { module, next.findPlacement (module)->type, parameter, true, slot.value, 0 };
        TemporaryFolder folder;
        arrive (*r.rig.processor, next, arrival, folder.file ("next.vmopatch"));
    };
    const Change changes[] = {
        { "nothing changes", 6, {} },
        // Control 07, shown unassigned, takes the VCF's CUTOFF from 02.
        { "the chosen control is given to CUTOFF", 6,
          [=] (PanelRig& r, std::optional<Arrival> arrival)
          {
              if (arrival)
                  inANewDocument (r, *arrival, 6, vcf, cutoff);
              else
                  inTheSameDocument (r, 6, vcf, cutoff);
          } },
        // COARSE, shown unbound, is bound to control 20; the user chooses 10.
        { "COARSE is bound to another control", 9,
          [=] (PanelRig& r, std::optional<Arrival> arrival)
          {
              if (arrival)
                  inANewDocument (r, *arrival, 19, vco, coarse);
              else
                  inTheSameDocument (r, 19, vco, coarse);
          } },
    };
    const std::optional<Arrival> arrivals[] = { std::nullopt, Arrival::hostState, Arrival::patchLoad };

    for (const auto& menu : menuKinds)
        for (const auto& change : changes)
            for (const auto& arrival : arrivals)
            {
                if (! change.apply && arrival)
                    continue;
                SCOPED_TRACE (std::string (menu.name) + ", " + change.name + ", " +
                              (arrival ? nameOf (*arrival) : "in the same document"));
                MenuCapture menus;
                PanelRig r (rackWithCoarseUnbound());
                const auto shown = r.live();
                if (menu.open)
                    menu.open (r);
                else
                    showHostControlTargetMenu (*r.rig.processor, (std::uint64_t) change.control, *r.canvas);
                ASSERT_EQ (menus.shown.size(), 1u);

                if (change.apply)
                    change.apply (r, arrival);
                if (HasFatalFailure())
                    return;
                const auto bindings = bindingsOf (*r.rig.processor);
                const auto undoBefore = r.rig.processor->undoEntries().size();
                menus.shown.back().choose (menu.item (shown, change.control));

                if (! change.apply)
                {
                    EXPECT_NE (bindingsOf (*r.rig.processor), bindings) << "the choice reached its binding";
                    EXPECT_EQ (r.live().hostControls[(size_t) change.control].module, vco);
                    continue;
                }
                EXPECT_EQ (bindingsOf (*r.rig.processor), bindings);
                EXPECT_EQ (r.rig.processor->undoEntries().size(), undoBefore);
            }
}

namespace
{
constexpr std::uint32_t sequencer = sequencerId;

SequencerPanelControls& controlsOf (PanelRig& r)
{
    return *panelOf (*r.canvas, sequencer).sequencer;
}

const SequencerBank& liveBank (PanelRig& r, SequencerBank& keep)
{
    keep = *r.live().findPlacement (sequencer)->sequencerBank;
    return keep;
}

// The same sequencer, id, type and place kept, with other steps on its first track.
RackState withOtherSteps (RackState rack)
{
    auto& module = *rack.findPlacement (sequencer);
    auto bank = *module.sequencerBank;
    for (int step : { 1, 3, 5 })
        bank.patterns[(size_t) bank.currentPattern].steps[0][(size_t) step].gate = 1;
    module.sequencerBank = makeSharedSequencerBank (bank);
    return rack;
}
} // namespace

// The pattern undo list holds one document's edits: a panel kept across a new document starts
// with it empty, and UNDO PAT writes no earlier pattern into the new one.
TEST (DocumentMemory, UndoPatternStartsEmptyInANewDocument)
{
    const std::optional<Arrival> arrivals[] = { std::nullopt, Arrival::hostState, Arrival::patchLoad };
    for (const auto& arrival : arrivals)
    {
        SCOPED_TRACE (arrival ? nameOf (*arrival) : "no new document");
        TemporaryFolder folder;
        PanelRig r (sequencerToOutputRack());
        auto* panel = &panelOf (*r.canvas, sequencer);
        clickWith (controlsOf (r).button (SequencerButton::clearTrackButton), leftButton);
        ASSERT_FALSE (controlsOf (r).editor.patternUndo.empty());

        if (arrival)
            arrive (*r.rig.processor, withOtherSteps (r.live()), *arrival, folder.file ("next.vmopatch"));
        // The editor's tick: the sequencer is the same module, so its panel is kept.
        r.canvas->refreshFromProcessor();
        ASSERT_EQ (&panelOf (*r.canvas, sequencer), panel);

        SequencerBank before, after;
        liveBank (r, before);
        const auto undoBefore = r.undoCount();
        auto& undoButton = controlsOf (r).button (SequencerButton::patternUndoButton);
        EXPECT_EQ (undoButton.isEnabled(), ! arrival);
        controlsOf (r).editor.undoPatternEdit(); // as a click would, were the button enabled
        liveBank (r, after);
        EXPECT_EQ (after == before, arrival.has_value()) << "UNDO PAT restores only its own document's pattern";
        EXPECT_EQ (r.undoCount(), undoBefore);
    }
}

// A tool that rewrites a whole track or pattern computes it from the bank the panel shows; while
// the live bank is another (an edit the panel has not seen yet), it is refused, and the same
// button applies once the panel shows the live bank.
TEST (DocumentMemory, WholeTrackAndPatternToolsWriteOnlyOverTheBankThePanelShowed)
{
    const std::pair<const char*, SequencerButton> tools[] = {
        { "MOD SLEW", SequencerButton::modSlewButton },
        { "CLEAR TRK", SequencerButton::clearTrackButton },
        { "SHIFT LATER", SequencerButton::shiftLaterButton },
    };
    for (const auto& [name, tool] : tools)
    {
        SCOPED_TRACE (name);
        PanelRig r (sequencerToOutputRack());
        // Another writer (a recorded step, another view) sets a gate the panel does not show yet.
        SequencerStep step = r.live().findPlacement (sequencer)->sequencerBank->patterns[0].steps[0][2];
        step.gate = 1;
        ASSERT_TRUE (r.rig.processor->applySequencerStepEdit (sequencer, 0, 2, step));

        SequencerBank before, after;
        liveBank (r, before);
        const auto undoBefore = r.undoCount();
        clickWith (controlsOf (r).button (tool), leftButton);
        liveBank (r, after);
        EXPECT_TRUE (after == before) << "the step the panel never showed survives";
        EXPECT_EQ (r.undoCount(), undoBefore);

        // The refusal shows the live bank; the tool then applies over it.
        ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return controlsOf (r).editor.bank() == before; }));
        clickWith (controlsOf (r).button (tool), leftButton);
        liveBank (r, after);
        EXPECT_FALSE (after == before) << "the tool reached its edit";
        EXPECT_EQ (r.undoCount(), undoBefore + 1);
    }
}
