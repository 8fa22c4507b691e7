/*
 * Builds two separate scenes: a readout of outputs or stereo levels, and a sample panel with its
 * waveform. makeOutputReadout fits its content to the box: under 28 pixels high it gives at most
 * knob texts, from 28 to 59 a single summary line, and from 60 a grid of outputs or a pair of
 * meters above the summary. The sample panel sets aside strips for its two text lines before it
 * scales the waveform. Both return drawing commands and leave the painting to their caller.
 */
#include "panels/displays/OutputReadout.h"

#include "editor/EditorFonts.h"
#include "editor/PanelSkin.h"
#include "panels/displays/DisplayTexts.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
using Rect = juce::Rectangle<float>;

constexpr float activeMeter = 0.015f;
constexpr juce::uint32 summaryColour = 0xff8fb9ac;


double meterDb (float meter)
{
    // The floor keeps the logarithm finite, so silence reads -100 dB.
    return 20.0 * std::log10 (std::max (meter, 0.00001f));
}

juce::Colour dimmed (juce::Colour c)
{
    // Rounds each channel instead of cutting it off: 134 becomes 74. Alpha is unchanged.
    constexpr float f = 0.5494506f;
    return juce::Colour ((juce::uint8) juce::roundToInt (c.getRed() * f), (juce::uint8) juce::roundToInt (c.getGreen() * f),
                         (juce::uint8) juce::roundToInt (c.getBlue() * f), c.getAlpha());
}

void stereoMeters (DisplayScene& scene, const OutputReadoutInput& in)
{
    const int x = in.box.getX(), y = in.box.getY(), w = in.box.getWidth(), h = in.box.getHeight();
    // The two rows spread out with the height but stay at least 16 pixels apart, so they do not
    // overlap: a height of 60 gives 16 and a height of 100 gives 29.
    const int sp = std::max (16, (h - 42) / 2);
    const float pitch = (float) (w - 36) / 12.0f;
    const float width = std::max (1.0f, pitch - 1.5f);
    for (int r = 0; r < 2; ++r)
    {
        const float meter = r == 0 ? in.leftMeter : in.rightMeter;
        scene.text (r == 0 ? "L" : "R", sceneRect (x + 8, y + 26 + r * sp, 12, 12), juce::Colour (0xffb5dec9), 10.0f, false);
        for (int j = 0; j < 12; ++j)
        {
            const juce::Colour lit (j <= 8 ? 0xff86d9b5 : j <= 10 ? 0xffe5c66b : 0xffed7267);
            // The thresholds climb in 5 dB steps from -55 dB to 0 dB. A meter of 0.5, about -6 dB,
            // lights the first ten segments, and the last one needs a full 1.0.
            const bool on = meter >= std::pow (10.0f, (float) (5 * (j + 1) - 60) / 20.0f);
            scene.fillRoundedRect (Rect ((float) (x + 25) + (float) j * pitch, (float) (y + 27 + r * sp), width, 10.0f),
                                   1.0f, on ? lit : dimmed (lit));
        }
    }
}

void outputCells (DisplayScene& scene, const OutputReadoutInput& in)
{
    const int x = in.box.getX(), y = in.box.getY(), w = in.box.getWidth(), h = in.box.getHeight();
    // Aims at 84 pixels a column, with one to eight columns. A box of 352 by 128 gives 4 columns
    // and 3 rows.
    const int columns = std::min (8, std::max (1, (w - 12) / 84));
    const int rows = std::max (1, (h - 38) / 30);
    const int cw = (w - 16) / columns;
    // Outputs beyond the grid are not drawn, though outputSummaryText still counts them.
    const int shown = std::min ((int) in.outputs.size(), columns * rows);
    for (int i = 0; i < shown; ++i)
    {
        const auto& o = in.outputs[(size_t) i];
        const int cx = x + 8 + (i % columns) * cw, cy = y + 30 * (i / columns);
        const auto kind = portKindColour (o.kind);
        scene.text (o.label, sceneRect (cx, cy + 23, cw - 8, 11), kind.withAlpha ((juce::uint8) 0xe6), 10.0f, false);
        scene.text (o.reading.channels >= 1 ? fixedText (o.reading.volts, 2) + " V" : juce::String ("-- V"),
                    sceneRect (cx, cy + 34, cw - 8, 12), juce::Colour (0xffc0ebd7), 10.0f, false);
        // The dark track goes down first and the level covers it from the left. A meter of 1 fills
        // the track.
        scene.fillRect (sceneRect (cx, cy + 48, cw - 8, 2), juce::Colour (0xff203c34));
        scene.fillRect (sceneRect (cx, cy + 48, juce::roundToInt ((float) (cw - 8) * o.meter), 2),
                        kind.withAlpha ((juce::uint8) 0xd9));
    }
}
} // namespace

juce::String outputSummaryText (const OutputReadoutInput& in)
{
    if (! in.hasOutputs)
        return "L " + fixedText (meterDb (in.leftMeter), 1) + "  R " + fixedText (meterDb (in.rightMeter), 1) + " dB";
    int active = 0, most = 0;
    for (const auto& o : in.outputs)
    {
        // Activity is judged by the meter and the channel figure by the reading, so a silent but
        // connected module can show "0/4 OUT" together with "1 CH".
        active += o.meter > activeMeter ? 1 : 0;
        most = std::max (most, (int) o.reading.channels);
    }
    return juce::String (active) + "/" + juce::String ((int) in.outputs.size()) + " OUT  "
           + (most >= 1 ? juce::String (most) + " CH" : juce::String ("IDLE"));
}

DisplayScene makeOutputReadout (const OutputReadoutInput& in)
{
    DisplayScene scene;
    const int x = in.box.getX(), y = in.box.getY(), w = in.box.getWidth(), h = in.box.getHeight();
    if (w >= 340)
    {
        // Knob texts start 204 pixels in and repeat every 118, so a width of 446 holds two. Texts
        // that do not fit are left out.
        const int columns = std::max (1, (w - 210) / 118);
        for (int t = 0; t < columns && t < (int) in.knobTexts.size(); ++t)
            scene.text (in.knobTexts[(size_t) t], sceneRect (x + 204 + 118 * t, y + 3, 112, 13), juce::Colour (0xff9dcbb9),
                        10.0f, false);
    }
    // Comes after the knob texts so that a low, wide box still shows them.
    if (h < 28)
        return scene;

    const auto summary = outputSummaryText (in);
    const int tw = std::max (0, w - 16);
    if (h >= 60)
    {
        if (in.hasOutputs)
            outputCells (scene, in);
        else
            stereoMeters (scene, in);
        scene.text (summary, sceneRect (x + 8, y + h - 13, tw, 11), juce::Colour (summaryColour), 10.0f, false,
                    juce::Justification::centredRight);
        return scene;
    }

    // The summary takes its measured width plus 4 pixels of slack, but no more than the line. What
    // remains decides whether the first output fits beside it.
    const int sw = std::min (juce::roundToInt (in.labelWidth (summary, editorFont (10.0f))) + 4, tw);
    scene.text (summary, sceneRect (x + 8 + tw - sw, y + h - 13, sw, 11), juce::Colour (summaryColour), 10.0f, false,
                juce::Justification::centredRight);
    const int rw = tw - sw;
    // The first output appears when more than 53 pixels are left, and its label joins the voltage
    // from 100 pixels on.
    if (rw > 53 && in.hasOutputs && ! in.outputs.empty())
    {
        const auto& first = in.outputs.front();
        const auto volts = first.reading.channels >= 1 ? fixedText (first.reading.volts, 2) + " V" : juce::String ("--");
        scene.text ((rw >= 100 ? first.label + " " : juce::String()) + volts, sceneRect (x + 8, y + h - 13, rw, 11),
                    juce::Colour (summaryColour), 10.0f, false);
    }
    return scene;
}

int sampleDisplaySlot (ModuleType type, const float* parameters) noexcept
{
    // The parameters are read for hitConstellation alone, where the rounded knob is held to slots
    // 0 to 7, so 9.2 gives 7. The other types use slot 0.
    return type == ModuleType::hitConstellation ? juce::jlimit (0, 7, roundHalfAway (parameters[0])) : 0;
}

DisplayScene makeSampleDisplay (const SampleDisplayInput& in)
{
    DisplayScene scene;
    const int x = in.bounds.getX(), y = in.bounds.getY(), w = in.bounds.getWidth(), h = in.bounds.getHeight();
    if (w <= 0 || h <= 0)
        return scene;
    scene.fillRoundedRect (in.bounds.toFloat(), 4.0f, juce::Colour (0xff061210));
    scene.outlineRoundedRect (in.bounds.toFloat(), 4.0f, 1.0f, juce::Colour (0xff627d76));

    if (in.overview != nullptr)
    {
        // Takes the text strips off the height in turn, and each step stops at zero for small
        // boxes. A height of 100 leaves m at 86, a top strip of 15 and a waveform 57 pixels high.
        const int m = std::max (0, h - 14), o = std::min (m, 15);
        const int wh = (m - o) - std::min (m - o, 14), u = std::max (0, w - 16);
        const int top = y + 7 + o, mid = top + wh / 2;
        const juce::Colour wave (0xff84dfb9);
        for (int i = 0; i < sampleOverviewPairs; ++i)
        {
            const auto& pair = (*in.overview)[(size_t) i];
            const float hi = juce::jlimit (-1.0f, 1.0f, pair.maximum), lo = juce::jlimit (-1.0f, 1.0f, pair.minimum);
            // Columns whose maximum does not exceed their minimum, such as silence, draw nothing.
            if (hi <= lo)
                continue;
            // Spreads the pairs over the width with index 511 at the right edge. In a narrow box
            // several pairs round to the same column and overlap there.
            const float column = (float) juce::roundToInt ((float) (x + 8) + (float) i * (float) u / 511.0f);
            const float from = (float) mid - (float) wh * hi / 2.0f, to = (float) mid - (float) wh * lo / 2.0f;
            scene.fillRect (Rect (column, from, 1.0f, to - from), wave);
        }
        // Drawn after the waveform so that the position line stays visible. The readout is a
        // fraction of the width, limited to 0 to 1.
        if (in.type == ModuleType::clipCell && wh > 0)
            scene.fillRect (sceneRect (juce::roundToInt ((float) (x + 8) + (float) u * juce::jlimit (0.0f, 1.0f, in.readout)),
                                  top, 1, wh),
                            juce::Colour (0xfff2d6a1));
    }

    const juce::Colour text (0xffb5dec9);
    const auto line = [&] (int ty) { return sceneRect (x + 8, ty, std::max (0, w - 16), 13); };
    // The text goes on last, over the waveform. The name depends on fileName and the lower line on
    // the overview, so a name can appear while the load hint is still shown.
    scene.text (in.fileName.isNotEmpty() ? in.fileName : juce::String ("NO SAMPLE LOADED"), line (y + 5), text, 10.0f,
                true);
    scene.text (in.overview != nullptr ? "WAVEFORM / PLAYBACK" : "LOAD WAV / AIFF / FLAC", line (y + h - 18), text, 10.0f,
                false);
    return scene;
}

} // namespace vemla::orvek
