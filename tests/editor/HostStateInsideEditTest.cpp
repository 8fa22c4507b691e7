// A host that restores a state the moment an edit tells it something (a Rack Control's value or
// gesture, a change of state), as a DAW may from a thread of its own. The state must land after
// the edit, never inside it: the edit finishes in the document it began in, and then the host's
// state holds exactly, as stored, as saved and as heard. Without the host's answer the same gesture
// applies, which proves it reaches its edit and sends the notification the host answers.
#include "editor/HostControlMenus.h"
#include "editor/MenuCapture.h"
#include "editor/OrvekEditor.h"
#include "editor/PanelFixtures.h"
#include "support/HostHearing.h"
#include "support/StateAtNotification.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t vco = 1, vcf = 2;
constexpr int coarseControl = 2; // Rack Control 03
constexpr int sharedControl = 6; // Rack Control 07: the VCO's LEVEL for the user, the VCF's CUTOFF for the host

const std::uint8_t coarse = parameterIndexOf (ModuleType::vco, "coarse");
const std::uint8_t cutoff = parameterIndexOf (ModuleType::vcf, "cutoff");
const std::uint8_t level = parameterIndexOf (ModuleType::vco, "level");
const std::uint8_t pulseWidth = parameterIndexOf (ModuleType::vco, "pulseWidth");

HostControlSlot bound (std::uint32_t module, ModuleType type, std::uint8_t parameter, float value)
{
    return { module, type, parameter, true, value, 0 };
}

// The user's rack: a VCO (COARSE on Rack Control 03, at 12 semitones, LEVEL on Rack Control 07) and
// a VCF, two rows.
RackState usersRack()
{
    RackState rack;
    rack.columns = 120;
    rack.rows = 2;
    addDefaultPatchModule (rack, vco, ModuleType::vco, 2, 0);
    addDefaultPatchModule (rack, vcf, ModuleType::vcf, 40, 0);
    rack.nextModuleId = 3;
    rack.findPlacement (vco)->parameters[coarse] = 12.0f;
    const auto& coarseDescriptor = getModuleDescriptor (ModuleType::vco).parameters[coarse];
    rack.hostControls[(size_t) coarseControl] =
        bound (vco, ModuleType::vco, coarse, (float) coarseDescriptor.toNormalised (12.0f));
    rack.hostControls[(size_t) sharedControl] = bound (vco, ModuleType::vco, level, 0.5f);
    return rack;
}

// The host's state: the same modules where they were, in a new document, four rows, COARSE at 0
// on Rack Control 03 and the VCF's CUTOFF on Rack Control 07.
RackState hostsRack()
{
    auto rack = usersRack();
    rack.rows = 4;
    rack.findPlacement (vco)->parameters[coarse] = 0.0f;
    const auto& coarseDescriptor = getModuleDescriptor (ModuleType::vco).parameters[coarse];
    rack.hostControls[(size_t) coarseControl].value = (float) coarseDescriptor.toNormalised (0.0f);
    rack.hostControls[(size_t) sharedControl] = bound (vcf, ModuleType::vcf, cutoff, 0.3f);
    return rack;
}

struct Bench
{
    Bench()
    {
        rig.install (usersRack());
        editor = std::make_unique<OrvekEditor> (*rig.processor);
    }
    ~Bench() { editor.reset(); }

    OrvekProcessor& p() { return *rig.processor; }
    RackCanvas& canvas() { return editor->canvas; }
    RackState live() { return p().rackStore.copyState(); }

    ProcessorRig rig;
    std::unique_ptr<OrvekEditor> editor;
    MenuCapture menus;
};

RackKnob& knobOf (Bench& b, std::uint32_t id, std::uint8_t parameter)
{
    if (auto* knob = knobFor (panelOf (b.canvas(), id), parameter))
        return *knob;
    throw std::runtime_error ("no such knob");
}

// Rack Control 07 chosen from the menu of the VCO's PULSE WIDTH knob, and what that leaves.
void chooseSharedControlForPulseWidth (Bench& b)
{
    auto& knob = knobOf (b, vco, pulseWidth);
    knob.mouseDown (mouseAt (knob, { 5.0f, 5.0f }, rightButton));
    ASSERT_EQ (b.menus.shown.size(), 1u);
    b.menus.shown.back().choose (100 + sharedControl);
}

void sharedControlOnPulseWidth (Bench& b)
{
    EXPECT_EQ (b.live().hostControls[(size_t) sharedControl].parameter, pulseWidth);
}

// The engine's value of a parameter once the blocks rendered since the edit have applied it.
float heard (Bench& b, std::uint32_t id, std::uint8_t parameter)
{
    b.rig.render (256, 256);
    return b.rig.engineParameter (id, parameter);
}

// Rack Control 07 moved by the host to 0.9: the cutoff it gives, as stored and as heard.
void expectCutoffControlDrives (Bench& b)
{
    b.p().hostControls[(size_t) sharedControl]->setValue (0.9f);
    const auto& descriptor = getModuleDescriptor (ModuleType::vcf).parameters[cutoff];
    const float expected = descriptor.fromNormalisedClamped (0.9f);
    EXPECT_FLOAT_EQ (heard (b, vcf, cutoff), expected);
    EXPECT_FLOAT_EQ (b.p().getCurrentRack().findPlacement (vcf)->parameters[cutoff], expected);
}
} // namespace

// Each gesture, with the host's state answering its first notification, then what must hold.
TEST (HostStateInsideEdit, AStateTheHostSetsAtAnEditsNotificationLandsAfterTheEdit)
{
    struct Case
    {
        const char* name;
        std::function<void (Bench&)> gesture;
        // What the gesture left in the user's own document, when no state arrives.
        std::function<void (Bench&)> applied;
        StateAtNotification::At at = StateAtNotification::At::anyNotification;
        // What the user did before, which the host does not answer.
        std::function<void (Bench&)> before = [] (Bench&) {};
        StateAtNotification::On on = StateAtNotification::On::notifyingThread;
    };
    using At = StateAtNotification::At;
    using On = StateAtNotification::On;
    const auto noPreparation = [] (Bench&) {};
    const Case cases[] = {
        { "a drag on the VCO's COARSE knob, which Rack Control 03 drives",
          [] (Bench& b) { dragKnobUp (knobOf (b, vco, coarse)); },
          [] (Bench& b)
          {
              EXPECT_GT (b.live().findPlacement (vco)->parameters[coarse], 12.0f);
              EXPECT_FLOAT_EQ (heard (b, vco, coarse), b.live().findPlacement (vco)->parameters[coarse]);
          } },
        { "the same drag, the host answering Rack Control 03's new value",
          [] (Bench& b) { dragKnobUp (knobOf (b, vco, coarse)); },
          [] (Bench& b) { EXPECT_GT (b.live().findPlacement (vco)->parameters[coarse], 12.0f); }, At::valueChange },
        { "the same drag, the host answering from a thread of its own that it waits for",
          [] (Bench& b) { dragKnobUp (knobOf (b, vco, coarse)); },
          [] (Bench& b) { EXPECT_GT (b.live().findPlacement (vco)->parameters[coarse], 12.0f); }, At::valueChange,
          noPreparation, On::threadOfItsOwn },
        { "Rack Control 07 chosen from the VCO PULSE WIDTH knob's menu", chooseSharedControlForPulseWidth,
          sharedControlOnPulseWidth },
        { "Rack Control 07 chosen from the same menu, the host answering from a thread of its own",
          chooseSharedControlForPulseWidth, sharedControlOnPulseWidth, At::anyNotification, noPreparation,
          On::threadOfItsOwn },
        { "one row more from the toolbar", [] (Bench& b) { b.editor->addRowButton.triggerClick(); },
          [] (Bench& b) { EXPECT_EQ (b.live().rows, 3); } },
        { "one row less from the toolbar", [] (Bench& b) { b.editor->removeRowButton.triggerClick(); },
          [] (Bench& b) { EXPECT_EQ (b.live().rows, 1); } },
        { "the VCO removed from its panel while a gesture on its COARSE is open",
          // The removal ends the gesture, telling the host, then unbinds Rack Control 07.
          [] (Bench& b) { panelOf (b.canvas(), vco).removeButton.triggerClick(); },
          [] (Bench& b) { EXPECT_EQ (b.live().findPlacement (vco), nullptr); }, At::anyNotification,
          [] (Bench& b)
          {
              const auto live = b.live();
              ASSERT_TRUE (
                  b.p().beginParameterGesture (ShownModule::of (*live.findPlacement (vco), live.document), coarse));
          } },
    };

    const auto state = savedStateOf (hostsRack());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            SCOPED_TRACE ("without the host's answer");
            Bench b;
            c.before (b);
            const auto undoBefore = b.p().undoEntries().size();
            c.gesture (b);
            ProcessorRig::pumpMessages (5);
            c.applied (b);
            EXPECT_EQ (b.p().undoEntries().size(), undoBefore + 1);
        }

        Bench b;
        c.before (b);
        StateAtNotification host (b.p(), state);
        host.arm (c.at, c.on);
        c.gesture (b);
        ProcessorRig::pumpMessages (5); // a button's click arrives as a message
        ASSERT_TRUE (host.fired()) << "the gesture told the host nothing";

        // The host's state, whole: its rows, COARSE at 0 as stored and heard, its bindings driving.
        const auto live = b.live();
        EXPECT_EQ (live.rows, 4);
        ASSERT_NE (live.findPlacement (vco), nullptr);
        EXPECT_FLOAT_EQ (live.findPlacement (vco)->parameters[coarse], 0.0f);
        EXPECT_FLOAT_EQ (heard (b, vco, coarse), 0.0f);
        EXPECT_EQ (live.hostControls[(size_t) coarseControl].module, vco);
        EXPECT_EQ (live.hostControls[(size_t) sharedControl].module, vcf);
        EXPECT_TRUE (b.p().undoEntries().empty());
        EXPECT_TRUE (b.p().redoEntries().empty());
        expectCutoffControlDrives (b);

        // And saved as it holds.
        juce::MemoryBlock saved;
        b.p().getStateInformation (saved);
        ProcessorRig reader;
        reader.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (reader.processor->rackStore.copyState().findPlacement (vco)->parameters[coarse], 0.0f);
    }
}

// Duplicate, Copy and Cut read their module in the document the menu showed: after a host's state,
// none of them copies the module now holding the id.
TEST (HostStateInsideEdit, DuplicateCopyAndCutReadTheirModuleOnlyInTheDocumentTheMenuShowed)
{
    for (const bool stateArrives : { false, true })
    {
        SCOPED_TRACE (stateArrives ? "after a host's state" : "in the document shown");
        Bench b;
        const auto shownRack = b.live();
        const auto shown = ShownModule::of (*shownRack.findPlacement (vco), shownRack.document);
        if (stateArrives)
            setStateAsHost (b.p(), withIdsSwapped (hostsRack(), { { vco, vcf } }));
        const auto before = b.live();

        EXPECT_EQ (b.canvas().duplicateModuleNextTo (shown, true), ! stateArrives);
        EXPECT_EQ (b.canvas().copyModuleToClipboard (shown, true), ! stateArrives);
        if (stateArrives)
        {
            EXPECT_FALSE (b.canvas().clipboard.has_value());
            EXPECT_FALSE (b.canvas().cutModuleToClipboard (shown, true));
            EXPECT_EQ (b.live().placements.size(), before.placements.size());
            EXPECT_TRUE (b.p().undoEntries().empty());
        }
        else
        {
            ASSERT_TRUE (b.canvas().clipboard.has_value());
            EXPECT_EQ (b.canvas().clipboard->placement.type, ModuleType::vco);
            EXPECT_EQ (b.live().placements.size(), 3u);
        }
    }
}

// A host that saves at an edit's notification, from a thread of its own that it waits for, gets the
// edit whole and never waits on it.
TEST (HostStateInsideEdit, AStateSavedAtAnEditsNotificationHoldsTheWholeEdit)
{
    Bench b;
    StateAtNotification host (b.p(), {});
    host.arm (StateAtNotification::At::valueChange, StateAtNotification::On::threadOfItsOwn,
              StateAtNotification::Answer::save);
    dragKnobUp (knobOf (b, vco, coarse));
    ASSERT_TRUE (host.fired());

    ProcessorRig reader;
    reader.processor->setStateInformation (host.savedState().getData(), (int) host.savedState().getSize());
    const auto saved = reader.processor->rackStore.copyState();
    // The first write of the turn, with the Rack Control that drives it.
    const float savedCoarse = saved.findPlacement (vco)->parameters[coarse];
    EXPECT_GT (savedCoarse, 12.0f);
    const auto& descriptor = getModuleDescriptor (ModuleType::vco).parameters[coarse];
    EXPECT_FLOAT_EQ (saved.hostControls[(size_t) coarseControl].value, (float) descriptor.toNormalised (savedCoarse));
}

// A host that restores its project when a gesture begins, there and then or on a thread of its own
// that it waits for, hears nothing more of the user's older document: Rack Control 07's value from
// the user's menu choice is not sent into the restored project. The host hands back what it heard,
// as a VST3 host does in its next block, and the restored Rack Control keeps the restored CUTOFF.
TEST (HostStateInsideEdit, AHostThatRestoresAtAGesturesBeginHearsNoValueOfTheOlderDocument)
{
    using On = StateAtNotification::On;
    const auto state = savedStateOf (hostsRack());
    const float restoredValue = hostsRack().hostControls[(size_t) sharedControl].value;
    for (const auto on : { On::notifyingThread, On::threadOfItsOwn })
    {
        SCOPED_TRACE (on == On::notifyingThread ? "restored on the notifying thread" : "restored on its own thread");
        Bench b;
        const float pulseWidthValue = (float) getModuleDescriptor (ModuleType::vco)
                                          .parameters[pulseWidth]
                                          .toNormalised (b.live().findPlacement (vco)->parameters[pulseWidth]);
        ASSERT_NE (pulseWidthValue, restoredValue) << "the test could not tell the two documents' values apart";

        HostHearing hearing (b.p());
        StateAtNotification host (b.p(), state);
        host.arm (StateAtNotification::At::anyNotification, on);
        chooseSharedControlForPulseWidth (b);
        ProcessorRig::pumpMessages (5);
        ASSERT_TRUE (host.fired());
        const auto restored = b.live().document;

        const auto toHost = hearing.heardOf (sharedControl);
        ASSERT_FALSE (toHost.empty());
        EXPECT_EQ (toHost.front().kind, HostHearing::Kind::begin);
        int begins = 0, ends = 0;
        for (const auto& h : toHost)
        {
            EXPECT_TRUE (h.onMessageThread);
            begins += h.kind == HostHearing::Kind::begin ? 1 : 0;
            ends += h.kind == HostHearing::Kind::end ? 1 : 0;
            if (h.kind == HostHearing::Kind::value && h.document == restored)
            {
                EXPECT_FLOAT_EQ (h.value, restoredValue) << "a value of the older document reached the restored one";
            }
        }
        EXPECT_EQ (begins, 1);
        EXPECT_EQ (ends, 1);

        // The host hands every value it heard back to the plug-in.
        for (const auto& h : toHost)
            if (h.kind == HostHearing::Kind::value)
                b.p().hostControls[(size_t) h.index]->setValue (h.value);
        EXPECT_FLOAT_EQ (b.p().hostControls[(size_t) sharedControl]->getValue(), restoredValue);
        const auto& descriptor = getModuleDescriptor (ModuleType::vcf).parameters[cutoff];
        EXPECT_FLOAT_EQ (heard (b, vcf, cutoff), descriptor.fromNormalisedClamped (restoredValue));
    }
}
