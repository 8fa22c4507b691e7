// Every module type's panel at its width, laid out with the real font: no control or jack
// overlaps another and none leaves the panel.

#include "editor/PanelFixtures.h"
#include "editor/RackGeometry.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

// Builds a real ModulePanel for each type from a scratch rack state, sizes it from the catalogue's
// width and compares the bounds of its visible child components. Setting the bounds must come
// before reading the children, since it gives the panel its size. One rig serves all types, while
// state and panel are new for each.
TEST (PanelLayoutEveryType, NoChildOverlapsAnotherOrLeavesThePanel)
{
    PanelRig r (RackState{});
    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto type = (ModuleType) t;
        RackState scratch;
        addDefaultPatchModule (scratch, 40, type, 0, 0);
        RackCanvas::ModulePanel panel (*r.canvas, *r.rig.processor, scratch.placements.front());
        const int hp = (int) getModuleDescriptor (type).widthHp;
        panel.setBounds (modulePanelBounds (0, 0, hp));

        std::vector<juce::Component*> children;
        // Hidden children are left out, so they may share space with visible ones.
        for (auto* child : panel.getChildren())
            if (child->isVisible())
                children.push_back (child);
        for (size_t a = 0; a < children.size(); ++a)
        {
            const auto ba = children[a]->getBounds();
            // Checked separately because an empty rectangle intersects nothing and would pass the
            // overlap test unnoticed.
            EXPECT_FALSE (ba.isEmpty()) << getModuleDescriptor (type).id << " child " << a;
            EXPECT_TRUE (panel.getLocalBounds().contains (ba))
                << getModuleDescriptor (type).id << " " << children[a]->getName() << " " << ba.toString();
            for (size_t b = a + 1; b < children.size(); ++b)
                EXPECT_FALSE (ba.intersects (children[b]->getBounds()))
                    << getModuleDescriptor (type).id << ": " << a << " " << ba.toString() << " and " << b << " "
                    << children[b]->getBounds().toString();
        }
    }
}
