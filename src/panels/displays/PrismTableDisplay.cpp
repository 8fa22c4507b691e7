/*
 * Draws the prism table's information and output boxes from one record. prismSnapshotShown
 * supplies that record, either the engine's cached one or a copy filled from the knobs, and
 * prismTableDisplay turns it into text, a position pad, two wave curves and output voltages. The
 * copy keeps valid at zero, and the drawing relies on that to print BASE, leave out the live dots
 * and pass zero channels for the voltages. Both steps build their mip inputs through voiceInputs,
 * so the level and the pair read from the bank rest on the same fields.
 */
#include "panels/displays/PrismTableDisplay.h"

#include "panels/displays/DisplayTexts.h"
#include "panels/displays/ModulationEffectDisplays.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 mainColour = 0xff9ed8bd;
constexpr juce::uint32 quadColour = 0xffdaba79;
constexpr juce::uint32 labelColour = 0xff83aa98;
// Half of the 74 high wave area is 37, so a full-scale wave stays about 1.5 inside its edges.
constexpr float waveScale = 35.52f; // 74 x 0.48
// 256 steps and one closing point, which lets the curve end exactly on the right edge.
constexpr int curvePoints = 257;

PrismVoiceInputs voiceInputs (const PrismSnapshot& s)
{
    // Values are matched by position, so this order has to follow PrismVoiceInputs.
    return { s.frequency, s.x, s.y, s.warp, s.edge, s.fmDepth, s.level, s.subLevel, s.sampleRate };
}
} // namespace

// A valid record is returned untouched. Otherwise only the fields the knobs can supply are
// replaced; phases, outputs and channel count stay as the cache holds them.
PrismSnapshot prismSnapshotShown (const PrismSnapshot& cached, const std::array<float, maxParameters>& p,
                                  double sampleRate)
{
    auto s = cached;
    if (s.valid)
        return s;
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // The two pitch values add up in semitones from middle C: a sum of 12 gives about 523.25 Hz.
    // The limits are 1 Hz and 0.45 of the rate, 21600 Hz at 48000.
    s.frequency = (float) std::clamp (261.62558 * std::pow (2.0, (double) (p[0] + p[1]) / 12.0), 1.0, 0.45 * rate);
    s.x = p[2];
    s.y = p[3];
    s.warp = p[4];
    s.edge = p[5];
    s.fmDepth = p[6];
    s.level = p[7];
    s.subLevel = p[8];
    s.sampleRate = (float) rate;
    // Has to come last, because voiceInputs reads the fields set above.
    s.mipLevel = prismMipLevel (voiceInputs (s), rate);
    return s;
}

juce::String displayFrequencyText (double hz)
{
    return hz >= 1000.0 ? fixedText (hz / 1000.0, 2) + " kHz" : fixedText (hz, 1) + " Hz";
}

DisplayScene prismTableDisplay (const PrismSnapshot& s, const PrismWavetableBank& bank, juce::Rectangle<int> info,
                                juce::Rectangle<int> out)
{
    DisplayScene scene;
    const auto line = [&scene] (const juce::String& text, int x, int y, int width, juce::uint32 colour,
                                bool bold = false) {
        scene.text (text, juce::Rectangle<int> (x, y, width, 13).toFloat(), juce::Colour (colour), bold ? 11.0f : 10.0f,
                    bold);
    };
    const bool live = s.valid != 0;
    const int x = info.getX(), y = info.getY(), w = info.getWidth();
    // Worked out once, so both curves and the mip line below describe the same pair of levels.
    const auto read = prismMipPair (voiceInputs (s), s.mipLevel);

    line (juce::String (live ? "LIVE CV1 / " : "BASE / ") + displayFrequencyText (s.frequency) + " / "
              + juce::String (s.channels) + " CH" + (s.syncHigh != 0 ? " / SYNC" : ""),
          x + 14, y + 4, w - 22, mainColour, true);
    line ("X " + fixedText (s.x, 2) + " / Y " + fixedText (s.y, 2) + " / WARP " + fixedText (s.warp, 2) + " / EDGE "
              + fixedText (s.edge, 2),
          x + 8, y + 20, w - 16, mainColour);

    const juce::Rectangle<float> pad ((float) (x + 12), (float) (y + 55), 110.0f, 70.0f);
    scene.fillRect (pad, juce::Colour (0xff0a201b));
    scene.outlineRoundedRect (pad, 0.0f, 1.0f, juce::Colour (0x5983aa98));
    line ("SINE", x + 12, y + 40, 55, labelColour);
    line ("RAMP", x + 80, y + 40, 45, labelColour);
    line ("HOLLOW", x + 12, y + 128, 55, labelColour);
    line ("SPARSE", x + 77, y + 128, 48, labelColour);
    // Subtracting 3 centres the dot on its position. Y grows downwards, so 0 lies on the SINE and
    // RAMP edge; x 0.5 with y 0.25 lands 55 across and 17.5 down.
    scene.fillEllipse ({ pad.getX() + 110.0f * s.x - 3.0f, pad.getY() + 70.0f * s.y - 3.0f, 6.0f, 6.0f },
                       juce::Colour (quadColour));

    const float x0 = (float) (x + 144);
    const float top = (float) (y + 53);
    const float width = (float) (w - 156);
    const float centre = (float) (y + 90);
    scene.fillRect ({ x0, top, width, 74.0f }, juce::Colour (0xff071a14));
    line ("MAIN", x + 144, y + 38, 50, mainColour);
    line ("QUAD", x + 198, y + 38, 50, quadColour);

    // QUAD is the same cycle read a quarter later. Its phase runs up to 1.25, so the bank's reader
    // has to accept phases past 1.
    for (const auto& [offset, colour] : { std::pair{ 0.0, mainColour }, std::pair{ 0.25, quadColour } })
    {
        std::vector<juce::Point<float>> curve;
        curve.reserve (curvePoints);
        for (int i = 0; i < curvePoints; ++i)
        {
            const double p = i / 256.0;
            // Level is applied before the limit, so a level that pushes the wave past full scale
            // flattens its peaks instead of drawing outside the area.
            const float v = std::clamp (readPrismWavetable (bank, read, p + offset) * s.level, -1.0f, 1.0f);
            curve.emplace_back (x0 + (float) p * width, centre - waveScale * v);
        }
        scene.strokePath (std::move (curve), 1.25f, juce::Colour (colour));
    }

    const float cursorX = x0 + (float) s.mainPhase * width;
    scene.fillRect ({ (float) std::nearbyint (cursorX), top, 1.0f, 74.0f }, juce::Colour (0xa683aa98));
    // Without a live record there are no output voltages to place. The curves' full scale stands
    // for 5 V, so 2.5 V sits 17.76 above the centre.
    if (live)
        for (const auto& [volts, colour] : { std::pair{ s.main, mainColour }, std::pair{ s.quadrature, quadColour } })
            scene.fillEllipse (
                { cursorX - 2.5f, centre - waveScale * std::clamp (volts / 5.0f, -1.0f, 1.0f) - 2.5f, 5.0f, 5.0f },
                juce::Colour (colour));
    line ("FROZEN CYCLE / +/-5 V", x + 144, y + 130, w - 156, labelColour);

    line ("MIP " + juce::String (read.lowerLevel) + ">" + juce::String (read.upperLevel) + " / MIX "
              + formatPercent (read.levelFraction) + " / PHASE "
              + juce::String ((int) std::nearbyint (360.0 * s.mainPhase)) + " deg",
          x + 8, y + 147, w - 16, mainColour);

    scene.fillRoundedRect (out.toFloat(), 3.0f, juce::Colour (0xff06110e));
    constexpr const char* names[] = { "MAIN", "QUAD", "SUB" };
    const float outputs[] = { s.main, s.quadrature, s.sub };
    // Cells start 85 apart and are 82 wide, which leaves a gap of 3 between neighbours.
    for (int i = 0; i < 3; ++i)
        line (juce::String (names[i]) + " " + voltageText (outputs[i], live ? 1 : 0), out.getX() + 5 + 85 * i,
              out.getY() + 3, 82, mainColour);
    line (juce::String (live ? "LIVE " : "BASE ") + "FM " + fixedText (s.fmDepth, 2) + " / LVL "
              + formatPercent (s.level) + " / SUB " + formatPercent (s.subLevel),
          out.getX() + 8, out.getY() + 19, out.getWidth() - 16, labelColour);
    return scene;
}

} // namespace vemla::orvek
