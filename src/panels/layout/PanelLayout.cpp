// The panel layout's two passes and the generic row pass: jack rows along the bottom spaced by
// their legends, knob rows from the top, then the per-type overrides and the fixed rectangles of
// the four wide display types.

#include "panels/layout/PanelLayout.h"

#include "editor/EditorFonts.h"

#include <cstring>
#include <initializer_list>

namespace vemla::orvek
{
using namespace panel_layout;

namespace
{
// Computes a panel's layout by sending its type down one of four paths: fixed rectangles, the
// effect layout, the hand row pass or the generic rows. The generic path works from the bottom up.
// Legend widths decide the jack rows, these fix jackTop, and the knob rows share the height above
// it. Later steps overwrite earlier rectangles, so overrides must come last, and the hand pass
// must run before the row pass.
struct LabelledJack
{
    const char* label;
    bool output;
};
using JackRowTable = std::vector<std::vector<LabelledJack>>;

// The two jack rows of the macro voices and granular types, by legend and direction.
JackRowTable twoRowJackTable (int t)
{
    const auto in = [] (const char* l) { return LabelledJack{ l, false }; };
    const auto out = [] (const char* l) { return LabelledJack{ l, true }; };
    switch (t)
    {
        case 11: return { { in ("ENGINE"), in ("FM"), in ("HARM"), in ("TIMBRE"), in ("MORPH") },
                          { in ("TRIG"), in ("LEVEL"), in ("V/OCT"), out ("MAIN"), out ("AUX") } };
        case 12: return { { in ("FM"), in ("STRUCT"), in ("BRIGHT"), in ("DAMP"), in ("POSITION") },
                          { in ("STRUM"), in ("V/OCT"), in ("IN"), out ("ODD"), out ("EVEN") } };
        case 13: return { { in ("TIME"), in ("SIZE"), in ("SHAPE"), in ("PITCH"), in ("DENSITY") },
                          { in ("IN L"), in ("IN R"), in ("FREEZE"), out ("OUT L"), out ("OUT R") } };
        case 14: return { { in ("SLOPE"), in ("SMOOTH"), in ("SHAPE"), in ("SHIFT"), in ("LEVEL") },
                          { in ("TRIGGER"), in ("CLOCK"), in ("V/OCT"), out ("OUT 1"), out ("OUT 2"), out ("OUT 3"),
                            out ("OUT 4") } };
        case 16: return { { in ("ALGORITHM"), in ("TIMBRE"), in ("V/OCT") },
                          { in ("CARRIER"), in ("MODULATOR"), out ("MAIN"), out ("AUX") } };
        case 17: return { { in ("FREEZE"), in ("TRIGGER"), in ("POSITION"), in ("SIZE"), in ("PITCH"), in ("DENSITY") },
                          { in ("LEFT"), in ("RIGHT"), out ("LEFT"), out ("RIGHT") } };
        default: return {};
    }
}

// The jack rows: each direction split into the fewest runs that fit the width.
std::vector<std::vector<int>> jackRowsFor (const PanelLayoutRequest& request, const std::vector<float>& legendWidths)
{
    const int t = (int) request.type;
    const auto split = splitJacksByDirection (request.jacks);
    std::vector<std::vector<int>> rows;

    // Both rows are returned even if one direction is empty, so this type reserves the height of
    // two rows.
    if (t == 15)
        return { split.inputs, split.outputs };
    if (t >= 11 && t <= 17)
    {
        for (const auto& tableRow : twoRowJackTable (t))
        {
            std::vector<int> row;
            // The table sets the order within a row, not the jack list. Direction is compared as
            // well because type 17 uses LEFT and RIGHT for inputs and outputs alike. A wanted jack
            // the panel lacks is skipped, and one the table does not name gets no place here.
            for (const auto& wanted : tableRow)
                for (int j = 0; j < (int) request.jacks.size(); ++j)
                    if (request.jacks[(size_t) j].output == wanted.output
                        && request.jacks[(size_t) j].label == wanted.label)
                    {
                        row.push_back (j);
                        break;
                    }
            rows.push_back (row);
        }
        return rows;
    }

    // Inputs are handled first, so their rows lie above the output rows. A direction without jacks
    // adds no row.
    for (const auto* list : { &split.inputs, &split.outputs })
    {
        const int n = (int) list->size();
        if (n == 0)
            continue;
        std::vector<float> widths;
        for (int j : *list)
            widths.push_back (legendWidths[(size_t) j]);
        // If no split into fewer rows fits, each jack gets a row of its own, whether or not its
        // legend fits.
        int count = n;
        for (int r = 1; r < n; ++r)
        {
            bool fits = true;
            // Integer division cuts the list into runs that differ by at most one jack: seven
            // jacks in two rows give 0..2 and 3..6. Every run must fit, and the first that does
            // not ends the check for this r.
            for (int k = 0; k < r && fits; ++k)
                fits = measureJackRowWidth (widths, k * n / r, (k + 1) * n / r) <= (float) request.width;
            if (fits)
            {
                count = r;
                break;
            }
        }
        // The cut points use the same formula as the fit test, so the runs emitted are the runs
        // measured.
        for (int k = 0; k < count; ++k)
            rows.emplace_back (list->begin() + k * n / count, list->begin() + (k + 1) * n / count);
    }
    return rows;
}

void placeJackRows (PanelLayout& layout, const std::vector<std::vector<int>>& rows,
                    const std::vector<float>& legendWidths, int jackTop, int width)
{
    for (size_t k = 0; k < rows.size(); ++k)
    {
        std::vector<float> widths;
        for (int j : rows[k])
            widths.push_back (legendWidths[(size_t) j]);
        // Rows are 44 px apart: a 26 px jack, then its legend box from 27 to 41 px below the
        // jack's top, and 3 px to spare.
        placeJacks (layout, rows[k], layoutLabelledJackRow (widths, jackTop + 44 * (int) k, width));
    }
}

// A bottom legend that would reach within 15.5 px of a side edge.
bool jackBayMustRise (const PanelLayout& layout, const PanelLayoutRequest& request,
                      const std::vector<std::vector<int>>& rows)
{
    // Boxes depend on neighbouring jacks, so every placed jack is collected before any box is
    // computed.
    std::vector<PanelRect> all;
    for (const auto& jack : layout.jacks)
        if (jack)
            all.push_back (*jack);
    const auto font = editorFont (jackLegendFontHeight, true);
    for (const auto& row : rows)
        for (int j : row)
        {
            const auto& label = request.jacks[(size_t) j].label;
            // The measured text width is used here, without the rounding and the 34 px minimum of
            // jackLegendWidth, since the test is about where the text itself ends.
            const float textWidth = request.labelWidth (label, font);
            // The dereference relies on placeJackRows having run with these same rows, which gives
            // every listed jack a rectangle.
            const auto box = jackLabelBounds (*layout.jacks[(size_t) j], all, request.width, textWidth);
            // With the rows 44 px apart and the last at 366, only that last row passes: its boxes
            // end at 407, those of the row above at 363.
            if (box.getBottom() < 389)
                continue;
            // The text is taken as centred in its box. A 50 px legend centred at x 36 starts at
            // 11, so the bay must rise.
            const float cx = (float) (box.getX() + box.getWidth() / 2);
            if (cx - textWidth * 0.5f < 15.5f || cx + textWidth * 0.5f > (float) request.width - 15.5f)
                return true;
        }
    return false;
}

// How much a knob is shortened (1 = not at all), by its parameter and row.
float knobScale (ModuleType type, int parameter, int row)
{
    const int t = (int) type;
    const auto described = getParameterDescriptor (type, parameter);
    // Without a descriptor the empty id matches none of the names, but the tests on parameter
    // index and row still apply.
    const char* id = described ? described->id : "";
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    // Later matches replace the scale rather than multiply it, so the order of these tests decides
    // which one wins.
    float s = 1.0f;
    if (is ("fine") || is ("polyphony"))
        s = 0.8f;
    if (t >= 11 && t <= 17
        && (is ("model") || is ("engine") || is ("media") || is ("mode") || is ("outputMode") || is ("range")
            || is ("quality")))
        s = 0.84f;
    if (t == 87 && is ("mode"))
        return 0.84f;
    if ((t == 37 && parameter == 1) || (t == 38 && parameter == 2) || (t == 39 && parameter != 2 && parameter != 6)
        || (t == 54 && row == 0 && parameter != 1))
        s = 0.75f;
    if (t == 48 && row > 0)
        s = 0.8f;
    return s;
}

void placeKnobRows (PanelLayout& layout, const PanelLayoutRequest& request, const ControlRowSpec& spec, int jackTop,
                    bool dense)
{
    const int width = request.width;
    const int n = (int) spec.rows.size();
    std::vector<std::pair<int, int>> rowSpans; // (top, height)

    if (n == 1)
    {
        // The two cases meet at jackTop 286, where jackTop - 174 is 112. Higher jack rows shrink
        // the knobs, but not below 66.
        const int h = jackTop < 286 ? juce::jmax (66, jackTop - 174) : 112;
        rowSpans.push_back ({ 78, h });
        // The area starts 16 px below the knob row and ends 20 px above the jacks. With jackTop
        // 322 the knobs end at 190 and the area covers 206..302.
        layout.informationBounds = { 12, h + 94, width - 24, jackTop - h - 114 };
    }
    else if (n >= 2)
    {
        const int y0 = n >= 3 ? 83 : (dense ? 88 : 100);
        int y = y0;
        for (int k = 0; k < n; ++k)
        {
            // The rows and the 13 px gaps between them fill the space from y0 to 8 px above the
            // jacks. Two rows with jackTop 322 and y0 100 get 201 / 2 = 100 px each, at 100 and
            // 213.
            int h = (jackTop - 8 - 13 * n - y0 + 13) / n;
            // The first of three rows is fixed at 79; 105 is that height plus two gaps. With
            // jackTop 322 the others get 63 px and the last ends at 314.
            if (n >= 3)
                h = k == 0 ? 79 : (jackTop - 8 - y0 - 105) / 2;
            rowSpans.push_back ({ y, h });
            y += h + 13;
        }
        layout.informationBounds = { 10, 31, width - 20, dense ? 38 : 52 };
    }

    for (int k = 0; k < n; ++k)
    {
        const auto& row = spec.rows[(size_t) k];
        const auto [top, height] = rowSpans[(size_t) k];
        const int m = (int) row.size();
        // The slots divide the width less 8 px on each side. A 216 px panel with four knobs has 50
        // px slots centred at 33, 83, 133 and 183.
        const float slot = (float) (width - 16) / (float) m;
        const int widest = k == 0 ? 118 : 100, tallest = k == 0 ? 112 : 100;
        for (int i = 0; i < m; ++i)
        {
            const int p = row[(size_t) i];
            int knob = -1;
            for (size_t q = 0; q < request.knobParameters.size() && knob < 0; ++q)
                if (request.knobParameters[q] == p)
                    knob = (int) q;
            // A parameter without a knob leaves its slot empty; the others do not close up.
            if (knob < 0)
                continue;
            int kw = juce::jmin (juce::roundToInt (slot) - 8, widest);
            const int kh = juce::jmin (height, tallest);
            const int cx = juce::roundToInt (((float) i + 0.5f) * slot) + 8;
            // On these two types the lower knobs are no wider than a slot of the first row allows,
            // even when their own row has fewer knobs.
            if ((request.type == ModuleType::vco || request.type == ModuleType::lfo) && k > 0)
                kw = juce::jmin ((width - 16) / (int) spec.rows[0].size() - 8, kw);
            PanelRect bounds{ cx - kw / 2, top, kw, kh };

            // No knob is shortened below 59 px. One that is shortened keeps its bottom edge, so
            // the row stays aligned there: 100 px at 0.8 becomes 80 px, starting 20 px lower.
            const int shortened = juce::jmax (juce::roundToInt ((float) kh * knobScale (request.type, p, k)), 59);
            if (shortened < kh)
                bounds = { bounds.getX(), top + kh - shortened, kw, shortened };
            layout.knobs[(size_t) knob] = bounds;
        }
    }
}

void applyRowOverrides (PanelLayout& layout, const PanelLayoutRequest& request, const ControlRowSpec& spec)
{
    const int width = request.width;
    const int t = (int) request.type;
    const auto knob = [&] (int p, PanelRect r) { setKnobBoundsForParameter (layout, request, p, r); };
    const auto hasKnob = [&] (int p) {
        for (int q : request.knobParameters)
            if (q == p)
                return true;
        return false;
    };

    // A single knob above a second row moves into the left third, leaving the rest for the
    // information area. At width 360 the knob spans 8..112 and the area 128..348. hasKnob keeps
    // the third from being cleared for a knob the panel lacks.
    if (spec.rows.size() == 2 && spec.rows[0].size() == 1 && width >= 320 && hasKnob (spec.rows[0][0]))
    {
        const int third = width / 3;
        const int kw = third < 134 ? third - 16 : 118;
        knob (spec.rows[0][0], { width / 6 - kw / 2, 83, kw, 110 });
        layout.informationBounds = { third + 8, 62, width - third - 20, 126 };
    }

    // Parameters 0 to count - 1 stand side by side with 6 px between them, ending at 192 for two,
    // 290 for three and 388 for four. The filterOutputBounds set in the cases below end at the
    // same x.
    const auto filterKnobs = [&] (int count) {
        for (int i = 0; i < count; ++i)
            knob (i, { 2 + 98 * i, 83, 92, 110 });
    };
    switch (t)
    {
        case 75:
        {
            knob (8, { 12, 82, 100, 100 });
            knob (9, { 124, 82, 100, 100 });
            layout.informationBounds = { 240, 62, width - 252, 124 };
            for (int i = 0; i < 8; ++i)
            {
                // Eight equal columns, each with a knob and two stacked outputs: ports 0..7 in the
                // upper row and 8..15 in the lower. At width 640 the first centres are 40 and 120.
                // Inputs keep the place the jack rows gave them.
                const int c = (2 * i + 1) * width / 16;
                knob (i, { c - 40, 218, 80, 86 });
                const auto split = splitJacksByDirection (request.jacks);
                for (int j : split.outputs)
                {
                    const int port = request.jacks[(size_t) j].portIndex;
                    if (port == i)
                        layout.jacks[(size_t) j] = PanelRect{ c - 13, 322, 26, 26 };
                    else if (port == i + 8)
                        layout.jacks[(size_t) j] = PanelRect{ c - 13, 366, 26, 26 };
                }
            }
            break;
        }
        case 2:
            knob (0, { 2, 83, 118, 110 });
            layout.informationBounds = { 132, 31, width - 144, 164 };
            layout.filterOutputBounds = { 6, 32, 114, 35 };
            break;
        case 80:
            filterKnobs (2);
            layout.informationBounds = { 204, 31, width - 216, 164 };
            layout.filterOutputBounds = { 6, 32, 186, 35 };
            break;
        case 73: case 81: case 82:
            filterKnobs (3);
            layout.informationBounds = { 302, 31, width - 314, 164 };
            layout.filterOutputBounds = { 6, 32, 284, 35 };
            break;
        case 79: case 83:
        {
            filterKnobs (2);
            const int k = (int) request.knobParameters.size();
            // The parameters after the first two share the width evenly, which assumes the knobs
            // edit parameters 0 to k - 1. With six knobs at width 400 the centres are 50, 150, 250
            // and 350. With two knobs the loop does not run, so the divisor is never zero.
            for (int i = 2; i < k; ++i)
                knob (i, { (2 * i - 3) * width / (2 * k - 4) - 44, t == 79 ? 230 : 218, 88, 86 });
            layout.informationBounds = { 204, 31, width - 216, t == 79 ? 180 : 164 };
            layout.filterOutputBounds = { 6, 32, 186, 35 };
            break;
        }
        case 78:
            filterKnobs (4);
            // Odd tenths of the width are the middles of five equal columns, for parameters 4 to
            // 8.
            for (int j = 1, i = 4; j <= 9; j += 2, ++i)
                knob (i, { j * width / 10 - 50, 230, 100, 86 });
            layout.informationBounds = { 404, 31, width - 416, 180 };
            layout.filterOutputBounds = { 6, 32, 382, 35 };
            break;
        case 67:
            layout.informationBounds = { 12, 194, width - 24, 102 };
            // Jacks fill two columns in jack-list order, centred at a quarter and three quarters
            // of the width; from the third jack on they go to the lower row.
            for (int i = 0; i < (int) layout.jacks.size(); ++i)
                layout.jacks[(size_t) i] = PanelRect{ ((i % 2) == 1 ? 3 * width : width) / 4 - 13, i < 2 ? 310 : 366, 26, 26 };
            break;
        case 68:
            layout.informationBounds = { 12, 198, width - 24, 104 };
            // The same scheme with three columns, centred at one, three and five sixths of the
            // width.
            for (int i = 0; i < (int) layout.jacks.size(); ++i)
                layout.jacks[(size_t) i] = PanelRect{ (2 * (i % 3) + 1) * width / 6 - 13, i < 3 ? 322 : 366, 26, 26 };
            break;
        default: break;
    }
}

// The generic row pass: jack bay, knob rows, overrides.
void layoutGenericRows (PanelLayout& layout, const PanelLayoutRequest& request)
{
    const auto spec = controlRowSpecForType (request.type);
    std::vector<float> legendWidths;
    for (const auto& jack : request.jacks)
        legendWidths.push_back (jackLegendWidth (jack.label, request.labelWidth));

    const auto rows = jackRowsFor (request, legendWidths);
    // The last row starts at 366 however many there are; more rows push jackTop up and leave less
    // height for the knobs.
    int jackTop = 410 - 44 * (int) rows.size();
    placeJackRows (layout, rows, legendWidths, jackTop, request.width);
    if (jackBayMustRise (layout, request, rows))
    {
        // The rise puts the last row at 344, so its legend boxes end at 385 and no longer count as
        // bottom legends. All rows are placed again to keep their spacing.
        jackTop -= 22;
        layout.jackBayRaised = true;
        placeJackRows (layout, rows, legendWidths, jackTop, request.width);
    }

    const int n = (int) spec.rows.size();
    // Without knob rows the area takes the space from 58 to 24 px above the jacks, and is at least
    // 54 px high.
    if (n == 0)
        layout.informationBounds = { 12, 58, request.width - 24, juce::jmax (jackTop - 82, 54) };
    // The knob rows need the final jackTop, so this must follow the rise. Three jack rows make the
    // layout dense even with two knob rows.
    placeKnobRows (layout, request, spec, jackTop, n >= 3 || rows.size() >= 3);
    applyRowOverrides (layout, request, spec);
}

// PRISM TABLE, HARMONIC BASIN, SIDEBAND WEAVE and MEMORY TERRACE: fixed knob rectangles around
// a wide display, inputs at y 306 and outputs at y 354.
void layoutFixedRectangles (PanelLayout& layout, const PanelLayoutRequest& request)
{
    struct KnobAt
    {
        // p is the parameter; knobs are found by it, so the order of the tables below does not
        // matter.
        int p, x, y, w, h;
    };
    std::vector<KnobAt> knobs;
    int infoX = 0, infoW = 0, infoH = 164, filterW = 0;
    switch (request.type)
    {
        case ModuleType::prismTable:
            infoX = 286, infoW = 404, filterW = 258;
            knobs = { { 0, 12, 86, 94, 96 },   { 1, 112, 100, 64, 82 }, { 4, 182, 90, 88, 92 },
                      { 2, 7, 214, 104, 80 },  { 3, 124, 214, 104, 80 }, { 5, 241, 218, 94, 74 },
                      { 6, 358, 218, 94, 74 }, { 7, 475, 218, 94, 74 },  { 8, 592, 218, 94, 74 } };
            break;
        case ModuleType::harmonicBasin:
            infoX = 326, infoW = 302, infoH = 166, filterW = 300;
            knobs = { { 0, 12, 86, 64, 88 },   { 1, 82, 86, 64, 88 },   { 2, 152, 82, 78, 92 },
                      { 4, 234, 82, 78, 92 },  { 3, 14, 214, 100, 76 }, { 5, 142, 214, 100, 76 },
                      { 6, 270, 214, 100, 76 }, { 7, 398, 214, 100, 76 }, { 8, 526, 214, 100, 76 } };
            break;
        case ModuleType::sidebandWeave:
            infoX = 286, infoW = 404, filterW = 258;
            knobs = { { 0, 12, 86, 94, 96 },    { 1, 112, 100, 72, 82 }, { 2, 190, 90, 80, 92 },
                      { 4, 14, 214, 104, 80 },  { 5, 154, 214, 104, 80 }, { 3, 294, 214, 104, 80 },
                      { 6, 434, 214, 104, 80 }, { 7, 574, 214, 104, 80 } };
            break;
        // layoutControlRows sends only four types here, so the default is reached by the remaining
        // one.
        default: // memory terrace
            infoX = 240, infoW = 388, filterW = 214;
            knobs = { { 0, 12, 88, 100, 102 }, { 1, 126, 88, 100, 102 } };
            // Six knobs 94 px wide with 12 px between them, from x 8 to 632.
            for (int i = 2; i <= 7; ++i)
                knobs.push_back ({ i, 8 + 106 * (i - 2), 214, 94, 80 });
            break;
    }
    layout.informationBounds = { infoX, 32, infoW, infoH };
    layout.filterOutputBounds = { 12, 32, filterW, 35 };
    for (const auto& k : knobs)
        setKnobBoundsForParameter (layout, request, k.p, { k.x, k.y, k.w, k.h });
    const auto split = splitJacksByDirection (request.jacks);
    // Input legends end at 347, clear of the outputs at 354.
    placeLabelledJackRow (layout, request, split.inputs, 306);
    placeLabelledJackRow (layout, request, split.outputs, 354);
}

// The row pass: clears the painters' areas and dispatches by type.
void layoutControlRows (PanelLayout& layout, const PanelLayoutRequest& request)
{
    // Cleared first, so an area set by the hand pass does not survive unless the row pass sets it
    // again.
    layout.informationBounds = layout.sampleDisplayBounds = layout.filterOutputBounds = {};
    layout.functionDisplayBounds = {};
    switch (request.type)
    {
        case ModuleType::prismTable:
        case ModuleType::harmonicBasin:
        case ModuleType::sidebandWeave:
        case ModuleType::memoryTerrace: layoutFixedRectangles (layout, request); return;
        default: break;
    }
    // The effect test comes first, so it would win for a type that both tests accept.
    if (isEffectLayoutType (request.type))
        layoutEffectPanel (layout, request);
    else if (isHandPassType (request.type))
        layoutHandRowPass (layout, request);
    else
        layoutGenericRows (layout, request);
}
} // namespace

PanelLayout layoutModulePanel (const PanelLayoutRequest& request)
{
    PanelLayout layout;
    // Sizing both vectors here creates the empty optionals that stand for unplaced children, and
    // the helpers index into them without checks, so it must precede both passes.
    layout.knobs.resize (request.knobParameters.size());
    layout.jacks.resize (request.jacks.size());

    layout.removeButton = { request.width - 36, 5, 20, 20 };
    if (isHandPassType (request.type))
        layoutHandPass (layout, request);
    layoutControlRows (layout, request);
    return layout;
}

} // namespace vemla::orvek
