// The rack's cables in a real window at 125 %, driven by the X display's own pointer: after a
// module is removed or dragged away (uncovering the rails' holes), the cables are dimmed and
// restored, and a cable is carried from its jack, the window shows what a whole, uncached paint of
// the same state gives, within the cached paints' tolerance, though its peer paints each batch of
// areas into a buffer at their place.
#include "editor/CableEdits.h"
#include "editor/ModulePanel.h"
#include "window/EditorInWindow.h"

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
RackCanvas::ModulePanel& panelNamed (RackCanvas& canvas, const juce::String& name)
{
    for (auto& panel : canvas.panels)
        if (name == getModuleDescriptor (panel->placement.type).displayName)
            return *panel;
    throw std::runtime_error ("no such panel");
}
} // namespace

TEST (CableWindow, ModulesRemovedAndDraggedCablesDimmedAndCarriedAt125Percent)
{
    EditorInWindow w;
    auto& e = *w.editor;
    auto& canvas = e.canvas;
    e.viewport.setZoomAround (1.25f, {});
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("at 125 %");

    w.click (panelNamed (canvas, "QUAD MIX").removeButton);
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("QUAD MIX removed");

    // ORBIT LFO grabbed by its title, moved down and to the right, held, then let go.
    auto& lfo = panelNamed (canvas, "ORBIT LFO");
    w.drag (lfo, { 40, 6 }, { 130, 170 }, 1, true);
    w.expectShowsAWholePaint ("ORBIT LFO dragged");
    ASSERT_TRUE (setPointerButton (1, false));
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("ORBIT LFO let go");

    w.click (e.cablesButton);
    w.pointAt (e.titleLabel);
    ASSERT_TRUE (canvas.cablesDimmed);
    w.expectShowsAWholePaint ("cables dimmed");
    w.click (e.cablesButton);
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("cables full");

    // A cable picked up at its input and carried across the rack, held, then let go over no jack.
    const auto cable = canvas.rack.cables.front();
    PortJack* input = nullptr;
    for (auto& panel : canvas.panels)
        for (auto& jack : panel->jacks)
            if (jack->getJackAddress() == cableTargetEnd (cable))
                input = jack.get();
    ASSERT_NE (input, nullptr);
    const auto centre = input->getLocalBounds().getCentre();
    w.drag (*input, centre, centre + juce::Point<int> (-120, 90), 1, true);
    EXPECT_TRUE (canvas.cableDrag.active && canvas.cableDrag.moved);
    w.expectShowsAWholePaint ("a cable carried");
    ASSERT_TRUE (setPointerButton (1, false));
    w.pointAt (e.titleLabel);
    w.expectShowsAWholePaint ("a cable let go");
}
