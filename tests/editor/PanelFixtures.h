#pragma once
// A processor with a rack on a canvas, and the mouse events of support/MouseEvents.h, for the
// panel, jack and cable tests.

#include "editor/EditorFixtures.h"
#include "editor/ModulePanel.h"
#include "editor/RackCanvas.h"
#include "support/MouseEvents.h"
#include "workshop/AssistantParameters.h"

#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vemla::orvek::testing
{

struct PanelRig
{
    explicit PanelRig (RackState rack = twoModulesAndCableRack())
    {
        rig.install (std::move (rack));
        canvas = std::make_unique<RackCanvas> (*rig.processor);
    }

    RackState live() const { return rig.processor->rackStore.copyState(); }
    size_t undoCount() const { return rig.processor->undoEntries().size(); }
    RackCanvas::ModulePanel& panel (size_t index) { return *canvas->panels[index]; }

    PortJack& jack (size_t panelIndex, int portIndex, bool output)
    {
        for (auto& j : panel (panelIndex).jacks)
            if (j->getJackAddress().portIndex == portIndex && (j->getJackAddress().isOutput != 0) == output)
                return *j;
        throw std::runtime_error ("no such jack");
    }

    // The canvas point of a jack's centre, as a point inside another component.
    juce::Point<float> centreIn (juce::Component& other, PortJack& j)
    {
        return other.getLocalPoint (&j, j.getLocalBounds().toFloat().getCentre());
    }

    ProcessorRig rig;
    std::unique_ptr<RackCanvas> canvas;
};

// The panel that shows a module, one of its knobs and one of its jacks.
inline RackCanvas::ModulePanel& panelOf (RackCanvas& canvas, std::uint32_t moduleId)
{
    for (auto& panel : canvas.panels)
        if (panel->placement.id == moduleId)
            return *panel;
    throw std::runtime_error ("no such panel");
}

// The panel's knob of a parameter (its index in the type's list); nullptr when it has none.
inline RackKnob* knobFor (RackCanvas::ModulePanel& panel, int parameterIndex)
{
    for (size_t k = 0; k < panel.knobs.size(); ++k)
        if (panel.knobParameterIndices[k] == parameterIndex)
            return panel.knobs[k].get();
    return nullptr;
}

// A parameter's index in its type's list, by the parameter's id.
inline std::uint8_t parameterIndexOf (ModuleType type, std::string_view parameterId)
{
    const int index = findParameterIndex (type, parameterId);
    if (index < 0)
        throw std::runtime_error ("no such parameter");
    return (std::uint8_t) index;
}

// The rack with the ids of each pair of modules swapped: cables and bindings follow their modules.
inline RackState withIdsSwapped (RackState rack, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs)
{
    const auto swapped = [&] (std::uint32_t id)
    {
        for (const auto& [a, b] : pairs)
            if (id == a || id == b)
                return id == a ? b : a;
        return id;
    };
    for (auto& p : rack.placements)
        p.id = swapped (p.id);
    for (auto& c : rack.cables)
    {
        c.source = swapped (c.source);
        c.target = swapped (c.target);
    }
    for (auto& slot : rack.hostControls)
        if (slot.module != 0)
            slot.module = swapped (slot.module);
    return rack;
}

inline PortJack& jackOf (RackCanvas& canvas, PortAddress address)
{
    for (auto& jack : panelOf (canvas, address.moduleId).jacks)
        if (jack->getJackAddress() == address)
            return *jack;
    throw std::runtime_error ("no such jack");
}

// A press and a release at one point, as the mouse delivers them: a control that the press
// deleted gets no release.
inline void clickWith (juce::Component& target, juce::ModifierKeys mods, juce::Point<float> at = { 5.0f, 5.0f })
{
    const juce::Component::SafePointer<juce::Component> alive (&target);
    target.mouseDown (mouseAt (target, at, mods));
    if (alive != nullptr)
        target.mouseUp (mouseAt (target, at, {}));
}

// A knob dragged up 30 pixels in two moves and let go, as the mouse delivers it.
inline void dragKnobUp (RackKnob& knob)
{
    const auto centre = knob.getLocalBounds().toFloat().getCentre();
    knob.mouseDown (mouseAt (knob, centre, leftButton));
    for (float dy : { 10.0f, 30.0f })
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -dy), leftButton, 1, centre));
    knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -30.0f), {}, 1, centre));
}

} // namespace vemla::orvek::testing
