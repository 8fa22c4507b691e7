// Curve atelier's four sections, grain citadel's face and the six stereo effects: fixed
// per-type geometry instead of knob rows.

#include "panels/layout/PanelLayout.h"

namespace vemla::orvek
{
namespace
{
// One row of equal slots. x0 is the left edge of the first slot and pitch the distance between
// left edges, so the gap between slots is pitch minus w.
struct SlotRow
{
    std::vector<int> parameters;
    int x0, pitch, y, w, h;
};

// A two-row table: parameter at position k of a row goes to slot k of that row.
PanelRect slotIn (const std::vector<SlotRow>& rows, int p)
{
    // The first match wins, so a parameter should stand in one row only. For chromeCurrent,
    // parameter 5 is at position 2 of the second row: x is 8 + 105 * 2 = 218, y is 222 and the
    // size 94 by 72.
    for (const auto& row : rows)
        for (size_t k = 0; k < row.parameters.size(); ++k)
            if (row.parameters[k] == p)
                return { row.x0 + row.pitch * (int) k, row.y, row.w, row.h };
    // A parameter in neither row gets a default rectangle rather than an error.
    return {};
}

std::vector<SlotRow> modulationEffectSlots (ModuleType type)
{
    if (type == ModuleType::chromeCurrent)
        return { { { 0, 1, 2, 3, 6 }, 8, 126, 112, 112, 90 }, { { 4, 7, 5, 8, 9, 10 }, 8, 105, 222, 94, 72 } };
    if (type == ModuleType::velvetChoir)
        return { { { 0, 1, 2, 3 }, 8, 98, 68, 88, 124 }, { { 4, 5, 6, 10, 8, 7, 9 }, 8, 100, 214, 86, 80 } };
    // Used for every type not matched above. The top row starts at x 310 because this panel's
    // information box occupies x 12 to 292 beside it.
    return { { { 0, 1, 3 }, 310, 108, 68, 94, 124 }, { { 2, 4, 5, 6, 9, 7, 8 }, 8, 90, 214, 82, 80 } };
}

// The top rows stop short of the information boxes set in layoutEffectPanel: for echoAtlas the
// sixth slot ends at x 612 and the box starts at 624. The last table has its box above the knobs
// instead, so its top row starts lower, at y 112.
std::vector<SlotRow> studioEffectSlots (ModuleType type)
{
    if (type == ModuleType::echoAtlas)
        return { { { 0, 1, 2, 3, 12, 14 }, 8, 102, 68, 94, 124 },
                 { { 8, 9, 10, 11, 4, 5, 6, 13, 7, 15 }, 8, 102, 214, 90, 80 } };
    if (type == ModuleType::aetherVault)
        return { { { 0, 1, 2, 3 }, 8, 102, 68, 94, 124 }, { { 4, 5, 6, 7, 9, 10, 8, 11 }, 8, 96, 214, 80, 80 } };
    return { { { 0, 3, 1, 4, 2, 5 }, 8, 128, 112, 112, 90 }, { { 6, 7, 8, 12, 9, 10, 11 }, 8, 109, 222, 96, 72 } };
}

using namespace panel_layout;

void layoutCurveAtelier (PanelLayout& layout, const PanelLayoutRequest& request, const JackSplit& split)
{
    const int width = request.width;
    layout.informationBounds = { 12, 31, width - 24, 30 };
    // Four sections of width q, each with three knob columns centred at one, three and five
    // sixths. At width 960, q is 240, kw is 72 and the left edges are 4, 84 and 164, which leaves
    // 8 pixels between knobs.
    const int q = width / 4, kw = width / 12 - 8, v = kw / 2;
    const int column[] = { width / 24 - v, (3 * q) / 6 - v, (5 * q) / 6 - v };
    for (int i = 0; i < 4; ++i)
    {
        const int x = q * i;
        layout.functionDisplayBounds[(size_t) i] = { x + 8, 69, q - 16, 61 };
        for (int k = 0; k < 3; ++k)
        {
            // Each section owns six consecutive parameters, three per row: section 2 takes 12 to
            // 14 above and 15 to 17 below.
            setKnobBoundsForParameter (layout, request, 6 * i + k, { x + column[k], 151, kw, 72 });
            setKnobBoundsForParameter (layout, request, 6 * i + 3 + k, { x + column[k], 238, kw, 66 });
        }
    }
    for (int j : split.outputs)
    {
        const int p = request.jacks[(size_t) j].portIndex;
        // Output ports run across the sections first, then move one column right. With q = 240,
        // port 6 is section 2, middle column: 480 + 120 - 13 = 587.
        const int third = p / 4;
        layout.jacks[(size_t) j] = PanelRect{ q * (p % 4) + ((2 * third + 1) * q) / 6 - 13, 366, 26, 26 };
    }
    placeLabelledJackRow (layout, request, split.inputs, 322);
}

void layoutGrainCitadel (PanelLayout& layout, const PanelLayoutRequest& request)
{
    layout.informationBounds = { 96, 29, 432, 17 };
    constexpr int mainCentres[] = { 125, 218, 312, 406, 500 };
    constexpr int mixCentres[] = { 125, 200, 275, 350, 426, 500 };
    constexpr int smallCentres[] = { 125, 171, 218, 265, 312, 359, 406, 453, 500 };
    // Parameters 0 to 4 are large knobs, 5 to 10 medium and 11 to 19 small. The tables hold
    // centres, so half the knob size is subtracted: parameter 7 starts at 275 - 26 = 249.
    for (int p = 0; p < 20; ++p)
    {
        PanelRect bounds;
        if (p < 5)
            bounds = { mainCentres[p] - 32, 64, 64, 64 };
        else if (p < 11)
            bounds = { mixCentres[p - 5] - 26, 213, 52, 52 };
        else
            bounds = { smallCentres[p - 11] - 16, 293, 32, 32 };
        setKnobBoundsForParameter (layout, request, p, bounds);
    }
    layout.buttons.grainCitadelButtons = { PanelRect{ 111, 155, 28, 28 }, PanelRect{ 261, 155, 28, 28 },
                                           PanelRect{ 336, 155, 28, 28 }, PanelRect{ 486, 155, 28, 28 },
                                           PanelRect{ 155, 208, 16, 16 }, PanelRect{ 454, 208, 16, 16 } };

    // LEFT, RIGHT, IN VCA, OUT VCA, HOLD, TRIG, V/OCT, AUX in two columns; the modulation inputs
    // under the small knobs of the same names.
    constexpr int columnX[] = { 26, 67, 26, 67, 26, 67, 26, 67 };
    constexpr int columnY[] = { 309, 309, 169, 169, 216, 216, 262, 262 };
    for (size_t j = 0; j < request.jacks.size(); ++j)
    {
        // Port indices count separately for inputs and outputs, so direction is tested first.
        // Input port 8 + n shares its centre with small knob 11 + n; ports outside the handled
        // ranges keep their bounds.
        const int port = request.jacks[j].portIndex;
        if (request.jacks[j].output)
            layout.jacks[j] = PanelRect{ port == 0 ? 13 : 54, 346, 26, 26 };
        else if (port >= 0 && port < 8)
            layout.jacks[j] = PanelRect{ columnX[port] - 13, columnY[port] - 13, 26, 26 };
        else if (port >= 8 && port <= 16)
            layout.jacks[j] = PanelRect{ smallCentres[port - 8] - 13, 346, 26, 26 };
    }
}
} // namespace

// Searches the modulation tables alone, so it suits the three types laid out in the last branch of
// layoutEffectPanel, not the studio effects.
PanelRect controlSlotBounds (ModuleType type, int parameterIndex)
{
    return slotIn (modulationEffectSlots (type), parameterIndex);
}

namespace panel_layout
{
bool isEffectLayoutType (ModuleType type)
{
    return type == ModuleType::curveAtelier || (int) type >= 90;
}

void layoutEffectPanel (PanelLayout& layout, const PanelLayoutRequest& request)
{
    const auto split = splitJacksByDirection (request.jacks);
    const auto type = request.type;
    if (type == ModuleType::curveAtelier)
        return layoutCurveAtelier (layout, request, split);
    // Both named types must leave before the numeric test below, which would otherwise give them a
    // two-row table.
    if (type == ModuleType::grainCitadel)
        return layoutGrainCitadel (layout, request);

    if ((int) type <= 93)
    {
        const auto slots = studioEffectSlots (type);
        layout.informationBounds = type == ModuleType::echoAtlas     ? PanelRect{ 624, 32, 388, 164 }
                                   : type == ModuleType::aetherVault ? PanelRect{ 424, 32, 332, 164 }
                                                                     : PanelRect{ 12, 32, request.width - 24, 58 };
        for (const auto& row : slots)
            for (int p : row.parameters)
                setKnobBoundsForParameter (layout, request, p, slotIn (slots, p));
    }
    else
    {
        layout.informationBounds = type == ModuleType::chromeCurrent ? PanelRect{ 12, 32, 616, 58 }
                                   : type == ModuleType::velvetChoir ? PanelRect{ 400, 32, 292, 164 }
                                                                     : PanelRect{ 12, 32, 280, 164 };
        // Here knobs are written by position, with knobs[k] belonging to knobParameters[k], so the
        // two lists must run in parallel.
        for (size_t k = 0; k < request.knobParameters.size(); ++k)
            layout.knobs[k] = controlSlotBounds (type, request.knobParameters[k]);
    }
    // Every two-row table ends at y 294, so both jack rows lie below the knobs whatever the type.
    placeLabelledJackRow (layout, request, split.inputs, 306);
    placeLabelledJackRow (layout, request, split.outputs, 354);
}
} // namespace panel_layout

} // namespace vemla::orvek
