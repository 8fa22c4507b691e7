// The hand-placed panels: the matrix sequencer, pulse orchestra, harmony grid, crossroads, stage
// mix, pathfinder, clip cell, slice harbor, hit constellation, bus branch, edge lantern and
// voltage carousel. The hand pass places their controls; their row pass sets the information
// and sample areas, makes a few adjustments and pushes knobs down from under a top display.

#include "panels/layout/PanelLayout.h"

#include <initializer_list>

namespace vemla::orvek::panel_layout
{
namespace
{
using Centres = std::vector<int>;

// The index is a position in layout.knobs, not a parameter number. A position past the end is
// ignored, so a panel with fewer knobs than its layout expects is still laid out.
void knobAt (PanelLayout& layout, size_t knob, PanelRect bounds)
{
    if (knob < layout.knobs.size())
        layout.knobs[knob] = bounds;
}

// Jacks of one direction placed by their port index.
template <typename Place> void byPortIndex (PanelLayout& layout, const PanelLayoutRequest& request, bool output, Place place)
{
    // Place returns an empty optional for a port it does not know, and that jack keeps its earlier
    // bounds. layout.jacks is written with the index from request.jacks, so it must be at least as
    // long.
    for (size_t j = 0; j < request.jacks.size(); ++j)
        if (request.jacks[j].output == output)
            if (const auto bounds = place (request.jacks[j].portIndex))
                layout.jacks[j] = *bounds;
}

void layoutMatrixSequencer (PanelLayout& layout, const PanelLayoutRequest& request, const JackSplit& split)
{
    layout.sequencerControls = matrixSequencerControlBounds (true);
    constexpr int knobX[] = { 314, 398, 482, 566, 650, 734 };
    // Positions beyond the sixth share the last x, 734, which keeps the table lookup in range.
    for (size_t k = 0; k < layout.knobs.size(); ++k)
        knobAt (layout, k, { knobX[juce::jmin (k, (size_t) 5)], 91, 72, 68 });

    const int w = request.width;
    std::vector<int> trackPitch, trackGate, perStep, laneMods;
    for (int j : split.outputs)
    {
        // Output ports are grouped by range: 0 to 15, 16 to 31, 32 to 34, and 35 upwards. Port 33
        // therefore joins the per-step group. Each group then gets a row of its own, spread by the
        // number of jacks it really has.
        const int port = request.jacks[(size_t) j].portIndex;
        (port < 16 ? trackPitch : port < 32 ? trackGate : port < 35 ? perStep : laneMods).push_back (j);
    }
    // This row and the per-step and lane rows share the strip from x 1360 to the right margin,
    // clear of the editing controls, which end at x 1326 at these heights. The two track rows run
    // below them across nearly the full width.
    placeJacks (layout, split.inputs, layoutJackRow ((int) split.inputs.size(), 200, 1360, w - 20));
    placeJacks (layout, trackPitch, layoutJackRow ((int) trackPitch.size(), 338, 64, w - 12));
    placeJacks (layout, trackGate, layoutJackRow ((int) trackGate.size(), 376, 64, w - 12));
    placeJacks (layout, perStep, layoutJackRow ((int) perStep.size(), 253, 1360, w - 20));
    // 3 px above y 294, so that the MOD 2..MOD 4 legends end a pixel row above the P14..P16 labels.
    placeJacks (layout, laneMods, layoutJackRow ((int) laneMods.size(), 291, 1360, w - 20));
}

void layoutPulseOrchestra (PanelLayout& layout, const JackSplit& split)
{
    knobAt (layout, 0, { 18, 70, 112, 84 });
    knobAt (layout, 1, { 18, 170, 112, 74 });
    knobAt (layout, 18, { 40, 257, 68, 62 });
    // The lanes repeat every 194 pixels, as do the output jack centres below. Each lane takes four
    // consecutive knobs from 2 on and a further pair from 19 on: lane 0 uses 2 to 5 with 19 and
    // 20, lane 3 uses 14 to 17 with 25 and 26.
    for (int lane = 0; lane < 4; ++lane)
    {
        const int x = 194 * lane;
        knobAt (layout, (size_t) (4 * lane + 2), { 162 + x, 90, 56, 78 });
        knobAt (layout, (size_t) (4 * lane + 3), { 223 + x, 90, 56, 78 });
        // The third column comes from the later pair, so a lane's top row reads 2, 3, 19 and its
        // bottom row 4, 5, 20.
        knobAt (layout, (size_t) (2 * lane + 19), { 284 + x, 90, 56, 78 });
        knobAt (layout, (size_t) (4 * lane + 4), { 162 + x, 205, 56, 78 });
        knobAt (layout, (size_t) (4 * lane + 5), { 223 + x, 205, 56, 78 });
        knobAt (layout, (size_t) (2 * lane + 20), { 284 + x, 205, 56, 78 });
    }
    placeJacksAtCentres (layout, split.inputs, { 30, 76, 122 }, 326);
    placeJacksAtCentres (layout, split.outputs, { 264, 458, 652, 846 }, 326);
}

void layoutHarmonyGrid (PanelLayout& layout, const JackSplit& split)
{
    knobAt (layout, 0, { 20, 92, 88, 82 });
    const int x[] = { 118, 206, 294, 382, 470 };
    for (size_t k = 1; k <= 5; ++k)
        knobAt (layout, k, { x[k - 1], 104, 76, 70 });
    // Two rows of six buttons. Button 7 has remainder 1 and quotient 1, which puts it at x 114, y
    // 232.
    for (int i = 0; i < 12; ++i)
        layout.buttons.scaleDegreeButtons[(size_t) i] = { 28 + 86 * (i % 6), 201 + 31 * (i / 6), 80, 24 };
    placeJacksAtCentres (layout, split.inputs, { 48, 144, 240, 336, 432, 528 }, 296);
    Centres outputs;
    for (int i = 0; i < 9; ++i)
        outputs.push_back (32 + 64 * i);
    placeJacksAtCentres (layout, split.outputs, outputs, 340);
}

void layoutCrossroads (PanelLayout& layout, const JackSplit& split)
{
    // A four by four grid filled row by row: knob 6 lands in column 2 of row 1, at x 230, y 144.
    // layoutHandRowPass later moves the whole grid down by 5 pixels.
    for (int i = 0; i < 16; ++i)
        knobAt (layout, (size_t) i, { 82 + 74 * (i % 4), 70 + 74 * (i / 4), 64, 60 });
    // Jacks go by their order in the split list, not by port index. The limit of four keeps a
    // longer list from running below the grid.
    for (size_t i = 0; i < split.inputs.size() && i < 4; ++i)
        layout.jacks[(size_t) split.inputs[i]] = PanelRect{ 15, 87 + 74 * (int) i, 26, 26 };
    for (size_t i = 0; i < split.outputs.size() && i < 4; ++i)
        layout.jacks[(size_t) split.outputs[i]] = PanelRect{ 407, 87 + 74 * (int) i, 26, 26 };
}

void layoutStageMix (PanelLayout& layout, const PanelLayoutRequest& request, const JackSplit& split)
{
    // Each channel is one row of three consecutive knobs. Its mute button is 24 high and starts 18
    // lower than the 60 high knobs, so both share the same vertical centre.
    for (int c = 0; c < 4; ++c)
    {
        const int y = 74 + 74 * c;
        knobAt (layout, (size_t) (3 * c), { 122, y, 62, 60 });
        knobAt (layout, (size_t) (3 * c + 1), { 196, y, 62, 60 });
        knobAt (layout, (size_t) (3 * c + 2), { 270, y, 62, 60 });
        layout.buttons.channelMuteButtons[(size_t) c] = { 344, 92 + 74 * c, 56, 24 };
    }
    knobAt (layout, 12, { 436, 96, 82, 76 });
    knobAt (layout, 13, { 532, 82, 90, 88 });
    // Inputs 0 to 3 and 4 to 7 form two columns beside the channel rows. Inputs 8 and 9 get a y of
    // 220 that does not last: the row pass moves them to 294, out of the information box.
    byPortIndex (layout, request, false, [] (int port) -> std::optional<PanelRect> {
        if (port < 4)
            return PanelRect{ 9, 88 + 74 * port, 26, 26 };
        if (port < 8)
            return PanelRect{ 57, 88 + 74 * (port - 4), 26, 26 };
        if (port == 8 || port == 9)
            return PanelRect{ port == 8 ? 453 : 509, 220, 26, 26 };
        return std::nullopt;
    });
    placeJacksAtCentres (layout, split.outputs, { 458, 522, 586 }, 302);
}

void layoutPathfinder (PanelLayout& layout, const JackSplit& split)
{
    layout.buttons.directionButton = { 20, 92, 124, 28 };
    knobAt (layout, 0, { 158, 94, 92, 84 });
    knobAt (layout, 1, { 276, 94, 108, 84 });
    // Eight centres 56 pixels apart, from 28 to 420.
    Centres inputs;
    for (int i = 0; i < 8; ++i)
        inputs.push_back (28 + 56 * i);
    placeJacksAtCentres (layout, split.inputs, inputs, 296);
    placeJacksAtCentres (layout, split.outputs, { 56, 140, 224, 308, 392 }, 340);
}

void layoutClipCell (PanelLayout& layout, const JackSplit& split)
{
    // The knobs start at y 176, under the sample display that the row pass sets from y 70 to 154,
    // and the buttons follow at 262. Moving one of these bands means checking the others.
    knobAt (layout, 0, { 24, 176, 88, 78 });
    knobAt (layout, 1, { 128, 176, 88, 78 });
    knobAt (layout, 2, { 244, 184, 76, 70 });
    knobAt (layout, 3, { 348, 176, 88, 78 });
    layout.buttons.loadSampleButton = { 24, 262, 176, 26 };
    layout.buttons.loopButton = { 220, 262, 88, 26 };
    layout.buttons.reverseButton = { 320, 262, 124, 26 };
    placeJacksAtCentres (layout, split.inputs, { 36, 108, 180, 252, 324, 396 }, 304);
    placeJacksAtCentres (layout, split.outputs, { 120, 240, 360 }, 350);
}

void layoutSliceHarbor (PanelLayout& layout, const JackSplit& split)
{
    const int x[] = { 20, 132, 244, 356, 468 };
    for (size_t k = 0; k < 5; ++k)
        knobAt (layout, k, { x[k], 208, 88, 76 });
    // The button band from y 164 to 192 fits between the sample display, which ends at 154, and
    // the knobs at 208. The eight select buttons end at x 429, just before the loop button at 438.
    layout.buttons.loadSampleButton = { 18, 164, 118, 28 };
    for (int i = 0; i < 8; ++i)
        layout.buttons.sampleSelectButtons[(size_t) i] = { 145 + 36 * i, 164, 32, 28 };
    layout.buttons.loopButton = { 438, 164, 120, 28 };
    placeJacksAtCentres (layout, split.inputs, { 50, 129, 208, 288, 368, 447, 526 }, 306);
    placeJacksAtCentres (layout, split.outputs, { 96, 224, 352, 480 }, 354);
}

void layoutHitConstellation (PanelLayout& layout, const PanelLayoutRequest& request, const JackSplit& split)
{
    knobAt (layout, 0, { 306, 76, 82, 64 });
    knobAt (layout, 1, { 398, 76, 82, 64 });
    // Eight knobs in one row, 95 pixels apart. Subtracting 2 starts the row at its left edge, so
    // knob 9 sits at x 678.
    for (int i = 2; i <= 9; ++i)
        knobAt (layout, (size_t) i, { 13 + 95 * (i - 2), 194, 76, 76 });
    // Two rows of four: button 5 goes to x 555, y 105. The block starts right of the two top
    // knobs, and the sample display set by the row pass ends at x 290, left of them all.
    for (int i = 0; i < 8; ++i)
        layout.buttons.sampleSelectButtons[(size_t) i] = { 490 + 65 * (i % 4), 70 + 35 * (i / 4), 59, 28 };
    layout.buttons.loadSampleButton = { 306, 145, 443, 27 };
    placeJacks (layout, split.inputs, layoutJackRowBetween ((int) split.inputs.size(), 292, 10, request.width - 10));
    placeJacks (layout, split.outputs, layoutJackRowBetween ((int) split.outputs.size(), 344, 8, request.width - 8));
}

void layoutBusBranch (PanelLayout& layout, const PanelLayoutRequest& request)
{
    constexpr int column[] = { 43, 120, 197, 274 };
    byPortIndex (layout, request, false, [&] (int c) -> std::optional<PanelRect> {
        if (c < 0 || c > 3)
            return std::nullopt;
        return PanelRect{ column[c] - 13, 88, 26, 26 };
    });
    byPortIndex (layout, request, true, [&] (int j) -> std::optional<PanelRect> {
        if (j < 0 || j > 11)
            return std::nullopt;
        // Output ports run down each column before moving right, three to a column under its
        // input. Port 7 gives column 2, row 1, so x is 184 and y 246.
        return PanelRect{ column[j / 3] - 13, 174 + 72 * (j % 3), 26, 26 };
    });
}

void layoutEdgeLantern (PanelLayout& layout, const PanelLayoutRequest& request)
{
    knobAt (layout, 0, { 20, 74, 82, 80 });
    knobAt (layout, 1, { 118, 74, 82, 80 });
    constexpr int column[] = { 58, 168, 278, 388 };
    byPortIndex (layout, request, false, [&] (int c) -> std::optional<PanelRect> {
        // Input 4 belongs to no column and goes to the top right, above the four column inputs.
        if (c == 4)
            return PanelRect{ 401, 35, 26, 26 };
        if (c < 0 || c > 3)
            return std::nullopt;
        return PanelRect{ column[c] - 13, 180, 26, 26 };
    });
    constexpr int rowY[] = { 235, 291, 347 };
    byPortIndex (layout, request, true, [&] (int j) -> std::optional<PanelRect> {
        if (j < 0 || j > 11)
            return std::nullopt;
        // Unlike in layoutBusBranch, output ports run across the four columns before moving down.
        // Port 7 gives column 3, row 1, so x is 375 and y 291.
        return PanelRect{ column[j % 4] - 13, rowY[j / 4], 26, 26 };
    });
}

void layoutVoltageCarousel (PanelLayout& layout, const PanelLayoutRequest& request, const JackSplit& split)
{
    const int width = request.width;
    // RATE, RATE CV, FIRST, FIRST CV, LENGTH, LENGTH CV, DIRECTION, GATE WIDTH, WIDTH CV, SLEW,
    // RANGE, POLARITY across the top.
    constexpr int slots[] = { 0, 28, 25, 26, 1, 27, 2, 3, 29, 4, 5, 6 };
    // The top strip is twelve equal slots between margins of 8 pixels. At width 1216 a slot is 100
    // wide, so the first knob is centred at 58 and starts at x 13. Knobs are 90 wide, so slots
    // narrower than that would make them overlap.
    const float slot = (float) (width - 16) / 12.0f;
    for (int i = 0; i < 12; ++i)
        setKnobBoundsForParameter (layout, request, slots[i],
                                   { juce::roundToInt (((float) i + 0.5f) * slot + 8.0f) - 45, 76, 90, 66 });
    for (int i = 0; i < 8; ++i)
    {
        // The 34 combines a left margin of 16 with half the control width of 50. At width 1216 the
        // first centre is 74 + 16 = 90, so bx is 40. The knob for parameter 8 + i and its gate
        // button share this x.
        const int bx = juce::roundToInt ((float) (width - 32) * ((float) i + 0.5f) * 0.125f) - 34;
        setKnobBoundsForParameter (layout, request, 8 + i, { bx, 178, 100, 76 });
        layout.buttons.carouselGateButtons[(size_t) i] = { bx, 260, 100, 24 };
    }
    // Both buttons are anchored to the right edge. The row pass ends the information box at width
    // - 296, 6 pixels before the first of them.
    layout.buttons.carouselRunButton = { width - 290, 34, 90, 24 };
    layout.buttons.resetModeButton = { width - 194, 34, 180, 24 };
    placeJacks (layout, split.inputs, layoutInsetJackRow ((int) split.inputs.size(), 306, width));
    placeJacks (layout, split.outputs, layoutInsetJackRow ((int) split.outputs.size(), 356, width));
}
} // namespace

// These numbers must match the named cases in layoutHandPass and layoutHandRowPass, and
// controlRowSpecForType must report the same types as hand placed. A type missing from one of them
// would get just part of its layout.
bool isHandPassType (ModuleType type)
{
    for (int t : { 18, 23, 27, 28, 30, 31, 33, 42, 49, 51, 52, 84 })
        if ((int) type == t)
            return true;
    return false;
}

void layoutHandPass (PanelLayout& layout, const PanelLayoutRequest& request)
{
    const auto split = splitJacksByDirection (request.jacks);
    switch (request.type)
    {
        case ModuleType::matrixSequencer: layoutMatrixSequencer (layout, request, split); break;
        case ModuleType::pulseOrchestra: layoutPulseOrchestra (layout, split); break;
        case ModuleType::harmonyGrid: layoutHarmonyGrid (layout, split); break;
        case ModuleType::crossroadsMatrix: layoutCrossroads (layout, split); break;
        case ModuleType::stageMix: layoutStageMix (layout, request, split); break;
        case ModuleType::pathfinder: layoutPathfinder (layout, split); break;
        case ModuleType::clipCell: layoutClipCell (layout, split); break;
        case ModuleType::sliceHarbor: layoutSliceHarbor (layout, split); break;
        case ModuleType::hitConstellation: layoutHitConstellation (layout, request, split); break;
        case ModuleType::busBranch: layoutBusBranch (layout, request); break;
        case ModuleType::edgeLantern: layoutEdgeLantern (layout, request); break;
        case ModuleType::voltageCarousel: layoutVoltageCarousel (layout, request, split); break;
        default: break;
    }
}

// Must run after layoutHandPass, because it shifts knobs and jacks that already have bounds. Knobs
// without bounds are skipped.
void layoutHandRowPass (PanelLayout& layout, const PanelLayoutRequest& request)
{
    const int w = request.width;
    // A reference, so each case writes straight into the layout and the push-down step below reads
    // the box just chosen.
    auto& info = layout.informationBounds;
    switch (request.type)
    {
        case ModuleType::matrixSequencer: info = { 314, 34, 244, 40 }; return; // never pushed down
        case ModuleType::pulseOrchestra:
        case ModuleType::harmonyGrid: info = { 10, 31, w - 20, 30 }; break;
        case ModuleType::crossroadsMatrix:
            info = { 10, 31, w - 20, 28 };
            // Moves every row equally. Left at y 70, the first row would fail the caption test
            // below and be moved and resized alone, which would spoil the even grid; at 75 it
            // passes, since 62 is not below the limit of 61.
            for (auto& knob : layout.knobs)
                if (knob)
                    knob = knob->translated (0, 5);
            break;
        case ModuleType::stageMix:
            info = { 420, 178, w - 436, 104 };
            // The information box covers y 178 to 282, so inputs 8 and 9 go just under it and the
            // outputs lower still. The eight channel inputs keep their places.
            for (size_t j = 0; j < request.jacks.size(); ++j)
            {
                auto& jack = layout.jacks[j];
                if (jack && (request.jacks[j].output || request.jacks[j].portIndex >= 8))
                    jack = jack->withY (request.jacks[j].output ? 354 : 294);
            }
            break;
        case ModuleType::pathfinder: info = { 18, 196, w - 36, 76 }; break;
        case ModuleType::clipCell:
        case ModuleType::sliceHarbor:
            info = { 18, 32, w - 36, 32 };
            layout.sampleDisplayBounds = { 18, 70, w - 36, 84 };
            break;
        case ModuleType::hitConstellation:
            info = { 14, 31, w - 28, 30 };
            layout.sampleDisplayBounds = { 14, 74, 276, 96 };
            break;
        case ModuleType::busBranch: info = { 10, 31, w - 20, 38 }; break;
        case ModuleType::edgeLantern: info = { 218, 80, w - 230, 84 }; break;
        case ModuleType::voltageCarousel: info = { 10, 31, w - 306, 30 }; break;
        default: return;
    }

    // Knobs whose captions would touch an information box near the top move below it.
    if (info.getY() >= 60)
        return;
    // The limit is 2 pixels under the box, compared with a point 13 pixels above each knob. A box
    // ending at y 61 gives 63, so a knob at y 76 just stays where it is.
    const int below = info.getBottom() + 2;
    for (auto& knob : layout.knobs)
        if (knob && knob->getY() - 13 < below)
        {
            // A moved knob keeps its bottom edge where it can, so the controls beneath are not
            // disturbed. In the pulse orchestra the knob at y 70 ending at 154 moves to 76 and
            // shrinks from 84 to 78. The height never falls below 59, even if the bottom edge must
            // then move down.
            const int top = info.getBottom() + 15;
            knob = PanelRect{ knob->getX(), top, knob->getWidth(), juce::jmax (knob->getBottom() - top, 59) };
        }
}

} // namespace vemla::orvek::panel_layout

namespace vemla::orvek
{
// Fixed rectangles for the sequencer's own controls, in panel coordinates and independent of the
// panel width. The flag chooses between the transport and pattern controls alone and the full set
// with the editing area.
SequencerControlBounds matrixSequencerControlBounds (bool withEditingControls)
{
    SequencerControlBounds c;
    c.sequencerRunButton = { 130, 34, 100, 26 };
    c.recordButton = { 238, 36, 64, 22 };
    // Eight buttons 44 pixels apart; the last ends at x 916, before the chain controls at 938.
    for (int i = 0; i < 8; ++i)
        c.patternButtons[(size_t) i] = { 568 + 44 * i, 36, 40, 22 };
    c.chainButton = { 938, 34, 130, 22 };
    c.chainOrderButton = { 938, 61, 130, 18 };
    c.copyPatternButton = { 938, 85, 60, 18 };
    c.pastePatternButton = { 1004, 85, 64, 18 };
    c.mutateButton = { 938, 109, 60, 18 };
    c.patternUndoButton = { 1004, 109, 64, 18 };
    // Without editing controls, the remaining fields keep their default values, so a caller must
    // not expect usable bounds there.
    if (! withEditingControls)
        return c;

    c.chainLengthKnob = { 1078, 91, 72, 68 };
    c.patternRepeatsKnob = { 1174, 91, 72, 68 };
    // The shape and scene buttons form two columns, at x 1274 and 1462, in three rows 25 pixels
    // apart.
    c.rampUpButton = { 1274, 91, 180, 18 };
    c.rampDownButton = { 1462, 91, 178, 18 };
    c.triangleButton = { 1274, 116, 180, 18 };
    c.randomShapeButton = { 1462, 116, 178, 18 };
    c.sceneButton = { 1274, 141, 180, 19 };
    c.sceneMuteButton = { 1462, 141, 178, 19 };
    // Step controls fill x 312 to 674: pitch, gate and timing above, velocity, probability and
    // ratchet below, and four buttons stacked at the right.
    c.stepPitchKnob = { 312, 196, 82, 58 };
    c.stepGateKnob = { 408, 196, 82, 58 };
    c.stepTimingKnob = { 504, 196, 82, 58 };
    c.stepVelocityKnob = { 312, 267, 72, 56 };
    c.stepProbabilityKnob = { 392, 267, 72, 56 };
    c.stepRatchetKnob = { 472, 267, 72, 56 };
    c.stepGateButton = { 598, 199, 76, 20 };
    c.loopConditionButton = { 598, 226, 76, 20 };
    c.slideButton = { 598, 253, 76, 18 };
    c.skipButton = { 598, 278, 76, 18 };
    c.trackLengthKnob = { 706, 200, 74, 60 };
    c.trackDivisionKnob = { 790, 200, 74, 60 };
    // Far wider than it is high, unlike the other knobs here: it spans both button columns beneath
    // it.
    c.trackStartKnob = { 872, 200, 120, 20 };
    c.shiftEarlierButton = { 706, 280, 74, 18 };
    c.shiftLaterButton = { 790, 280, 74, 18 };
    // Track buttons stand in two columns, at x 872 and 934. Rows are 21 pixels apart except the
    // last, which is 20 down and one pixel lower in height, so the block ends at y 324, above the
    // track jack row at 338.
    c.liveFillButton = { 872, 224, 58, 18 };
    c.captureFillButton = { 934, 224, 58, 18 };
    c.fillFourButton = { 872, 245, 58, 18 };
    c.clearTrackButton = { 934, 245, 58, 18 };
    c.copyTrackButton = { 872, 266, 58, 18 };
    c.pasteTrackButton = { 934, 266, 58, 18 };
    c.trackMuteButton = { 872, 287, 58, 18 };
    c.trackSoloButton = { 934, 287, 58, 18 };
    c.trackDirectionButton = { 872, 307, 58, 17 };
    c.cvLinkButton = { 934, 307, 58, 17 };
    // The modulation lane block ends at x 1326. Widening it towards 1360 would run into the jack
    // rows placed by layoutMatrixSequencer.
    c.modLaneValueKnob = { 1026, 200, 80, 70 };
    c.modLaneButton = { 1118, 200, 100, 20 };
    c.modSlewButton = { 1226, 200, 100, 20 };
    c.modLengthButton = { 1118, 226, 100, 20 };
    c.modDivisionButton = { 1226, 226, 100, 20 };
    c.modCurveButton = { 1118, 252, 100, 20 };
    c.modDirectionButton = { 1226, 252, 100, 20 };
    c.modCopyButton = { 1118, 278, 100, 20 };
    c.modPasteButton = { 1226, 278, 100, 20 };
    return c;
}
} // namespace vemla::orvek
