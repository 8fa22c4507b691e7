// The panel's painters for the filter, envelope, curve atelier and voltage carousel displays:
// each reads the engine's read-outs (and keeps its cache), builds the display's scene and draws it.

#include "core/OrvekProcessor.h"
#include "panels/displays/CarouselDisplay.h"
#include "panels/displays/EnvelopeDisplays.h"
#include "panels/displays/FilterDisplay.h"
#include "panels/displays/PanelDisplayScenes.h"
#include "panels/painting/PanelFace.h"

namespace vemla::orvek
{

using Panel = RackCanvas::ModulePanel;

namespace
{
// A failed read (the writer was busy every time) keeps the last good record.
template <typename Record> void keepReady (Record& cache, const SnapshotReading<Record>& reading)
{
    if (reading.ready)
        cache = reading.snapshot;
}
} // namespace

// Refreshes the one cached record that matches the panel's type and then builds the filter input
// from the caches. The switch must run before filterDisplayInputFor, or the scene would show the
// record from the previous paint.
DisplayScene filterDisplayScene (Panel& panel, juce::Rectangle<int> bounds)
{
    const auto& engine = *panel.processor.engine;
    const auto id = panel.placement.id;
    auto& caches = panel.filterSnapshotCaches;
    const auto word = engine.readFilterDisplay (id);
    switch (panel.placement.type)
    {
        case ModuleType::ladderOrvek: keepReady (caches.ladderSnapshotCache, engine.readLadderFilterSnapshot (id)); break;
        case ModuleType::diodeRidge: keepReady (caches.diodeSnapshotCache, engine.readDiodeFilterSnapshot (id)); break;
        case ModuleType::twinMorph: keepReady (caches.twinSnapshotCache, engine.readTwinFilterSnapshot (id)); break;
        case ModuleType::formantChamber:
            keepReady (caches.formantSnapshotCache, engine.readFormantFilterSnapshot (id));
            break;
        case ModuleType::spectralDelta:
            keepReady (caches.spectralSnapshotCache, engine.readSpectralFilterSnapshot (id));
            break;
        case ModuleType::toneHorizon: keepReady (caches.toneSnapshotCache, engine.readToneFilterSnapshot (id)); break;
        // Types without a case here leave all the caches untouched, so their input is built from
        // the same arguments without a new record.
        default: break;
    }
    auto in = filterDisplayInputFor (panel.placement.type, word, caches, panel.placement.parameters.data(),
                                     panel.processor.preparedSampleRate());
    // Four outputs are read for all types; the scene draws only as many as the model has curve
    // names.
    for (int i = 0; i < 4; ++i)
        in.outputs[(size_t) i] = engine.readOutput (id, i);
    // The boxes are set after filterDisplayInputFor, since its result replaces the whole input.
    in.box = bounds;
    in.outputBounds = panel.filterOutputBounds;
    return makeFilterDisplay (in);
}

// Reads everything afresh on each call and keeps no cache, unlike the filter scene.
DisplayScene envelopeDisplayScene (Panel& panel, juce::Rectangle<int> bounds)
{
    const auto& engine = *panel.processor.engine;
    const auto id = panel.placement.id;
    EnvelopeDisplayInput in;
    in.type = panel.placement.type;
    in.parameters = panel.placement.parameters.data();
    in.box = bounds;
    // All four slots are filled whatever the type; the display uses the first for an adsr, two for
    // an impulse terrain and four for the others.
    for (int n = 0; n < 4; ++n)
        in.envelopes[(size_t) n] = engine.readEnvelopeDisplay (id, n);
    // Other types keep default terrain records, which makeEnvelopeDisplay does not look at for
    // them.
    if (in.type == ModuleType::impulseTerrain)
        for (int n = 0; n < 2; ++n)
            in.terrains[(size_t) n] = engine.readTerrainDisplay (id, n);
    in.readout = engine.readModuleReadout (id);
    return makeEnvelopeDisplay (in);
}

// The contours follow the knobs directly; the engine supplies just the voltages printed above
// them.
DisplayScene curveDisplayScene (Panel& panel)
{
    CurveDisplayInput in;
    in.parameters = panel.placement.parameters.data();
    in.bounds = panel.functionDisplayBounds;
    for (int i = 0; i < 4; ++i)
        in.outputs[(size_t) i] = panel.processor.engine->readOutput (panel.placement.id, i);
    return makeCurveDisplay (in);
}

// The cached carousel record is only read here, not refreshed. The step row goes through
// carouselDisplayValues with the same cache and knobs, so both parts agree on window and step.
DisplayScene carouselDisplayScene (Panel& panel, juce::Rectangle<int> bounds)
{
    CarouselDisplayInput in;
    in.values = carouselDisplayValues (panel.carouselSnapshotCache, panel.placement.parameters.data());
    for (int k = 0; k < 5; ++k)
        in.outputs[(size_t) k] = panel.processor.engine->readOutput (panel.placement.id, k);
    in.box = bounds;
    return makeCarouselDisplay (in);
}

DisplayScene carouselStepRowScene (Panel& panel)
{
    return makeCarouselStepRow (carouselDisplayValues (panel.carouselSnapshotCache, panel.placement.parameters.data()),
                                panel.getWidth(), panelCaptionColour (panel.placement.type));
}

void Panel::paintFilterDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintDisplayScene (g, filterDisplayScene (*this, bounds));
}

void Panel::paintEnvelopeDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintDisplayScene (g, envelopeDisplayScene (*this, bounds));
}

// The type check matters because makeCurveDisplay reads parameters as four blocks of six, up to
// index 22 (18 + 4), and that layout belongs to the curve atelier. Panels of other types draw
// nothing.
void Panel::paintCurveDisplay (juce::Graphics& g)
{
    if (placement.type == ModuleType::curveAtelier)
        paintDisplayScene (g, curveDisplayScene (*this));
}

void Panel::paintCarouselDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintDisplayScene (g, carouselDisplayScene (*this, bounds));
}

} // namespace vemla::orvek
