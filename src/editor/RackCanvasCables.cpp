// The canvas's cables and jacks: the overlay that draws every cable over the panels, the cable
// being dragged with its drop marker, jack lookups, and the gestures made on a cable itself.
#include "editor/ModulePanel.h"
#include "editor/RackCanvas.h"

#include "core/OrvekProcessor.h"
#include "core/RackStore.h"
#include "editor/CableEdits.h"
#include "editor/CableGeometry.h"
#include "editor/RackGeometry.h"
#include "editor/ShapeClip.h"
#include "editor/ShownRack.h"

#include <unordered_map>
#include <unordered_set>

namespace vemla::orvek
{
namespace
{
juce::Colour withAlphaFraction (juce::Colour colour, float fraction)
{
    return colour.withAlpha (alphaByte (fraction));
}

// The centre lookups answer (0, 0) when they find no jack, so that point stands for "no position"
// and callers leave the cable out.
bool isShown (juce::Point<float> p)
{
    return p != juce::Point<float>();
}

// Jack centres in canvas coordinates, found through their module's panel ((0, 0) when not shown).
class JackCentres
{
public:
    // Indexing the panels once means each lookup scans one panel's jacks instead of walking every
    // panel. The map holds raw pointers into the canvas's panels, so an instance must not be kept
    // across a change to them; the users below build one as a local for a single pass.
    explicit JackCentres (const RackCanvas& owner) : canvas (owner)
    {
        for (const auto& panel : canvas.panels)
            panelById.emplace (panel->placement.id, panel.get());
    }

    juce::Point<float> operator() (PortAddress address) const
    {
        if (const auto found = panelById.find (address.moduleId); found != panelById.end())
            for (const auto& jack : found->second->jacks)
                if (jack->getJackAddress() == address)
                    return canvas.getLocalPoint (jack.get(), jack->getLocalBounds().toFloat().getCentre());
        return {};
    }

private:
    const RackCanvas& canvas;
    std::unordered_map<std::uint32_t, const RackCanvas::ModulePanel*> panelById;
};
} // namespace

// Panels are tried from last to first, so the later one wins where two overlap. Each jack's bounds
// are grown by 5 px on every side to make it easier to hit: a jack 20 px wide answers over 30 px.
// Where two grown areas on a panel overlap, the first jack in the panel's list is taken.
std::optional<PortAddress> RackCanvas::findPortAt (juce::Point<float> canvasPoint) const
{
    for (auto panel = panels.rbegin(); panel != panels.rend(); ++panel)
    {
        const auto local = (*panel)->getLocalPoint (this, canvasPoint);
        for (const auto& jack : (*panel)->jacks)
            if (jack->getBounds().toFloat().expanded (5.0f).contains (local))
                return jack->getJackAddress();
    }
    return std::nullopt;
}

// The single lookup for hit tests and the dragged cable; it walks the panels on each call, where
// JackCentres serves passes over all cables. It gives (0, 0) when the module has no panel or the
// panel has no such jack, which callers can test with isShown.
juce::Point<float> RackCanvas::getPortCentre (PortAddress address) const
{
    for (const auto& panel : panels)
    {
        if (panel->placement.id != address.moduleId)
            continue;
        for (const auto& jack : panel->jacks)
            if (jack->getJackAddress() == address)
                return getLocalPoint (jack.get(), jack->getLocalBounds().toFloat().getCentre());
        return {};
    }
    return {};
}

// Builds the outlines afresh and keeps nothing, which suits a cable whose end moves with the
// pointer. Resting cables go through the cache in paintOverlay instead.
void RackCanvas::drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                            float width, float alpha)
{
    drawCableOutlines (g, makeCableOutlines (a, b, width, g.getInternalContext().getPhysicalPixelScaleFactor()), colour,
                       alpha);
}

// The three strokes follow one path: [0] is the shadow, 3 px wider and shifted right and down, [1]
// the body and [2] a 1 px line of light along the middle. A width of 3.6 gives a shadow 6.6 px
// wide. The inputs are stored beside the strokes because paintOverlay compares them to tell
// whether a kept entry still fits.
RackCanvas::CableOutlines RackCanvas::makeCableOutlines (juce::Point<float> a, juce::Point<float> b, float width,
                                                         float pixelScale)
{
    // What strokePath fills: the stroke's outline at the context's pixel scale.
    const auto path = makeCablePath (a, b);
    const auto stroke = [&] (float strokeWidth)
    { return juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };
    CableOutlines outlines{ a, b, width, pixelScale, {} };
    stroke (width + 3.0f)
        .createStrokedPath (outlines.strokes[0], path, juce::AffineTransform::translation (1.5f, 2.5f), pixelScale);
    stroke (width).createStrokedPath (outlines.strokes[1], path, {}, pixelScale);
    stroke (1.0f).createStrokedPath (outlines.strokes[2], path, {}, pixelScale);
    return outlines;
}

// Fills from the bottom up: shadow, body, light line, then the plugs over both ends. The alpha
// scales every layer, so a dimmed cable fades as a whole. The bounds leave out the light line,
// which follows the body's own path and stays inside it for any width of 1 px or more.
void RackCanvas::drawCableOutlines (juce::Graphics& g, const CableOutlines& outlines, juce::Colour colour, float alpha)
{
    const auto& s = outlines.strokes;
    paintWithin (g, s[0].getBounds().getUnion (s[1].getBounds()),
                 [&]
                 {
                     g.setColour (withAlphaFraction (juce::Colours::black, 0.42f * alpha));
                     g.fillPath (s[0]);
                     g.setColour (withAlphaFraction (colour, alpha));
                     g.fillPath (s[1]);
                     g.setColour (withAlphaFraction (lightenChannels (colour, 0.6060606f), 0.5f * alpha));
                     g.fillPath (s[2]);
                 });
    drawPlug (g, outlines.a, alpha, colour);
    drawPlug (g, outlines.b, alpha, colour);
}

// The shadow circle has a radius of 7.5 px and sits 1.8 px lower, which makes 7.5 + 1.8 = 9.3. The
// 20 px square reaches 10 px each way, so it holds the whole plug; larger shapes in
// paintPlugShapes need a larger square here.
void RackCanvas::drawPlug (juce::Graphics& g, juce::Point<float> centre, float alpha, juce::Colour colour)
{
    // Its shadow reaches 9.3 px from the centre.
    paintWithin (g, juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre),
                 [&] { paintPlugShapes (g, centre, alpha, colour); });
}

void RackCanvas::paintPlugShapes (juce::Graphics& g, juce::Point<float> centre, float alpha, juce::Colour colour)
{
    // x0 and y0 are the top left corner of the 13 px disc, and the shapes after the shadow are
    // placed from there.
    const float x = centre.x, y = centre.y, x0 = x - 6.5f, y0 = y - 6.5f;
    g.setColour (withAlphaFraction (juce::Colours::black, 0.58f * alpha));
    g.fillEllipse (x + 1.2f - 7.5f, y + 1.8f - 7.5f, 15.0f, 15.0f);
    g.setGradientFill (juce::ColourGradient (withAlphaFraction (juce::Colour (0xffd4d6d4), alpha), x0, y0,
                                             withAlphaFraction (juce::Colour (0xff45494a), alpha), x0 + 13.0f,
                                             y0 + 13.0f, false));
    g.fillEllipse (x0, y0, 13.0f, 13.0f);
    g.setColour (withAlphaFraction (juce::Colour (0xff17191a), alpha));
    g.drawEllipse (x0, y0, 13.0f, 13.0f, 1.0f);
    g.setColour (withAlphaFraction (darkenChannels (colour, 0.8474576f), alpha));
    // The coloured cap is centred in the disc: 2.1 + 8.8 + 2.1 = 13. The ring after it is centred
    // the same way, with 2.6 + 7.8 + 2.6.
    g.fillEllipse (x0 + 2.1f, y0 + 2.1f, 8.8f, 8.8f);
    g.setColour (withAlphaFraction (lightenChannels (colour, 0.70422536f), 0.78f * alpha));
    g.drawEllipse (x0 + 2.6f, y0 + 2.6f, 7.8f, 7.8f, 1.0f);
    // The small glint sits up and to the left, on the side where the disc's gradient starts light.
    g.setColour (withAlphaFraction (juce::Colours::white, 0.22f * alpha));
    g.fillEllipse (x0 + 4.1f, y0 + 3.7f, 2.6f, 2.0f);
}

// JUCE calls this after the child components have painted, which is what puts the cables on top of
// the panels. The resting overlay comes first, through the layer or directly, and the dragged
// cable goes over it.
void RackCanvas::paintOverChildren (juce::Graphics& g)
{
    // The cable a jack gesture carries is drawn by itself, as it moves: the layer leaves it out.
    std::optional<std::uint32_t> lifted;
    // Only a replugging gesture that has really moved lifts a cable. A new cable being pulled is
    // not in the rack yet, so there is nothing to leave out.
    if (cableDrag.active && cableDrag.moved && cableDrag.replugging)
        lifted = cableDrag.pickedCable.id;
    // Lifting a cable or putting it down changes what paintOverlay draws, so the version given to
    // the layer must move on. Further movement with the same cable leaves the version alone.
    if (lifted != liftedCable)
    {
        liftedCable = lifted;
        ++overlayVersion;
    }
    // When the layer answers false, the overlay is drawn straight into the window's context and
    // counted.
    if (! cableLayer.paint (g, *this, overlayVersion, [this] (juce::Graphics& layer) { paintOverlay (layer); }))
    {
        ++overlayPaintsDrawn;
        paintOverlay (g);
    }

    if (cableDrag.active && cableDrag.moved)
        paintDraggedCable (g);
}

// Draws the highlights and resting cables into whichever context it is given, the layer's or the
// window's, and takes the clip and pixel scale from that context. Highlights go first, so cables
// run over them.
void RackCanvas::paintOverlay (juce::Graphics& g)
{
    paintHighlightOutlines (g);

    // The window paints small parts again on every tick: a cable that stays clear of the clip
    // is passed over before its curve is built, and jacks are found by their module's panel.
    const JackCentres centreOf (*this);
    const auto clip = g.getClipBounds().toFloat();
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    for (const auto& cable : rack.cables)
    {
        // With no cable lifted the optional is empty and equals no id, so nothing is skipped.
        if (liftedCable == cable.id)
            continue;
        const auto a = centreOf (cableSourceEnd (cable)), b = centreOf (cableTargetEnd (cable));
        if (! isShown (a) || ! isShown (b))
            continue;
        // The curve lies within its ends and control points, at most 135 px below the ends; the
        // plugs and the shadow reach a little further.
        const auto reach = juce::Rectangle<float> (a, b).withBottom (juce::jmax (a.y, b.y) + 135.0f).expanded (20.0f);
        // For ends at y = 100 and y = 300 the tested area runs from 100 - 20 = 80 down to 300 +
        // 135 + 20 = 455. A cable that hangs lower or is drawn wider needs these margins raised,
        // or parts of it would be missing after small repaints.
        if (! reach.intersects (clip))
            continue;
        const auto style = cableStyleFor (cable.id, cablesDimmed, highlightedCableIds);
        // A cable's outlines are kept while its ends, width and the pixel scale hold.
        auto& outlines = cableOutlines[cable.id];
        // Colour and alpha are not compared, because they are applied only when the outlines are
        // filled. Recolouring a cable therefore keeps its outlines.
        if (outlines.a != a || outlines.b != b || outlines.width != style.width || outlines.pixelScale != pixelScale)
            outlines = makeCableOutlines (a, b, style.width, pixelScale);
        drawCableOutlines (g, outlines, cableColour (cable.colour), style.alpha);
    }
    // Outlines of cables that are gone are let go.
    if (cableOutlines.size() > rack.cables.size())
    {
        // The sweep runs only when there are more entries than cables, so an ordinary paint skips
        // it. An outdated entry may stay while the count is within that limit, and after a sweep
        // only ids in the rack remain.
        std::unordered_set<std::uint32_t> present;
        for (const auto& cable : rack.cables)
            present.insert (cable.id);
        std::erase_if (cableOutlines, [&] (const auto& entry) { return ! present.contains (entry.first); });
    }
}

// Lists the areas that shown cables and highlighted modules may paint on, for repaintBelowOverlay.
// The list is kept until overlayShapesValid is cleared, so whatever changes cables, styles,
// highlights or panel positions must clear it. The returned reference is to the member itself and
// changes with the next rebuild.
const std::vector<juce::Rectangle<int>>& RackCanvas::overlayShapeBounds()
{
    if (overlayShapesValid)
        return overlayShapes;
    overlayShapes.clear();
    const JackCentres centreOf (*this);
    for (const auto& cable : rack.cables)
    {
        const auto a = centreOf (cableSourceEnd (cable)), b = centreOf (cableTargetEnd (cable));
        if (! isShown (a) || ! isShown (b))
            continue;
        // The curve lies within its ends and control points; its shadow is wider and lower, and
        // the plugs reach past the ends.
        const auto reach = (cableStyleFor (cable.id, cablesDimmed, highlightedCableIds).width + 3.0f) * 0.5f + 3.0f;
        // For a 3.6 px cable the margin is (3.6 + 3) * 0.5 + 3 = 6.3 px on each side. The union
        // with the shifted copy below makes room for the shadow's offset.
        const auto curve = makeCablePath (a, b).getBounds().expanded (reach);
        // 13 px each way from the centre, a little more than the 10 px that drawPlug paints
        // within.
        const auto plug = juce::Rectangle<float> (26.0f, 26.0f);
        overlayShapes.push_back (curve.getUnion (curve.translated (1.5f, 2.5f))
                                     .getUnion (plug.withCentre (a))
                                     .getUnion (plug.withCentre (b))
                                     .getSmallestIntegerContainer()
                                     .expanded (1));
    }
    for (const auto id : highlightedModuleIds)
        if (const auto* placement = rack.findPlacement (id))
            overlayShapes.push_back (modulePanelBounds (placement->column, placement->row,
                                                        (int) getModuleDescriptor (placement->type).widthHp));
    overlayShapesValid = true;
    return overlayShapes;
}

// Repaints an area under the cables, widened to the right until no overlay shape that shares its
// height straddles its right edge. When the layer served the last paint and no cable is moving,
// the area is used as it is.
void RackCanvas::repaintBelowOverlay (juce::Rectangle<int> area)
{
    // The cable layer puts the overlay's very pixels down within any clip.
    if (cableLayer.servedLastPaint() && ! (cableDrag.active && cableDrag.moved))
    {
        repaint (area);
        return;
    }
    const auto& shapes = overlayShapeBounds();
    if (cableDrag.active && cableDrag.moved)
        area.setRight (getWidth()); // the dragged cable may run anywhere
    // One widening can bring another shape across the edge, so the list is gone through until
    // nothing changes. From a right edge of 100, a shape spanning 80 to 150 moves it to 150, and
    // one spanning 140 to 200 then moves it to 200, even if it comes earlier in the list. The edge
    // only ever grows to some shape's right side, so the loop ends.
    for (bool widened = true; widened;)
    {
        widened = false;
        for (const auto& shape : shapes)
            if (shape.getX() < area.getRight() && shape.getRight() > area.getRight() &&
                shape.getY() < area.getBottom() && shape.getBottom() > area.getY())
            {
                area.setRight (shape.getRight());
                widened = true;
            }
    }
    repaint (area);
}

// The 3 px line is centred on the rectangle's edge and reaches 1.5 px to either side. Highlighted
// ids without a placement in the rack are passed over.
void RackCanvas::paintHighlightOutlines (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xffffd57b));
    for (const auto id : highlightedModuleIds)
        if (const auto* placement = rack.findPlacement (id))
        {
            const int hp = (int) getModuleDescriptor (placement->type).widthHp;
            g.drawRoundedRectangle (juce::Rectangle<int> (placement->column * rackHpPixels + 31,
                                                          placement->row * rackRowPixels + 31,
                                                          juce::jmax (hp * rackHpPixels - 6, 0), 402)
                                        .toFloat(),
                                    3.0f, 3.0f);
        }
}

void RackCanvas::paintDraggedCable (juce::Graphics& g) const
{
    const auto start = getPortCentre (cableDrag.source);
    // A replugged cable keeps its own colour and a new one gets a fixed colour, until the pointer
    // is over a jack and the verdict replaces either.
    auto colour = cableDrag.replugging ? cableColour (cableDrag.pickedCable.colour) : juce::Colour (0xfff3c76a);
    if (const auto target = findPortAt (cableDrag.dragPoint))
    {
        // Replugging adds no cable, so the limit does not count for it. With the rack at
        // maximumCables, a matching jack shows green for a moved cable and red for a new one.
        const bool valid = dropTargetMatches (cableDrag.source, *target) &&
                           (cableDrag.replugging || (int) rack.cables.size() < maximumCables);
        g.setColour (juce::Colour (valid ? 0x4772e59au : 0x47ef665fu));
        g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (getPortCentre (*target)));
        colour = juce::Colour (valid ? 0xff72e59au : 0xffef665fu);
    }
    // The free end stays at the pointer even over a jack; only the marker is centred on the jack.
    drawCable (g, start, cableDrag.dragPoint, colour, 3.6f, 0.92f);
}

// Goes from the last cable to the first, the reverse of the drawing order, so the cable on top
// wins rather than the nearest. With a limit of 4 px, a later cable 3 px away is taken before an
// earlier one 1 px away. The distance is measured to the middle of the curve, and cables with an
// end not shown cannot be hit.
std::optional<std::uint32_t> RackCanvas::findCableAt (juce::Point<float> canvasPoint, float maximumDistance) const
{
    for (auto cable = rack.cables.rbegin(); cable != rack.cables.rend(); ++cable)
    {
        const auto a = getPortCentre (cableSourceEnd (*cable)), b = getPortCentre (cableTargetEnd (*cable));
        if (! isShown (a) || ! isShown (b))
            continue;
        juce::Point<float> nearest;
        makeCablePath (a, b).getNearestPoint (canvasPoint, nearest);
        if (nearest.getDistanceFrom (canvasPoint) <= maximumDistance)
            return cable->id;
    }
    return std::nullopt;
}

// Finds the cable in the canvas's copy, then changes its counterpart in the live rack. Returns
// true only when a colour was really changed.
bool RackCanvas::cycleCableColour (juce::Point<float> canvasPoint)
{
    const auto id = findCableAt (canvasPoint, cableHitDistance);
    if (! id)
        return false;
    const auto shown =
        std::find_if (rack.cables.begin(), rack.cables.end(), [&] (const Cable& c) { return c.id == *id; });
    if (shown == rack.cables.end())
        return false;

    bool changed = false;
    {
        // Held from the snapshot to the push, so the undo step matches the change it belongs to.
        // The snapshot must be taken before the colour is written.
        const auto edit = processor.beginEdit();
        auto snapshot = processor.makeUndoSnapshot();
        // The step starts from the colour the user sees and wraps round: in a palette of six, 5
        // leads to (5 + 1) % 6 = 0.
        const auto colour = (std::uint8_t) ((shown->colour + 1) % cablePalette.size());
        {
            const std::scoped_lock lock (processor.rackStore.mutex);
            auto& live = processor.rackStore.state;
            const auto cable = findShownCable (live, rack, *shown);
            // The live cable may be gone, or may already have this colour. Neither case touches
            // the revision or leaves an empty undo step.
            if (cable != live.cables.end() && cable->colour != colour)
            {
                cable->colour = colour;
                ++processor.rackStore.revision;
                changed = true;
            }
        }
        if (changed)
            processor.pushUndoSnapshot (std::move (snapshot));
    }
    // A panel's Shift+click lands here too. A refused one shows the rack as it is now.
    refreshFromControl();
    return changed;
}

// The right button removes the cable under the pointer and returns at once, so Shift with the
// right button never recolours. The canvas refreshes whether or not the removal took place. A
// plain left click on the canvas does nothing here.
void RackCanvas::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;
    if (event.mods.isRightButtonDown())
    {
        if (const auto id = findCableAt (p, cableHitDistance))
        {
            removeShownCable (processor, rack, *id);
            refreshFromProcessor();
        }
        return;
    }
    if (event.mods.isShiftDown() && event.mods.isLeftButtonDown())
        cycleCableColour (p);
}

} // namespace vemla::orvek
