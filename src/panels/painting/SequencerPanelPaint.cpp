/*
 * Turns the sequencer bank's selected pattern into a plain paint model, then draws the panel from
 * it. makeSequencerPaintModel settles colours, lamp texts and limits first, so the painters read
 * finished values and never touch the bank. paintSequencerPanel draws boxes, lamps, switch and
 * grid; paintSequencerCaptionsAndBay draws the knob captions, start strip and output bay from the
 * same model. paintSequencerOutputRings needs just the track number and the jacks. Positions are
 * fixed panel pixels, so boxes, titles and grid offsets have to be moved together.
 */
#include "SequencerPanelPaint.h"

#include "editor/EditorFonts.h"
#include "editor/PanelSkin.h"
#include "editor/SequencerGrid.h"
#include "editor/ShapeClip.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
// The section accents double as state colours: stepEditColour also marks selection, focus and
// solo, and mutedColour marks a muted row and its lamp. Changing one changes both uses.
const juce::Colour stepEditColour (0xff62cbe5), trackColour (0xff6ee69a), modulationColour (0xffd9b65d),
    patchColour (0xffb58ad6), mutedColour (0xffef665f);

// Callers pass an index plus one, so the range is 1 to 16: 7 gives "07" and 12 stays "12".
juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}

void drawSectionBox (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    // The saved state puts the caller's clip back on return. The clip is 3 px larger than the box
    // because the outline is stroked along its edge and half of its width falls outside.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (r.expanded (3.0f).getSmallestIntegerContainer());
    g.setColour (juce::Colour (0x57071012));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (0x4c7d918d));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0xbd));
    g.fillRoundedRectangle (r.getX() + 8.0f, r.getY() + 7.0f, 3.0f, 13.0f, 1.5f);
}

void drawSectionTitle (juce::Graphics& g, int x, int width, const juce::String& text, juce::Colour colour)
{
    // The cast picks the 0 to 255 overload of withAlpha. A bare int would convert equally well to
    // the float overload and be ambiguous.
    g.setColour (colour.withAlpha ((juce::uint8) 0xb8));
    g.setFont (editorFont (10.0f, true));
    // A minimum horizontal scale of 1.0 keeps the letters from being squeezed when the text is too
    // wide.
    g.drawFittedText (text, x, 168, width, 12, juce::Justification::centredRight, 1, 1.0f);
}

void drawGroupBox (juce::Graphics& g, juce::Colour caption, juce::Rectangle<float> r, const juce::String& text)
{
    paintWithin (g, r,
                 [&]
                 {
                     g.setColour (juce::Colour (0x38071012));
                     g.fillRoundedRectangle (r, 4.0f);
                     g.setColour (juce::Colour (0x337d918d));
                     g.drawRoundedRectangle (r, 4.0f, 1.0f);
                 });
    // The caption stands above the box, so it is drawn separately from the shape. Its 92 px field
    // starts 96 px left of the right edge and ends 4 px inside it: for a box ending at 836 it
    // covers 740 to 832.
    g.setColour (caption.withAlpha ((juce::uint8) 0xa3));
    g.setFont (editorFont (10.0f, true));
    g.drawText (text, juce::roundToInt (r.getRight() - 96.0f), juce::roundToInt (r.getY() - 18.0f), 92, 13,
                juce::Justification::centredRight, true);
}

void drawLed (juce::Graphics& g, juce::Colour caption, float x, const juce::String& text, juce::Colour colour, bool on)
{
    paintWithin (g, { x, 171.0f, 8.0f, 8.0f },
                 [&]
                 {
                     g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
                     g.fillEllipse (x, 171.0f, 8.0f, 8.0f);
                     // An unlit lamp keeps a darkened version of its colour instead of vanishing.
                     // The 5 px dot is inset 1.5 px on each side, which centres it in the 8 px
                     // black rim.
                     g.setColour (on ? colour : colour.darker (0.72f));
                     g.fillEllipse (x + 1.5f, 172.5f, 5.0f, 5.0f);
                 });
    g.setColour (caption.withAlpha (on ? 0.82f : 0.5f));
    g.setFont (editorFont (10.0f, true));
    g.drawText (text, juce::roundToInt (x + 12.0f), 167, 110, 12, juce::Justification::centredLeft, true);
}

void drawSourceSwitch (juce::Graphics& g, juce::Colour caption, bool midi)
{
    const juce::Rectangle<float> housing (16.0f, 33.0f, 110.0f, 28.0f);
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (housing.expanded (3.0f).getSmallestIntegerContainer());
    // The gradient runs from top to bottom: both points share x = 0 and differ only in y.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff555b5b), 0.0f, housing.getY(), juce::Colour (0xff171b1c),
                                             0.0f, housing.getBottom(), false));
    g.fillRoundedRectangle (housing, 4.0f);
    g.setColour (juce::Colour (0xff8d9290));
    g.drawRoundedRectangle (housing, 4.0f, 1.0f);

    g.setFont (editorFont (10.0f, true));
    // Exactly one of the two words is lit, and the lever and the lamp below follow the same flag,
    // so the three cannot disagree.
    const juce::Colour lit (0xff9fe7bd), unlit = caption.withAlpha (0.45f);
    g.setColour (midi ? lit : unlit);
    g.drawText ("MIDI IN", 20, 39, 40, 16, juce::Justification::centred, true);
    g.setColour (midi ? unlit : lit);
    g.drawText ("SEQ", 96, 39, 25, 16, juce::Justification::centred, true);

    // The lever tip lies 12 px left or right of the pivot at x = 76, towards the lit word: 64 for
    // MIDI, 88 for the sequencer.
    const juce::Point<float> pivot (76.0f, 50.0f), tip (midi ? 64.0f : 88.0f, 39.5f);
    g.setColour (juce::Colour (0xff050607));
    g.fillEllipse (69.0f, 43.0f, 14.0f, 14.0f);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffe0e1dc), 70.5f, 44.5f, juce::Colour (0xff5d6262), 81.5f, 55.5f, false));
    g.fillEllipse (70.5f, 44.5f, 11.0f, 11.0f);
    g.setColour (juce::Colour (0xff050607));
    // A thicker dark line, shifted by 1 and 1.5 px, goes down first and shows as a shadow beside
    // the lever drawn over it.
    g.drawLine (77.0f, 51.5f, tip.x + 1.0f, tip.y + 1.5f, 5.4f);
    g.setColour (juce::Colour (0xffc9cbc6));
    g.drawLine ({ pivot, tip }, 3.2f);
    const auto knob = juce::Rectangle<float> (7.2f, 7.2f).withCentre (tip);
    g.setColour (juce::Colour (0xffe6e6df));
    g.fillEllipse (knob);
    g.setColour (juce::Colour (0xff777c7b));
    g.drawEllipse (knob, 0.8f);

    // The lamp sits under the active word: the MIDI text field spans 20 to 60, so its middle is
    // 40, and the SEQ field spans 96 to 121, so 108 is near its middle.
    const float lampX = midi ? 40.0f : 108.0f;
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.fillEllipse (lampX - 2.8f, 55.0f, 5.6f, 5.6f);
    g.setColour (juce::Colour (0xff78e3a5));
    g.fillEllipse (lampX - 1.8f, 56.0f, 3.6f, 3.6f);
}

// Layers go from back to front: halo, dark rim, body, highlight and, for a skipped step, a cross.
// The base colour comes ready from the model; only the shading depends on the flags here.
void drawCell (juce::Graphics& g, juce::Rectangle<float> c, const SequencerCellLook& look)
{
    // Skip is left out of lit on purpose of the shading: a skipped step without gate or playhead
    // gets a halo but keeps the flat, dim body.
    const bool lit = look.gate || look.playing;
    if (look.gate || look.playing || look.skip)
    {
        // A gated step gets the stronger halo. One that is merely playing or skipped gets the
        // weaker one.
        g.setColour (look.colour.withAlpha (look.gate ? 0.22f : 0.12f));
        g.fillRoundedRectangle (c.expanded (2.2f), 2.8f);
    }
    g.setColour (juce::Colour (0xff020404));
    g.fillRoundedRectangle (c.expanded (1.0f), 2.0f);
    g.setGradientFill (juce::ColourGradient (look.colour.brighter (lit ? 0.18f : 0.05f), c.getX(), c.getY(),
                                             look.colour.darker (lit ? 0.16f : 0.08f), c.getRight(), c.getBottom(),
                                             false));
    g.fillRoundedRectangle (c, 1.6f);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.16f : 0.04f));
    g.fillRoundedRectangle (c.getX() + 1.5f, c.getY() + 1.2f, 3.0f, 2.0f, 0.8f);
    if (look.skip)
    {
        g.setColour (juce::Colour (0xffffa07e).withAlpha (0.88f));
        g.drawLine (c.getX() + 1.5f, c.getY() + 1.5f, c.getRight() - 1.5f, c.getBottom() - 1.5f, 1.0f);
        g.drawLine (c.getRight() - 1.5f, c.getY() + 1.5f, c.getX() + 1.5f, c.getBottom() - 1.5f, 1.0f);
    }
}
} // namespace

SequencerPaintModel makeSequencerPaintModel (const SequencerBank& bank, int selectedTrack, int selectedStep,
                                             int hoveredCell, float sourceParameter,
                                             const std::array<int, sequencerTracks>& playingSteps)
{
    SequencerPaintModel m;
    // Both selections index the pattern arrays below, so they are forced into 0 to 15. The hovered
    // cell is only compared with cell numbers, so an out-of-range value such as -1 just matches
    // nothing.
    m.selectedTrack = std::clamp (selectedTrack, 0, 15);
    m.selectedStep = std::clamp (selectedStep, 0, 15);
    m.hoveredCell = hoveredCell;
    m.midiSource = sourceParameter < 0.5f;
    const auto& pattern = bank.selectedPattern();

    for (int j = 0; j < sequencerTracks; ++j)
    {
        const auto& settings = pattern.tracks[(size_t) j];
        // Start is capped at 15 and length held to 1 to 16, so the window test below always has at
        // least one step inside.
        const int start = std::min<int> (settings.start, 15);
        const int length = std::clamp<int> (settings.length, 1, 16);
        m.muted[(size_t) j] = settings.mute != 0;
        m.soloed[(size_t) j] = settings.solo != 0;
        for (int k = 0; k < sequencerSteps; ++k)
        {
            const auto& step = pattern.steps[(size_t) j][(size_t) k];
            auto& look = m.cells[(size_t) j][(size_t) k];
            look.gate = step.gate != 0;
            look.skip = step.skip != 0;
            // A stopped track passes -1, which no k equals, so none of its cells is marked as
            // playing.
            look.playing = k == playingSteps[(size_t) j];
            auto colour = juce::Colour (look.skip ? 0xff6a332f : look.gate ? 0xff6ee69a : 0xff172a25);
            // The playing colour overrides all others, and a step outside the track's window loses
            // even its skip colour. The window wraps past step 16: with start 14 and length 4, k =
            // 1 gives (1 - 14 + 16) % 16 = 3, inside, while k = 2 gives 4, outside.
            if (look.playing)
                colour = juce::Colour (look.gate ? 0xffffc75e : 0xff66512b);
            else if ((k - start + 16) % 16 >= length)
                colour = juce::Colour (look.gate ? 0xff304b3a : 0xff0d1715);
            const bool selected = j == m.selectedTrack && k == m.selectedStep;
            // Muting fades a cell last, on top of whichever colour was chosen. The playing and the
            // selected cell are exempt so that they stay easy to find in a muted row.
            if (m.muted[(size_t) j] && ! look.playing && ! selected)
                colour = colour.withMultipliedSaturation (0.55f).darker (0.18f);
            look.colour = colour;
        }
    }
    // The same limits as in the loop, kept for the selected track alone because the start marker
    // and the start strip need them without the bank.
    m.selectedTrackStart = std::min<int> (pattern.tracks[(size_t) m.selectedTrack].start, 15);
    m.selectedTrackLength = std::clamp<int> (pattern.tracks[(size_t) m.selectedTrack].length, 1, 16);

    const auto& step = pattern.steps[(size_t) m.selectedTrack][(size_t) m.selectedStep];
    const auto label = "T" + twoDigits (m.selectedTrack + 1);
    // Skip wins over gate, as in the cell colours. Track index 2 and step index 11 with skip set
    // read "T03 S12 SKIP".
    m.stepLampText = label + " S" + twoDigits (m.selectedStep + 1) +
                     (step.skip != 0   ? " SKIP"
                      : step.gate != 0 ? " ON"
                                       : " REST");
    m.stepLampColour = juce::Colour (step.skip != 0 ? 0xffe38662 : 0xff6ee69a);
    // A skipped step lights the lamp even without a gate, in its own colour; only a rest leaves it
    // dark.
    m.stepLampOn = step.gate != 0 || step.skip != 0;

    const auto& track = pattern.tracks[(size_t) m.selectedTrack];
    m.trackLampText = label + (track.mute != 0 ? " MUTED" : track.solo != 0 ? " SOLO" : " SELECTED");
    // Mute wins over solo here and in the label. The row marks in paintSequencerPanel use the same
    // order, so lamp and grid agree.
    m.trackLampColour = track.mute != 0 ? mutedColour : track.solo != 0 ? stepEditColour : trackColour;
    return m;
}

void paintSequencerPanel (juce::Graphics& g, const SequencerPaintModel& m, juce::Colour caption, bool focused)
{
    // Boxes come before lamps, knobs' surroundings and grid because later drawing covers earlier
    // drawing.
    drawSectionBox (g, { 300, 168, 386, 157 }, stepEditColour);
    drawSectionBox (g, { 694, 168, 310, 157 }, trackColour);
    drawSectionBox (g, { 1012, 168, 326, 157 }, modulationColour);
    drawSectionBox (g, { 1346, 168, 302, 157 }, patchColour);
    // Each title's x plus width ends 12 px before the right edge of its box: 590 + 84 = 674
    // against 686. Moving a box means moving its title too.
    drawSectionTitle (g, 590, 84, "STEP EDIT", stepEditColour);
    drawSectionTitle (g, 900, 92, "TRACK", trackColour);
    drawSectionTitle (g, 1238, 88, "MODULATION", modulationColour);
    drawSectionTitle (g, 1548, 88, "PATCH I/O", patchColour);

    drawGroupBox (g, caption, { 300, 82, 536, 82 }, "GLOBAL");
    drawGroupBox (g, caption, { 928, 82, 330, 82 }, "ARRANGE");
    drawGroupBox (g, caption, { 1266, 82, 382, 82 }, "MOD SHAPES");

    drawLed (g, caption, 310.0f, m.stepLampText, m.stepLampColour, m.stepLampOn);
    // The track lamp is always on, since a track is always selected; its colour and text carry the
    // state.
    drawLed (g, caption, 704.0f, m.trackLampText, m.trackLampColour, true);
    drawSourceSwitch (g, caption, m.midiSource);

    // The grid has a 15 px pitch in both directions, so 16 cells take 240 px. Columns start at x =
    // 29 and rows at y = 65, and the 252 px frame leaves a margin round them.
    const juce::Rectangle<float> frame (25.0f, 62.0f, 252.0f, 252.0f);
    paintWithin (g, frame,
                 [&]
                 {
                     g.setColour (juce::Colour (0xff0a1012));
                     g.fillRoundedRectangle (frame, 3.0f);
                     if (focused)
                     {
                         g.setColour (stepEditColour.withAlpha (0.76f));
                         g.drawRoundedRectangle (frame, 3.0f, 1.5f);
                     }
                     else
                     {
                         g.setColour (caption.withAlpha (0.16f));
                         g.drawRoundedRectangle (frame, 3.0f, 1.0f);
                     }
                 });

    // Two faint bands cross at the selected cell. They are drawn before the rows so that they tint
    // the background and not the cells. Track 3 puts the band at 3 * 15 + 65 = 110.
    g.setColour (stepEditColour.withAlpha (0.055f));
    g.fillRect (25, m.selectedTrack * 15 + 65, 252, 15);
    g.setColour (stepEditColour.withAlpha (0.035f));
    g.fillRect (m.selectedStep * 15 + 29, 62, 15, 252);
    g.setColour (caption.withAlpha (0.22f));
    // The dividers stand at every fourth column: 29 + 4 * 15 = 89, then 60 px further each time.
    for (int x : { 89, 149, 209 })
        g.fillRect (x, 66, 2, 240);

    g.setFont (editorFont (10.0f, true));
    for (int j = 0; j < sequencerTracks; ++j)
    {
        // One track's row: its marks, number and cells, inside a clip around the row.
        const juce::Graphics::ScopedSaveState saved (g);
        // The clip is 26 px high for a 15 px row, so halos and selection outlines that spill over
        // are not cut. It starts at x = 0 to include the mute or solo bar at the left.
        g.reduceClipRegion (0, j * 15 + 61, 282, 26);
        // Solo is ignored on a muted track, so a row shows one state at most.
        const bool muted = m.muted[(size_t) j] != 0, soloed = ! muted && m.soloed[(size_t) j] != 0;
        if (muted || soloed)
        {
            const auto colour = muted ? mutedColour : stepEditColour;
            g.setColour (colour.withAlpha (muted ? 0.075f : 0.06f));
            g.fillRoundedRectangle (27.0f, (float) (j * 15 + 65), 248.0f, 15.0f, 2.0f);
            g.setColour (colour.withAlpha (0.78f));
            g.fillRoundedRectangle (3.0f, (float) (j * 15 + 68), 3.0f, 9.0f, 1.5f);
        }
        const auto numberColour = muted ? juce::Colour (0xffef8d87) : soloed ? juce::Colour (0xff83dff2) : caption;
        g.setColour (numberColour.withAlpha (j == m.selectedTrack ? 0.95f : 0.48f));
        g.drawText (twoDigits (j + 1), 7, j * 15 + 67, 18, 12, juce::Justification::centredRight, true);

        for (int k = 0; k < sequencerSteps; ++k)
        {
            const auto c = stepCellBounds (j, k).toFloat();
            drawCell (g, c, m.cells[(size_t) j][(size_t) k]);
            // Selection is tested before hover, so the selected cell keeps its own outline under
            // the pointer. Hovered cells are numbered track * 16 + step: 35 is track 2, step 3.
            if (j == m.selectedTrack && k == m.selectedStep)
            {
                g.setColour (stepEditColour);
                g.drawRect (c.expanded (2.0f), 1.5f);
            }
            else if (j * 16 + k == m.hoveredCell)
            {
                g.setColour (juce::Colour (0xffb7efff).withAlpha (0.82f));
                g.drawRect (c.expanded (1.5f), 1.2f);
            }
            // The start marker appears in the selected row alone, and is drawn after the cell and
            // its outline so that neither covers it.
            if (j == m.selectedTrack && k == m.selectedTrackStart)
            {
                g.setColour (juce::Colour (0xffffc75e));
                g.fillRoundedRectangle (c.getX() + 1.0f, c.getBottom() - 3.2f, c.getWidth() - 2.0f, 2.2f, 0.8f);
            }
        }
    }

    for (int k = 0; k < sequencerSteps; ++k)
    {
        // The numbers are drawn after the row loop, free of its clips: the last row's clip ends at
        // 312, which would cut text reaching down to 318.
        g.setColour (caption.withAlpha (k == m.selectedStep ? 0.92f : 0.46f));
        g.drawText (twoDigits (k + 1), stepCellBounds (0, k).getX() - 2, 306, 17, 12, juce::Justification::centred,
                    true);
    }
}

void paintSequencerCaptionsAndBay (juce::Graphics& g, const SequencerPaintModel& m, juce::Colour caption,
                                   const std::array<juce::Rectangle<int>, 12>& knobBounds, int w,
                                   const std::vector<SequencerJackView>& jacks)
{
    struct Caption
    {
        const char* text;
        // dx and dy are offsets from the knob's top left corner, dw is added to its width and h is
        // the text height. A dx of -8 with a dw of 16 widens the field by 8 px on both sides and
        // keeps it centred.
        int dx, dy, dw, h;
    };
    // In the knobs' creation order; the start caption names the selected track's start.
    const Caption captions[12] = {
        { "PITCH", 0, -13, 0, 12 },   { "GATE %", 0, -13, 0, 12 },       { "TRACK LENGTH", -8, -13, 16, 12 },
        { "", 0, -13, 0, 12 },        { "VELOCITY", 0, -12, 0, 11 },     { "PROB %", 0, -12, 0, 11 },
        { "RATCHET", 0, -12, 0, 11 }, { "DIV", 0, -12, 0, 11 },          { "TIMING", 0, -12, 0, 11 },
        { "MOD CV", 0, -12, 0, 11 },  { "PAT REPEAT", -6, -13, 12, 12 }, { "CHAIN LENGTH", -8, -13, 16, 12 },
    };
    const auto font = editorFont (10.0f, true);
    for (size_t k = 0; k < 12; ++k)
    {
        const auto b = knobBounds[k];
        const auto& c = captions[k];
        // Entry 3 is left blank in the table because its text depends on the model: start index 4
        // reads "START 05". The index must stay in step with the knob order.
        const juce::String text = k == 3 ? "START " + twoDigits (m.selectedTrackStart + 1) : juce::String (c.text);
        g.setColour (caption.withAlpha (0.82f));
        g.setFont (font);
        g.drawText (text, b.getX() + c.dx, b.getY() + c.dy, b.getWidth() + c.dw, c.h, juce::Justification::centred,
                    true);
        if (k != 3)
            continue;

        // The start strip under the invisible start knob.
        const auto strip = b.toFloat();
        // This state lasts for one pass of the loop, so the strip's clip does not affect the
        // captions that follow.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (strip.expanded (3.0f).getSmallestIntegerContainer());
        g.setColour (juce::Colour (0xff0b1112));
        g.fillRoundedRectangle (strip, 2.5f);
        g.setColour (juce::Colour (0xff63726d));
        g.drawRoundedRectangle (strip, 2.5f, 1.0f);
        const float cw = strip.getWidth() / 16.0f;
        for (int l = 0; l < 16; ++l)
        {
            // The same wrapping window as for the grid cells. Start 12 with length 6 lights
            // segments 12 to 15, 0 and 1; segment 2 gives 6 and stays dark.
            const bool inside = (l - m.selectedTrackStart + 16) % 16 < m.selectedTrackLength;
            // The start segment is tested first because it is also inside the window. Its colour
            // matches the start marker in the grid.
            g.setColour (juce::Colour (l == m.selectedTrackStart ? 0xffffc75e : inside ? 0xff6ea781 : 0xff24302d));
            g.fillRoundedRectangle (strip.getX() + (float) l * cw + 1.2f, strip.getY() + 4.0f, cw - 2.0f,
                                    strip.getHeight() - 8.0f, 1.2f);
        }
    }

    // The output bay.
    const auto pitch = portKindColour (PortKind::pitch), gate = portKindColour (PortKind::gate);
    paintWithin (g, { 8.0f, 325.0f, (float) (w - 16), 77.0f },
                 [&]
                 {
                     g.setColour (juce::Colour (0xff071012).withAlpha (0.34f));
                     g.fillRoundedRectangle (8.0f, 325.0f, (float) (w - 16), 77.0f, 4.0f);
                 });
    g.setFont (font);
    g.setColour (pitch.withAlpha (0.76f));
    g.drawFittedText ("PITCH CV", 12, 324, 48, 12, juce::Justification::centredLeft, 1, 1.0f);
    g.setColour (gate.withAlpha (0.76f));
    g.drawFittedText ("GATE", 12, 363, 48, 12, juce::Justification::centredLeft, 1, 1.0f);
    // The columns leave 64 px at the left for the row names and 12 px at the right. With w = 1676,
    // d is 1600, so groupX gives 64, 464, 864, 1264 and 1664.
    const double d = w - 76;
    const auto groupX = [d] (int l) { return 64.0 + l * d / 4.0; };
    for (int l = 0; l < 4; ++l)
    {
        // Shading every second group and ruling a line before all but the first splits the sixteen
        // outputs into fours.
        if (l % 2 == 1)
        {
            g.setColour (caption.withAlpha (0.026f));
            g.fillRect (juce::Rectangle<double> (groupX (l), 325.0, groupX (l + 1) - groupX (l), 80.0).toFloat());
        }
        if (l >= 1)
        {
            g.setColour (caption.withAlpha (0.16f));
            g.drawVerticalLine (juce::roundToInt (groupX (l)), 326.0f, 405.0f);
        }
    }
    for (int i = 0; i < sequencerTracks; ++i)
    {
        // The centre of column i, less half of the 32 px text field. With d = 1600 the first
        // column is centred at 114, so its text starts at 98.
        const int x = juce::roundToInt (64.0 + (i + 0.5) * d / 16.0) - 16;
        g.setColour (pitch.withAlpha (0.85f));
        g.drawText ("P" + twoDigits (i + 1), x, 324, 32, 12, juce::Justification::centred, true);
        g.setColour (gate.withAlpha (0.85f));
        g.drawText ("G" + twoDigits (i + 1), x, 363, 32, 12, juce::Justification::centred, true);
    }

    // Input labels are 16 px wider than the jack on both sides and stay centred over it. Outputs
    // already have their P and G numbers.
    for (const auto& jack : jacks)
        if (! jack.isOutput)
        {
            g.setColour (portKindColour (jack.kind).withAlpha (0.88f));
            g.drawFittedText (jack.label, jack.bounds.getX() - 16, jack.bounds.getY() - 15, jack.bounds.getWidth() + 32,
                              13, juce::Justification::centred, 1, 1.0f);
        }
}

void paintSequencerOutputRings (juce::Graphics& g, int selectedTrack, const std::vector<SequencerJackView>& jacks)
{
    for (const auto& jack : jacks)
    {
        // Outputs 0 to 15 are read as pitch and 16 to 31 as gate, so track 2 rings ports 2 and 18.
        // selectedTrack must be 0 to 15: 16 would match the first gate port as a pitch output.
        if (! jack.isOutput || (jack.portIndex != selectedTrack && jack.portIndex != selectedTrack + 16))
            continue;
        const auto kind = jack.portIndex == selectedTrack ? PortKind::pitch : PortKind::gate;
        g.setColour (portKindColour (kind).withAlpha (0.88f));
        paintWithin (g, jack.bounds.toFloat(), [&] { g.drawEllipse (jack.bounds.toFloat().reduced (0.5f), 1.4f); });
    }
}

} // namespace vemla::orvek
