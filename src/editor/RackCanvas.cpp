/*
 * Keeps a copy of the processor's rack and the module panels in step with it, and paints the wood,
 * beds, rails and drop preview behind them. Both ways of refreshing lead to showRack, which takes
 * the new rack, rebuilds or updates the panels, then applies the knob locks, the size and the
 * places. Refreshes, panel moves, highlights and dimming go through overlayChanged, which marks
 * what is kept of the cable overlay as out of date. The background is kept apart from it and has
 * its own invalidation.
 */
#include "editor/RackCanvas.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorFonts.h"
#include "editor/ModulePanel.h"
#include "editor/PanelImageCache.h"
#include "editor/PanelKnobRules.h"
#include "editor/RackGeometry.h"
#include "editor/ShapeClip.h"

#include <cmath>
#include <utility>

namespace vemla::orvek
{
namespace
{
// A line drawn inside a clip around itself: the software renderer sizes its edge table by the
// clip, and a whole-rack clip makes each grain line cost tens of milliseconds.
void drawClippedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
{
    // Restores the clip on return; otherwise each line would be cut to the areas of the lines
    // before it.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<float> (from, to).expanded (2.0f).getSmallestIntegerContainer());
    g.drawLine (juce::Line<float> (from, to), 1.0f);
}

// JUCE tells every component's cached image to let its resources go when the component is hidden,
// leaves the desktop or leaves its parent: the canvas's layers go then. It paints the canvas as
// it paints without one.
class LayerRelease final : public juce::CachedComponentImage
{
public:
    explicit LayerRelease (RackCanvas& owner) : canvas (owner) {}
    void paint (juce::Graphics& g) override { canvas.paintEntireComponent (g, false); }
    // True tells JUCE that the window must repaint too; this object keeps no pixels of its own to
    // do it from.
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override { canvas.releaseLayers(); }

private:
    RackCanvas& canvas;
};
} // namespace

KnobLock knobLockFor (const RackState& rack, std::uint32_t moduleId, ModuleType type, int parameterIndex)
{
    const auto parameter = (std::uint8_t) parameterIndex;
    const bool morphOwned = rack.workshop.isMorphControlled (moduleId, parameter);
    // A macro target whose low and high are equal leaves the parameter just one value, so there is
    // nothing for the knob to set.
    bool fixedRange = false;
    for (const auto& macro : rack.workshop.macros)
        for (const auto& target : macro.targets)
            if (target.module == moduleId && target.parameter == parameter && target.low == target.high)
                fixedRange = true;

    KnobLock lock;
    lock.enabled = ! morphOwned && ! fixedRange;
    if (const auto descriptor = getParameterDescriptor (type, parameterIndex))
    {
        lock.tooltip = knobTooltip (*descriptor);
    }
    // When both locks apply, the morph is the one named. Without a descriptor the reason stands
    // alone in the tooltip.
    if (morphOwned)
        lock.tooltip << " | Scene morph owns this control. Disable morph in Workshop to edit.";
    else if (fixedRange)
        lock.tooltip << " | Fixed macro range. Edit the mapping in Workshop.";
    return lock;
}

RackCanvas::RackCanvas (OrvekProcessor& orvekProcessor) : processor (orvekProcessor)
{
    // JUCE paints nothing behind an opaque component, so the background has to cover every pixel.
    setOpaque (true);
    // The component takes ownership of the object and deletes it.
    setCachedComponentImage (new LayerRelease (*this));
    refreshFromProcessor();
}

// Defined here because the header only declares ModulePanel, and destroying the panels needs the
// full type.
RackCanvas::~RackCanvas() = default;

void RackCanvas::refreshFromProcessor()
{
    showRack (processor.getCurrentRack());
}

void RackCanvas::refreshFromControl()
{
    auto current = processor.getCurrentRack();
    if (panelsShow (current.placements))
    {
        showRack (std::move (current));
        return;
    }
    // Requests made while one is waiting are dropped. Nothing is lost by that: the posted call
    // reads the processor's rack when it runs.
    if (std::exchange (rebuildPosted, true))
        return;
    juce::MessageManager::callAsync (
        [canvas = juce::Component::SafePointer<RackCanvas> (this)]
        {
            if (canvas == nullptr)
                return;
            // Cleared before the refresh, so that a request made during it can post again.
            canvas->rebuildPosted = false;
            canvas->refreshFromProcessor();
        });
}

std::function<void()> RackCanvas::refreshCallback()
{
    return [canvas = juce::Component::SafePointer<RackCanvas> (this)]
    {
        if (canvas != nullptr)
            canvas->refreshFromProcessor();
    };
}

bool RackCanvas::panelsShow (const std::vector<ModulePlacement>& placements) const
{
    // Only ids and types are compared, so a module that merely moved keeps its panel.
    std::vector<PanelIdentity> shown;
    shown.reserve (panels.size());
    for (const auto& panel : panels)
        shown.push_back ({ panel->placement.id, panel->placement.type });
    return panelsMatchPlacements (shown, placements);
}

void RackCanvas::showRack (RackState current)
{
    // Must be worked out before the move below, which empties current.
    const bool match = panelsShow (current.placements);

    rack = std::move (current);

    if (! match)
    {
        // The rebuild destroys every jack, including the one that started the gesture, so its
        // release would never arrive to end it.
        cableDrag.active = false;
        panels.clear();
        for (const auto& placement : rack.placements)
        {
            auto panel = std::make_unique<ModulePanel> (*this, processor, placement);
            addAndMakeVisible (*panel);
            panels.push_back (std::move (panel));
        }
    }
    else
    {
        // Pairing by index relies on the match: the panels and placements have the same modules in
        // the same order.
        for (size_t i = 0; i < panels.size(); ++i)
            panels[i]->updateFromPlacement (rack.placements[i]);
    }

    applyKnobLocks();
    overlayChanged();
    const auto size = rackCanvasBounds (rack.columns, rack.rows);
    setSize (size.getWidth(), size.getHeight());
    // setSize leads to resized only when the size changes, so a module moved within an unchanged
    // rack needs this call.
    placePanels();
    repaint();
}

void RackCanvas::applyKnobLocks()
{
    for (auto& panel : panels)
    {
        for (size_t k = 0; k < panel->knobs.size(); ++k)
        {
            // knobs and knobParameterIndices run in parallel: the same index means the same knob.
            const auto lock =
                knobLockFor (rack, panel->placement.id, panel->placement.type, panel->knobParameterIndices[k]);
            panel->knobs[k]->setEnabled (lock.enabled);
            panel->knobs[k]->setTooltip (lock.tooltip);
        }
    }
}

void RackCanvas::resized()
{
    placePanels();
}

void RackCanvas::childBoundsChanged (juce::Component*)
{
    overlayChanged();
}

void RackCanvas::overlayChanged()
{
    // The flag has the shape bounds rebuilt when next needed; the rising number gives the cable
    // layer a new content key.
    overlayShapesValid = false;
    ++overlayVersion;
}

void RackCanvas::placePanels()
{
    overlayChanged();
    for (auto& panel : panels)
        if (const auto* placement = rack.findPlacement (panel->placement.id))
        {
            const auto bounds = modulePanelBounds (placement->column, placement->row,
                                                   (int) getModuleDescriptor (placement->type).widthHp);
            // The wood shows around the panels: painted again around their new places.
            if (bounds != panel->getBounds())
                background.invalidate();
            // Set after the comparison, which needs the old bounds.
            panel->setBounds (bounds);
        }
}

void RackCanvas::releasePanelImagesOutside (juce::Rectangle<int> area)
{
    for (auto& panel : panels)
        if (! panel->getBounds().intersects (area))
            if (auto* cache = panel->getCachedComponentImage())
                cache->releaseResources();
}

size_t RackCanvas::cachedImageBytes() const
{
    size_t bytes = 0;
    // Panels without a PanelImageCache add nothing. The cable layer is not part of this sum;
    // cableLayerBytes reports it.
    for (const auto& panel : panels)
        if (const auto* cache = dynamic_cast<const PanelImageCache*> (panel->getCachedComponentImage()))
            bytes += cache->imageBytes();
    return bytes + background.imageBytes();
}

size_t RackCanvas::cableLayerBytes() const
{
    return cableLayer.bytes();
}

size_t RackCanvas::cableLayerScratchBytes() const
{
    return cableLayer.scratchBytes();
}

int RackCanvas::cableLayerRasterisations() const
{
    return cableLayer.rasterisations();
}

int RackCanvas::overlayPaintsWithoutLayer() const
{
    return overlayPaintsDrawn;
}

void RackCanvas::releaseLayers()
{
    cableLayer.release();
    background.invalidate();
}

void RackCanvas::setHighlightedItems (std::vector<std::uint32_t> moduleIds, std::vector<std::uint32_t> cableIds)
{
    highlightedModuleIds = std::move (moduleIds);
    highlightedCableIds = std::move (cableIds);
    overlayChanged();
    repaint();
}

void RackCanvas::setCablesDimmed (bool dimmed)
{
    // Setting the same value again must not count as a change, or the kept overlay would be
    // discarded for nothing.
    if (dimmed == cablesDimmed)
        return;
    cablesDimmed = dimmed;
    overlayChanged();
    repaint();
}

void RackCanvas::paint (juce::Graphics& g)
{
    const std::array<int, 4> inputs{ getWidth(), getHeight(), rack.rows, rack.columns };
    if (inputs != backgroundInputs)
    {
        backgroundInputs = inputs;
        background.invalidate();
    }
    background.paint (g, *this, [this] (juce::Graphics& layer) { paintBackground (layer); });

    // Drawn outside the kept image, so a moving preview doesn't force the wood to be painted
    // again. The panels, as children, are painted over it.
    if (dropTypeValid && dropPreviewShown)
        paintDropPreview (g);
}

void RackCanvas::paintBackground (juce::Graphics& g) const
{
    const int w = getWidth(), h = getHeight();

    juce::ColourGradient wood (juce::Colour (0xff82522f), 0.0f, 0.0f, juce::Colour (0xff3f291c), (float) w, 0.0f,
                               false);
    wood.addColour (0.28, juce::Colour (0xffa16a3b));
    wood.addColour (0.72, juce::Colour (0xff684025));
    g.setGradientFill (wood);
    g.fillAll();

    g.setColour (juce::Colour (0x241c0c05));
    for (int y = 3; y < h; y += 9)
    {
        // The offset depends on y alone, so every repaint gives the same grain. At y = 3 it is 111
        // % 23 = 19: the line starts at x = 19 and ends 7.6 px short of the right edge.
        const int t = (y * 37) % 23;
        drawClippedLine (g, { (float) t, (float) y },
                         { (float) w - 0.4f * (float) t, (float) y + 2.0f * std::sin ((float) y) });
    }

    for (int r = 0; r < rack.rows; ++r)
    {
        const int top = r * rackRowPixels;
        g.setColour (juce::Colour (0xff090a0b));
        // The bed covers 52 to 412 within its row. The 24 px rails at 28 and 412 meet it exactly
        // above and below.
        g.fillRect (28, top + 52, w - 56, 360);
        paintRails (g, w, top + 28);
        paintRails (g, w, top + 412);
    }
}

void RackCanvas::paintRails (juce::Graphics& g, int w, int b) const
{
    const auto top = (float) b;
    juce::ColourGradient rail (juce::Colour (0xff303438), 0.0f, top, juce::Colour (0xff0e1012), 0.0f, top + 24.0f,
                               false);
    rail.addColour (0.45, juce::Colour (0xff181b1e));
    g.setGradientFill (rail);
    g.fillRect (28, b, w - 56, 24);

    juce::ColourGradient strip (juce::Colour (0xff7b8082), 0.0f, top + 8.0f, juce::Colour (0xff34383a), 0.0f,
                                top + 16.0f, false);
    strip.addColour (0.38, juce::Colour (0xffb4b7b6));
    g.setGradientFill (strip);
    g.fillRect (28, b + 8, w - 56, 8);

    // At 56 px or narrower nothing is left between the two 28 px side borders, and the lines would
    // run backwards.
    if (w - 28 > 28)
    {
        g.setColour (juce::Colour (0x21ffffff));
        g.drawHorizontalLine (b + 8, 28.0f, (float) (w - 28));
        g.setColour (juce::Colour (0x8c000000));
        g.drawHorizontalLine (b + 15, 28.0f, (float) (w - 28));
    }

    // The holes reach 2.7 px from their centre at 12, so from 9.3 to 14.7 below the rail's top,
    // which fits the 6 px band starting at 9.
    paintWithin (g, { 0.0f, top + 9.0f, (float) w, 6.0f },
                 [&]
                 {
                     for (int j = 0; j < rack.columns; ++j)
                     {
                         const float x = (float) (j * rackHpPixels + 36), y = top + 12.0f;
                         g.setColour (juce::Colour (0xff060708));
                         g.fillEllipse (x - 2.7f, y - 2.7f, 5.4f, 5.4f);
                         g.setColour (juce::Colour (0xffa2a6a7));
                         g.drawEllipse (x - 2.1f, y - 2.1f, 4.2f, 4.2f, 0.7f);
                     }
                 });
}

void RackCanvas::paintDropPreview (juce::Graphics& g) const
{
    // Worked out at each paint from the canvas's copy of the rack and the current drop point, so
    // no preview is stored that could go stale.
    const auto preview = makeDropPreview (rack, dropType, dropPoint);
    g.setColour (preview.fill);
    g.fillRect (preview.outline);
    g.setColour (preview.stroke);
    g.drawRect (preview.outline, 2);
    g.setFont (editorFont (11.0f, true));
    g.drawFittedText (preview.text, preview.textArea, juce::Justification::centred, 1);
}

} // namespace vemla::orvek
