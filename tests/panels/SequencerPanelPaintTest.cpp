/*
 * Checks the sequencer panel in two stages: first the paint model worked out from a bank, a
 * selection and the playing steps, then the pixels that the paint functions draw. Each test edits
 * its own default bank before building the model, and the playing steps start from the shared
 * all-stopped array. Colours and lamp texts are compared exactly in the model, whereas painted
 * results are probed at single points. Tracks and steps are counted from 0 in the calls and from 1
 * in the texts.
 */
#include "panels/painting/SequencerPanelPaint.h"

#include <gtest/gtest.h>

namespace vemla::orvek
{
namespace
{
// One playing step per track, with -1 for none. The fill matters: a zeroed array would mean that
// the first step of each track is playing.
constexpr std::array<int, sequencerTracks> stopped = []
{
    std::array<int, sequencerTracks> a{};
    a.fill (-1);
    return a;
}();

TEST (SequencerPanelPaint, CellColoursForGatePlayingSkipAndWindow)
{
    auto bank = makeDefaultSequencerBank(); // track 1 gated at steps 1, 5, 9, 13
    auto& pattern = bank.patterns[0];
    pattern.steps[0][2].skip = 1;
    // The window wraps past the last step: eight steps from 12 cover 12 to 15 and then 0 to 3, so
    // step 4 is the first one outside.
    pattern.tracks[1].start = 12;
    pattern.tracks[1].length = 8;
    pattern.steps[1][13].gate = 1;
    pattern.steps[1][6].gate = 1;
    auto playing = stopped;
    playing[0] = 4;
    playing[1] = 2;
    // The selection at track 5, step 5 stays clear of the cells checked below, since being
    // selected can change a cell's colour.
    const auto m = makeSequencerPaintModel (bank, 5, 5, -1, 1.0f, playing);

    struct Case
    {
        int track, step;
        juce::uint32 colour;
    };
    const Case cases[] = {
        { 0, 0, 0xff6ee69a },                        // gated
        { 0, 1, 0xff172a25 },                        // rest
        { 0, 2, 0xff6a332f },                        // skipped
        { 0, 4, 0xffffc75e },                        // playing a gate
        { 1, 2, 0xff66512b },                        // playing a rest
        { 1, 13, 0xff6ee69a },                       // inside the window 12..15, 0..3
        { 1, 3, 0xff172a25 },  { 1, 4, 0xff0d1715 }, // outside it
        { 1, 6, 0xff304b3a },                        // a gate outside it
    };
    for (const auto& c : cases)
        EXPECT_EQ (m.cells[(size_t) c.track][(size_t) c.step].colour, juce::Colour (c.colour))
            << c.track << " " << c.step;

    // A stopped sequencer highlights no cell.
    const auto still = makeSequencerPaintModel (bank, 0, 0, -1, 1.0f, stopped);
    for (const auto& row : still.cells)
        for (const auto& cell : row)
            EXPECT_FALSE (cell.playing);
}

TEST (SequencerPanelPaint, MutedTracksDimAllButTheSelectedAndPlayingCells)
{
    // Steps 0, 4 and 8 of track 0 are all gated by default, so their colours differ here only
    // through muting, selection and playing.
    auto bank = makeDefaultSequencerBank();
    bank.patterns[0].tracks[0].mute = 1;
    auto playing = stopped;
    playing[0] = 8;
    const auto m = makeSequencerPaintModel (bank, 0, 4, -1, 1.0f, playing);
    const juce::Colour gated (0xff6ee69a);
    EXPECT_EQ (m.cells[0][4].colour, gated) << "selected";
    // The expected shade is derived with the same two operations in a fixed order, because a
    // juce::Colour holds 8-bit channels and rounds after each one.
    EXPECT_EQ (m.cells[0][0].colour, gated.withMultipliedSaturation (0.55f).darker (0.18f));
    EXPECT_EQ (m.cells[0][8].colour, juce::Colour (0xffffc75e)) << "playing";
    EXPECT_EQ (m.trackLampText, "T01 MUTED");
    EXPECT_EQ (m.trackLampColour, juce::Colour (0xffef665f));
}

TEST (SequencerPanelPaint, LampsAndSource)
{
    auto bank = makeDefaultSequencerBank();
    bank.patterns[0].steps[2][10].skip = 1;
    bank.patterns[0].tracks[3].solo = 1;
    struct Case
    {
        int track, step;
        const char* stepText;
        bool on;
        const char* trackText;
    };
    // A skipped step lights its lamp although it has no gate; a rest leaves it off. The track lamp
    // says SELECTED when the track is neither muted nor soloed.
    const Case cases[] = {
        { 0, 0, "T01 S01 ON", true, "T01 SELECTED" },
        { 0, 1, "T01 S02 REST", false, "T01 SELECTED" },
        { 2, 10, "T03 S11 SKIP", true, "T03 SELECTED" },
        { 3, 15, "T04 S16 REST", false, "T04 SOLO" },
    };
    for (const auto& c : cases)
    {
        // The fifth argument picks the source: 0 gives the MIDI source here, and 1 in the last
        // check does not.
        const auto m = makeSequencerPaintModel (bank, c.track, c.step, -1, 0.0f, stopped);
        EXPECT_EQ (m.stepLampText, c.stepText);
        EXPECT_EQ (m.stepLampOn, c.on);
        EXPECT_EQ (m.trackLampText, c.trackText);
        EXPECT_TRUE (m.midiSource);
    }
    EXPECT_EQ (makeSequencerPaintModel (bank, 2, 10, -1, 1.0f, stopped).stepLampColour, juce::Colour (0xffe38662));
    EXPECT_FALSE (makeSequencerPaintModel (bank, 0, 0, -1, 1.0f, stopped).midiSource);
}

TEST (SequencerPanelPaint, PaintsWithoutFault)
{
    juce::Image image (juce::Image::ARGB, 1660, 410, true);
    juce::Graphics g (image);
    auto bank = makeDefaultSequencerBank();
    bank.patterns[0].tracks[2].mute = 1;
    auto playing = stopped;
    playing[0] = 0;
    paintSequencerPanel (g, makeSequencerPaintModel (bank, 0, 0, 17, 1.0f, playing), juce::Colours::white, true);
    // The playing gate's cell is amber at its centre.
    const auto centre = image.getPixelAt (31 + 6, 68 + 6);
    // The limits allow for blending yet still tell amber (255, 199, 94) from the plain gate green
    // (110, 230, 154), which would fail on red and on blue.
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_GT (centre.getGreen(), 150);
    EXPECT_LT (centre.getBlue(), 140);
}

TEST (SequencerPanelPaint, StartStripBayAndRings)
{
    juce::Image image (juce::Image::ARGB, 1660, 410, true);
    juce::Graphics g (image);
    auto bank = makeDefaultSequencerBank();
    bank.patterns[0].tracks[1].start = 12;
    bank.patterns[0].tracks[1].length = 8;
    const auto m = makeSequencerPaintModel (bank, 1, 0, -1, 1.0f, stopped);
    std::array<juce::Rectangle<int>, 12> knobs{};
    // Entry 3 is the knob whose area carries the start strip; the other rectangles stay empty. 160
    // px over 16 steps makes 10 px each, so the centre of step 12 is at x = 872 + 120 + 5 = 997.
    knobs[3] = { 872, 200, 160, 20 }; // 10 px per start cell
    const std::vector<SequencerJackView> jacks = {
        { { 100, 340, 30, 30 }, 1, true, PortKind::pitch, "P02" },
        { { 200, 340, 30, 30 }, 17, true, PortKind::gate, "G02" },
        { { 300, 340, 30, 30 }, 2, true, PortKind::pitch, "P03" },
    };
    paintSequencerCaptionsAndBay (g, m, juce::Colours::white, knobs, 1664, jacks);
    const auto cellCentre = [&image] (int l) { return image.getPixelAt (872 + l * 10 + 5, 210); };
    EXPECT_EQ (cellCentre (12), juce::Colour (0xffffc75e)) << "the start";
    EXPECT_EQ (cellCentre (2), juce::Colour (0xff6ea781)) << "inside the window";
    EXPECT_EQ (cellCentre (6), juce::Colour (0xff24302d)) << "outside it";

    // A fresh transparent image, so that any alpha found in it was drawn by the rings and not by
    // the bay painted before.
    juce::Image rings (juce::Image::ARGB, 400, 400, true);
    juce::Graphics r (rings);
    paintSequencerOutputRings (r, 1, jacks);
    // The probes sit on the left edge of each jack at half its height (340 + 15). Track 1 owns
    // pitch port 1 and gate port 17, so both get a ring, while pitch port 2 belongs to the next
    // track.
    EXPECT_GT (rings.getPixelAt (100, 355).getAlpha(), 0) << "pitch ring";
    EXPECT_GT (rings.getPixelAt (200, 355).getAlpha(), 0) << "gate ring";
    EXPECT_EQ (rings.getPixelAt (300, 355).getAlpha(), 0) << "another track";
}

} // namespace
} // namespace vemla::orvek
