/*
 * Draws the sideband weave's two boxes from one record: shift frequencies and settings as text,
 * four output rows with peak bars, and the two inputs below. sidebandSnapshotShown chooses between
 * the engine's cached record and a copy filled from the knobs, and sidebandWeaveDisplay lays it
 * out. The copy's valid flag stays zero, which is how the drawing knows to print BASE and to pass
 * zero channels with each voltage.
 */
#include "panels/displays/SidebandWeaveDisplay.h"

#include "panels/displays/DisplayTexts.h"
#include "panels/displays/ModulationEffectDisplays.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 plusColour = 0xff9ddac2;
constexpr juce::uint32 minusColour = 0xffdfbc7b;
constexpr juce::uint32 secondaryColour = 0xff85aa9e;
} // namespace

SidebandSnapshot sidebandSnapshotShown (const SidebandSnapshot& cached, const std::array<float, maxParameters>& p,
                                        double sampleRate)
{
    // Works on a copy, so the panel's cache is never overwritten with knob values, and fields
    // without a knob keep what the cache holds.
    auto s = cached;
    if (s.valid)
        return s;
    const float rate = sampleRate > 0.0 ? (float) sampleRate : 48000.0f;
    const float base = p[0] + p[1];
    // Spread moves the two sides apart around the summed shift: a sum of 10 Hz with spread 3 gives
    // 7 on the left and 13 on the right.
    s.leftHz = base - p[2];
    s.rightHz = base + p[2];
    s.spread = p[2];
    s.shiftCvDepth = p[3];
    s.regeneration = p[4];
    s.mix = p[6];
    s.level = p[7];
    // Held to 0.9 of the rate, so at 48000 the figure shown stops at 43200 Hz.
    s.damping = std::min (p[5], 0.9f * rate);
    s.sampleRate = rate;
    return s;
}

juce::String formatSignedValue (float value)
{
    // Only positive values need a sign added, since negative ones bring their own and zero has
    // none. Sizes below 10 get two decimals, others one: 3.5 reads +3.50 and 12.5 reads +12.5.
    return (value > 0.0f ? "+" : "") + fixedText (value, std::abs (value) < 10.0f ? 2 : 1);
}

DisplayScene sidebandWeaveDisplay (const SidebandSnapshot& s, juce::Rectangle<int> info, juce::Rectangle<int> out)
{
    DisplayScene scene;
    const auto line = [&scene] (const juce::String& text, int x, int y, int width, juce::uint32 colour,
                                float height = 10.0f) {
        // Height also decides the weight: anything above 10 is drawn bold, so enlarging a line
        // makes it bold as well.
        scene.text (text, juce::Rectangle<int> (x, y, width, 13).toFloat(), juce::Colour (colour), height,
                    height > 10.0f);
    };
    const bool live = s.valid != 0;
    const int x = info.getX(), y = info.getY(), w = info.getWidth();

    line (juce::String (live ? "LIVE CV1 / AUDIO CH1 / " : "BASE / ") + juce::String (s.channels) + " CH"
              + (s.resetHigh != 0 ? " / RESET" : ""),
          x + 14, y + 4, w - 22, plusColour, 11.0f);
    line ("L " + formatSignedValue (s.leftHz) + " Hz / R " + formatSignedValue (s.rightHz) + " Hz", x + 8, y + 20,
          w - 16, plusColour, 12.0f);
    line ("REGEN " + formatPercent (s.regeneration) + " / DAMP " + fixedText (s.damping / 1000.0, 2) + "k / MIX "
              + formatPercent (s.mix),
          x + 8, y + 38, w - 16, plusColour);
    line ("CV " + fixedText (s.shiftCvDepth, 1) + " Hz/V / LEVEL " + formatPercent (s.level)
              + (s.limited != 0 ? " / RATE LIMIT" : ""),
          x + 8, y + 54, w - 16, secondaryColour);

    constexpr const char* names[] = { "PLUS L", "PLUS R", "MINUS L", "MINUS R" };
    const float outputs[] = { s.plusLeft, s.plusRight, s.minusLeft, s.minusRight };
    for (int i = 0; i < 4; ++i)
    {
        // The names and voltages list both PLUS outputs first, and the colour choice depends on
        // that order.
        const auto colour = i < 2 ? plusColour : minusColour;
        line (juce::String (names[i]) + " " + voltageText (outputs[i], live ? 1 : 0), x + 8, y + 76 + 16 * i, 111,
              colour);
        const float troughWidth = (float) (w - 136);
        const juce::Rectangle<float> trough ((float) (x + 124), (float) (y + 79 + 16 * i), troughWidth, 7.0f);
        scene.fillRect (trough, juce::Colour (0xff0c241b));
        // The four output peaks start at index 2 of blockPeaks, in the same order as the names;
        // reordering the rows means reordering all three. A peak of 5 fills half the trough.
        const float peak = s.blockPeaks[(size_t) (2 + i)];
        // The outer maximum matters when the box is narrower than 136: the trough's width is then
        // negative, and the bar is held at zero.
        scene.fillRect (trough.withWidth (std::max (troughWidth * std::clamp (peak / 10.0f, 0.0f, 1.0f), 0.0f)),
                        juce::Colour (colour));
    }

    // Phases are fractions of a cycle, so 0.25 and 0.75 read 90/270 deg.
    line ("PEAK CH1 / MOD PHASE " + juce::String ((int) std::nearbyint (360.0 * s.leftPhase)) + "/"
              + juce::String ((int) std::nearbyint (360.0 * s.rightPhase)) + " deg",
          x + 8, y + 148, w - 16, secondaryColour);

    scene.fillRoundedRect (out.toFloat(), 3.0f, juce::Colour (0xff06120e));
    const float inputs[] = { s.leftInput, s.rightInput };
    for (int i = 0; i < 2; ++i)
        line (juce::String (i == 0 ? "L IN " : "R IN ") + voltageText (inputs[i], live ? 1 : 0), out.getX() + 6 + 129 * i,
              out.getY() + 3, 123, plusColour);
    // The routing and spread are shown only for a live record, because the knobs' view leaves the
    // normalled flag unset.
    line (live ? juce::String (s.normalled != 0 ? "MONO L>R" : "STEREO") + " / SPREAD " + formatSignedValue (s.spread)
                     + " Hz"
               : juce::String ("BASE / NO AUDIO"),
          out.getX() + 8, out.getY() + 19, out.getWidth() - 16, secondaryColour);
    return scene;
}

} // namespace vemla::orvek
