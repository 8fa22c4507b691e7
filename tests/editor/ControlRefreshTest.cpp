// A refresh that a control's own mouse handler asks for while the processor's rack holds other
// modules than the panels show (a host's state set before the editor's tick saw it): the rebuild
// it needs waits until the handler has returned, so no control is destroyed inside its handler,
// and then shows the edit. Driven through the controls' mouse handlers.
#include "editor/CableGeometry.h"
#include "editor/PanelFixtures.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t lfoId = 3;

// The rig's VCO and VCF with their cable, and an LFO that the panels do not show yet: set on the
// processor as a host sets a saved state.
void setStateWithAnotherModule (PanelRig& r)
{
    auto rack = twoModulesAndCableRack();
    addDefaultPatchModule (rack, lfoId, ModuleType::lfo, 40, 1);
    rack.nextModuleId = lfoId + 1;
    ProcessorRig saved;
    saved.install (std::move (rack));
    juce::MemoryBlock state;
    saved.processor->getStateInformation (state);
    r.rig.processor->setStateInformation (state.getData(), (int) state.getSize());
}

const juce::ModifierKeys shiftClick{ juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };

struct Gesture
{
    const char* name;
    // The control whose handlers the gesture runs in.
    std::function<juce::Component&(PanelRig&)> control;
    std::function<void (PanelRig&, juce::Component&)> perform;
    // What the gesture did to the processor's rack.
    std::function<bool (const RackState&)> done;
};

void dragBy (juce::Component& control, juce::Point<float> press, juce::Point<float> release)
{
    control.mouseDown (mouseAt (control, press, leftButton));
    control.mouseDrag (mouseAt (control, (press + release) / 2.0f, leftButton, 1, press));
    control.mouseDrag (mouseAt (control, release, leftButton, 1, press));
    control.mouseUp (mouseAt (control, release, {}, 1, press));
}
} // namespace

TEST (ControlRefresh, AGestureOnStalePanelsRebuildsThemOnlyAfterItsHandler)
{
    const Gesture gestures[] = {
        { "a new cable dropped on a jack", [] (PanelRig& r) -> juce::Component& { return r.jack (0, 1, true); },
          [] (PanelRig& r, juce::Component& jack)
          {
              const auto press = jack.getLocalBounds().toFloat().getCentre();
              dragBy (jack, press, jack.getLocalPoint (r.canvas.get(), r.centreIn (*r.canvas, r.jack (1, 1, false))));
          },
          [] (const RackState& live) { return live.cables.size() == 2 && live.cables.back().sourcePort == 1; } },
        { "a jack unplugged with a right-click", [] (PanelRig& r) -> juce::Component& { return r.jack (1, 0, false); },
          [] (PanelRig&, juce::Component& jack) { clickWith (jack, rightButton); },
          [] (const RackState& live) { return live.cables.empty(); } },
        { "a cable recoloured with Shift+click on a panel",
          [] (PanelRig& r) -> juce::Component& { return r.panel (0); },
          [] (PanelRig& r, juce::Component& panel)
          {
              const auto path = makeCablePath (r.centreIn (*r.canvas, r.jack (0, 0, true)),
                                               r.centreIn (*r.canvas, r.jack (1, 0, false)));
              const auto onCable = path.getPointAlongPath (20.0f);
              ASSERT_TRUE (panel.getBounds().toFloat().contains (onCable));
              clickWith (panel, shiftClick, panel.getLocalPoint (r.canvas.get(), onCable));
          },
          [] (const RackState& live) { return live.cables.size() == 1 && live.cables[0].colour == 3; } },
        { "a module moved by its title", [] (PanelRig& r) -> juce::Component& { return r.panel (0); },
          [] (PanelRig&, juce::Component& panel) {
              dragBy (panel, { 20.0f, 20.0f }, { 20.0f + 16.0f * 4, 20.0f });
          },
          [] (const RackState& live)
          { return live.placements.back().id == vcoId && live.placements.back().column > 2; } },
        { "a module removed with its X button",
          [] (PanelRig& r) -> juce::Component& { return r.panel (1).removeButton; },
          [] (PanelRig&, juce::Component& button) { clickWith (button, leftButton); },
          [] (const RackState& live) { return live.findPlacement (vcfId) == nullptr; } },
    };
    for (const auto& gesture : gestures)
    {
        PanelRig r;
        setStateWithAnotherModule (r);
        auto& control = gesture.control (r);
        const juce::Component::SafePointer<juce::Component> alive (&control);
        // AddressSanitizer reports a control that touches itself after a rebuild freed it.
        gesture.perform (r, control);
        EXPECT_NE (alive, nullptr) << gesture.name << ": the control was destroyed inside its handler";
        EXPECT_TRUE (gesture.done (r.live())) << gesture.name;

        // The rebuild runs at the next message: the panels and the canvas's copy are the rack's.
        ASSERT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return r.canvas->rack.findPlacement (lfoId) != nullptr; }))
            << gesture.name;
        EXPECT_EQ (alive, nullptr) << gesture.name;
        const auto live = r.live();
        ASSERT_EQ (r.canvas->panels.size(), live.placements.size()) << gesture.name;
        for (size_t i = 0; i < live.placements.size(); ++i)
            EXPECT_EQ (r.panel (i).placement.id, live.placements[i].id) << gesture.name;
        EXPECT_EQ (r.canvas->rack.cables, live.cables) << gesture.name;
    }
}
