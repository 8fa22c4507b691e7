/*
 * Formats one effect snapshot as text lines and, for two of the three layouts, adds an LFO curve
 * with a phase dot. An invalid snapshot ends early with a waiting line, and the flanger layout
 * ends after three lines. The chorus and ensemble layouts share the rest of the path. The values
 * array has no fixed meaning: the module type decides what an index holds, so the type and the
 * snapshot must belong together.
 */
#include "panels/displays/ModulationEffectDisplays.h"

#include "hosted/modulation/BlendLfoShape.h"
#include "panels/displays/DisplayTexts.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 headerColour = 0xffe3ba7a;
constexpr juce::uint32 lineColour = 0xffa0dfca;
constexpr float lfoHalfHeight = 9.89f; // 23 x 0.43: the curve spans about 20 pixels

bool flag (const ModulationEffectSnapshot& s, int bit)
{
    return ((s.flags >> bit) & 1u) != 0;
}

juce::String rateText (float hz)
{
    // Slow rates get a third decimal, so 0.05 Hz keeps two significant digits.
    return fixedText (hz, hz < 0.1f ? 3 : 2) + " Hz";
}

juce::String limitSuffix (const ModulationEffectSnapshot& s)
{
    // Bit 2 takes precedence: with both bits set, just LIMIT is shown.
    if (flag (s, 2))
        return " / LIMIT";
    return flag (s, 5) ? " / DEPTH LIMIT" : "";
}

juce::String wetText (const ModulationEffectSnapshot& s)
{
    return "WET L " + fixedText (s.values[10], 2) + " / R " + fixedText (s.values[11], 2) + " V";
}

juce::String voicesText (float voices)
{
    // Prints a count within 0.005 of a whole number without decimals: 3.004 shows as 3, while 3.4
    // keeps its decimal.
    const double whole = std::nearbyint (voices);
    return std::abs (voices - whole) <= 0.005 ? juce::String ((int) whole) : fixedText (voices, 1);
}
} // namespace

juce::String formatPercent (float value)
{
    return juce::String ((int) std::nearbyint ((double) value * 100.0)) + "%";
}

DisplayScene modulationEffectDisplay (ModuleType type, const ModulationEffectSnapshot& s, juce::Rectangle<int> info)
{
    DisplayScene scene;
    const auto line = [&] (const juce::String& text, int dy, juce::uint32 colour = lineColour) {
        scene.text (text, juce::Rectangle<int> (info.getX() + 10, info.getY() + dy, info.getWidth() - 20, 15).toFloat(),
                    juce::Colour (colour), 11.0f, false);
    };
    if (! s.valid)
    {
        line ("AUDIO CH1 / WAITING FOR AUDIO", 5);
        return scene;
    }
    const auto& v = s.values;
    if (type == ModuleType::chromeCurrent)
    {
        line ("LIVE CH1 / FLANGER / " + rateText (v[0]) + " / LP " + fixedText (v[4] / 1000.0, 2) + "k / HP "
                  + juce::String ((int) std::nearbyint (v[13])) + " Hz" + limitSuffix (s),
              3, headerColour);
        line ("DELAY L " + fixedText (v[1], 2) + " / R " + fixedText (v[2], 2) + " ms / FB " + formatPercent (v[3])
                  + " / MIX " + formatPercent (v[6]),
              21);
        line (wetText (s) + " / MOTION " + fixedText (v[9], 2) + " V", 39);
        return scene;
    }

    // A type other than velvetChoir that gets this far is drawn with the ensemble layout.
    const bool chorus = type == ModuleType::velvetChoir;
    line (juce::String ("CH1 / ") + (chorus ? "CHORUS" : "VIBRATO+ENSEMBLE") + limitSuffix (s), 5, headerColour);
    line ("RATE " + rateText (v[0]) + " / DELAY " + fixedText (v[1], 1) + " ms", 26);
    if (chorus)
    {
        line ("DEPTH " + fixedText (v[2], 2) + " ms / " + voicesText (v[3]) + " VOICES", 46);
        line ("SPREAD " + formatPercent (v[4]) + " / FB " + formatPercent (v[6]), 66);
        line ("MIX " + formatPercent (v[7]) + " / WIDTH " + formatPercent (v[8]), 86);
    }
    else
    {
        // The same indices mean different things here: values[3] is a voice count for the chorus
        // but a percentage for the ensemble.
        line ("DEPTH " + fixedText (v[2], 2) + " ms / ENS " + formatPercent (v[3]), 46);
        line ("STEREO " + juce::String ((int) std::nearbyint (v[5])) + " deg / MIX " + formatPercent (v[7]), 66);
        line ("TONE " + fixedText (v[9] / 1000.0, 2) + "k / WANDER " + formatPercent (v[4]), 86);
    }
    line (wetText (s), 106);
    scene.text ("MAIN LFO", juce::Rectangle<int> (info.getX() + 10, info.getY() + 130, 60, 15).toFloat(),
                juce::Colour (headerColour), 11.0f, false);

    const float x0 = (float) info.getX() + 78.0f;
    const float width = (float) info.getWidth() - 90.0f;
    const float yc = (float) info.getY() + 140.5f;
    // For the chorus values[6] is the feedback, so its curve uses a fixed shape of 0 instead of
    // reading that index.
    const double shape = chorus ? 0.0 : (double) v[6];
    std::vector<juce::Point<float>> curve;
    curve.reserve (97);
    // Both ends are included, 97 points for 96 steps, so the curve reaches the full width.
    // Subtracting from yc makes positive values rise, since y grows downwards.
    for (int i = 0; i <= 96; ++i)
    {
        const double p = i / 96.0;
        curve.emplace_back (x0 + (float) p * width, yc - lfoHalfHeight * blendLfoShape (p, shape));
    }
    scene.strokePath (std::move (curve), 1.1f, juce::Colour (0xb2a0dfca));
    // The phase is limited to one cycle and goes through the same shape function, which keeps the
    // dot on the curve. At phase 0.25 and a width of 200 its centre is 50 pixels from x0.
    const float q = std::clamp (v[12], 0.0f, 1.0f);
    scene.fillEllipse ({ x0 + q * width - 2.0f, yc - lfoHalfHeight * blendLfoShape (q, shape) - 2.0f, 4.0f, 4.0f },
                       juce::Colour (headerColour));
    return scene;
}

} // namespace vemla::orvek
