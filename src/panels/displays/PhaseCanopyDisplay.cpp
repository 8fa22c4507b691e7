/*
 * Builds the phase canopy's information box as a scene. phaseCanopyDisplayInputFor first picks the
 * values, either the engine's cached record or one worked out from the knobs, and the caller then
 * adds the output readings and the two rectangles before makePhaseCanopyDisplay draws from them.
 * The drawing stacks five text lines, a logarithmic frequency plot with one curve for each side, a
 * phase line and three output cells. Nothing is kept between calls, so the scene depends only on
 * what is passed in.
 */
#include "panels/displays/PhaseCanopyDisplay.h"

#include "modules/dsp/PhaserSweep.h"
#include "panels/displays/DisplayTexts.h"
#include "panels/displays/FilterDisplay.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
using Rect = juce::Rectangle<float>;

constexpr double fallbackRate = 48000.0;
constexpr float plotHeight = 62.0f;
constexpr const char* outputNames[] = { "LEFT", "RIGHT", "WET" };


// Indented 14 on the first line, 8 below it.
void canopyTextLine (DisplayScene& scene, juce::Rectangle<int> box, const juce::String& text, int yOffset,
                     float fontHeight, bool bold, juce::uint32 colour)
{
    // The offset itself marks the first line: only a yOffset of 4 gets the wider indent, so moving
    // that line means changing this test too. A box 300 wide leaves 278 for the first line and 284
    // for the others.
    const int indent = yOffset == 4 ? 14 : 8;
    scene.text (text,
                Rect ((float) (box.getX() + indent), (float) (box.getY() + yOffset),
                      (float) (box.getWidth() - indent - 8), 13.0f),
                juce::Colour (colour), fontHeight, bold);
}
} // namespace

// Reads indices 0 to 8, so the array needs at least nine values. Depth is at index 1 and centre at
// index 2, while the fields are filled in another order; check the index when adding a knob.
PhaseCanopySnapshot phaseCanopyFromParameters (const float* p, double processorRate)
{
    PhaseCanopySnapshot s;
    s.rateHz = p[0];
    s.sweepPhase = 0.0f;
    s.centreHz = p[2];
    s.depth = p[1];
    s.span = p[3];
    s.feedback = p[4];
    s.mix = p[5];
    s.stereo = p[6];
    s.level = p[8];
    s.sampleRate = (float) (processorRate > 0.0 ? processorRate : fallbackRate);
    // Rounding comes before the limit, and the limit before the narrowing cast, so a negative or
    // large knob value cannot wrap around: 0.3 rounds to 0 and becomes 1 stage.
    s.stageCount = (std::uint8_t) juce::jlimit (1, 6, roundHalfAway (p[7]));
    // Needs sampleRate set above, because the sweep's ceiling is 0.42 of it: 20160 Hz at 48000.
    // The plot uses the same factor, which keeps these two frequencies and the curves under one
    // limit.
    const auto [left, right] = sweptFrequencyPair (0.0, s.centreHz, s.span, s.depth, s.stereo, 0.42f * s.sampleRate);
    s.leftSweptHz = left;
    s.rightSweptHz = right;
    s.channels = 0;
    s.rightUnconnected = 1;
    // Says only that the fields are filled. Whether the display counts as live is taken from the
    // cache's own flag.
    s.valid = 1;
    return s;
}

PhaseCanopyDisplayInput phaseCanopyDisplayInputFor (const PhaseCanopySnapshot& cache, const float* parameters,
                                                    double processorRate)
{
    PhaseCanopyDisplayInput input;
    // Must look at the cache and not at the chosen values, since the knobs' view also sets valid
    // and would then be labelled as live.
    input.live = cache.valid != 0;
    input.values = input.live ? cache : phaseCanopyFromParameters (parameters, processorRate);
    return input;
}

DisplayScene makePhaseCanopyDisplay (const PhaseCanopyDisplayInput& in)
{
    DisplayScene scene;
    const auto& v = in.values;
    const auto box = in.box;
    constexpr juce::uint32 bright = 0xffa4dec0, quiet = 0xff8aaf9e;

    canopyTextLine (scene, box,
                    in.live ? juce::String (v.rightUnconnected != 0 ? "MONO L>R" : "STEREO") + " / GLOBAL CV1 / "
                                  + juce::String (v.channels) + " CH"
                            : juce::String ("BASE / NO AUDIO"),
                    4, 10.0f, true, bright);
    canopyTextLine (scene, box,
                    fixedText (v.rateHz, 2) + " Hz / " + juce::String (v.stageCount) + " STAGES"
                        + (v.crossfadeActive != 0 ? " >" : "") + " / FDBK " + fixedText (v.feedback, 2),
                    20, 12.0f, true, bright);
    canopyTextLine (scene, box,
                    "LEFT " + formatFrequencyShort (v.leftSweptHz) + " / RIGHT " + formatFrequencyShort (v.rightSweptHz)
                        + " Hz",
                    37, 11.0f, false, bright);
    canopyTextLine (scene, box,
                    "DEP " + percentText100 (v.depth) + "% / SPR " + fixedText (v.span, 2) + " oct / MIX " + percentText100 (v.mix)
                        + "% / LVL " + percentText100 (v.level) + "%",
                    52, 10.0f, false, bright);
    canopyTextLine (scene, box, juce::String ("ONE LFO CYCLE / TUNING Hz (LOG)") + (v.resetHigh != 0 ? " / RESET" : ""),
                    67, 10.0f, false, quiet);

    // The 46 on the left leaves room for the scale labels, which end at 41, and the width stops 8
    // short of the box's right edge.
    const Rect plot ((float) box.getX() + 46.0f, (float) box.getY() + 85.0f, (float) box.getWidth() - 54.0f, plotHeight);
    scene.fillRect (plot, juce::Colour (0xff0b1b17));
    const float upper = 0.42f * v.sampleRate;
    // Octaves shown on each side of the centre. Span 2 at depth 0.5 gives 1.15, so a 1000 Hz
    // centre shows about 451 to 2219 Hz. At depth 0 the floor of 0.5 still gives a window one
    // octave high, where 0.15 would magnify a flat line.
    const double e = std::max ((double) v.span * v.depth + 0.15, 0.5);
    const double lowF = std::max (v.centreHz * std::exp2 (-e), 20.0);
    const double highF = std::min (v.centreHz * std::exp2 (e), (double) upper);
    // Equal frequency ratios take equal heights: lowF sits on the bottom edge, highF on the top,
    // and their geometric mean 31 above the bottom.
    const auto yOf = [&] (double f)
    { return (float) (plot.getY() + plotHeight - std::log (f / lowF) / std::log (highF / lowF) * plotHeight); };

    for (int side = 0; side < 2; ++side)
    {
        const juce::Colour colour (filterCurveColours[(size_t) side]);
        std::vector<juce::Point<float>> points;
        // The loop includes 128 so that the last point is phase 1 and the curve reaches the right
        // edge; point 32 is a quarter of the cycle.
        for (int i = 0; i <= 128; ++i)
        {
            // The module's own sweep: the right side runs half a cycle times stereo later.
            const auto [left, right] = sweptFrequencyPair (i / 128.0, v.centreHz, v.span, v.depth, v.stereo, upper);
            points.emplace_back (plot.getX() + (float) i * plot.getWidth() / 128.0f, yOf (side == 0 ? left : right));
        }
        scene.strokePath (std::move (points), 1.3f, colour);
        // The dot takes its height from the record's own swept frequency, not from the curve's
        // points. A phase of 0.25 puts it a quarter of the way across.
        const float dotX = plot.getX() + plot.getWidth() * v.sweepPhase;
        const float dotY = yOf (side == 0 ? v.leftSweptHz : v.rightSweptHz);
        scene.fillEllipse (Rect (dotX - 2.5f, dotY - 2.5f, 5.0f, 5.0f), colour);
    }
    // The line is one unit wide, so its x is rounded to a whole coordinate to stay sharp, while
    // the dots keep their fractional position.
    if (plot.getHeight() > 0.0f)
        scene.fillRect (Rect ((float) juce::roundToInt (plot.getX() + plot.getWidth() * v.sweepPhase), plot.getY(), 1.0f,
                              plot.getHeight()),
                        juce::Colour (0x59ffffff));

    const juce::Colour scale (quiet);
    scene.text (frequencyScaleLabel (highF), Rect ((float) box.getX() + 3.0f, (float) juce::roundToInt (plot.getY()), 38.0f, 12.0f),
                scale, 10.0f, false, juce::Justification::centredRight);
    // The 12 taken off is the label's height, so its lower edge meets the bottom of the plot.
    scene.text (frequencyScaleLabel (lowF),
                Rect ((float) box.getX() + 3.0f, (float) (juce::roundToInt (plot.getY() + plotHeight) - 12), 38.0f, 12.0f),
                scale, 10.0f, false, juce::Justification::centredRight);
    canopyTextLine (scene, box, "LEFT / RIGHT / PHASE " + percentText100 (v.sweepPhase) + "%", 158, 10.0f, false, quiet);

    const auto ob = in.outputBounds;
    scene.fillRoundedRect (ob.toFloat(), 2.0f, juce::Colour (0xff06120f));
    for (int i = 0; i < 3; ++i)
    {
        // Multiplying before dividing keeps rounding from adding up across the cells. An output
        // box 300 wide gives offsets 6, 106 and 206, each cell 88 wide.
        const int x = ob.getX() + 6 + (ob.getWidth() * i) / 3, w = ob.getWidth() / 3 - 12;
        // The first two colours are those of the curves above, so the LEFT and RIGHT cells match
        // their sides.
        const juce::Colour colour (filterCurveColours[(size_t) i]);
        const auto& reading = in.outputs[(size_t) i];
        scene.text (juce::String (outputNames[i]) + " " + voltageText (reading),
                    Rect ((float) x, (float) ob.getY() + 3.0f, (float) w, 12.0f), colour, 10.0f, false);
        // An output with no channels shows an empty bar whatever its volts hold. Otherwise the bar
        // follows the size and ignores the sign, full at 10 V: -5 V fills 44 of 88.
        const float volts = reading.channels > 0 ? reading.volts : 0.0f;
        scene.fillRect (Rect ((float) x, (float) ob.getY() + 21.0f, (float) w, 6.0f), juce::Colour (0xff193129));
        scene.fillRect (Rect ((float) x, (float) ob.getY() + 21.0f,
                              (float) juce::roundToInt ((float) w * juce::jlimit (0.0f, 1.0f, 0.1f * std::abs (volts))),
                              6.0f),
                        colour);
    }
    return scene;
}

} // namespace vemla::orvek
