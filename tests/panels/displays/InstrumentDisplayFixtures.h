#pragma once
// Knob defaults and scene look-ups for the display model tests.

#include "core/ModuleCatalogue.h"
#include "panels/displays/DisplayScene.h"

#include <array>
#include <stdexcept>

namespace vemla::orvek::testing
{

inline std::array<float, maxParameters> defaultKnobs (ModuleType type)
{
    std::array<float, maxParameters> values{};
    for (int i = 0; i < maxParameters; ++i)
        if (const auto p = getParameterDescriptor (type, i))
            values[(size_t) i] = p->defaultValue;
    return values;
}

inline const SceneText& textStarting (const DisplayScene& scene, const juce::String& prefix)
{
    if (const auto* t = scene.findText (prefix))
        return *t;
    throw std::runtime_error (("no text starting " + prefix).toStdString());
}

// The filled shapes of one colour, in drawing order.
inline std::vector<juce::Rectangle<float>> shapesIn (const DisplayScene& scene, juce::uint32 colour)
{
    std::vector<juce::Rectangle<float>> boxes;
    for (const auto* s : scene.shapes())
        if (s->colour == juce::Colour (colour))
            boxes.push_back (s->box);
    return boxes;
}

} // namespace vemla::orvek::testing
