// The grain citadel, memory terrace, effect, sideband, prism and harmonic displays painted on
// real panels of a processor, before and after the engine has run. With ORVEK_SNAPSHOT_DIR set
// each panel is also written there as a PNG to look at.

#include "editor/PanelFixtures.h"

#include "core/RackStore.h"
#include "editor/RackGeometry.h"
#include "hosted/delay/DelayEffectsPool.h"
#include "hosted/grain/GrainCitadelPool.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr ModuleType shownTypes[] = { ModuleType::grainCitadel,  ModuleType::memoryTerrace, ModuleType::echoAtlas,
                                      ModuleType::aetherVault,   ModuleType::triadFurnace,  ModuleType::chromeCurrent,
                                      ModuleType::velvetChoir,   ModuleType::driftEnsemble, ModuleType::sidebandWeave,
                                      ModuleType::prismTable,    ModuleType::harmonicBasin };

RackState displayRack()
{
    RackState rack;
    rack.columns = 120;
    rack.rows = (int) std::size (shownTypes);
    std::uint32_t id = 1;
    for (auto type : shownTypes)
        addDefaultPatchModule (rack, id, type, 0, (int) id - 1), ++id;
    rack.nextModuleId = id;
    return rack;
}

RackCanvas::ModulePanel& panelOf (PanelRig& r, ModuleType type)
{
    for (auto& panel : r.canvas->panels)
        if (panel->placement.type == type)
            return *panel;
    throw std::runtime_error ("no panel");
}

juce::Image paintPanel (RackCanvas::ModulePanel& panel, const juce::String& name)
{
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("ORVEK_SNAPSHOT_DIR", {}); dir.isNotEmpty())
    {
        auto file = juce::File (dir).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
    return image;
}

// Pixels close to a colour inside an area.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); std::abs (p.getRed() - colour.getRed()) < 24
                                                        && std::abs (p.getGreen() - colour.getGreen()) < 24
                                                        && std::abs (p.getBlue() - colour.getBlue()) < 24)
                ++count;
    return count;
}
} // namespace

TEST (InstrumentDisplayPaint, EveryDisplayPaintsItsInformationArea)
{
    PanelRig r (displayRack());
    for (auto type : shownTypes)
    {
        auto& panel = panelOf (r, type);
        const auto image = paintPanel (panel, juce::String ("display-") + getModuleDescriptor (type).id + "-before");
        EXPECT_GT (pixelsNear (image, panel.informationBounds, juce::Colour (0xffa0dfca))
                       + pixelsNear (image, panel.informationBounds, juce::Colour (0xff9ed8bd))
                       + pixelsNear (image, panel.informationBounds, juce::Colour (0xffa4dec0))
                       + pixelsNear (image, panel.informationBounds, juce::Colour (0xff9ddac2))
                       + pixelsNear (image, panel.informationBounds, juce::Colour (0xffa3dac2)),
                   30)
            << getModuleDescriptor (type).id;
    }

    // Once the engine has run, the effects stop waiting and the records turn live.
    r.rig.render (4800, 512);
    EXPECT_TRUE (r.rig.processor->engine->delayEffectsPool->readSnapshot (panelOf (r, ModuleType::echoAtlas).placement.id).valid);
    for (auto type : shownTypes)
        paintPanel (panelOf (r, type), juce::String ("display-") + getModuleDescriptor (type).id + "-after");
    EXPECT_NE (panelOf (r, ModuleType::prismTable).prismSnapshotCache.valid, 0);
    EXPECT_EQ (panelOf (r, ModuleType::prismTable).prismBank, r.rig.processor->engine->wavetables);
    EXPECT_NE (panelOf (r, ModuleType::memoryTerrace).memorySnapshotCache.valid, 0);
}

TEST (InstrumentDisplayPaint, GrainButtonsMirrorHoldAndMutesWithoutClicking)
{
    PanelRig r (displayRack());
    auto& grain = panelOf (r, ModuleType::grainCitadel);
    int clicks = 0;
    for (auto& button : grain.grainCitadelButtons)
        button.onClick = [&clicks] { ++clicks; };

    // Before the engine runs, HOLD follows its knob.
    grain.placement.parameters[22] = 1.0f;
    paintPanel (grain, "display-grain-citadel-hold");
    EXPECT_TRUE (grain.grainCitadelButtons[1].getToggleState());
    EXPECT_FALSE (grain.grainCitadelButtons[4].getToggleState());

    // A status read whole replaces the cache; the mutes follow it.
    auto status = grain.grainStatusCache;
    status.valid = true;
    status.inputMute = true;
    status.outputMute = true;
    grain.grainStatusCache = status;
    grain.placement.parameters[22] = 0.0f;
    juce::Image scratch (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (scratch);
    grain.paintGrainDisplay (g);
    // The pool has not run: its zero record is read whole and replaces the cache.
    EXPECT_FALSE (grain.grainCitadelButtons[4].getToggleState());
    EXPECT_FALSE (grain.grainCitadelButtons[1].getToggleState());
    EXPECT_EQ (clicks, 0);
}
