// The panel painters of the grain citadel, memory terrace, effect, sideband, prism and harmonic
// displays: each reads its record, keeps the last one read whole and draws its model's scene.

#include "core/OrvekProcessor.h"
#include "editor/EditorSeams.h"
#include "editor/ModulePanel.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"
#include "hosted/modulation/ModulationEffectsPool.h"
#include "panels/displays/GrainCitadelDisplay.h"
#include "panels/displays/HarmonicBasinDisplay.h"
#include "panels/displays/MemoryTerraceDisplay.h"
#include "panels/displays/ModulationEffectDisplays.h"
#include "panels/displays/PrismTableDisplay.h"
#include "panels/displays/SidebandWeaveDisplay.h"
#include "panels/displays/StudioEffectDisplays.h"

namespace vemla::orvek
{

using Panel = RackCanvas::ModulePanel;

namespace
{
// Replaces the cache only when the reading is ready, so a read that is not ready repeats the last
// record instead of blanking the panel. The result refers to the cache itself and lives as long as
// it does.
template <typename Record> const Record& keepWhole (Record& cache, const SnapshotReading<Record>& reading)
{
    if (reading.ready)
        cache = reading.snapshot;
    return cache;
}
} // namespace

void Panel::paintGrainDisplay (juce::Graphics& g)
{
    // Here the ready mark is part of the status itself, so the whole status is cached without
    // keepWhole.
    if (const auto status = processor.engine->grainCitadelPool->readStatus (placement.id); status.ready)
        grainStatusCache = status;

    GrainDisplayInputs inputs;
    inputs.status = grainStatusCache;
    inputs.parameters = placement.parameters;
    inputs.information = informationBounds;
    // The buttons are matched by position with the captions TIME, HOLD, TRIG, BANK, MUTE and MUTE,
    // and inputs.buttons has room for six.
    for (size_t i = 0; i < grainCitadelButtons.size(); ++i)
        inputs.buttons[i] = grainCitadelButtons[i].getBounds();
    // One clock reading serves both the selection deadline and the blink phase, so the two agree
    // within a paint. Selection counts as closed from the moment the clock reaches the deadline.
    const double now = editorMillisecondClock();
    inputs.modeSelectOpen = grainModeSelectDeadline > now;
    inputs.blinkOn = grainBlinkPhaseOn (now);

    const auto model = grainCitadelDisplay (inputs);
    paintDisplayScene (g, model.scene);
    // The toggles mirror state that already holds. Sending a notification would make listeners
    // treat a repaint like a press.
    grainCitadelButtons[1].setToggleState (model.holdOn, juce::dontSendNotification);
    grainCitadelButtons[4].setToggleState (model.inputMuted, juce::dontSendNotification);
    grainCitadelButtons[5].setToggleState (model.outputMuted, juce::dontSendNotification);
}

void Panel::paintMemoryDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto& cached = keepWhole (memorySnapshotCache, processor.engine->readMemorySnapshot (placement.id));
    paintDisplayScene (g, memoryTerraceDisplay (memorySnapshotShown (cached, placement.parameters), bounds,
                                                filterOutputBounds));
}

void Panel::paintPowerFxDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // The pool's reading goes straight to the scene builder, and the panel keeps no copy between
    // paints.
    paintDisplayScene (g, studioEffectDisplay (placement.type,
                                               processor.engine->delayEffectsPool->readSnapshot (placement.id), bounds));
}

void Panel::paintModulationFxDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // Also uncached on the panel side: when the snapshot is not valid, the scene builder shows its
    // waiting line instead of earlier values.
    paintDisplayScene (g, modulationEffectDisplay (placement.type,
                                                   processor.engine->modulationEffectsPool->readSnapshot (placement.id),
                                                   bounds));
}

void Panel::paintSidebandDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto& cached = keepWhole (sidebandSnapshotCache, processor.engine->readSidebandSnapshot (placement.id));
    paintDisplayScene (
        g, sidebandWeaveDisplay (sidebandSnapshotShown (cached, placement.parameters, processor.preparedSampleRate()),
                                 bounds, filterOutputBounds));
}

void Panel::paintPrismDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // The bank is chosen on the first paint and kept: the engine's own tables if it has them,
    // otherwise the one from getPrismWavetableBank. Later paints reuse this pointer even if the
    // engine's changes. It is dereferenced below, so it must be set by then.
    if (prismBank == nullptr)
        prismBank = processor.engine->wavetables != nullptr ? processor.engine->wavetables : getPrismWavetableBank();
    const auto& cached = keepWhole (prismSnapshotCache, processor.engine->readPrismSnapshot (placement.id));
    paintDisplayScene (
        g, prismTableDisplay (prismSnapshotShown (cached, placement.parameters, processor.preparedSampleRate()),
                              *prismBank, bounds, filterOutputBounds));
}

void Panel::paintHarmonicDisplay (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto& cached = keepWhole (harmonicSnapshotCache, processor.engine->readHarmonicSnapshot (placement.id));
    std::array<OutputReading, 4> outputs;
    // The voltages are read anew on each paint, separately from the snapshot, so the two can stem
    // from slightly different moments. Indices 0 to 3 must stand for MAIN, ODD, EVEN and SUB.
    for (int i = 0; i < 4; ++i)
        outputs[(size_t) i] = processor.engine->readOutput (placement.id, i);
    paintDisplayScene (
        g, harmonicBasinDisplay (harmonicSnapshotShown (cached, placement.parameters, processor.preparedSampleRate()),
                                 outputs, bounds, filterOutputBounds));
}

} // namespace vemla::orvek
