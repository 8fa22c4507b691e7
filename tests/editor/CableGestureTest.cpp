// Cable gestures at the jacks and on cables, driven by constructed mouse events: the rack store,
// the undo list and what the engine hears after a block.
#include "editor/CableEdits.h"
#include "editor/CableGeometry.h"
#include "editor/PanelFixtures.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The VCO (panel 0) and VCF (panel 1) with cable 1 from VCO out 0 to VCF in 0.
struct CableRig : PanelRig
{
    using PanelRig::PanelRig;

    // Drags from one jack and releases over another (or at an offset from the press).
    void dragJack (PortJack& from, juce::Point<float> releaseOnCanvas, int clicks = 1)
    {
        // The press is in the jack's own coordinates, while callers give the release in canvas
        // coordinates. It is converted below because all the events go to the jack where the drag
        // began.
        const auto press = from.getLocalBounds().toFloat().getCentre();
        const auto release = from.getLocalPoint (canvas.get(), releaseOnCanvas);
        from.mouseDown (mouseAt (from, press, leftButton, clicks));
        from.mouseDrag (mouseAt (from, (press + release) / 2.0f, leftButton, clicks, press));
        from.mouseDrag (mouseAt (from, release, leftButton, clicks, press));
        // The release goes to the starting jack, not to the one under the pointer, as JUCE does
        // for a drag. The empty modifiers mean that no button is held any more.
        from.mouseUp (mouseAt (from, release, {}, clicks, press));
    }

    juce::Point<float> jackCentre (size_t panelIndex, int port, bool output)
    {
        return centreIn (*canvas, jack (panelIndex, port, output));
    }

    // The engine's cable with this id after one block, or nullptr.
    const EngineCable* engineCable (std::int32_t id)
    {
        // The engine takes up an edit while it processes, so a block must be rendered before its
        // cables are read. The returned pointer refers to the engine's own list, so use it before
        // rendering again.
        rig.render (64, 64);
        for (const auto& cable : rig.processor->engine->cables)
            if (cable.active && cable.cableId == id)
                return &cable;
        return nullptr;
    }

    // Engine cables name their ends by module slot, not by rack id, so expected ids must be
    // translated through this before comparing.
    int moduleSlot (std::uint32_t id) { return rig.processor->engine->findModuleSlot (id); }
};

int outputs (ModuleType type)
{
    int n = 0;
    for (const auto& port : getModuleDescriptor (type).ports)
        n += port.direction == PortDirection::output ? 1 : 0;
    return n;
}
} // namespace

TEST (CableGesture, DraggingFromAnInputToAnOutputStoresTheOutputAsSource)
{
    CableRig r;
    const auto undo = r.undoCount();
    // From the VCF's second input to the VCO's second output: a new cable.
    ASSERT_GE (outputs (ModuleType::vco), 2);
    // The drag runs from input to output, against the signal. The stored cable must still have the
    // VCO as its source and the VCF as its destination.
    r.dragJack (r.jack (1, 1, false), r.jackCentre (0, 1, true));

    const auto live = r.live();
    ASSERT_EQ (live.cables.size(), 2u);
    const auto& made = live.cables.back();
    // The fields are the id, the source module and port, the destination module and port, and the
    // colour. Id 2 gives colour 2 mod 6 = 2.
    EXPECT_EQ (made, (Cable{ 2, vcoId, 1, vcfId, 1, 2 })); // colour = id mod 6
    EXPECT_EQ (live.nextCableId, 3u);
    EXPECT_EQ (r.undoCount(), undo + 1);
    // An undo entry holds the rack from before the edit, so the newest one still has a single
    // cable.
    EXPECT_EQ (r.rig.processor->undoEntries().back().state.cables.size(), 1u);
    EXPECT_FALSE (r.canvas->cableDrag.active);

    const auto* heard = r.engineCable (2);
    ASSERT_NE (heard, nullptr);
    EXPECT_EQ (heard->sourceSlot, r.moduleSlot (vcoId));
    EXPECT_EQ (heard->sourcePort, 1);
    EXPECT_EQ (heard->destinationSlot, r.moduleSlot (vcfId));
    EXPECT_EQ (heard->destinationPort, 1);
}

TEST (CableGesture, AFullCommandRingStillBringsTheCableToTheEngine)
{
    CableRig r;
    int pushed = 0;
    // Harmless parameter commands are pushed until the ring refuses one. The bound of 100000 keeps
    // the loop from running for ever, and the ASSERT after it confirms that the ring really filled
    // up.
    while (pushed < 100000 && r.rig.processor->engine->pushCommand (EngineCommand::setParameter (vcoId, 0, 0.0f)))
        ++pushed;
    ASSERT_LT (pushed, 100000);

    // No block is rendered between filling the ring and this edit, so the cable is made while the
    // ring still has no room for a command.
    r.dragJack (r.jack (0, 1, true), r.jackCentre (1, 1, false));
    ASSERT_EQ (r.live().cables.size(), 2u);
    const auto* heard = r.engineCable (2);
    ASSERT_NE (heard, nullptr);
    EXPECT_EQ (heard->sourcePort, 1);
    EXPECT_EQ (heard->destinationPort, 1);
}

TEST (CableGesture, RefusedDropsChangeNothing)
{
    CableRig r;
    const auto before = r.live();
    const auto undo = r.undoCount();
    auto& from = r.jack (0, 1, true);
    // The press point is taken in canvas coordinates here, because the cases shift it to build
    // their release points.
    const auto press = r.jackCentre (0, 1, true);

    struct Case
    {
        const char* what;
        juce::Point<float> release;
    };
    for (const auto& c : { Case{ "a click over the press point", press.translated (2.0f, 0.0f) },
                           Case{ "empty space", press.translated (0.0f, -200.0f) },
                           Case{ "a jack of the same module", r.jackCentre (0, 0, false) },
                           Case{ "a jack of the same direction", r.jackCentre (1, 0, true) } })
    {
        // The cases share one rig and one starting state, which works because none of them may
        // change anything.
        r.dragJack (from, c.release);
        EXPECT_EQ (r.live().cables, before.cables) << c.what;
        EXPECT_EQ (r.undoCount(), undo) << c.what;
        EXPECT_FALSE (r.canvas->cableDrag.active) << c.what;
    }
}

TEST (CableGesture, APickedUpCableMovesKeepingIdAndColourAndGoesLast)
{
    // Cable 1 comes with the fixture. Cable 6 shares both its jacks, so the pick-up has to choose
    // between the two.
    auto rack = twoModulesAndCableRack();
    rack.cables.push_back ({ 5, vcoId, 1, vcfId, 1, 4 });
    rack.cables.push_back ({ 6, vcoId, 0, vcfId, 0, 3 }); // stacked on cable 1, later in the list
    rack.nextCableId = 7;
    CableRig r (rack);
    const auto undo = r.undoCount();

    // A single click on the VCF input 0 picks up cable 6 (the later one), its source staying
    // fixed; dropping it on the VCF's input 2 moves it there.
    r.dragJack (r.jack (1, 0, false), r.jackCentre (1, 2, false));
    auto live = r.live();
    ASSERT_EQ (live.cables.size(), 3u);
    EXPECT_EQ (live.cables[0].id, 1u);
    EXPECT_EQ (live.cables[1].id, 5u);
    // The moved cable leaves its place and is appended, which puts it last and on top. Its colour
    // stays 3, although 6 mod 6 would give 0, so the colour is carried over and not worked out
    // again.
    EXPECT_EQ (live.cables[2], (Cable{ 6, vcoId, 0, vcfId, 2, 3 }));
    // A move uses up no id, so the counter stays at 7.
    EXPECT_EQ (live.nextCableId, 7u);
    EXPECT_EQ (r.undoCount(), undo + 1);
    const auto* heard = r.engineCable (6);
    ASSERT_NE (heard, nullptr);
    EXPECT_EQ (heard->sourcePort, 0);
    EXPECT_EQ (heard->destinationPort, 2);

    // Picking cable 6 up at the VCO output 0 and putting it back where it is: no change, no step.
    r.dragJack (r.jack (0, 0, true), r.jackCentre (1, 2, false));
    EXPECT_EQ (r.live().cables, live.cables);
    EXPECT_EQ (r.undoCount(), undo + 1);
}

TEST (CableGesture, DoubleClickDragStacksAndTheLimitStopsOnlyNewCables)
{
    auto rack = twoModulesAndCableRack();
    CableRig r (rack);
    // The click count of 2 matters: both jacks are occupied, and a single click would pick up
    // cable 1 instead of adding a second cable beside it.
    r.dragJack (r.jack (0, 0, true), r.jackCentre (1, 0, false), 2);
    auto live = r.live();
    ASSERT_EQ (live.cables.size(), 2u);
    EXPECT_EQ (live.cables[1], (Cable{ 2, vcoId, 0, vcfId, 0, 2 }));

    // At 256 cables a new cable is refused while a re-plug still moves one.
    auto full = twoModulesAndCableRack();
    full.cables.clear();
    // The ids run from 1 to 256 and all the cables share the same two jacks, so the one picked up
    // later is the last, 256.
    for (std::uint32_t id = 1; id <= (std::uint32_t) maximumCables; ++id)
        full.cables.push_back ({ id, vcoId, 0, vcfId, 0, (std::uint8_t) (id % 6) });
    full.nextCableId = maximumCables + 1;
    CableRig f (full);
    const auto undo = f.undoCount();
    // This drag starts at an output with no cable, so it can only mean a new cable, which the
    // limit refuses without an undo step.
    f.dragJack (f.jack (0, 1, true), f.jackCentre (1, 1, false));
    EXPECT_EQ (f.live().cables.size(), (size_t) maximumCables);
    EXPECT_EQ (f.undoCount(), undo);
    // This one starts at an occupied input and moves cable 256 to input 1. The total does not
    // grow, so the limit does not apply. The colour stays 256 mod 6 = 4.
    f.dragJack (f.jack (1, 0, false), f.jackCentre (1, 1, false));
    EXPECT_EQ (f.live().cables.back(), (Cable{ 256, vcoId, 0, vcfId, 1, 256 % 6 }));
    EXPECT_EQ (f.undoCount(), undo + 1);
}

TEST (CableGesture, RightClickUnplugsEveryCableAtAJackAsOneStep)
{
    auto rack = twoModulesAndCableRack();
    rack.cables.push_back ({ 2, vcoId, 0, vcfId, 1, 2 });
    rack.cables.push_back ({ 3, vcoId, 0, vcfId, 2, 3 });
    rack.cables.push_back ({ 4, vcoId, 1, vcfId, 0, 4 });
    rack.nextCableId = 5;
    CableRig r (rack);
    const auto undo = r.undoCount();

    auto& output = r.jack (0, 0, true);
    output.mouseDown (mouseAt (output, {}, rightButton));
    // Cables 1, 2 and 3 leave from output 0 and go together. Cable 4 starts at output 1 and stays,
    // although it shares the VCF's input 0 with cable 1.
    EXPECT_EQ (r.live().cables, (std::vector<Cable>{ { 4, vcoId, 1, vcfId, 0, 4 } }));
    // Three cables go in one step, so a single undo plugs them all back in.
    EXPECT_EQ (r.undoCount(), undo + 1);
    EXPECT_EQ (r.engineCable (1), nullptr);
    EXPECT_EQ (r.engineCable (3), nullptr);
    EXPECT_NE (r.engineCable (4), nullptr);

    // An output with nothing plugged in pushes nothing; an input always pushes a step.
    output.mouseDown (mouseAt (output, {}, rightButton));
    EXPECT_EQ (r.undoCount(), undo + 1);
    auto& input = r.jack (1, 0, false);
    input.mouseDown (mouseAt (input, {}, rightButton));
    EXPECT_TRUE (r.live().cables.empty());
    EXPECT_EQ (r.undoCount(), undo + 2);
    EXPECT_EQ (r.engineCable (4), nullptr);
    input.mouseDown (mouseAt (input, {}, rightButton));
    // The input is already empty, yet the step is still pushed. A change to the unplug code must
    // keep this difference between inputs and outputs.
    EXPECT_EQ (r.undoCount(), undo + 3);
}

TEST (CableGesture, EscapeEndsADragAndTheReleaseDoesNothing)
{
    CableRig r;
    auto& from = r.jack (0, 1, true);
    const auto press = from.getLocalBounds().toFloat().getCentre();
    const auto release = from.getLocalPoint (r.canvas.get(), r.jackCentre (1, 1, false));
    from.mouseDown (mouseAt (from, press, leftButton));
    from.mouseDrag (mouseAt (from, release, leftButton, 1, press));
    // The drag must already count as moved. Otherwise the release might be ignored as a mere
    // click, and the test would say nothing about Escape.
    EXPECT_TRUE (r.canvas->cableDrag.moved);
    EXPECT_TRUE (from.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (r.canvas->cableDrag.active);
    // The release lies over a free input that would take a cable, so only the cancelled drag
    // explains why no cable appears.
    from.mouseUp (mouseAt (from, release, {}, 1, press));
    EXPECT_EQ (r.live().cables.size(), 1u);
    // Returning false leaves the key unhandled, so JUCE can offer it to other components.
    EXPECT_FALSE (from.keyPressed (juce::KeyPress ('a')));
}

TEST (CableGesture, JackLookupsAndTooltip)
{
    CableRig r;
    auto& output = r.jack (0, 0, true);
    // Jack bounds are local to the jack, so they are converted to canvas coordinates, which the
    // port lookups use.
    const auto bounds = r.canvas->getLocalArea (&output, output.getLocalBounds()).toFloat();
    EXPECT_EQ (r.canvas->getPortCentre (output.getJackAddress()), bounds.getCentre());
    EXPECT_EQ (r.canvas->findPortAt (bounds.getCentre()), output.getJackAddress());

    // A jack is hit 5 px around its bounds, the top and left edges included.
    auto& first = *r.panel (0).jacks[0];
    const auto firstBounds = r.canvas->getLocalArea (&first, first.getLocalBounds()).toFloat();
    EXPECT_EQ (r.canvas->findPortAt (firstBounds.getTopLeft().translated (-5.0f, -5.0f)), first.getJackAddress());
    // Half a pixel beyond the margin of 5 already misses, which together with the check above
    // fixes the limit from both sides.
    EXPECT_EQ (r.canvas->findPortAt (firstBounds.getTopLeft().translated (-5.5f, 0.0f)), std::nullopt);
    EXPECT_EQ (r.canvas->findPortAt ({ 5.0f, 5.0f }), std::nullopt);
    // An unknown module or port gives the origin, not an empty optional, so a caller cannot tell a
    // failed lookup from a real point at (0, 0).
    EXPECT_EQ (r.canvas->getPortCentre ({ 99, 0, 1 }), juce::Point<float>());
    EXPECT_EQ (r.canvas->getPortCentre ({ vcoId, 60, 1 }), juce::Point<float>());

    const auto& port = output.getPortDescriptor();
    // The whole text is compared, including the number of cables now plugged into this jack, so
    // any change of wording must be made here too.
    EXPECT_EQ (output.getTooltip(),
               juce::String (port.label) + " | " + getPortKindName (port.kind) + " OUTPUT\n1 cables. "
                   + "Drag a connected plug to move it. Double-click and drag to add a stacked cable."
                   + "\nRight-click to unplug. Escape cancels a drag.");
    EXPECT_EQ (output.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
}

TEST (CableGesture, CablesAreFoundWithin8PxAndRemovedOrRecoloured)
{
    auto rack = twoModulesAndCableRack();
    rack.cables.push_back ({ 2, vcoId, 0, vcfId, 0, 5 }); // on top of cable 1
    rack.nextCableId = 3;
    CableRig r (rack);
    const auto a = r.jackCentre (0, 0, true), b = r.jackCentre (1, 0, false);
    const auto middle = makeCablePath (a, b).getPointAlongPath (makeCablePath (a, b).getLength() / 2.0f);

    // Both cables follow the same curve and the later one in the list wins. The offsets 7.5 and 9
    // lie on either side of the hit distance of 8.
    EXPECT_EQ (r.canvas->findCableAt (middle.translated (0.0f, 7.5f), cableHitDistance), std::optional<std::uint32_t> (2));
    EXPECT_EQ (r.canvas->findCableAt (middle.translated (0.0f, 9.0f), cableHitDistance), std::nullopt);

    // Shift+click: the next colour (5 wraps to 0), one undo step, nothing for the engine.
    const auto undo = r.undoCount();
    r.canvas->mouseDown (mouseAt (*r.canvas, middle, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                        | juce::ModifierKeys::shiftModifier)));
    // Only the top cable, at list position 1, is recoloured: 5 + 1 wraps to 0 in the palette of
    // six.
    EXPECT_EQ (r.live().cables[1].colour, 0);
    EXPECT_EQ (r.undoCount(), undo + 1);

    // Right-click away from every cable does nothing; on the cable it removes the top one.
    r.canvas->mouseDown (mouseAt (*r.canvas, middle.translated (0.0f, 30.0f), rightButton));
    EXPECT_EQ (r.undoCount(), undo + 1);
    r.canvas->mouseDown (mouseAt (*r.canvas, middle, rightButton));
    EXPECT_EQ (r.live().cables.size(), 1u);
    EXPECT_EQ (r.live().cables[0].id, 1u);
    EXPECT_EQ (r.undoCount(), undo + 2);
    EXPECT_EQ (r.engineCable (2), nullptr);
    // Cable 1 runs between the same jacks, so the engine must drop cable 2 by its id and not by
    // its ends.
    EXPECT_NE (r.engineCable (1), nullptr);
}

TEST (CableGesture, ACableWithoutAShownEndIsNotClickable)
{
    CableRig r;
    // The cable is added to the canvas's own rack, not to the store, because only the canvas
    // lookup is tested here.
    r.canvas->rack.cables.push_back ({ 2, vcoId, 0, 77, 0, 1 }); // its target has no panel
    const auto a = r.jackCentre (0, 0, true);
    // Cable 2 is later in the list and would win if it could be hit. The wide radius of 40 rules
    // out a miss by distance, so finding cable 1 shows that cable 2 was skipped.
    EXPECT_EQ (r.canvas->findCableAt (a.translated (0.0f, 20.0f), 40.0f), std::optional<std::uint32_t> (1));
}
