/*
 * Turns envelope readings and knob values into scenes for two displays. makeEnvelopeDisplay splits
 * its box into one, two or four columns with texts and a level bar, and gives the impulse terrain
 * a header and graphs as well. makeCurveDisplay draws four contours computed from the knobs
 * through curveAtelierContour and prints the output voltages above them. Both read their input by
 * fixed parameter indices, so the array must be long enough for the module type.
 */
#include "panels/displays/EnvelopeDisplays.h"

#include "editor/KnobValueText.h"
#include "modules/dsp/GrainWindows.h"
#include "panels/displays/DisplayTexts.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
using Rect = juce::Rectangle<float>;

constexpr juce::uint32 valueColour = 0xffc2e4d4, barBackground = 0xff203c34;
constexpr const char* terrainModes[] = { "TRIGGER", "LOOP", "DRONE" };


// Writes the three header lines into the left strip of the box, which is a pixels wide.
void impulseTerrainHeader (DisplayScene& scene, const EnvelopeDisplayInput& in, int a)
{
    const auto* p = in.parameters;
    const int x = in.box.getX(), y = in.box.getY();
    // Without a channel the readout is not used and the pitch comes from the knobs: p[1] counts in
    // cents, so p[0] = 110 with p[1] = 1200 gives 220 Hz.
    const float f = in.envelopes[0].channels >= 1 ? in.readout : p[0] * std::exp2 (p[1] / 1200.0f);
    // Rounding and clamping keep the index inside terrainModes; 1.5 selects "DRONE".
    const int mode = juce::jlimit (0, 2, roundHalfAway (p[17]));
    const int w = std::max (0, a - 16);
    const juce::Colour colour (0xffb9edcc);
    scene.text (fixedText (f, f < 100.0f ? 2 : 1) + " Hz / " + terrainModes[mode], sceneRect (x + 8, y + 4, w, 14), colour,
                12.0f, true);
    scene.text ("BASE AMP " + formatSeconds (p[4]) + " / TONE " + formatSeconds (p[7]), sceneRect (x + 8, y + 21, w, 12),
                colour, 10.0f, false);
    scene.text ("BASE WIDTH " + juce::String (juce::roundToInt (100.0f * p[13])) + "%", sceneRect (x + 8, y + 36, w, 11),
                juce::Colour (0xff88b4a4), 10.0f, false);
}

juce::String columnPrefix (ModuleType type, int column)
{
    if (type == ModuleType::adsr)
        return {};
    if (type == ModuleType::impulseTerrain)
        return column == 0 ? "AMP " : "TONE ";
    return juce::String::charToString ((juce::juce_wchar) ('A' + column)) + " ";
}

// Draws a rise and fall over the unit range with a marker at the current position. The marker's
// height comes from the record (t.e) and not from the drawn curve, so the dot need not lie on the
// line.
void terrainGraph (DisplayScene& scene, const TerrainDisplay& t, juce::Colour stageColour, int gx, int gy, int gbw,
                   int gbh)
{
    scene.fillRoundedRect (sceneRect (gx, gy, gbw, gbh), 2.0f, juce::Colour (0xff0c201a));
    if (! t.valid)
    {
        scene.text ("NO AUDIO SNAPSHOT", sceneRect (gx, gy, gbw, gbh), juce::Colour (0xff79988d), 10.0f, false,
                    juce::Justification::centred);
        return;
    }
    // Fields: position, rise, curve, level, current.
    const float ix = (float) gx + 3.0f, iw = (float) std::max (0, gbw - 6), top = (float) gy + 2.0f;
    const float ih = (float) std::max (0, gbh - 4), bottom = top + ih;
    // The rise share stays within 0.01 to 0.8, so neither division below can be by zero. The
    // exponent is 1 for a curve of 0, 4 for 1 and 0.25 for -1.
    const float r = juce::jlimit (0.01f, 0.8f, t.b), k = std::exp2 (2.0f * t.c);
    std::vector<juce::Point<float>> points;
    for (int j = 0; j <= 96; ++j)
    {
        const float u = (float) j / 96.0f;
        // With r = 0.25, u = 0.625 lies on the fall and gives 0.375 / 0.75 = 0.5; an exponent of 4
        // then bends that to 0.0625 before the level scales it.
        const float v = u < r ? u / r : (1.0f - u) / (1.0f - r);
        points.emplace_back (ix + iw * u, bottom - ih * std::pow (juce::jlimit (0.0f, 1.0f, v), k) * t.d);
    }
    scene.strokePath (std::move (points), 1.1f, juce::Colour (0xff7eae9e));
    const float px = ix + iw * t.a, py = bottom - ih * t.e;
    if (bottom > top)
        scene.fillRect (Rect ((float) juce::roundToInt (px), top, 1.0f, bottom - top), stageColour);
    scene.fillEllipse (Rect (px - 2.2f, py - 2.2f, 4.4f, 4.4f), stageColour);
}

// 10 V fills the bar. Negative voltages leave it empty and higher ones stay at full width.
void levelBar (DisplayScene& scene, float x, float y, float w, float h, float corner, float volts, juce::Colour c)
{
    scene.fillRoundedRect (Rect (x, y, w, h), corner, juce::Colour (barBackground));
    scene.fillRoundedRect (Rect (x, y, w * juce::jlimit (0.0f, 1.0f, volts / 10.0f), h), corner, c);
}
} // namespace

EnvelopeStageLook envelopeStageLook (int stage) noexcept
{
    // The order of the entries is the stage number. The clamp also turns a negative stage into
    // "IDLE".
    constexpr EnvelopeStageLook looks[] = { { "IDLE", 0xff79988d },
                                            { "ATTACK", 0xffe6c178 },
                                            { "DECAY", 0xff87cde5 },
                                            { "SUSTAIN", 0xff8fe0b1 },
                                            { "RELEASE", 0xffc4a7e2 } };
    return looks[juce::jlimit (0, 4, stage)];
}

// Lays out the columns from left to right. The terrain header first takes up to 200 pixels, and
// the columns share what is left of the box.
DisplayScene makeEnvelopeDisplay (const EnvelopeDisplayInput& in)
{
    DisplayScene scene;
    auto box = in.box;
    const int y = box.getY(), h = box.getHeight();
    const bool terrain = in.type == ModuleType::impulseTerrain;
    if (terrain)
    {
        const int a = std::min (box.getWidth(), 200);
        impulseTerrainHeader (scene, in, a);
        box = { box.getX() + a, y, box.getWidth() - a, h };
    }

    const int n = in.type == ModuleType::adsr ? 1 : terrain ? 2 : 4;
    // Whole pixels per column; any remainder stays unused at the right edge.
    const int cw = box.getWidth() / n;
    for (int i = 0; i < n; ++i)
    {
        const int cx = box.getX() + 8 + i * cw;
        const auto& e = in.envelopes[(size_t) i];
        const auto look = envelopeStageLook (e.stage);
        const juce::Colour stageColour (look.colour);

        // The column has 8 pixels of margin on each side and the channel count takes 30 on the
        // right. A column 100 wide leaves 54 for the stage label; a narrow one drops the label and
        // keeps the count.
        const int lw = cw - 16 < 30 ? 0 : cw - 46;
        if (lw > 0)
            scene.text (columnPrefix (in.type, i) + "CH1 / " + look.name, sceneRect (cx, y + 4, lw, 12), stageColour, 10.0f,
                        true);
        const int cc = std::min (cw - 16, 30);
        scene.text (e.channels == 0 ? juce::String ("-- CH") : juce::String (e.channels) + " CH",
                    sceneRect (cx + cw - 16 - cc, y + 4, cc, 12), stageColour, 10.0f, true,
                    juce::Justification::centredRight);

        if (! terrain)
        {
            const int half = (cw - 16) / 2;
            scene.text ("ENV " + voltageText (e.outputA, e.channels), sceneRect (cx, y + 20, cw - 16 - half, 13),
                        juce::Colour (valueColour), 10.0f, false);
            scene.text ((in.type == ModuleType::transientQuartet ? "OUT " : "INV ") + voltageText (e.outputB, e.channels),
                        sceneRect (cx + cw - 16 - half, y + 20, half, 13), juce::Colour (valueColour), 10.0f, false,
                        juce::Justification::centredRight);
            // The bar starts 11 above the bottom and the voltage line ends at y + 33. At the
            // smallest height allowed, 48, the bar begins at y + 37 and so clears the text.
            if (h > 47)
                levelBar (scene, (float) cx, (float) (y + h - 11), (float) (cw - 16), 4.0f, 1.5f, e.outputA,
                          stageColour);
            continue;
        }

        // The graph gets five ninths of the column's inner width and the texts the rest, less a
        // gap of 8. A column of 196 gives (980 - 80) / 9 = 100 for the graph and 72 for the texts.
        const int gw = std::min (cw - 16, (5 * cw - 80) / 9);
        const int tw = std::max (0, cw - 24 - gw);
        scene.text ("ENV " + voltageText (e.outputA, e.channels), sceneRect (cx, y + 18, tw, 12), juce::Colour (valueColour),
                    10.0f, false);
        scene.text ((i == 0 ? "LEFT " : "RIGHT ") + voltageText (e.outputB, e.channels), sceneRect (cx, y + 31, tw, 12),
                    juce::Colour (valueColour), 10.0f, false);
        levelBar (scene, (float) cx, (float) (y + std::max (15, h - 7)), (float) tw, 3.0f, 1.0f, e.outputA,
                  stageColour);
        terrainGraph (scene, in.terrains[(size_t) i], stageColour, cx + cw - gw - 14, y + 19, std::max (0, gw - 4),
                      std::max (0, h - 24));
    }
    return scene;
}

// Applies warp to the position, blends two neighbouring window shapes, then applies bend to the
// height. The order matters, as both are power curves on different axes.
float curveAtelierContour (float u, float shape, float warp, float bend) noexcept
{
    // Both ends are forced to 0, whatever value the window shapes have there.
    if (u <= 0.0f || u >= 1.0f)
        return 0.0f;
    // Warp 0 leaves u alone; warp 1 raises it to the fourth power, so 0.5 becomes 0.0625.
    const float uw = std::pow (u, std::exp2 (2.0f * juce::jlimit (-1.0f, 1.0f, warp)));
    const float q = juce::jlimit (0.0f, 7.0f, shape);
    // Stopping at 6 keeps i0 + 1 a valid shape. A shape of 7 becomes i0 = 6 with fr = 1, which is
    // wholly the last window, and 2.25 mixes three quarters of window 2 with a quarter of window
    // 3.
    const int i0 = std::min ((int) q, 6);
    const float fr = q - (float) i0;
    const float g = grainWindowShape (uw, i0) * (1.0f - fr) + grainWindowShape (uw, i0 + 1) * fr;
    return std::pow (juce::jlimit (0.0f, 1.0f, g), std::exp2 (2.0f * juce::jlimit (-1.0f, 1.0f, bend)));
}

DisplayScene makeCurveDisplay (const CurveDisplayInput& in)
{
    DisplayScene scene;
    for (int i = 0; i < 4; ++i)
    {
        const auto b = in.bounds[(size_t) i];
        const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        // Each function owns six consecutive parameters, so the third starts at index 12; the
        // first five of each block are read here.
        const float* p = in.parameters + 6 * i;
        scene.fillRoundedRect (b.toFloat(), 4.0f, juce::Colour (0xff081310));
        scene.outlineRoundedRect (b.toFloat(), 4.0f, 1.0f, juce::Colour (0xff627a70));

        const auto& reading = in.outputs[(size_t) i];
        const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        scene.text (letter + " BASE  " + formatSeconds (p[0]) + "    "
                        + (reading.channels >= 1 ? fixedText (reading.volts, 2) + " V" : juce::String ("IDLE")),
                    sceneRect (x + 8, y + 4, std::max (0, w - 16), 13), juce::Colour (0xffc6e3cf), 10.0f, true);

        // The text row takes 16 pixels if there is room. With h = 80, m is 68, the graph is 52
        // high and runs from y + 22 to y + 74, 6 above the lower edge.
        const int gx = x + 8, gw = std::max (0, w - 16), m = std::max (0, h - 12), t = std::min (m, 16);
        const int top = y + 6 + t, gh = m - t, bottom = top + gh;
        std::vector<juce::Point<float>> points;
        for (int s = 0; s <= 128; ++s)
        {
            const float u = (float) s / 128.0f;
            const float c = curveAtelierContour (u, p[1], p[2], p[3]);
            // p[4] is a level where 10 reaches the full graph height, so 5 peaks at half of it.
            points.emplace_back ((float) gx + (float) gw * u, (float) bottom - (float) gh * c * p[4] * 0.1f);
        }
        scene.strokePath (std::move (points), 1.5f, juce::Colour (0xff8ed9b8));
    }
    return scene;
}

} // namespace vemla::orvek
