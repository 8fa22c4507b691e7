// The painted face: title layout (one line, stacked, grain citadel centred), category line,
// screws, the information box's lamp, scan lines and status box, which display each type draws,
// and a painted panel's lamp, status text and title.

#include "panels/PanelLayoutFixtures.h"
#include "panels/displays/PanelDisplays.h"
#include "panels/painting/PanelFace.h"

#include "editor/PanelFixtures.h"
#include "editor/PanelSkin.h"
#include "editor/RackGeometry.h"

#include "core/RackStore.h"

#include <gtest/gtest.h>

#include <set>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

TEST (PanelFace, TitleOnOneLineOrStacked)
{
    using R = juce::Rectangle<int>;
    // 6 px per character: "CONTOUR" 42, "ADSR" 24; one line needs 42 + 12 + 24 = 78.
    auto title = layoutModuleTitle (ModuleType::adsr, "CONTOUR", "ADSR", 156, sixPixelsPerCharacter);
    EXPECT_EQ (title.titleBounds, R (16, 5, 42, 20));
    EXPECT_EQ (title.functionBounds, R (70, 5, 24, 20));
    EXPECT_EQ (title.separatorDot, R (63, 14, 2, 2));
    EXPECT_FALSE (title.stacked);

    // Too wide for the room left of the remove button: two lines, no dot.
    title = layoutModuleTitle (ModuleType::adsr, "CONTOUR", "ADSR", 97, sixPixelsPerCharacter);
    EXPECT_EQ (title.titleBounds, R (16, 3, 42, 15));
    EXPECT_EQ (title.functionBounds, R (16, 18, 24, 13));
    EXPECT_TRUE (title.separatorDot.isEmpty());
    EXPECT_TRUE (title.stacked);

    // Without a function text a long title is never "stacked".
    title = layoutModuleTitle (ModuleType::vco, "A VERY LONG MODULE NAME", "", 60, sixPixelsPerCharacter);
    EXPECT_EQ (title.titleBounds, R (16, 3, 138, 15));
    EXPECT_TRUE (title.functionBounds.isEmpty());
    EXPECT_FALSE (title.stacked);

    // Grain citadel: centred between x 96 and the remove button (avail 408).
    title = layoutModuleTitle (ModuleType::grainCitadel, "GRAIN CITADEL", "Granular / Spectral", 508,
                               sixPixelsPerCharacter);
    EXPECT_EQ (title.titleBounds, R (96 + (408 - 204) / 2, 5, 78, 20));
    EXPECT_EQ (title.functionBounds, R (96 + 102 + 78 + 12, 5, 114, 20));
    title = layoutModuleTitle (ModuleType::grainCitadel, "GRAIN CITADEL", "Granular / Spectral", 250,
                               sixPixelsPerCharacter);
    EXPECT_EQ (title.titleBounds, R (96 + (150 - 78) / 2, 3, 78, 15));
    EXPECT_EQ (title.functionBounds, R (96 + (150 - 114) / 2, 18, 114, 13));

    // The real catalogue and font: SPECTRUM VOICE and its function text fit on one line.
    const auto& voice = getModuleDescriptor (ModuleType::spectrumVoice);
    EXPECT_FALSE (layoutModuleTitle (voice, 448 - 36).stacked);
}

TEST (PanelFace, CategoryLineScrewsAndInformationBox)
{
    using R = juce::Rectangle<int>;
    const R low (12, 172, 136, 120), top (10, 31, 236, 52);
    EXPECT_EQ (categoryLineBounds (ModuleType::midiCv, 160, false, low), R (10, 28, 140, 15));
    EXPECT_FALSE (categoryLineBounds (ModuleType::vco, 256, false, top));
    EXPECT_FALSE (categoryLineBounds (ModuleType::midiCv, 160, true, low));
    EXPECT_FALSE (categoryLineBounds (ModuleType::matrixSequencer, 1664, false, low));
    EXPECT_EQ (categoryLineBounds (ModuleType::edgeLantern, 448, false, R (218, 80, 218, 84)), R (10, 28, 368, 15));
    for (int t = 0; t < numModuleTypes; ++t)
        if (shortensCategoryHeader ((ModuleType) t))
        {
            EXPECT_EQ (categoryLineBounds ((ModuleType) t, 400, false, low), R (10, 28, 268, 15));
            break;
        }

    const auto screws = panelScrewPositions (256);
    EXPECT_EQ (screws[1], juce::Point<float> (248.0f, 12.0f));
    EXPECT_EQ (screws[2], juce::Point<float> (8.0f, 396.0f));

    const juce::Rectangle<float> box (10.0f, 31.0f, 236.0f, 52.0f);
    EXPECT_EQ (activityLampBounds (box), juce::Rectangle<float> (16.0f, 38.0f, 5.0f, 5.0f));
    const auto lines = informationScanLines (box); // inner 33..81: from 36 while below 79
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front(), 36);
    EXPECT_EQ (lines.back(), 78);
    EXPECT_EQ (lines.size(), 15u);

    EXPECT_EQ (statusTextBounds (R (10, 31, 236, 52)), R (24, 34, 217, 16));
    EXPECT_EQ (statusTextBounds (R (10, 31, 428, 30)), R (24, 33, 190, 12)); // wide: cut to 190
    EXPECT_EQ (statusTextHeight (R (10, 31, 236, 52)), 12.0f);
    EXPECT_EQ (statusTextHeight (R (10, 31, 236, 30)), 10.0f);
}

TEST (PanelFace, DisplayOfEveryType)
{
    const std::set<int> withDisplay{ 2, 6, 25, 44, 57, 66, 73, 78, 79, 80, 81, 82, 83, 84, 87, 88, 89,
                                     90, 91, 92, 93, 94, 95, 96 };
    for (int t = 0; t < numModuleTypes; ++t)
        EXPECT_EQ (panelDisplayFor ((ModuleType) t) != PanelDisplay::statusLine, withDisplay.count (t) == 1) << t;
    EXPECT_EQ (panelDisplayFor (ModuleType::contourBank), PanelDisplay::envelope);
    EXPECT_EQ (panelDisplayFor (ModuleType::velvetChoir), PanelDisplay::modulationEffect);
    EXPECT_EQ (panelDisplayFor (ModuleType::triadFurnace), PanelDisplay::studioEffect);
    EXPECT_EQ (panelDisplayFor (ModuleType::formantChamber), PanelDisplay::filter);
    EXPECT_EQ (panelDisplayFor (ModuleType::memoryTerrace), PanelDisplay::memory);

    for (int t : { 6, 57, 66, 87, 90, 91, 96 })
        EXPECT_FALSE (showsActivityLamp ((ModuleType) t)) << t;
    for (int t : { 0, 2, 10, 84, 89 })
        EXPECT_TRUE (showsActivityLamp ((ModuleType) t)) << t;
}

TEST (PanelFace, PaintedPanelShowsADimLampAndItsStatusText)
{
    // A panel whose module the engine does not hold: read-outs of 0, so the lamp is dim and the
    // VCO shows the frequency of its knobs.
    PanelRig r (RackState{});
    RackState scratch;
    addDefaultPatchModule (scratch, 77, ModuleType::vco, 0, 0);
    RackCanvas::ModulePanel panel (*r.canvas, *r.rig.processor, scratch.placements.front());
    panel.setBounds (modulePanelBounds (0, 0, 16));
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

    const auto lamp = activityLampBounds (panel.informationBounds.toFloat()).getCentre().toInt();
    const auto lampPixel = image.getPixelAt (lamp.x, lamp.y);
    EXPECT_LT (lampPixel.getGreen(), 0x50);
    EXPECT_GT (lampPixel.getGreen(), lampPixel.getRed());

    // Status text pixels: the green of the text inside its box, nowhere below the box.
    int textPixels = 0;
    const auto box = statusTextBounds (panel.informationBounds);
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getGreen() > 0xa0 && p.getRed() < 0xc0)
                ++textPixels;
    EXPECT_GT (textPixels, 20);

    // The title sits at the top left in its face's caption colour.
    const auto caption = panelCaptionColour (ModuleType::vco);
    int captionPixels = 0;
    for (int y = 5; y < 25; ++y)
        for (int x = 16; x < 90; ++x)
            if (const auto p = image.getPixelAt (x, y); std::abs (p.getRed() - caption.getRed()) < 40
                                                        && std::abs (p.getGreen() - caption.getGreen()) < 40)
                ++captionPixels;
    EXPECT_GT (captionPixels, 40);
}
