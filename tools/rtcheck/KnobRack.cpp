/*
 * Runs the real processor and editor without a host, pumping messages by hand until the panels
 * have had time to appear. It then takes the first knob that is bindable and well inside the
 * editor, and binds it in a copy of the rack, so the processor's own rack stays as it was.
 */
#include "rtcheck/KnobRack.h"

#include "core/ModuleCatalogue.h"
#include "core/OrvekProcessor.h"
#include "core/PatchStream.h"
#include "core/RackStore.h"
#include "editor/ModulePanel.h"
#include "editor/OrvekEditor.h"

#include <memory>
#include <stdexcept>

namespace juce
{
// JUCE's own step of its message loop on Linux, which it does not declare in a public header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vemla::orvek::rtcheck
{

KnobRack makeKnobRack()
{
    OrvekProcessor processor;
    // Declared after the processor so that it is destroyed first: a JUCE editor refers to its
    // processor until it is gone.
    std::unique_ptr<OrvekEditor> editor (dynamic_cast<OrvekEditor*> (processor.createEditor()));
    if (editor == nullptr)
        throw std::runtime_error ("the processor made no editor");
    // The panels follow the rack on the editor's timer.
    const auto end = juce::Time::getMillisecondCounter() + 300u;
    // An empty queue returns at once, so the deadline is still checked; the sleep keeps the wait
    // from spinning.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);

    auto rack = processor.rackStore.copyState();
    for (const auto& panel : editor->canvas.panels)
    {
        for (size_t k = 0; k < panel->knobs.size(); ++k)
        {
            const int parameter = panel->knobParameterIndices[k];
            if (! isTargetableParameter (panel->placement.type, parameter))
                continue;
            const auto* placement = rack.findPlacement (panel->placement.id);
            if (placement == nullptr)
                continue;
            // A knob rejected by the bounds test below leaves its binding here, but the next
            // candidate overwrites all five fields.
            auto& control = rack.hostControls[0];
            control.module = placement->id;
            control.type = placement->type;
            control.parameter = (std::uint8_t) parameter;
            control.reserved = true;
            const auto& descriptor = getModuleDescriptor (placement->type).parameters[(size_t) parameter];
            control.value = (float) descriptor.toNormalised (placement->parameters[(size_t) parameter]);
            auto& knob = *panel->knobs[k];
            const auto centre = editor->getLocalPoint (&knob, knob.getLocalBounds().getCentre());
            // The centre must lie at least 8 pixels inside the editor's edges, or the search moves
            // on.
            if (! editor->getLocalBounds().reduced (8).contains (centre))
                continue;
            return { { "rack with a knob on rack control 01", writePatchStream (rack), true }, centre };
        }
    }
    throw std::runtime_error ("no module of the default rack shows a knob of a parameter a Rack Control can take");
}

} // namespace vemla::orvek::rtcheck
