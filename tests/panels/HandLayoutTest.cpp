// The hand-placed panels and the effect, grain and curve panels: the rectangles their layouts
// must end with after both passes.

#include "panels/PanelLayoutFixtures.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Tests build a request from the catalogue with layoutRequestFor, run layoutModulePanel on it and
// compare chosen rectangles with literal pixel values. A request has to stay with the layout made
// from it, because the lookups search the request's lists and use the index they find in the
// layout's. The tests with exact tables pass sixPixelsPerCharacter, so legend widths do not depend
// on a font. The last test measures with the default width function and looks for overlaps instead
// of comparing whole tables.
PanelLayout layoutOf (const PanelLayoutRequest& request)
{
    return layoutModulePanel (request);
}

// Inputs and outputs number their ports separately, so the direction is part of the key: STAGE MIX
// has an input 0 and an output 0. A jack that is not in the request, or has no place in the
// layout, gives an empty rectangle, and the comparison then fails without reading an empty
// optional.
PanelRect jackAt (const PanelLayout& layout, const PanelLayoutRequest& request, bool output, int port)
{
    for (size_t j = 0; j < request.jacks.size(); ++j)
        if (request.jacks[j].output == output && request.jacks[j].portIndex == port)
            return layout.jacks[j].value_or (PanelRect{});
    return {};
}
} // namespace

TEST (HandLayout, EveryPanelHasItsRemoveButtonTopRight)
{
    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto request = layoutRequestFor ((ModuleType) t, sixPixelsPerCharacter);
        // The button is 20 px wide, so starting 36 px before the right edge leaves a 16 px margin:
        // on a 256 px panel it covers x 220 to 240. The streamed number tells which type failed.
        EXPECT_EQ (layoutOf (request).removeButton, PanelRect (request.width - 36, 5, 20, 20)) << t;
    }
}

TEST (HandLayout, PushDownAndRowPassAdjustments)
{
    // PULSE ORCHESTRA: only TEMPO moves out from under the information box.
    {
        const auto request = layoutRequestFor (ModuleType::pulseOrchestra, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (layout.informationBounds, PanelRect (10, 31, 940, 30));
        // The information box ends at 31 + 30 = 61, so TEMPO at 76 starts 15 px below it. TEMPO's
        // lower edge, 76 + 78 = 154, still leaves 16 px above the next knob at 170.
        EXPECT_EQ (knobFor (layout, request, 0), PanelRect (18, 76, 112, 78));
        EXPECT_EQ (knobFor (layout, request, 1), PanelRect (18, 170, 112, 74));
        EXPECT_EQ (knobFor (layout, request, 18), PanelRect (40, 257, 68, 62));
        // The fourth voice lies three steps of 194 px from the first, which gives 284 + 582 = 866.
        // The output checked next uses the same step from its own start, 251.
        EXPECT_EQ (knobFor (layout, request, 25), PanelRect (284 + 3 * 194, 90, 56, 78)); // D HITS
        EXPECT_EQ (jackAt (layout, request, true, 3), PanelRect (251 + 3 * 194, 326, 26, 26));
    }
    // CROSSROADS: the knob grid ends 5 px below its hand rows; inputs left, outputs right.
    {
        const auto request = layoutRequestFor (ModuleType::crossroadsMatrix, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (knobFor (layout, request, 0), PanelRect (82, 75, 64, 60));
        // The last cell of the grid is three steps of 74 px right and down from the first, hence
        // 222 on both axes. The jack rows use the same step. Their centres are at 87 + 13 = 100
        // against 75 + 30 = 105 for the knobs, which is the 5 px difference.
        EXPECT_EQ (knobFor (layout, request, 15), PanelRect (82 + 222, 75 + 222, 64, 60));
        EXPECT_EQ (jackAt (layout, request, false, 3), PanelRect (15, 87 + 222, 26, 26));
        EXPECT_EQ (jackAt (layout, request, true, 0), PanelRect (407, 87, 26, 26));
    }
    // STAGE MIX: outputs down to 354 and the returns to 294, with the hand pass's x.
    {
        const auto request = layoutRequestFor (ModuleType::stageMix, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (layout.informationBounds, PanelRect (420, 178, 204, 104));
        EXPECT_EQ (jackAt (layout, request, false, 8), PanelRect (453, 294, 26, 26));
        EXPECT_EQ (jackAt (layout, request, false, 9), PanelRect (509, 294, 26, 26));
        EXPECT_EQ (jackAt (layout, request, false, 7), PanelRect (57, 88 + 222, 26, 26));
        for (int port = 0; port < 3; ++port)
            EXPECT_EQ (jackAt (layout, request, true, port), PanelRect (445 + 64 * port, 354, 26, 26));
        // The fourth channel row is again 3 * 74 = 222 px below the first, as for input 7 above,
        // so a change of row step has to move mute buttons and jacks together.
        EXPECT_EQ (layout.buttons.channelMuteButtons[3], PanelRect (344, 92 + 222, 56, 24));
        EXPECT_EQ (knobFor (layout, request, 17), PanelRect (532, 82, 90, 88)); // MASTER
    }
}

TEST (HandLayout, SamplePanelsAndTheirAreas)
{
    struct Case
    {
        ModuleType type;
        PanelRect information, sampleDisplay, loadSample;
    };
    // CLIP CELL and SLICE HARBOR leave 6 px between information box and waveform, 32 + 32 = 64
    // against 70. HIT CONSTELLATION places its load button beside the waveform, which ends at 14 +
    // 276 = 290, instead of below it.
    const Case cases[] = {
        { ModuleType::clipCell, { 18, 32, 444, 32 }, { 18, 70, 444, 84 }, { 24, 262, 176, 26 } },
        { ModuleType::sliceHarbor, { 18, 32, 540, 32 }, { 18, 70, 540, 84 }, { 18, 164, 118, 28 } },
        { ModuleType::hitConstellation, { 14, 31, 740, 30 }, { 14, 74, 276, 96 }, { 306, 145, 443, 27 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = layoutOf (layoutRequestFor (c.type, sixPixelsPerCharacter));
        EXPECT_EQ (layout.informationBounds, c.information) << (int) c.type;
        EXPECT_EQ (layout.sampleDisplayBounds, c.sampleDisplay) << (int) c.type;
        EXPECT_EQ (layout.buttons.loadSampleButton, c.loadSample) << (int) c.type;
    }
    const auto slices = layoutOf (layoutRequestFor (ModuleType::sliceHarbor, sixPixelsPerCharacter));
    // Index 7 is the eighth button: seven steps of 36 px make 252, and a 32 px button leaves 4 px
    // to its neighbour.
    EXPECT_EQ (slices.buttons.sampleSelectButtons[7], PanelRect (145 + 252, 164, 32, 28));
    const auto cells = layoutOf (layoutRequestFor (ModuleType::hitConstellation, sixPixelsPerCharacter));
    EXPECT_EQ (cells.buttons.sampleSelectButtons[5], PanelRect (555, 105, 59, 28));
}

TEST (HandLayout, GridPanels)
{
    // BUS BRANCH: each input heads its column of three outputs.
    {
        const auto request = layoutRequestFor (ModuleType::busBranch, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (jackAt (layout, request, false, 2), PanelRect (184, 88, 26, 26));
        // Outputs are numbered input by input, three to a column: 5 / 3 = 1 selects column B and 5
        // % 3 = 2 its third row. In the same way 9 gives column D, first row. Columns are 77 px
        // apart, so B, C and D start at 107, 184 and 261.
        EXPECT_EQ (jackAt (layout, request, true, 5), PanelRect (107, 318, 26, 26)); // B3
        EXPECT_EQ (jackAt (layout, request, true, 9), PanelRect (261, 174, 26, 26)); // D1
    }
    // EDGE LANTERN: RESET top right, RISE/FALL/CHANGE rows under the four inputs.
    {
        const auto request = layoutRequestFor (ModuleType::edgeLantern, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (jackAt (layout, request, false, 4), PanelRect (401, 35, 26, 26));
        EXPECT_EQ (jackAt (layout, request, false, 1), PanelRect (155, 180, 26, 26));
        // Output 6 is one 110 px column right of input 1, 155 + 110 = 265, and output 11 is two
        // columns right, at 375.
        EXPECT_EQ (jackAt (layout, request, true, 6), PanelRect (265, 291, 26, 26));
        EXPECT_EQ (jackAt (layout, request, true, 11), PanelRect (375, 347, 26, 26));
        // The box starts at 218 and is 218 px wide, so it ends at 436, 12 px inside the 448 px
        // panel.
        EXPECT_EQ (layout.informationBounds, PanelRect (218, 80, 230 - 12, 84));
    }
    // HARMONY GRID and PATHFINDER.
    {
        const auto request = layoutRequestFor (ModuleType::harmonyGrid, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (layout.buttons.scaleDegreeButtons[7], PanelRect (28 + 86, 232, 80, 24));
        EXPECT_EQ (jackAt (layout, request, true, 8), PanelRect (19 + 512, 340, 26, 26));
        const auto path = layoutRequestFor (ModuleType::pathfinder, sixPixelsPerCharacter);
        const auto pathLayout = layoutOf (path);
        EXPECT_EQ (pathLayout.buttons.directionButton, PanelRect (20, 92, 124, 28));
        EXPECT_EQ (pathLayout.informationBounds, PanelRect (18, 196, 412, 76));
        EXPECT_EQ (jackAt (pathLayout, path, true, 4), PanelRect (379, 340, 26, 26));
    }
}

TEST (HandLayout, MatrixSequencerAndVoltageCarousel)
{
    {
        const auto request = layoutRequestFor (ModuleType::matrixSequencer, sixPixelsPerCharacter);
        // Stops the test here if the width differs, since the jack positions below are worked out
        // from 1664 and would all fail for that one reason.
        ASSERT_EQ (request.width, 1664);
        const auto layout = layoutOf (request);
        EXPECT_EQ (layout.informationBounds, PanelRect (314, 34, 244, 40));
        // These index the knob list directly, by order in the request and not by parameter number
        // as knobFor does. Five steps of 84 px lead from 314 to 734.
        EXPECT_EQ (layout.knobs[0], PanelRect (314, 91, 72, 68)); // TEMPO: not pushed down
        EXPECT_EQ (layout.knobs[5], PanelRect (734, 91, 72, 68));
        // P01..P16 and G01..G16 from x 64 to width - 12; span 1588 over 16 jacks.
        EXPECT_EQ (jackAt (layout, request, true, 0), PanelRect (64 + 49 - 12, 338, 24, 24));
        // A column's centre is 64 + (column + 0.5) * 99.25, and the 24 px jack starts 12 px before
        // it. Column 15 gives 1602.375, cut to 1602, so x is 1590. Port 31 is G16 because the
        // sixteen G jacks follow the sixteen P jacks.
        EXPECT_EQ (jackAt (layout, request, true, 31), PanelRect (64 + 1538 - 12, 376, 24, 24));
        EXPECT_EQ (jackAt (layout, request, true, 33).getY(), 253); // STEP
        EXPECT_EQ (jackAt (layout, request, true, 36).getY(), 291); // MOD 3: its legend clears P15 below
        EXPECT_EQ (jackAt (layout, request, false, 0), PanelRect (1360 + 35 - 12, 200, 24, 24));
    }
    {
        const auto request = layoutRequestFor (ModuleType::voltageCarousel, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (knobFor (layout, request, 0), PanelRect (10, 76, 90, 66));  // RATE, slot 94.67
        EXPECT_EQ (knobFor (layout, request, 8), PanelRect (36, 178, 100, 76)); // STEP 1
        // The gate button has the x and width of its step knob and starts 6 px below it: 178 + 76
        // = 254 against 260.
        EXPECT_EQ (layout.buttons.carouselGateButtons[0], PanelRect (36, 260, 100, 24));
        EXPECT_EQ (layout.buttons.carouselRunButton, PanelRect (862, 34, 90, 24));
        EXPECT_EQ (layout.buttons.resetModeButton, PanelRect (958, 34, 180, 24));
        // The top strip keeps 6 px gaps: the box ends at 10 + 846 = 856 before RUN at 862, and RUN
        // ends at 952 before the reset mode button at 958. Widening one of them means moving the
        // others.
        EXPECT_EQ (layout.informationBounds, PanelRect (10, 31, 846, 30));
        EXPECT_EQ (layout.jacks[0]->getY(), 306);
    }
}

TEST (EffectLayout, CurveAtelierSections)
{
    const auto request = layoutRequestFor (ModuleType::curveAtelier, sixPixelsPerCharacter);
    const auto layout = layoutOf (request);
    EXPECT_EQ (layout.functionDisplayBounds,
               (std::array<PanelRect, 4>{ PanelRect (8, 69, 240, 61), PanelRect (264, 69, 240, 61),
                                          PanelRect (520, 69, 240, 61), PanelRect (776, 69, 240, 61) }));
    // A section is 256 px wide and its three outputs are centred at one, three and five sixths:
    // 42.67, 128 and 213.33. Less half a jack, 13 px, and cut to whole pixels, that gives 29, 115
    // and 200.
    EXPECT_EQ (jackFor (layout, request, "A ENV", true), PanelRect (29, 366, 26, 26));
    EXPECT_EQ (jackFor (layout, request, "A INV", true), PanelRect (115, 366, 26, 26));
    EXPECT_EQ (jackFor (layout, request, "A END", true), PanelRect (200, 366, 26, 26));
    // Parameters run section by section, six to a section, so 6 + 4 is the fifth of section B,
    // whose left edge is at 256.
    EXPECT_EQ (knobFor (layout, request, 6 + 4), PanelRect (256 + 90, 238, 77, 66)); // B LEVEL
    EXPECT_EQ (layout.informationBounds, PanelRect (12, 31, 1000, 30));

    // Every other type keeps four empty contour displays.
    const auto vco = layoutOf (layoutRequestFor (ModuleType::vco, sixPixelsPerCharacter));
    for (const auto& area : vco.functionDisplayBounds)
        EXPECT_TRUE (area.isEmpty());
}

TEST (EffectLayout, GrainCitadel)
{
    const auto request = layoutRequestFor (ModuleType::grainCitadel, sixPixelsPerCharacter);
    const auto layout = layoutOf (request);
    EXPECT_EQ (layout.informationBounds, PanelRect (96, 29, 432, 17));
    EXPECT_EQ (knobFor (layout, request, 0), PanelRect (93, 64, 64, 64));
    EXPECT_EQ (knobFor (layout, request, 10), PanelRect (474, 213, 52, 52));
    // Port 16 in the loop below pairs with this knob, 16 + 3 = 19. Its centre is 484 + 16 = 500,
    // the same as that of the larger knob 10, 474 + 26.
    EXPECT_EQ (knobFor (layout, request, 19), PanelRect (484, 293, 32, 32));
    EXPECT_EQ (layout.buttons.grainCitadelButtons[5], PanelRect (454, 208, 16, 16));
    EXPECT_EQ (jackAt (layout, request, true, 1), PanelRect (54, 346, 26, 26));
    EXPECT_EQ (jackAt (layout, request, false, 3), PanelRect (54, 156, 26, 26)); // OUT VCA
    // The modulation inputs share their centres with the small knobs above them.
    for (int port = 8; port <= 16; ++port)
        EXPECT_EQ (jackAt (layout, request, false, port).getCentreX(),
                   knobFor (layout, request, port + 3).getCentreX());
}

TEST (EffectLayout, StudioAndModulationEffects)
{
    struct Case
    {
        ModuleType type;
        PanelRect information;
        int parameter;
        PanelRect knob;
    };
    // A type is listed twice where two of its knobs are checked, for instance one from the upper
    // row and one from the lower.
    const Case cases[] = {
        { ModuleType::echoAtlas, { 624, 32, 388, 164 }, 14, { 518, 68, 94, 124 } },
        { ModuleType::echoAtlas, { 624, 32, 388, 164 }, 15, { 926, 214, 90, 80 } },
        { ModuleType::aetherVault, { 424, 32, 332, 164 }, 11, { 680, 214, 80, 80 } },
        { ModuleType::triadFurnace, { 12, 32, 744, 58 }, 12, { 335, 222, 96, 72 } },
        { ModuleType::chromeCurrent, { 12, 32, 616, 58 }, 6, { 512, 112, 112, 90 } },
        { ModuleType::velvetChoir, { 400, 32, 292, 164 }, 3, { 302, 68, 88, 124 } },
        { ModuleType::driftEnsemble, { 12, 32, 280, 164 }, 0, { 310, 68, 94, 124 } },
        { ModuleType::driftEnsemble, { 12, 32, 280, 164 }, 3, { 526, 68, 94, 124 } },
    };
    for (const auto& c : cases)
    {
        const auto request = layoutRequestFor (c.type, sixPixelsPerCharacter);
        const auto layout = layoutOf (request);
        EXPECT_EQ (layout.informationBounds, c.information) << (int) c.type;
        EXPECT_EQ (knobFor (layout, request, c.parameter), c.knob) << (int) c.type << " " << c.parameter;
        // Inputs share one row and outputs another 48 px below it. The optional is dereferenced,
        // so these types must place all their jacks.
        for (size_t j = 0; j < request.jacks.size(); ++j)
            EXPECT_EQ (layout.jacks[j]->getY(), request.jacks[j].output ? 354 : 306) << (int) c.type;
    }
    // Slots are asked for directly by type and index, with no request or label widths involved. An
    // index the type has no slot for gives an empty rectangle, as the last of these three shows.
    EXPECT_EQ (controlSlotBounds (ModuleType::chromeCurrent, 10), PanelRect (8 + 525, 222, 94, 72));
    EXPECT_EQ (controlSlotBounds (ModuleType::velvetChoir, 9), PanelRect (608, 214, 86, 80));
    EXPECT_TRUE (controlSlotBounds (ModuleType::driftEnsemble, 10).isEmpty());
}

TEST (HandLayout, MatrixSequencerControlsLeaveEachOtherAndTheJacksFree)
{
    const auto request = layoutRequestFor (ModuleType::matrixSequencer);
    const auto layout = layoutOf (request);
    // The controls struct holds nothing but rectangles: read it as a list of them.
    const auto& controls = layout.sequencerControls;
    // Reading the struct as an array needs every member to be a PanelRect. This checks only that
    // the size is a whole number of rectangles, so a new member of another kind would break the
    // cast below.
    static_assert (sizeof (SequencerControlBounds) % sizeof (PanelRect) == 0);
    const auto* first = reinterpret_cast<const PanelRect*> (&controls);
    std::vector<PanelRect> all (first, first + sizeof (SequencerControlBounds) / sizeof (PanelRect));
    // The count is fixed on purpose: a control added to the struct has to be counted here, and it
    // then joins the overlap check by itself.
    EXPECT_EQ (all.size(), 58u);
    for (const auto& r : all)
        EXPECT_FALSE (r.isEmpty());
    // From here the list also takes in knobs, jacks and the remove button, so the controls are
    // tested against them too. Dereferencing requires each one to have been placed.
    for (const auto& k : layout.knobs)
        all.push_back (*k);
    for (const auto& j : layout.jacks)
        all.push_back (*j);
    all.push_back (layout.removeButton);

    const PanelRect panel (0, 0, request.width, 408);
    for (size_t a = 0; a < all.size(); ++a)
    {
        EXPECT_TRUE (panel.contains (all[a])) << all[a].toString();
        // Starting at a + 1 compares each pair once and never a rectangle with itself.
        for (size_t b = a + 1; b < all.size(); ++b)
            EXPECT_FALSE (all[a].intersects (all[b])) << all[a].toString() << " and " << all[b].toString();
    }
    // With false the chain length knob gets no rectangle, while the pattern buttons are still
    // placed.
    EXPECT_TRUE (matrixSequencerControlBounds (false).chainLengthKnob.isEmpty());
    EXPECT_EQ (matrixSequencerControlBounds (false).patternButtons[7], PanelRect (876, 36, 40, 22));
}
