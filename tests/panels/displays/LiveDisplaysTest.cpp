// Live displays on real panels of a real processor: before the engine runs they show what
// their knobs give; after a render with MIDI they show what the engine published.

#include "editor/PanelFixtures.h"
#include "panels/displays/PanelDisplayScenes.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The ids must be unique, and ladderId must stay the highest because the rack's next free id is
// derived from it.
constexpr std::uint32_t keysId = 1, envelopeId = 2, oscillatorId = 3, phaserId = 4, filterId = 5, carouselId = 6,
                        curvesId = 7, terrainId = 8, clipId = 9, ladderId = 10;

// MIDI to CV playing a VCO into a phase canopy and gating an ADSR.
RackState playedRack()
{
    RackState rack;
    rack.columns = 84;
    rack.rows = 3;
    addDefaultPatchModule (rack, keysId, ModuleType::midiCv, 0, 0);
    addDefaultPatchModule (rack, envelopeId, ModuleType::adsr, 20, 0);
    addDefaultPatchModule (rack, oscillatorId, ModuleType::vco, 50, 0);
    addDefaultPatchModule (rack, phaserId, ModuleType::phaseCanopy, 0, 1);
    addDefaultPatchModule (rack, filterId, ModuleType::vcf, 50, 1);
    addDefaultPatchModule (rack, carouselId, ModuleType::voltageCarousel, 0, 2);
    addDefaultPatchModule (rack, curvesId, ModuleType::curveAtelier, 0, 3);
    addDefaultPatchModule (rack, terrainId, ModuleType::impulseTerrain, 0, 4);
    addDefaultPatchModule (rack, clipId, ModuleType::clipCell, 0, 5);
    addDefaultPatchModule (rack, ladderId, ModuleType::ladderOrvek, 0, 6);
    // The modules occupy rows 0 to 6, so this count replaces the smaller one set at the start.
    rack.rows = 7;
    rack.nextModuleId = ladderId + 1;
    // A cable lists its id, the source module and output, then the target module and input. Output
    // 1 of the MIDI module gates the envelope and output 0 drives the oscillator. The carousel,
    // the curves and the clip module are left unpatched.
    rack.cables = { { 1, keysId, 1, envelopeId, 0, 0 },   { 2, keysId, 0, oscillatorId, 0, 1 },
                    { 3, oscillatorId, 0, phaserId, 0, 2 }, { 4, oscillatorId, 1, filterId, 0, 3 },
                    { 5, oscillatorId, 1, ladderId, 0, 4 }, { 6, keysId, 1, terrainId, 0, 5 } };
    // Must lie above the highest cable id in the list, which is 6.
    rack.nextCableId = 7;
    return rack;
}

// Plays 4800 samples, 100 ms at 48 kHz, with a note-on at the very start. No note-off follows, so
// the gate is still high when the displays are read.
void renderNote (PanelRig& r)
{
    r.rig.render (4800, 512, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
}
} // namespace

TEST (LiveDisplays, PhaseCanopyTurnsLiveOnceTheEngineRuns)
{
    PanelRig r (playedRack());
    auto& phaser = panelOf (*r.canvas, phaserId);
    // Taken before any rendering, so the scene has no published record and falls back to the
    // knobs.
    const auto before = phaseCanopyScene (phaser, phaser.informationBounds).texts();
    EXPECT_EQ (before[0], "BASE / NO AUDIO");
    EXPECT_TRUE (before.contains ("LEFT -- V"));

    renderNote (r);
    // The test paints nothing between the two readings, so building the scene has to pick up the
    // new record without help from paint().
    const auto after = phaseCanopyScene (phaser, phaser.informationBounds).texts();
    EXPECT_EQ (after[0], "MONO L>R / GLOBAL CV1 / 8 CH");
    EXPECT_FALSE (after.contains ("LEFT -- V"));
    EXPECT_TRUE (phaser.phaseCanopySnapshotCache.valid != 0);

    // The default readout of the oscillator counts its playing outputs.
    auto& oscillator = panelOf (*r.canvas, oscillatorId);
    const auto readout = outputReadoutScene (oscillator, oscillator.informationBounds);
    // Only outputs 0 and 1 of the oscillator have cables, yet all four count as playing.
    EXPECT_NE (readout.findText ("4/4 OUT  8 CH"), nullptr);
    EXPECT_NE (readout.findText ("SINE "), nullptr);
}

TEST (LiveDisplays, EnvelopeFilterAndCarouselTurnLive)
{
    PanelRig r (playedRack());
    auto& envelope = panelOf (*r.canvas, envelopeId);
    auto& filter = panelOf (*r.canvas, filterId);
    auto& carousel = panelOf (*r.canvas, carouselId);
    // These first texts fix the starting state. Without them the live texts below could have been
    // there from the beginning.
    EXPECT_EQ (envelopeDisplayScene (envelope, envelope.informationBounds).texts()[0], "CH1 / IDLE");
    EXPECT_EQ (filterDisplayScene (filter, filter.informationBounds).texts()[0], "BASE / NO AUDIO");
    EXPECT_TRUE (carouselDisplayScene (carousel, carousel.informationBounds).texts()[0].startsWith ("BASE / STEP 1"));

    renderNote (r);
    const auto envelopeTexts = envelopeDisplayScene (envelope, envelope.informationBounds).texts();
    EXPECT_EQ (envelopeTexts[0], "CH1 / DECAY"); // 100 ms into a 20 ms attack and 200 ms decay
    EXPECT_EQ (envelopeTexts[1], "8 CH");
    EXPECT_EQ (filterDisplayScene (filter, filter.informationBounds).texts()[0], "LIVE CH1 / 8 CH");
    // The carousel's cache is refreshed by paint().
    carousel.createComponentSnapshot (carousel.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (carousel.carouselSnapshotCache.valid != 0);
    // Only the start of the line is compared, since the step number depends on how far the
    // carousel has moved.
    EXPECT_TRUE (carouselDisplayScene (carousel, carousel.informationBounds).texts()[0].startsWith ("LIVE CV1 / STEP "));
}

TEST (LiveDisplays, PaintedPhaseCanopyDrawsItsSweep)
{
    PanelRig r (playedRack());
    renderNote (r);
    auto& phaser = panelOf (*r.canvas, phaserId);
    // A scale of 1.0 keeps one image pixel per panel unit, so the panel's own coordinates can
    // index the image below.
    const auto image = phaser.createComponentSnapshot (phaser.getLocalBounds(), true, 1.0f);

    // With ORVEK_DISPLAY_PICTURES set, every played panel is written there to be looked at.
    if (const auto path = juce::SystemStats::getEnvironmentVariable ("ORVEK_DISPLAY_PICTURES", {}); path.isNotEmpty())
        for (auto& panel : r.canvas->panels)
        {
            juce::FileOutputStream out (juce::File (path).getChildFile (juce::String (panel->descriptor.id) + ".png"));
            // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
            // replaces an earlier picture instead of appending to it, and leaves no old bytes
            // behind a shorter one.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (
                panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f), out);
        }

    // Left-curve green inside the plot.
    const auto box = phaser.informationBounds;
    int curvePixels = 0;
    // The insets keep the scan inside the plot, away from the status texts above it and the labels
    // at its sides, whose pixels could otherwise be counted as curve.
    for (int y = box.getY() + 85; y < box.getY() + 147; ++y)
        for (int x = box.getX() + 46; x < box.getRight() - 8; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getGreen() > 0xb0 && p.getRed() < 0xa8 && p.getBlue() > 0x90)
                ++curvePixels;
    // The threshold asks for a real stretch of curve, so a few stray pixels of a similar colour
    // are not enough to pass.
    EXPECT_GT (curvePixels, 60);
}
