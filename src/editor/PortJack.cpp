/*
 * Turns mouse and key events on one jack into cable edits, and paints the jack. A press writes the
 * gesture into the canvas's shared cableDrag, drags move its pointer position, and the release
 * looks up the jack under the pointer and commits the edit. Positions are converted to canvas
 * coordinates because the two ends of a cable sit on different components. An edit is followed by
 * refreshFromControl, since the handler still runs on a jack that a rebuild would destroy.
 */
#include "editor/PortJack.h"

#include "core/OrvekProcessor.h"
#include "editor/CableEdits.h"
#include "editor/PanelSkin.h"
#include "editor/RackCanvas.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
// In canvas pixels. The release is measured against the press again, so a pointer that wanders off
// and comes back within this distance still counts as a click.
constexpr float dragThreshold = 3.0f;
} // namespace

juce::String portJackTitle (const PortDescriptor& port)
{
    return juce::String (port.label) + " | " + getPortKindName (port.kind) +
           (port.direction == PortDirection::output ? " OUTPUT" : " INPUT");
}

// The descriptor is held by reference, so it must outlive the jack.
PortJack::PortJack (RackCanvas& owner, PortAddress jackAddress, const PortDescriptor& descriptor)
    : canvas (owner), address (jackAddress), port (descriptor)
{
    setTooltip (portJackTitle (port));
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setWantsKeyboardFocus (true);
}

PortJack::~PortJack() = default;

// Built anew at each request from the canvas's copy of the rack, so the count is as recent as the
// last refresh.
juce::String PortJack::getTooltip()
{
    int count = 0;
    for (const auto& cable : canvas.rack.cables)
        if (cableEndsAt (cable, address))
            ++count;
    return portJackTitle (port) + "\n" + juce::String (count) + " cables. " +
           "Drag a connected plug to move it. Double-click and drag to add a stacked cable." +
           "\nRight-click to unplug. Escape cancels a drag.";
}

void PortJack::unplugAll()
{
    unplugJack (canvas.processor, canvas.rack, address);
    canvas.refreshFromControl();
}

void PortJack::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        unplugAll();
        return;
    }
    // Any button but the left leaves the jack unarmed, and the drags and release that follow are
    // then ignored.
    armed = event.mods.isLeftButtonDown();
    if (! armed)
        return;

    const auto p = canvas.getLocalPoint (this, event.position);
    auto& drag = canvas.cableDrag;
    // The drag state outlives a gesture, so the last picked cable is cleared here; a double-click
    // skips the pick-up below and would otherwise still carry it.
    drag.replugging = false;
    drag.pickedCable = {};
    drag.source = address;
    if (event.getNumberOfClicks() <= 1)
    {
        // The cable drawn at this jack: the one the user takes hold of.
        if (const auto picked = topmostCableAt (canvas.rack, address))
        {
            drag.pickedCable = *picked;
            drag.replugging = true;
            // The fixed end is the one opposite this jack: taking a cable at its input leaves its
            // output as the source, and the other way round.
            drag.source = address.isOutput != 0 ? cableTargetEnd (*picked) : cableSourceEnd (*picked);
        }
    }
    drag.dragPoint = drag.pressPoint = p;
    drag.active = true;
    drag.moved = false;
    canvas.repaint();
}

void PortJack::mouseDrag (const juce::MouseEvent& event)
{
    auto& drag = canvas.cableDrag;
    // Both flags count: a panel rebuild ends the gesture on the canvas without touching a jack's
    // own flag.
    if (! armed || ! drag.active)
        return;
    drag.dragPoint = canvas.getLocalPoint (this, event.position);
    if (drag.dragPoint.getDistanceFrom (drag.pressPoint) >= dragThreshold)
        drag.moved = true;
    canvas.repaint();
}

void PortJack::mouseUp (const juce::MouseEvent& event)
{
    // Disarmed whatever the outcome, so one press can finish at most one gesture.
    const bool wasArmed = std::exchange (armed, false);
    if (! wasArmed || ! canvas.cableDrag.active)
        return;
    finishGesture (canvas.getLocalPoint (this, event.position));
}

void PortJack::finishGesture (juce::Point<float> p)
{
    auto& drag = canvas.cableDrag;
    const auto target = canvas.findPortAt (p);
    drag.active = false;

    // Pressed at (100, 100), a release at (102, 102) is 2.8 px away and a click, while (103, 100)
    // is 3 px away and goes on. The target is read only once it is known to exist.
    if (p.getDistanceFrom (drag.pressPoint) < dragThreshold || ! target || ! dropTargetMatches (drag.source, *target))
    {
        // A click or a drop in the wrong place: a picked-up cable stays where it was.
        canvas.repaint();
        return;
    }
    commitCableGesture (canvas.processor, canvas.rack, drag.source, *target,
                        drag.replugging ? std::optional<Cable> (drag.pickedCable) : std::nullopt);
    canvas.refreshFromControl();
    canvas.repaint();
}

bool PortJack::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so JUCE offers them to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    // With the jack disarmed, the mouse release that still follows commits nothing.
    armed = false;
    canvas.cableDrag.active = false;
    canvas.repaint();
    return true;
}

void PortJack::paint (juce::Graphics& g)
{
    const float w = (float) juce::jmax (getWidth() - 4, 0), h = (float) juce::jmax (getHeight() - 4, 0);
    const auto kind = portKindColour (port.kind);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    g.fillEllipse (3.0f, 3.5f, w, h);

    const float cx = w / 2.0f + 2.0f, cy = h / 2.0f + 2.0f, r = juce::jmin (w, h) * 0.48f;
    juce::Path hexagon;
    for (int k = 0; k < 6; ++k)
    {
        // Starting at -90 degrees puts the first corner at the top; y points down, so the corners
        // run clockwise.
        const float angle = juce::degreesToRadians ((float) k * 60.0f - 90.0f);
        const juce::Point<float> corner (cx + r * std::cos (angle), cy + r * std::sin (angle));
        if (k == 0)
            hexagon.startNewSubPath (corner);
        else
            hexagon.lineTo (corner);
    }
    hexagon.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd4d5cf), cx - r, cy - r, juce::Colour (0xff555959),
                                             cx + r, cy + r, false));
    g.fillPath (hexagon);
    g.setColour (juce::Colour (0xff333637));
    g.strokePath (hexagon, juce::PathStrokeType (0.9f));

    const float w2 = juce::jmax (w - 4.0f, 0.0f), h2 = juce::jmax (h - 4.0f, 0.0f);
    g.setColour (juce::Colour (0xff17191a));
    g.fillEllipse (4.0f, 4.0f, w2, h2);
    g.setColour (kind);
    // The ring's thickness tells the direction: 2.2 px for an output, 1.4 px for an input.
    g.drawEllipse (6.0f, 6.0f, juce::jmax (w2 - 4.0f, 0.0f), juce::jmax (h2 - 4.0f, 0.0f),
                   address.isOutput != 0 ? 2.2f : 1.4f);
    g.setColour (juce::Colour (0xff070809));
    g.fillEllipse (9.5f, 9.5f, juce::jmax (w2 - 11.0f, 0.0f), juce::jmax (h2 - 11.0f, 0.0f));

    const float w3 = juce::jmax (w2 - 6.4f, 0.0f), h3 = juce::jmax (h2 - 6.4f, 0.0f);
    juce::Path glint;
    // JUCE measures these angles clockwise from the top, so 3.75 to 5.25 radians (about 215 to 301
    // degrees) lies on the left side.
    glint.addCentredArc (w3 / 2.0f + 7.2f, h3 / 2.0f + 7.2f, w3 / 2.0f, h3 / 2.0f, 0.0f, 3.75f, 5.25f, true);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x29));
    g.strokePath (glint, juce::PathStrokeType (1.0f));

    // Inputs and audio outputs have no lamp.
    if (address.isOutput == 0 || port.kind == PortKind::audio)
        return;
    const float q =
        juce::jlimit (0.0f, 1.0f, canvas.processor.engine->readPortMeter (address.moduleId, address.portIndex));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    g.fillEllipse (17.8f, -0.7f, 8.4f, 8.4f);
    // A meter at 0 still shows 22 % of the colour's brightness; the factor reaches 1 at about
    // 0.62, and the cap holds the result at full brightness.
    g.setColour (kind.withBrightness (juce::jmin ((q * 1.25f + 0.22f) * kind.getBrightness(), 1.0f)));
    g.fillEllipse (19.0f, 0.5f, 6.0f, 6.0f);
    if (q > 0.08f)
    {
        g.setColour (kind.withAlpha (q * 0.35f));
        g.fillEllipse (15.5f, -3.0f, 13.0f, 13.0f);
    }
}

} // namespace vemla::orvek
