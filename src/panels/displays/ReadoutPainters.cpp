// The panel's painters for the output readout, the sample display and the phase canopy: each
// reads the engine's read-outs, keeps its cache, builds the display's scene and draws it.

#include "core/OrvekProcessor.h"
#include "editor/ModulePanel.h"
#include "panels/displays/OutputReadout.h"
#include "panels/displays/PanelDisplayScenes.h"
#include "panels/displays/PhaseCanopyDisplay.h"

namespace vemla::orvek
{

using Panel = RackCanvas::ModulePanel;

// Collects knob texts, output readings and meters for makeOutputReadout. The engine is
// dereferenced at once, so it must exist before a panel is painted, and knobs and
// knobParameterIndices must run in parallel because one index serves both.
DisplayScene outputReadoutScene (Panel& panel, juce::Rectangle<int> bounds)
{
    const auto& placement = panel.placement;
    const auto& knobs = panel.knobs;
    const auto& knobParameterIndices = panel.knobParameterIndices;
    const auto& engine = *panel.processor.engine;
    OutputReadoutInput in;
    in.box = bounds;
    for (size_t k = 1; k < knobs.size(); ++k)
        if (const auto parameter = getParameterDescriptor (placement.type, knobParameterIndices[k]))
        {
            const juce::String unit (parameter->unit);
            // The text is formatted from the placement's stored value, not from the knob's current
            // position. Seconds get no unit here, while a unit such as Hz follows after a space.
            in.knobTexts.push_back (juce::String (parameter->label) + " "
                                    + knobs[k]->getTextFromValue (placement.parameters[knobParameterIndices[k]])
                                    + (unit.isEmpty() || unit == "s" ? juce::String() : " " + unit));
        }
    for (const auto& port : panel.descriptor.ports)
        if (port.direction == PortDirection::output)
            in.outputs.push_back ({ port.label, port.kind, engine.readPortMeter (placement.id, port.index),
                                    engine.readOutput (placement.id, port.index) });
    // Decided by the ports actually collected, so a module whose ports are all inputs takes the
    // stereo meter layout. The two meters are read in either case.
    in.hasOutputs = ! in.outputs.empty();
    in.leftMeter = engine.readPortMeter (placement.id, 0);
    in.rightMeter = engine.readPortMeter (placement.id, 1);
    in.labelWidth = [] (const juce::String& text, const juce::Font& font) { return measureLabelWidth (text, font); };
    return makeOutputReadout (in);
}

DisplayScene sampleDisplayScene (Panel& panel)
{
    const auto& placement = panel.placement;
    auto& processor = panel.processor;
    SampleDisplayInput in;
    in.bounds = panel.sampleDisplayBounds;
    in.type = placement.type;
    const int slot = sampleDisplaySlot (placement.type, placement.parameters.data());
    // A sample without a name shows the last part of its location: kits/snare.wav becomes
    // snare.wav, and a location without a slash is shown whole.
    if (const auto& sample = placement.samples[(size_t) slot]; ! sample.isEmpty())
        in.fileName = sample.name.isNotEmpty() ? sample.name : sample.location.fromLastOccurrenceOf ("/", false, false);
    // The input only points at this local, so it must stay declared outside the if and alive until
    // makeSampleDisplay has returned.
    SampleOverview overview;
    if (processor.getSampleOverview (placement.id, slot, overview))
        in.overview = &overview;
    in.readout = processor.engine->readModuleReadout (placement.id);
    return makeSampleDisplay (in);
}

DisplayScene phaseCanopyScene (Panel& panel, juce::Rectangle<int> bounds)
{
    const auto& placement = panel.placement;
    const auto& engine = *panel.processor.engine;
    // The cache changes only when a record is ready; otherwise the last one is drawn again, so the
    // display does not drop back to the knobs between records.
    if (const auto reading = engine.readPhaseCanopySnapshot (placement.id); reading.ready)
        panel.phaseCanopySnapshotCache = reading.snapshot;
    auto in = phaseCanopyDisplayInputFor (panel.phaseCanopySnapshotCache, placement.parameters.data(),
                                          panel.processor.preparedSampleRate());
    // The input builder leaves the outputs and both rectangles unset, so they have to be filled
    // before the scene is made. The voltages come straight from the engine, even while the knobs'
    // view is shown.
    for (int i = 0; i < 3; ++i)
        in.outputs[(size_t) i] = engine.readOutput (placement.id, i);
    in.box = bounds;
    in.outputBounds = panel.filterOutputBounds;
    return makePhaseCanopyDisplay (in);
}

void Panel::paintOutputReadout (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintDisplayScene (g, outputReadoutScene (*this, bounds));
}

void Panel::paintSampleDisplay (juce::Graphics& g)
{
    // With no sample area the scene is not built at all, which also saves the overview lookup.
    if (! sampleDisplayBounds.isEmpty())
        paintDisplayScene (g, sampleDisplayScene (*this));
}

void Panel::paintPhaseCanopyDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    paintDisplayScene (g, phaseCanopyScene (*this, bounds));
}

} // namespace vemla::orvek
