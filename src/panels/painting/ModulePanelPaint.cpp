// The module panel's paint: face and frame, title, category line, information box with its
// lamp, scan lines and display or status line, the sample and contour areas, screws, knob
// captions and jack legends, in that order (later steps draw in the colour and font the earlier
// ones left current).

#include "editor/ModulePanel.h"

#include "core/OrvekProcessor.h"
#include "editor/EditorFonts.h"
#include "editor/EditorSeams.h"
#include "editor/PanelSkin.h"
#include "editor/SequencerPanelControls.h"
#include "editor/ShapeClip.h"
#include "panels/displays/PanelDisplayScenes.h"
#include "panels/displays/PanelDisplays.h"
#include "panels/layout/PanelLayout.h"
#include "panels/painting/PanelFace.h"
#include "panels/painting/PanelStatusLine.h"
#include "panels/painting/SequencerPanelPaint.h"

namespace vemla::orvek
{
namespace
{
using Panel = RackCanvas::ModulePanel;

const juce::Colour white (0xffffffff), black (0xff000000);

// The gradients run from (0, 0) to w and h rather than from the corner of bounds, and the edge
// lines use the same coordinates, so bounds has to start at the origin, as the panel's local
// bounds do. The layers go down in order: opaque body, sheen, outline, then bevel lines. All but
// the body are translucent and tint what lies below them, so moving one changes the result.
void paintFace (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour f, bool light)
{
    const float w = bounds.getWidth(), h = bounds.getHeight();
    // The body gradient is diagonal, from the top left corner to the bottom right. The stops
    // between the two ends keep the plain face colour at 0.62 and put most of the darkening into
    // the last part.
    juce::ColourGradient body (f.brighter (light ? 0.18f : 0.12f), 0.0f, 0.0f, f.darker (light ? 0.24f : 0.20f), w, h,
                               false);
    body.addColour (0.24, f.brighter (light ? 0.055f : 0.035f));
    body.addColour (0.62, f);
    body.addColour (0.86, f.darker (light ? 0.08f : 0.11f));
    g.setGradientFill (body);
    g.fillRect (bounds);

    // The sheen runs across the width only. Its clear stops at 0.18 and 0.68 separate a highlight
    // at the left edge, a faint band around 0.43 and a shade that grows towards the right edge.
    // The stop at 0.68 is clear black, not clear white, because the ramp that follows it ends in
    // black.
    juce::ColourGradient sheen (white.withAlpha (light ? 0.055f : 0.028f), 0.0f, 0.0f,
                                black.withAlpha (light ? 0.065f : 0.105f), w, 0.0f, false);
    sheen.addColour (0.18, juce::Colour (0x00ffffff));
    sheen.addColour (0.43, white.withAlpha (light ? 0.038f : 0.018f));
    sheen.addColour (0.68, juce::Colour (0x00000000));
    g.setGradientFill (sheen);
    g.fillRect (bounds.reduced (1.0f));

    // The outline contrasts with the face: translucent black on a light face, translucent white on
    // a dark one.
    g.setColour (juce::Colour (light ? 0x55000000u : 0x66ffffffu));
    g.drawRect (bounds.reduced (0.5f), 1.0f);
    g.setColour (white.withAlpha (light ? 0.12f : 0.065f));
    // The bright column lies 2 px in from the left and its dark partner ends 2 px short of the
    // right edge. Both leave out 2 px at top and bottom, hence h - 4. Together with the lines at x
    // = 1 and w - 1 they make the face look lit from the left.
    g.fillRect (2.0f, 2.0f, 1.0f, h - 4.0f);
    g.setColour (black.withAlpha (light ? 0.16f : 0.24f));
    g.fillRect (w - 3.0f, 2.0f, 1.0f, h - 4.0f);
    g.setColour ((light ? white : f.brighter (0.4f)).withAlpha (0.18f));
    g.drawLine (1.0f, 1.0f, 1.0f, h - 1.0f, 1.0f);
    g.setColour (black.withAlpha (0.24f));
    g.drawLine (w - 1.0f, 1.0f, w - 1.0f, h - 1.0f, 1.0f);
    g.setColour ((light ? black : white).withAlpha (light ? 0.1f : 0.08f));
    g.drawRect (bounds.reduced (2.0f), 0.7f);
}

// Declared ahead because the wrapper that follows calls it from its lambda.
void paintInformationBoxShapes (juce::Graphics& g, juce::Rectangle<float> r);

// The negative trim makes the rectangle taller: a box 40 px high gives a region of 41.4 px.
// Painting that reaches further outside r needs a larger region here too.
void paintInformationBox (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Its shadow lies 1.4 px below it.
    paintWithin (g, r.withTrimmedBottom (-1.4f), [&] { paintInformationBoxShapes (g, r); });
}

// Drawn from back to front: shadow, body, border, highlight. The body covers all of the shadow
// except the strip that shows under the box, so the shadow has to come first.
void paintInformationBoxShapes (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The inset only sets where the body gradient starts and ends. The fill itself covers r, so
    // the outer 2 px at top and bottom take the end colours.
    const auto i = r.reduced (2.0f);
    g.setColour (black.withAlpha (0.46f));
    g.fillRoundedRectangle (r.translated (0.0f, 1.4f), 3.2f);
    juce::ColourGradient body (juce::Colour (0xff101a19), i.getX(), i.getY(), juce::Colour (0xff030807), i.getX(),
                               i.getBottom(), false);
    body.addColour (0.42, juce::Colour (0xff0a1411));
    g.setGradientFill (body);
    g.fillRoundedRectangle (r, 3.2f);
    g.setColour (juce::Colour (0xff61736d));
    g.drawRoundedRectangle (r, 3.2f, 1.0f);
    g.setColour (white.withAlpha (0.065f));
    // drawHorizontalLine takes a whole pixel row, so the y is rounded. The 4 px inset at both ends
    // keeps the highlight out of the rounded corners.
    g.drawHorizontalLine (juce::roundToInt (r.getY() + 2.0f), r.getX() + 4.0f, r.getRight() - 4.0f);
}

// Draws a dark disc 1 px larger than the lamp on each side, then the lamp over it, leaving a 1 px
// ring. The region given to paintWithin is the size of the larger disc. A level of exactly
// activityThreshold still counts as idle and gives the dim green.
void paintActivityLamp (juce::Graphics& g, juce::Rectangle<float> r, float level)
{
    const auto lamp = activityLampBounds (r);
    paintWithin (g, lamp.expanded (1.0f),
                 [&]
                 {
                     g.setColour (black.withAlpha (0.84f));
                     g.fillEllipse (lamp.expanded (1.0f));
                     const auto green = juce::Colour (0xff74d9a4);
                     g.setColour (green.withMultipliedBrightness (level > activityThreshold ? 1.0f : 0.23f));
                     g.fillEllipse (lamp);
                 });
}

// The rows come from informationScanLines, which insets the box by the same 2 px. With 2 px more
// at each end, the lines stop 4 px inside the box's sides.
void paintScanLines (juce::Graphics& g, juce::Rectangle<float> r)
{
    const auto i = r.reduced (2.0f);
    g.setColour (black.withAlpha (0.1f));
    for (int y : informationScanLines (r))
        g.drawHorizontalLine (y, i.getX() + 2.0f, i.getRight() - 2.0f);
}

// Each screw is a 9 px dark disc, a 6.6 px metal disc lit from the top left, and a horizontal
// slot. The region given to paintWithin is the square around the larger disc, so a larger screw
// needs all three uses of 4.5 and 9 changed together.
void paintScrews (juce::Graphics& g, int width)
{
    for (const auto p : panelScrewPositions (width))
    {
        const float x = p.x, y = p.y;
        paintWithin (g, { x - 4.5f, y - 4.5f, 9.0f, 9.0f },
                     [&]
                     {
                         g.setColour (juce::Colour (0xff090a0b));
                         g.fillEllipse (x - 4.5f, y - 4.5f, 9.0f, 9.0f);
                         g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd0d3d2), x - 3.0f, y - 3.0f,
                                                                  juce::Colour (0xff4b4e4f), x + 3.0f, y + 3.0f,
                                                                  false));
                         g.fillEllipse (x - 3.3f, y - 3.3f, 6.6f, 6.6f);
                         g.setColour (juce::Colour (0xff343638));
                         g.drawLine (x - 2.1f, y, x + 2.1f, y, 0.9f);
                     });
    }
}
} // namespace

// Builds a fresh list on each call, in the order of jacks, so the bounds are those of the current
// layout. paint calls it twice for the sequencer: for the captions and bay, and again for the
// output rings.
std::vector<SequencerJackView> Panel::sequencerJackViews() const
{
    std::vector<SequencerJackView> views;
    for (const auto& jack : jacks)
    {
        const auto address = jack->getJackAddress();
        const auto& port = jack->getPortDescriptor();
        views.push_back ({ jack->getBounds(), address.portIndex, address.isOutput != 0, port.kind, port.label });
    }
    return views;
}

// Collects the panel's state into a PanelStatusSources and leaves the choice of wording to
// panelStatusText. The engine is used without a check, so it has to exist whenever a panel paints.
juce::String Panel::composeStatusText()
{
    PanelStatusSources sources;
    sources.type = placement.type;
    sources.readout = processor.engine->readModuleReadout (placement.id);
    // The whole parameter array is copied with no length check, so the array in sources must be at
    // least as long as the placement's.
    std::copy (placement.parameters.begin(), placement.parameters.end(), sources.parameters.begin());
    // Without knobs the formatter stays empty, and panelStatusText tests for that to choose its
    // fixed texts. knobParameterIndices runs parallel to knobs, so both fronts describe the same
    // control.
    if (! knobs.empty())
    {
        sources.firstKnobParameter = knobParameterIndices.front();
        auto* first = knobs.front().get();
        // The lambda holds a plain pointer to the knob. That works because sources, and the lambda
        // with it, ends with this call; it must not be stored beyond the knob's life.
        sources.firstKnobText = [first] (double value) { return first->getTextFromValue (value); };
    }
    sources.sequencerBank = placement.sequencerBank.get();
    sources.playingPattern = processor.engine->readSequencerPlayingPattern (placement.id);
    if (sequencer != nullptr)
    {
        sources.selectedTrack = sequencer->editor.selectedTrack;
        sources.selectedStep = sequencer->editor.selectedStep;
    }
    sources.firstSampleEmpty = placement.samples[0].isEmpty();
    return panelStatusText (sources);
}

// The types with a display of their own return from inside the switch. Only statusLine breaks out
// and reaches the text and output read-out after it, so a new display case must return as well or
// the status text is drawn over it.
void Panel::paintInformationContent (juce::Graphics& g)
{
    const auto bounds = informationBounds;
    switch (panelDisplayFor (placement.type))
    {
    case PanelDisplay::envelope:
        paintEnvelopeDisplay (g, bounds);
        return;
    case PanelDisplay::carousel:
        paintCarouselDisplay (g, bounds);
        return;
    case PanelDisplay::grain:
        paintGrainDisplay (g);
        return;
    case PanelDisplay::modulationEffect:
        paintModulationFxDisplay (g, bounds);
        return;
    case PanelDisplay::studioEffect:
        paintPowerFxDisplay (g, bounds);
        return;
    case PanelDisplay::filter:
        paintFilterDisplay (g, bounds);
        return;
    case PanelDisplay::prism:
        paintPrismDisplay (g, bounds);
        return;
    case PanelDisplay::harmonic:
        paintHarmonicDisplay (g, bounds);
        return;
    case PanelDisplay::phaseCanopy:
        paintPhaseCanopyDisplay (g, bounds);
        return;
    case PanelDisplay::sideband:
        paintSidebandDisplay (g, bounds);
        return;
    case PanelDisplay::memory:
        paintMemoryDisplay (g, bounds);
        return;
    case PanelDisplay::statusLine:
        break;
    }
    g.setColour (juce::Colour (0xff9af1bf));
    g.setFont (editorFont (statusTextHeight (bounds), true));
    // The minimum scale of 1.0 stops JUCE from squeezing the letters to fit; text that is too long
    // for the box is shortened instead.
    g.drawFittedText (composeStatusText(), statusTextBounds (bounds), juce::Justification::centredLeft, 1, 1.0f);
    paintOutputReadout (g, bounds);
}

// Both paintUnderLayer and paint ask this, and they have to get the same answer: the first skips
// the box for these two types, the second then draws it itself. A type treated differently in the
// two places would lose its box or get it twice.
bool Panel::underLayerHoldsInformationBox() const
{
    // The sequencer's and the carousel's own drawing comes between the category line and the box.
    return placement.type != ModuleType::matrixSequencer && placement.type != ModuleType::voltageCarousel;
}

// Draws the part of the panel that can be kept as an image. paint passes false because it adds the
// box later itself; with true the box becomes part of the layer, except for the types that need
// something drawn before it.
void Panel::paintUnderLayer (juce::Graphics& g, bool withInformationBox)
{
    const auto type = placement.type;
    const auto face = moduleFaceColour (type);
    paintFace (g, getLocalBounds().toFloat(), face, isLightColour (face));

    const auto caption = panelCaptionColour (type);
    // The remove button's left edge limits the title's width. The layout also reports whether the
    // title was stacked, which decides below whether the category line has room.
    const auto title = layoutModuleTitle (descriptor, removeButton.getX());
    drawModuleTitle (g, descriptor, title, caption);

    g.setColour (caption.withAlpha (0.58f));
    g.setFont (editorFont (10.0f));
    if (const auto line = categoryLineBounds (type, getWidth(), title.stacked, informationBounds))
        g.drawFittedText (descriptor.category, *line, juce::Justification::centredLeft, 1);

    if (withInformationBox && underLayerHoldsInformationBox() && ! informationBounds.isEmpty())
        paintInformationBox (g, informationBounds.toFloat());
}

// Draws from back to front. The steps share one Graphics state, so a step that relies on the
// current colour or font depends on what ran before it; check the later steps when moving or
// removing one.
void Panel::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto type = placement.type;
    if (type == ModuleType::voltageCarousel)
    {
        const auto reading = processor.engine->readCarouselSnapshot (placement.id);
        // A reading that is not ready leaves the earlier snapshot in the cache, so the last good
        // one is kept.
        if (reading.ready)
            carouselSnapshotCache = reading.snapshot;
    }

    // Face, title and category line (and the information box, below) lie under everything else:
    // while the panel's image cache has put them down already, they are not drawn again.
    if (! underLayerShown)
        paintUnderLayer (g, false);
    const auto caption = panelCaptionColour (type);
    // These repeat the settings paintUnderLayer makes for the category line. When the cached layer
    // is shown that method does not run, and without these lines the steps below would start from
    // a different colour and font.
    g.setColour (caption.withAlpha (0.58f));
    g.setFont (editorFont (10.0f));

    if (type == ModuleType::matrixSequencer && sequencer != nullptr)
    {
        std::array<int, sequencerTracks> playing{};
        for (int t = 0; t < sequencerTracks; ++t)
            playing[(size_t) t] = processor.engine->readSequencerTrackStep (placement.id, t);
        const auto& editor = sequencer->editor;
        const auto model = makeSequencerPaintModel (editor.bank(), editor.selectedTrack, editor.selectedStep,
                                                    hoveredCell, placement.parameters[0], playing);
        paintSequencerPanel (g, model, caption, hasKeyboardFocus (true));
        // The loop reads twelve knobs with no size check, so the sequencer has to own at least
        // that many.
        std::array<juce::Rectangle<int>, 12> knobBounds;
        for (size_t k = 0; k < knobBounds.size(); ++k)
            knobBounds[k] = sequencer->knobs[k]->getBounds();
        paintSequencerCaptionsAndBay (g, model, caption, knobBounds, w, sequencerJackViews());
    }
    if (type == ModuleType::voltageCarousel)
        paintDisplayScene (g, carouselStepRowScene (*this));

    if (! informationBounds.isEmpty())
    {
        const auto r = informationBounds.toFloat();
        // With a cached layer a normal module already has its box, and a second one would double
        // the translucent shadow. Without a cached layer, or for the sequencer and carousel, the
        // box is still to be drawn here, before the lamp, scan lines and content that lie on it.
        if (! underLayerShown || ! underLayerHoldsInformationBox())
            paintInformationBox (g, r);
        if (showsActivityLamp (type))
        {
            // The lamp follows the loudest output. Starting from zero means a module without
            // output ports shows the dim lamp.
            float level = 0.0f;
            for (const auto& port : descriptor.ports)
                if (port.direction == PortDirection::output)
                    level = juce::jmax (level, processor.engine->readPortMeter (placement.id, port.index));
            paintActivityLamp (g, r, level);
        }
        paintScanLines (g, r);
        paintInformationContent (g);
    }
    paintSampleDisplay (g);
    paintCurveDisplay (g);
    paintScrews (g, w);

    // Set again because the displays above use colours and fonts of their own. For most modules
    // the jack legends further down use these settings too.
    g.setColour (caption.withAlpha (0.78f));
    g.setFont (editorFont (10.0f, true));
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        // The same index is used for knobs and knobParameterIndices, so the two must stay the same
        // length and order. A knob without a descriptor gets no caption.
        const auto parameter = getParameterDescriptor (type, knobParameterIndices[k]);
        const auto knob = knobs[k]->getBounds();
        if (parameter)
            g.drawFittedText (parameter->label, knob.getX() - 2, knob.getY() - 13, knob.getWidth() + 4, 13,
                              juce::Justification::centred, 1);
    }

    if (type == ModuleType::matrixSequencer && sequencer != nullptr)
        paintSequencerOutputRings (g, sequencer->editor.selectedTrack, sequencerJackViews());

    // Gathered in full before the loop, because placing one legend takes the bounds of all the
    // jacks, including those whose own legend is skipped.
    std::vector<PanelRect> allJacks;
    for (const auto& jack : jacks)
        allJacks.push_back (jack->getBounds());
    // This font only measures the legends. They are drawn in whatever font is current, so the two
    // have to agree for the boxes to fit.
    const auto legendFont = editorFont (jackLegendFontHeight, true);
    for (const auto& jack : jacks)
    {
        const auto address = jack->getJackAddress();
        const juce::String label (jack->getPortDescriptor().label);
        const auto bounds = jack->getBounds();
        // Inputs from index 8 up get no legend here, and inputs 2 and 3 read VCA instead of their
        // own label. The box is 40 px wide, centred on the jack, and ends 4 px above it: a jack at
        // x 50 with width 24 gets a box from 42 to 82.
        if (type == ModuleType::grainCitadel)
        {
            if (address.isOutput == 0 && address.portIndex >= 8)
                continue;
            const bool vca = address.isOutput == 0 && (address.portIndex == 2 || address.portIndex == 3);
            g.drawText (vca ? juce::String ("VCA") : label, bounds.getX() + bounds.getWidth() / 2 - 20,
                        bounds.getY() - 17, 40, 13, juce::Justification::centred, true);
            continue;
        }
        if (type == ModuleType::matrixSequencer && (address.isOutput == 0 || address.portIndex < 32))
            continue; // labelled by the sequencer's own painting
        const auto box = jackLabelBounds (bounds, allJacks, w, measureLabelWidth (label, legendFont));
        g.drawFittedText (label, box, juce::Justification::centred, 1);
    }
}

} // namespace vemla::orvek
