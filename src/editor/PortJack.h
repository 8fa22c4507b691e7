#pragma once
// A port jack on a module panel: a hexagon with a socket ringed in the port kind's colour, and a
// lamp that follows the engine's meter on control outputs. Cables are made, picked up and moved,
// stacked and unplugged by gestures that start on a jack; the canvas keeps the gesture's state and
// draws the cable following the pointer.

#include "core/ModuleCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace vemla::orvek
{

class RackCanvas;

// One jack, and one end of a cable: a source end is an output, a target end an input.
struct PortAddress
{
    std::uint32_t moduleId = 0;
    std::uint8_t portIndex = 0;
    std::uint8_t isOutput = 0;

    bool operator== (const PortAddress&) const = default;
};

class PortJack : public juce::Component, public juce::SettableTooltipClient
{
public:
    PortJack (RackCanvas& canvas, PortAddress address, const PortDescriptor& port);
    ~PortJack() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    juce::String getTooltip() override;

    PortAddress getJackAddress() const noexcept { return address; }
    const PortDescriptor& getPortDescriptor() const noexcept { return port; }

private:
    void unplugAll();
    void finishGesture (juce::Point<float> releasePoint);

    RackCanvas& canvas;
    bool armed = false;
    PortAddress address;
    const PortDescriptor& port;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortJack)
};

// The jack's fixed text: "LABEL | KIND OUTPUT" (or INPUT).
juce::String portJackTitle (const PortDescriptor& port);

} // namespace vemla::orvek
