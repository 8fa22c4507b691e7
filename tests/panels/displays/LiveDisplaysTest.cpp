// Live displays on real panels of a real processor: before the engine runs they show what
// their knobs give; after a render with MIDI they show what the engine published.

#include "editor/PanelFixtures.h"
#include "panels/displays/PanelDisplayScenes.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr std::uint32_t keysId = 1, envelopeId = 2, oscillatorId = 3, phaserId = 4;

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
    rack.nextModuleId = phaserId + 1;
    rack.cables = { { 1, keysId, 1, envelopeId, 0, 0 },
                    { 2, keysId, 0, oscillatorId, 0, 1 },
                    { 3, oscillatorId, 0, phaserId, 0, 2 } };
    rack.nextCableId = 4;
    return rack;
}

RackCanvas::ModulePanel& panelOf (PanelRig& r, std::uint32_t id)
{
    for (auto& panel : r.canvas->panels)
        if (panel->placement.id == id)
            return *panel;
    throw std::runtime_error ("no panel");
}

void renderNote (PanelRig& r)
{
    r.rig.render (4800, 512, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
}
} // namespace

TEST (LiveDisplays, PhaseCanopyTurnsLiveOnceTheEngineRuns)
{
    PanelRig r (playedRack());
    auto& phaser = panelOf (r, phaserId);
    const auto before = phaseCanopyScene (phaser, phaser.informationBounds).texts();
    EXPECT_EQ (before[0], "BASE / NO AUDIO");
    EXPECT_TRUE (before.contains ("LEFT -- V"));

    renderNote (r);
    const auto after = phaseCanopyScene (phaser, phaser.informationBounds).texts();
    EXPECT_EQ (after[0], "MONO L>R / GLOBAL CV1 / 8 CH");
    EXPECT_FALSE (after.contains ("LEFT -- V"));
    EXPECT_TRUE (phaser.phaseCanopySnapshotCache.valid != 0);

    // The default readout of the oscillator counts its playing outputs.
    auto& oscillator = panelOf (r, oscillatorId);
    const auto readout = outputReadoutScene (oscillator, oscillator.informationBounds);
    EXPECT_NE (readout.findText ("4/4 OUT  8 CH"), nullptr);
    EXPECT_NE (readout.findText ("SINE "), nullptr);
}

TEST (LiveDisplays, PaintedPhaseCanopyDrawsItsSweep)
{
    PanelRig r (playedRack());
    renderNote (r);
    auto& phaser = panelOf (r, phaserId);
    const auto image = phaser.createComponentSnapshot (phaser.getLocalBounds(), true, 1.0f);
    if (const auto path = juce::SystemStats::getEnvironmentVariable ("ORVEK_DISPLAY_PICTURES", {}); path.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (path).getChildFile ("phase-canopy.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Left-curve green inside the plot.
    const auto box = phaser.informationBounds;
    int curvePixels = 0;
    for (int y = box.getY() + 85; y < box.getY() + 147; ++y)
        for (int x = box.getX() + 46; x < box.getRight() - 8; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getGreen() > 0xb0 && p.getRed() < 0xa8 && p.getBlue() > 0x90)
                ++curvePixels;
    EXPECT_GT (curvePixels, 60);
}
