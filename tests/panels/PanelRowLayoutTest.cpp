// The generic row layout: jack rows spaced by their legends, the raise of the jack bay, knob rows
// with their shortening, the per-type overrides and the fixed-rectangle display types. Exact
// tables use a 6 px-per-character width function; the worked examples measure with the pinned face.

#include "panels/PanelLayoutFixtures.h"

#include "editor/EditorFonts.h"
#include "support/MeasuredFace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
std::vector<PanelRect> knobRects (const PanelLayout& layout)
{
    std::vector<PanelRect> rects;
    for (const auto& k : layout.knobs)
        rects.push_back (k.value_or (PanelRect{}));
    return rects;
}
} // namespace

TEST (PanelRowLayout, WorkedExamplesHoldWithTheRealFont)
{
    ASSERT_EQ (resolvedDefaultSansFamily(), juce::String (measuredFaceFamily));

    // ORVEK VCO: two jack rows, the bay not raised, two knob rows of 100 px.
    {
        const auto request = layoutRequestFor (ModuleType::vco);
        ASSERT_EQ (request.width, 256);
        const auto layout = layoutModulePanel (request);
        EXPECT_FALSE (layout.jackBayRaised);
        EXPECT_EQ (knobRects (layout), (std::vector<PanelRect>{ { 12, 100, 72, 100 }, { 92, 120, 72, 80 },
                                                               { 172, 100, 72, 100 }, { 32, 213, 72, 100 },
                                                               { 152, 213, 72, 100 } }));
        EXPECT_EQ (layout.informationBounds, PanelRect (10, 31, 236, 52));
        for (const auto& jack : layout.jacks)
            EXPECT_TRUE (jack->getY() == 322 || jack->getY() == 366) << jack->toString();
    }

    // SPECTRUM VOICE: dense, three knob rows under the 38 px information box.
    {
        const auto request = layoutRequestFor (ModuleType::spectrumVoice);
        ASSERT_EQ (request.width, 448);
        const auto layout = layoutModulePanel (request);
        EXPECT_FALSE (layout.jackBayRaised);
        EXPECT_EQ (knobFor (layout, request, 1), PanelRect (12, 83, 100, 79));  // COARSE
        EXPECT_EQ (knobFor (layout, request, 2), PanelRect (120, 99, 100, 63)); // FINE, scale 0.8
        EXPECT_EQ (knobFor (layout, request, 0), PanelRect (228, 96, 100, 66)); // ENGINE, scale 0.84
        EXPECT_EQ (knobFor (layout, request, 3), PanelRect (336, 83, 100, 79)); // HARMONICS
        EXPECT_EQ (knobFor (layout, request, 4), PanelRect (30, 175, 100, 63));
        EXPECT_EQ (knobFor (layout, request, 6), PanelRect (174, 175, 100, 63));
        EXPECT_EQ (knobFor (layout, request, 5), PanelRect (318, 175, 100, 63));
        const int thirdRowX[] = { 12, 99, 185, 271, 358 };
        const int thirdRow[] = { 7, 9, 10, 11, 8 };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (knobFor (layout, request, thirdRow[i]), PanelRect (thirdRowX[i], 251, 78, 63)) << i;
        EXPECT_EQ (layout.informationBounds, PanelRect (10, 31, 428, 38));
        EXPECT_EQ (jackFor (layout, request, "ENGINE", false).getY(), 322);
        EXPECT_EQ (jackFor (layout, request, "AUX", true).getY(), 366);
    }

    // MULTIPLE: the input alone, the four outputs in two rows of two; no knobs.
    {
        const auto request = layoutRequestFor (ModuleType::multiple);
        const auto layout = layoutModulePanel (request);
        EXPECT_FALSE (layout.jackBayRaised);
        std::vector<int> ys;
        for (const auto& jack : layout.jacks)
            ys.push_back (jack->getY());
        EXPECT_EQ (ys, (std::vector<int>{ 278, 322, 322, 366, 366 }));
        EXPECT_EQ (layout.informationBounds, PanelRect (12, 58, 104, 196));
    }
}

namespace
{
// A request of a generic-row type with jacks of our own.
PanelLayoutRequest customJacks (ModuleType type, int width, std::vector<PanelJack> jacks)
{
    auto request = layoutRequestFor (type, sixPixelsPerCharacter);
    request.width = width;
    request.jacks = std::move (jacks);
    return request;
}

std::vector<int> jackYs (const PanelLayout& layout)
{
    std::vector<int> ys;
    for (const auto& jack : layout.jacks)
        ys.push_back (jack ? jack->getY() : -1);
    return ys;
}
} // namespace

TEST (PanelRowLayout, RowWidthsAndLabelledRowsFromLegendWidths)
{
    EXPECT_EQ (jackLegendWidth ("IN", sixPixelsPerCharacter), 34.0f); // narrow legends count as 34
    EXPECT_EQ (jackLegendWidth ("CUTOFF CV", sixPixelsPerCharacter), 54.0f);
    EXPECT_EQ (jackLegendWidth ("A", [] (const juce::String&, const juce::Font&) { return 40.2f; }), 41.0f);

    const std::vector<float> widths{ 34, 40, 34 };
    EXPECT_EQ (measureJackRowWidth (widths, 0, 3), 12 + 17 + 44 + 44 + 17);
    EXPECT_EQ (measureJackRowWidth (widths, 1, 2), 12 + 40);
    EXPECT_EQ (measureJackRowWidth (widths, 1, 3), 12 + 20 + 44 + 17);

    struct Case
    {
        std::vector<float> widths;
        int width;
        std::vector<int> xs;
    };
    const Case cases[] = {
        { {}, 200, {} },
        { { 60 }, 200, { 87 } },                 // one jack: centred
        { { 34, 34, 34 }, 200, { 10, 87, 164 } }, // legends span 6 px in from each side
        { { 34, 60 }, 200, { 10, 151 } },
        { { 34, 34, 34 }, 100, { 10, 48, 86 } }, // too wide: minimum spacing, runs past the edge
    };
    for (const auto& c : cases)
    {
        std::vector<int> xs;
        for (const auto& jack : layoutLabelledJackRow (c.widths, 50, c.width))
        {
            EXPECT_EQ (jack.getY(), 50);
            EXPECT_EQ (jack.getWidth(), 26);
            xs.push_back (jack.getX());
        }
        EXPECT_EQ (xs, c.xs) << c.width;
    }
}

TEST (PanelRowLayout, LegendBoxesBetweenNeighboursAndInsideTheBottomMargins)
{
    const std::vector<PanelRect> row{ { 10, 100, 26, 26 }, { 87, 100, 26, 26 }, { 164, 100, 26, 26 },
                                      { 87, 200, 26, 26 } };
    // Bounded by the midpoints to its neighbours in the same row (c 23, 100, 177).
    EXPECT_EQ (jackLabelBounds (row[0], row, 200, 20), PanelRect (6, 127, 53, 14));
    EXPECT_EQ (jackLabelBounds (row[1], row, 200, 20), PanelRect (63, 127, 73, 14));
    EXPECT_EQ (jackLabelBounds (row[2], row, 200, 20), PanelRect (140, 127, 54, 14));
    // Alone in its row: 48 px each side of its centre.
    EXPECT_EQ (jackLabelBounds (row[3], row, 200, 20), PanelRect (54, 227, 92, 14));

    // At the bottom a legend that fits is moved inside the 16 px margins; one that does not
    // keeps its box.
    const std::vector<PanelRect> bottom{ { 0, 366, 26, 26 }, { 100, 366, 26, 26 } };
    EXPECT_EQ (jackLabelBounds (bottom[0], bottom, 200, 20), PanelRect (16, 393, 43, 14));
    EXPECT_EQ (jackLabelBounds (bottom[0], bottom, 200, 60), PanelRect (6, 393, 53, 14));
}

TEST (PanelRowLayout, JackRowCountsPerDirection)
{
    const auto jack = [] (int index, bool output, const char* label) { return PanelJack{ index, output, label }; };
    // Four outputs that fit two to a row at 128 px (84 px each), one input alone.
    {
        const auto request = customJacks (ModuleType::multiple, 128,
                                          { jack (0, false, "IN"), jack (0, true, "1"), jack (1, true, "2"),
                                            jack (2, true, "3"), jack (3, true, "4") });
        EXPECT_EQ (jackYs (layoutModulePanel (request)), (std::vector<int>{ 278, 322, 322, 366, 366 }));
    }
    // Three inputs whose pairs need more than the width: one row per jack.
    {
        const auto request = customJacks (ModuleType::vca, 120,
                                          { jack (0, false, "LONGERNAME"), jack (1, false, "LONGERNAME"),
                                            jack (2, false, "LONGERNAME") });
        EXPECT_EQ (jackYs (layoutModulePanel (request)), (std::vector<int>{ 278, 322, 366 }));
    }
    // Types 11 to 17 use their own two rows whatever the widths.
    {
        const auto request = layoutRequestFor (ModuleType::chanceGarden, sixPixelsPerCharacter);
        const auto layout = layoutModulePanel (request);
        for (size_t j = 0; j < request.jacks.size(); ++j)
            EXPECT_EQ (layout.jacks[j]->getY(), request.jacks[j].output ? 366 : 322);
    }
}

TEST (PanelRowLayout, TheJackBayRisesWhenABottomLegendNearsAnEdge)
{
    const auto oneOutput = [] (const char* label) {
        return customJacks (ModuleType::vca, 128, { PanelJack{ 0, true, label } });
    };
    // 17 characters (102 px) do not fit inside the margins: the legend box stays and its text
    // comes within 12 px of the left edge.
    const auto raised = layoutModulePanel (oneOutput ("ABCDEFGHIJKLMNOPQ"));
    EXPECT_TRUE (raised.jackBayRaised);
    EXPECT_EQ (raised.jacks[0], PanelRect (51, 344, 26, 26));
    const auto kept = layoutModulePanel (oneOutput ("ABCDEFGHIJKLM"));
    EXPECT_FALSE (kept.jackBayRaised);
    EXPECT_EQ (kept.jacks[0], PanelRect (51, 366, 26, 26));
}

TEST (PanelRowLayout, ShortenedKnobsKeepTheirBottomEdgeAndAtLeast59Pixels)
{
    // Four inputs that need a row each push the bay up to 234: the single knob row is 66 high,
    // and GATE JURY's second knob (scale 0.75) would be 49.5: it gets 59.
    std::vector<PanelJack> jacks;
    for (int i = 0; i < 4; ++i)
        jacks.push_back ({ i, false, "LONGERNAME" });
    const auto request = customJacks (ModuleType::gateJury, 100, jacks);
    const auto layout = layoutModulePanel (request);
    EXPECT_EQ (jackYs (layout), (std::vector<int>{ 234, 278, 322, 366 }));
    EXPECT_EQ (knobFor (layout, request, 0), PanelRect (12, 78, 34, 66));
    EXPECT_EQ (knobFor (layout, request, 1), PanelRect (54, 85, 34, 59));
    EXPECT_EQ (layout.informationBounds, PanelRect (12, 160, 76, 54));
}

TEST (PanelRowLayout, PerTypeOverrides)
{
    struct Case
    {
        ModuleType type;
        int parameter;
        PanelRect knob;
        PanelRect information, filterOutput;
    };
    const Case cases[] = {
        { ModuleType::blendArray, 4, { 15, 83, 118, 110 }, { 157, 62, 279, 126 }, {} }, // big first knob
        { ModuleType::stereoLathe, 0, { 8, 83, 101, 110 }, { 125, 62, 215, 126 }, {} },
        { ModuleType::vcf, 0, { 2, 83, 118, 110 }, { 132, 31, 144, 164 }, { 6, 32, 114, 35 } },
        { ModuleType::ladderOrvek, 1, { 100, 83, 92, 110 }, { 204, 31, 168, 164 }, { 6, 32, 186, 35 } },
        { ModuleType::diodeRidge, 2, { 198, 83, 92, 110 }, { 302, 31, 198, 164 }, { 6, 32, 284, 35 } },
        { ModuleType::toneHorizon, 2, { 28, 230, 88, 86 }, { 204, 31, 360, 180 }, { 6, 32, 186, 35 } },
        { ModuleType::toneHorizon, 5, { 460, 230, 88, 86 }, { 204, 31, 360, 180 }, { 6, 32, 186, 35 } },
        { ModuleType::formantChamber, 2, { 13, 218, 88, 86 }, { 204, 31, 360, 164 }, { 6, 32, 186, 35 } },
        { ModuleType::phaseCanopy, 3, { 296, 83, 92, 110 }, { 404, 31, 352, 180 }, { 6, 32, 382, 35 } },
        { ModuleType::phaseCanopy, 4, { 26, 230, 100, 86 }, { 404, 31, 352, 180 }, { 6, 32, 382, 35 } },
        { ModuleType::phaseCanopy, 8, { 641, 230, 100, 86 }, { 404, 31, 352, 180 }, { 6, 32, 382, 35 } },
        { ModuleType::midiTriggerGrid, 9, { 124, 82, 100, 100 }, { 240, 62, 516, 124 }, {} },
        { ModuleType::midiTriggerGrid, 7, { 680, 218, 80, 86 }, { 240, 62, 516, 124 }, {} },
    };
    for (const auto& c : cases)
    {
        const auto request = layoutRequestFor (c.type, sixPixelsPerCharacter);
        const auto layout = layoutModulePanel (request);
        const auto* id = getModuleDescriptor (c.type).id;
        EXPECT_EQ (knobFor (layout, request, c.parameter), c.knob) << id << " " << c.parameter;
        EXPECT_EQ (layout.informationBounds, c.information) << id;
        EXPECT_EQ (layout.filterOutputBounds, c.filterOutput) << id;
    }

    // Jack grids: each gate output above its velocity output; the host inlet and the clock
    // bridge in their fixed columns.
    const auto grid = layoutRequestFor (ModuleType::midiTriggerGrid, sixPixelsPerCharacter);
    const auto gridLayout = layoutModulePanel (grid);
    for (size_t j = 0; j < grid.jacks.size(); ++j)
    {
        const int port = grid.jacks[j].portIndex, column = port % 8;
        EXPECT_EQ (*gridLayout.jacks[j], PanelRect ((2 * column + 1) * 768 / 16 - 13, port < 8 ? 322 : 366, 26, 26));
    }
    const auto inlet = layoutModulePanel (layoutRequestFor (ModuleType::hostInlet, sixPixelsPerCharacter));
    EXPECT_EQ (inlet.informationBounds, PanelRect (12, 194, 200, 102));
    EXPECT_EQ (inlet.jacks[0], PanelRect (43, 310, 26, 26));
    EXPECT_EQ (inlet.jacks[1], PanelRect (155, 310, 26, 26));
    const auto bridge = layoutModulePanel (layoutRequestFor (ModuleType::midiPulseBridge, sixPixelsPerCharacter));
    EXPECT_EQ (bridge.informationBounds, PanelRect (12, 198, 328, 104));
    EXPECT_EQ (bridge.jacks[2], PanelRect (280, 322, 26, 26));
    EXPECT_EQ (bridge.jacks[3], PanelRect (45, 366, 26, 26));
}

TEST (PanelRowLayout, FixedRectangleDisplayTypes)
{
    struct Case
    {
        ModuleType type;
        PanelRect information, filterOutput;
        int parameter;
        PanelRect knob;
    };
    const Case cases[] = {
        { ModuleType::prismTable, { 286, 32, 404, 164 }, { 12, 32, 258, 35 }, 4, { 182, 90, 88, 92 } },
        { ModuleType::harmonicBasin, { 326, 32, 302, 166 }, { 12, 32, 300, 35 }, 8, { 526, 214, 100, 76 } },
        { ModuleType::sidebandWeave, { 286, 32, 404, 164 }, { 12, 32, 258, 35 }, 3, { 294, 214, 104, 80 } },
        { ModuleType::memoryTerrace, { 240, 32, 388, 164 }, { 12, 32, 214, 35 }, 7, { 538, 214, 94, 80 } },
    };
    for (const auto& c : cases)
    {
        const auto request = layoutRequestFor (c.type, sixPixelsPerCharacter);
        const auto layout = layoutModulePanel (request);
        const auto* id = getModuleDescriptor (c.type).id;
        EXPECT_EQ (layout.informationBounds, c.information) << id;
        EXPECT_EQ (layout.filterOutputBounds, c.filterOutput) << id;
        EXPECT_EQ (knobFor (layout, request, c.parameter), c.knob) << id;
        for (size_t j = 0; j < request.jacks.size(); ++j)
            EXPECT_EQ (layout.jacks[j]->getY(), request.jacks[j].output ? 354 : 306) << id;
        for (const auto& knob : layout.knobs)
            EXPECT_TRUE (knob.has_value()) << id;
    }
}

TEST (PanelRowLayout, ControlRowsHoldEveryParameterOnce)
{
    for (int t = 0; t < numModuleTypes; ++t)
    {
        const auto type = (ModuleType) t;
        const auto spec = controlRowSpecForType (type);
        if (spec.handPlaced)
        {
            EXPECT_TRUE (spec.rows.empty()) << t;
            continue;
        }
        std::vector<int> all;
        for (const auto& row : spec.rows)
            all.insert (all.end(), row.begin(), row.end());
        std::sort (all.begin(), all.end());
        std::vector<int> expected ((size_t) getModuleDescriptor (type).parameters.size());
        std::iota (expected.begin(), expected.end(), 0);
        EXPECT_EQ (all, expected) << getModuleDescriptor (type).id;
    }
    EXPECT_TRUE (controlRowSpecForType (ModuleType::multiple).rows.empty());
    EXPECT_FALSE (controlRowSpecForType ((ModuleType) 97).handPlaced);
    EXPECT_TRUE (controlRowSpecForType (ModuleType::grainCitadel).handPlaced);
}
