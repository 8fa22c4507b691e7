#pragma once
// The envelope display (adsr, transient-quartet, contour-bank, impulse-terrain: one column per
// envelope with its stage, channel count, voltages and level, and impulse-terrain's terrain
// graphs) and the curve atelier's four function displays.

#include "core/ModuleCatalogue.h"
#include "engine/ModuleSnapshots.h"
#include "panels/displays/DisplayScene.h"

#include <array>

namespace vemla::orvek
{

struct EnvelopeStageLook
{
    const char* name;
    juce::uint32 colour;
};
// Stage 0 idle, 1 attack, 2 decay, 3 sustain, 4 release; larger stages show as release.
EnvelopeStageLook envelopeStageLook (int stage) noexcept;

struct EnvelopeDisplayInput
{
    ModuleType type = ModuleType::adsr;
    const float* parameters = nullptr;
    juce::Rectangle<int> box;
    std::array<EnvelopeDisplay, 4> envelopes{};
    std::array<TerrainDisplay, 2> terrains{};
    float readout = 0.0f;
};

DisplayScene makeEnvelopeDisplay (const EnvelopeDisplayInput& input);

struct CurveDisplayInput
{
    const float* parameters = nullptr;
    std::array<juce::Rectangle<int>, 4> bounds;
    std::array<OutputReading, 4> outputs{};
};

// The four function displays A..D of a curve atelier.
DisplayScene makeCurveDisplay (const CurveDisplayInput& input);

// One function's contour (0..1) at u in 0..1 from its SHAPE, WARP and BEND.
float curveAtelierContour (float u, float shape, float warp, float bend) noexcept;

} // namespace vemla::orvek
