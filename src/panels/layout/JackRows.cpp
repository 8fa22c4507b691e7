// Jack rows: labelled rows spaced by legend widths, the legend box under a jack, and the even
// spreads the hand layouts use.

#include "panels/layout/PanelLayout.h"

#include "editor/EditorFonts.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
// Turns lists of jacks into rectangles in two styles. Labelled rows work from legend widths:
// jackLegendWidth supplies them, measureJackRowWidth gives the room they need, and
// layoutLabelledJackRow shares out what is left. Even spreads ignore legends and divide a range
// into equal cells. The panel_layout helpers write rectangles into a PanelLayout by list position
// without checking it, so its vectors must already be sized to the request.
constexpr int labelledJackSize = 26;
} // namespace

float jackLegendWidth (const juce::String& label, const LabelWidthFunction& labelWidth)
{
    const float measured = std::ceil (labelWidth (label, editorFont (jackLegendFontHeight, true)));
    return juce::jmax (measured, minimumJackLegendWidth);
}

float measureJackRowWidth (const std::vector<float>& legendWidths, int first, int end)
{
    if (end - first <= 0)
        return 0.0f;
    const auto lw = [&legendWidths] (int j) { return legendWidths[(size_t) j]; };
    // The 12 is the 6 px margin on both sides. Widths 34, 50, 34 need 12 + 17 + 54 + 54 + 17 =
    // 154.
    float total = 12.0f + lw (first) * 0.5f;
    for (int j = first + 1; j < end; ++j)
        total += juce::jmax (lw (j - 1), lw (j)) + 4.0f;
    return total + lw (end - 1) * 0.5f;
}

std::vector<PanelRect> layoutLabelledJackRow (const std::vector<float>& legendWidths, int y, int width)
{
    const int n = (int) legendWidths.size();
    std::vector<PanelRect> row;
    if (n == 0)
        return row;
    // A lone jack is centred, which also keeps the division by n - 1 below from dividing by zero.
    if (n == 1)
        return { { width / 2 - 13, y, labelledJackSize, labelledJackSize } };

    const float needed = measureJackRowWidth (legendWidths, 0, n);
    // Spare width is shared between neighbours. A row that needs more than the width gets no gap
    // and runs past the right side.
    const float gap = juce::jmax ((float) width - needed, 0.0f) / (float) (n - 1);
    float centre = 6.0f + legendWidths[0] * 0.5f;
    for (int j = 0; j < n; ++j)
    {
        if (j > 0)
            centre += juce::jmax (legendWidths[(size_t) j - 1], legendWidths[(size_t) j]) + 4.0f + gap;
        // 13 is half of labelledJackSize, so the two must change together. With widths 34, 50, 34
        // in a 254 px panel the gap is 50 and the centres are 23, 127 and 231, so the last legend
        // ends at 248.
        row.push_back ({ juce::roundToInt (centre) - 13, y, labelledJackSize, labelledJackSize });
    }
    return row;
}

PanelRect jackLabelBounds (PanelRect jack, const std::vector<PanelRect>& all, int width, float legendWidth)
{
    const int c = jack.getX() + jack.getWidth() / 2;
    int left = 4, right = width - 4;
    for (const auto& other : all)
    {
        if (other.getY() != jack.getY())
            continue;
        const int g = other.getX() + other.getWidth() / 2;
        // The halfway point keeps neighbouring boxes apart. The jack itself may be in the list:
        // its centre equals c, so neither branch takes it. Centres 100 and 160 in a 300 px panel
        // limit the first box to 52..130, which the inset below makes 54..128.
        const int mid = (c + g) / 2;
        if (g < c)
            left = juce::jmax (left, mid);
        else if (g > c)
            right = juce::jmin (right, mid);
    }
    left = juce::jmax (left, c - 48);
    right = juce::jmin (right, c + 48);
    const int top = jack.getBottom() + 1;
    PanelRect box{ left + 2, top, juce::jmax (right - left - 4, 1), 14 };

    // Near the panel's bottom edge a legend that fits is kept inside the side margins.
    if (jack.getBottom() + 15 > 388)
    {
        const int re = juce::jmin (width - 16, box.getRight());
        // Capping at re keeps the width from going negative. If the legend does not fit the
        // narrower box, the unclipped one is kept.
        const int le = juce::jmin (juce::jmax (box.getX(), 16), re);
        if (legendWidth <= (float) (re - le))
            box = { le, top, re - le, 14 };
    }
    return box;
}

namespace
{
std::vector<PanelRect> spread (int count, int y, int x0, int x1, int size)
{
    // A reversed or empty range counts as 1 px wide, so the jacks pile up near x0.
    const int span = x1 - x0 < 2 ? 1 : x1 - x0;
    std::vector<PanelRect> row;
    for (int i = 0; i < count; ++i)
    {
        // Each jack sits at the middle of its cell: four jacks over 200 px get offsets 25, 75, 125
        // and 175. A count of zero never reaches this division.
        const int offset = (int) ((float) ((double) i + 0.5) * (float) span / (float) count);
        row.push_back ({ offset + x0 - size / 2, y, size, size });
    }
    return row;
}
} // namespace

std::vector<PanelRect> layoutJackRow (int count, int y, int x0, int x1)
{
    return spread (count, y, x0, x1, 24);
}

std::vector<PanelRect> layoutJackRowBetween (int count, int y, int x0, int x1)
{
    return spread (count, y, x0, x1, 26);
}

std::vector<PanelRect> layoutInsetJackRow (int count, int y, int width)
{
    return spread (count, y, 24, width - 24, 26);
}

JackSplit splitJacksByDirection (const std::vector<PanelJack>& jacks)
{
    JackSplit split;
    for (int j = 0; j < (int) jacks.size(); ++j)
        (jacks[(size_t) j].output ? split.outputs : split.inputs).push_back (j);
    return split;
}

namespace panel_layout
{
void setKnobBoundsForParameter (PanelLayout& layout, const PanelLayoutRequest& request, int p, PanelRect bounds)
{
    for (size_t k = 0; k < request.knobParameters.size(); ++k)
        if (request.knobParameters[k] == p)
        {
            layout.knobs[k] = bounds;
            return;
        }
}

void placeJacks (PanelLayout& layout, const std::vector<int>& which, const std::vector<PanelRect>& bounds)
{
    // The shorter list ends the loop, so surplus jacks keep whatever an earlier step gave them.
    for (size_t i = 0; i < which.size() && i < bounds.size(); ++i)
        layout.jacks[(size_t) which[i]] = bounds[i];
}

void placeLabelledJackRow (PanelLayout& layout, const PanelLayoutRequest& request, const std::vector<int>& which,
                           int y)
{
    // Widths are gathered in the order of which, so the rectangles that come back pair up with the
    // same jacks.
    std::vector<float> widths;
    for (int j : which)
        widths.push_back (jackLegendWidth (request.jacks[(size_t) j].label, request.labelWidth));
    placeJacks (layout, which, layoutLabelledJackRow (widths, y, request.width));
}

void placeJacksAtCentres (PanelLayout& layout, const std::vector<int>& which, const std::vector<int>& centres, int y)
{
    for (size_t i = 0; i < which.size() && i < centres.size(); ++i)
        layout.jacks[(size_t) which[i]] = PanelRect{ centres[i] - 13, y, 26, 26 };
}
} // namespace panel_layout

} // namespace vemla::orvek
