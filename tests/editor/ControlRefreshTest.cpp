// A gesture made on panels that show an older rack than the processor's (another state of the
// document, or a host's state set before the editor's tick saw it). The rebuild a control's own
// handler asks for waits until the handler has returned, so no control is destroyed inside its
// handler, and then shows the edit. The edit itself applies only to the modules and cables the
// user saw, even when the new rack numbers its cables anew and gives a removed module's id to
// another module, and never to a new document. Driven through the controls' mouse handlers.
#include "editor/CableGeometry.h"
#include "editor/MenuCapture.h"
#include "editor/ModuleContextMenu.h"
#include "editor/PanelFixtures.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <tuple>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t lfoId = 3;

// Another state of the live document (as an undo step brings one), which the panels do not show yet.
void applyInTheSameDocument (OrvekProcessor& processor, RackState rack)
{
    rack.document = 0; // not a copy of the live rack: applied as it is
    ASSERT_TRUE (processor.applyRackState (std::move (rack), true, false));
}

// The rig's VCO and VCF with their cable, and an LFO that the panels do not show yet.
void setStateWithAnotherModule (PanelRig& r)
{
    auto rack = twoModulesAndCableRack();
    addDefaultPatchModule (rack, lfoId, ModuleType::lfo, 40, 1);
    rack.nextModuleId = lfoId + 1;
    applyInTheSameDocument (*r.rig.processor, std::move (rack));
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

// A drag in two halves, so that a host's state can come between them.
void pressAndDrag (juce::Component& control, juce::Point<float> press, juce::Point<float> release)
{
    control.mouseDown (mouseAt (control, press, leftButton));
    control.mouseDrag (mouseAt (control, (press + release) / 2.0f, leftButton, 1, press));
    control.mouseDrag (mouseAt (control, release, leftButton, 1, press));
}

void releaseAt (juce::Component& control, juce::Point<float> press, juce::Point<float> release)
{
    control.mouseUp (mouseAt (control, release, {}, 1, press));
}

void dragBy (juce::Component& control, juce::Point<float> press, juce::Point<float> release)
{
    pressAndDrag (control, press, release);
    releaseAt (control, press, release);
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

namespace
{
// The default rack as the panels show it, and a host's state for it that numbers the cables anew
// and gives a removed module's id to another module: the MIDI V/OCT -> VCO V/OCT cable (1) and
// the VCO SAW -> VCF IN cable (3) swap ids, and the unpatched MIXER (8) makes way for a VCA that
// takes its id, with a cable of its own.
constexpr std::uint32_t vcoInDefault = 2, vcfInDefault = 3, lfoInDefault = 7, mixerInDefault = 8;
constexpr std::uint32_t sawCableInDefault = 3;

RackState defaultRack()
{
    return RackStore().copyState();
}

RackState renumberedDefaultRack()
{
    auto rack = defaultRack();
    for (auto& cable : rack.cables)
        if (cable.id == 1 || cable.id == 3)
            cable.id = 4 - cable.id;
    std::erase_if (rack.placements, [] (const ModulePlacement& p) { return p.id == mixerInDefault; });
    addDefaultPatchModule (rack, mixerInDefault, ModuleType::vca, 24, 1);
    rack.cables.push_back ({ rack.nextCableId++, lfoInDefault, 1, mixerInDefault, 1, 3 });
    return rack;
}

// One half of a drag from one jack to another: the press and the drag, or the release.
std::function<void (PanelRig&)> jackDragHalf (PortAddress from, PortAddress to, bool release)
{
    return [=] (PanelRig& r)
    {
        auto& jack = jackOf (*r.canvas, from);
        const auto press = jack.getLocalBounds().toFloat().getCentre();
        const auto over = jack.getLocalPoint (r.canvas.get(), r.centreIn (*r.canvas, jackOf (*r.canvas, to)));
        if (release)
            releaseAt (jack, press, over);
        else
            pressAndDrag (jack, press, over);
    };
}

// A canvas point where a click finds the cable the canvas shows; over a panel when asked for.
juce::Point<float> pointOnShownCable (PanelRig& r, std::uint32_t cableId, bool overPanel)
{
    const auto& canvas = *r.canvas;
    const auto cable = std::find_if (canvas.rack.cables.begin(), canvas.rack.cables.end(),
                                     [&] (const Cable& c) { return c.id == cableId; });
    const auto path = makeCablePath (canvas.getPortCentre ({ cable->source, cable->sourcePort, 1 }),
                                     canvas.getPortCentre ({ cable->target, cable->targetPort, 0 }));
    for (float along = 0.0f; along < path.getLength(); along += 1.0f)
    {
        const auto p = path.getPointAlongPath (along);
        const bool onPanel =
            std::any_of (canvas.panels.begin(), canvas.panels.end(),
                         [&] (const auto& panel) { return panel->getBounds().toFloat().contains (p); });
        if (canvas.findCableAt (p, cableHitDistance) == cableId && (onPanel || ! overPanel))
            return p;
    }
    throw std::runtime_error ("no point on the cable");
}

RackCanvas::ModulePanel& frontPanelAt (PanelRig& r, juce::Point<float> canvasPoint)
{
    for (auto panel = r.canvas->panels.rbegin(); panel != r.canvas->panels.rend(); ++panel)
        if ((*panel)->getBounds().toFloat().contains (canvasPoint))
            return **panel;
    throw std::runtime_error ("no panel there");
}

// A module as the user tells it from another: its id, type and place.
using Place = std::tuple<std::uint32_t, int, int, int>;

Place placeOf (const ModulePlacement& p)
{
    return { p.id, (int) p.type, p.column, p.row };
}

std::vector<Place> placesOf (const RackState& rack)
{
    std::vector<Place> places;
    for (const auto& p : rack.placements)
        places.push_back (placeOf (p));
    return places;
}

// A cable as a printable row: id, source module and port, target module and port, colour.
using Wire = std::tuple<std::uint32_t, std::uint32_t, int, std::uint32_t, int, int>;

std::vector<Wire> wiresOf (const RackState& rack)
{
    std::vector<Wire> wires;
    for (const auto& c : rack.cables)
        wires.emplace_back (c.id, c.source, c.sourcePort, c.target, c.targetPort, c.colour);
    return wires;
}

using HeardCable = std::tuple<std::int32_t, int, int, int, int>;

// After a block, the engine joins exactly the rack's cables, each between the slots of its modules.
void expectEngineJoins (PanelRig& r, const RackState& rack, const char* name)
{
    r.rig.render (64, 64);
    const auto& engine = *r.rig.processor->engine;
    std::vector<HeardCable> heard, wanted;
    for (const auto& c : engine.cables)
        if (c.active)
            heard.emplace_back (c.cableId, c.sourceSlot, c.sourcePort, c.destinationSlot, c.destinationPort);
    for (const auto& c : rack.cables)
        wanted.emplace_back ((std::int32_t) c.id, engine.findModuleSlot (c.source), c.sourcePort,
                             engine.findModuleSlot (c.target), c.targetPort);
    std::sort (heard.begin(), heard.end());
    std::sort (wanted.begin(), wanted.end());
    EXPECT_EQ (heard, wanted) << name;
}

bool canvasShows (PanelRig& r, const RackState& live)
{
    std::vector<Place> panels;
    for (const auto& panel : r.canvas->panels)
        panels.push_back (placeOf (panel->placement));
    return panels == placesOf (live) && r.canvas->rack.cables == live.cables;
}
} // namespace

TEST (ControlRefresh, AGestureOnAnOlderRackEditsOnlyWhatTheUserSaw)
{
    struct Case
    {
        const char* name;
        std::function<void (PanelRig&)> begin;  // the part of the gesture before the host's state
        std::function<void (PanelRig&)> finish; // the rest, on panels that still show the old rack
        std::function<void (RackState&)> edit;  // its edit of the host's rack; none when it must refuse
    };
    const PortAddress vcoSine{ vcoInDefault, 0, 1 }, vcoSaw{ vcoInDefault, 1, 1 }, vcfIn{ vcfInDefault, 0, 0 },
        vcfCutoffCv{ vcfInDefault, 1, 0 }, vcfResCv{ vcfInDefault, 2, 0 }, mixerIn1{ mixerInDefault, 0, 0 };
    MenuCapture menus;
    const std::pair<juce::Point<float>, juce::Point<float>> titleDrag{ { 20.0f, 20.0f }, { 20.0f + 16.0f * 4, 20.0f } };

    const Case cases[] = {
        { "a new cable dropped on a jack whose module id now names another module",
          jackDragHalf (vcoSine, mixerIn1, false),
          jackDragHalf (vcoSine, mixerIn1, true),
          {} },
        { "a new cable dropped between modules that are still the ones shown",
          jackDragHalf (vcoSine, vcfCutoffCv, false), jackDragHalf (vcoSine, vcfCutoffCv, true),
          [] (RackState& rack)
          {
              const auto id = rack.nextCableId;
              rack.cables.push_back ({ id, vcoInDefault, 0, vcfInDefault, 1, (std::uint8_t) (id % 6) });
          } },
        { "a right-click unplugging the VCO's SAW output",
          {},
          [=] (PanelRig& r) { clickWith (jackOf (*r.canvas, vcoSaw), rightButton); },
          [=] (RackState& rack) {
              std::erase_if (rack.cables,
                             [] (const Cable& c) { return c.source == vcoInDefault && c.sourcePort == 1; });
          } },
        { "a cable picked up at VCF IN and re-plugged into RES CV",
          jackDragHalf (vcfIn, vcfResCv, false),
          jackDragHalf (vcfIn, vcfResCv, true),
          {} },
        { "a cable recoloured with Shift+click on a panel",
          {},
          [] (PanelRig& r)
          {
              const auto p = pointOnShownCable (r, sawCableInDefault, true);
              auto& panel = frontPanelAt (r, p);
              clickWith (panel, shiftClick, panel.getLocalPoint (r.canvas.get(), p));
          },
          {} },
        { "a cable removed with a right-click on the canvas",
          {},
          [] (PanelRig& r)
          { r.canvas->mouseDown (mouseAt (*r.canvas, pointOnShownCable (r, sawCableInDefault, false), rightButton)); },
          {} },
        { "a module moved by its title",
          [=] (PanelRig& r) { pressAndDrag (panelOf (*r.canvas, mixerInDefault), titleDrag.first, titleDrag.second); },
          [=] (PanelRig& r) { releaseAt (panelOf (*r.canvas, mixerInDefault), titleDrag.first, titleDrag.second); },
          {} },
        { "a module removed with its X button",
          {},
          [] (PanelRig& r) { clickWith (panelOf (*r.canvas, mixerInDefault).removeButton, leftButton); },
          {} },
        { "a module deleted from the menu opened on its panel",
          [] (PanelRig& r) {
              clickWith (panelOf (*r.canvas, mixerInDefault), rightButton, { 30.0f, 200.0f });
          },
          [&] (PanelRig&)
          {
              ASSERT_FALSE (menus.shown.empty());
              menus.shown.back().choose (moduleMenu::remove);
          },
          {} },
    };
    // The renumbered rack arrives as another state of the same document, or as a host's state,
    // which starts a new document: there every edit is refused.
    for (const bool newDocument : { false, true })
        for (const auto& c : cases)
        {
            const auto name = std::string (c.name) + (newDocument ? ", in a new document" : ", in the same document");
            PanelRig r (defaultRack());
            if (c.begin)
                c.begin (r);
            if (newDocument)
                setStateAsHost (*r.rig.processor, renumberedDefaultRack());
            else
                applyInTheSameDocument (*r.rig.processor, renumberedDefaultRack());
            const auto host = r.live();
            const auto undoBefore = r.undoCount();
            c.finish (r);

            const bool applies = c.edit && ! newDocument;
            auto expected = host;
            if (applies)
                c.edit (expected);
            const auto live = r.live();
            EXPECT_EQ (placesOf (live), placesOf (expected)) << name;
            EXPECT_EQ (wiresOf (live), wiresOf (expected)) << name;
            // A refused edit adds no step.
            EXPECT_EQ (r.undoCount(), undoBefore + (applies ? 1u : 0u)) << name;
            expectEngineJoins (r, live, name.c_str());

            // Refused or not, the panels come to show the rack as it is now.
            EXPECT_TRUE (ProcessorRig::pumpMessagesUntil ([&] { return canvasShows (r, r.live()); })) << name;
        }
}
