/*
 * Builds the scene for a sixteen-partial level graph with setting lines above and output voltages
 * in a separate box. harmonicSnapshotShown must run first: it passes a valid snapshot through or
 * fills one from the knobs. harmonicBasinDisplay then draws what it is given and computes no
 * spectrum. A knob-made snapshot keeps its valid field unset, and that is what turns the header
 * from LIVE CV1 to BASE.
 */
#include "panels/displays/HarmonicBasinDisplay.h"

#include "modules/HarmonicBasin.h"
#include "panels/displays/DisplayTexts.h"
#include "panels/displays/PrismTableDisplay.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 textColour = 0xffa4dec0;
constexpr juce::uint32 axisColour = 0xff85a99b;
constexpr juce::uint32 oddColour = 0xff79cbb7;
constexpr juce::uint32 evenColour = 0xffd9ba79;
constexpr float graphHeight = 59.0f;
} // namespace

HarmonicSnapshot harmonicSnapshotShown (const HarmonicSnapshot& cached, const std::array<float, maxParameters>& p,
                                        double sampleRate)
{
    auto s = cached;
    if (s.valid)
        return s;
    // Adds the two pitch knobs as semitones above middle C: a sum of 0 gives 261.63 Hz and a sum
    // of 12 doubles it to 523.25 Hz.
    s.f0 = (float) (261.62558 * std::pow (2.0, (double) (p[0] + p[1]) / 12.0));
    s.tilt = p[3];
    s.focus = p[4];
    s.width = p[5];
    s.stretch = p[6];
    s.fold = p[7];
    s.level = p[8];
    // A rate of zero or less falls back to 48000, so the spectrum rule gets a positive rate.
    s.sampleRate = sampleRate > 0.0 ? (float) sampleRate : 48000.0f;
    // Rounds before limiting, so a knob at 0.4 becomes 0 and is then raised to 1 partial.
    const int requested = std::clamp ((int) std::round (p[2]), 1, harmonicPartialCount);
    s.partialCount = (std::uint8_t) requested;

    const HarmonicVoiceInputs inputs{ s.f0, s.tilt, s.focus, s.width, s.stretch, s.fold, s.level, s.sampleRate };
    HarmonicSpectrum spectrum;
    const auto& groups = spectrum.update (inputs, requested);
    std::copy (std::begin (groups.all), std::end (groups.all), s.amplitudes.begin());
    // Taken from the computed amplitudes rather than the request, so ACTIVE can differ from REQ.
    s.activePartials = (std::uint8_t) countPositive (s.amplitudes);
    return s;
}

DisplayScene harmonicBasinDisplay (const HarmonicSnapshot& s, const std::array<OutputReading, 4>& outputs,
                                   juce::Rectangle<int> info, juce::Rectangle<int> out)
{
    DisplayScene scene;
    const int x = info.getX(), y = info.getY(), w = info.getWidth();
    // An offset of 4 also marks the header line, which is indented by 14 pixels instead of 8.
    // Moving the header to another offset would lose that indent.
    const auto line = [&] (const juce::String& text, int dy, bool bold = false) {
        scene.text (text, juce::Rectangle<int> (dy == 4 ? x + 14 : x + 8, y + dy, w - 22, 13).toFloat(),
                    juce::Colour (textColour), bold ? 11.0f : 10.0f, bold);
    };
    const auto small = [&scene] (const juce::String& text, juce::Rectangle<int> box, juce::uint32 colour,
                                 juce::Justification justification) {
        scene.text (text, box.toFloat(), juce::Colour (colour), 10.0f, false, justification);
    };

    line (juce::String (s.valid != 0 ? "LIVE CV1 / " : "BASE / ") + displayFrequencyText (s.f0) + " / "
              + juce::String (s.channels) + " CH",
          4, true);
    // One suffix at most is shown, and a count fade takes precedence over a high sync.
    line ("REQ " + juce::String (s.partialCount) + " / ACTIVE " + juce::String (s.activePartials)
              + (s.fading != 0 ? " / COUNT FADE" : s.syncHigh != 0 ? " / SYNC HIGH" : ""),
          20);
    line ("TILT " + fixedText (s.tilt, 2) + " / FOCUS " + fixedText (s.focus, 2) + " / WIDTH " + fixedText (s.width, 2),
          35);
    line ("STR " + fixedText (s.stretch, 3) + " / FOLD " + fixedText (s.fold, 2) + " / LVL "
              + juce::String ((int) std::nearbyint (100.0 * s.level)) + "%",
          50);

    // gb is the bottom of the graph: 69 + graphHeight = 128. The background and the bars share it,
    // so these offsets must change together.
    const float gx = (float) (x + 28), gw = (float) (w - 40), gb = (float) (y + 128);
    scene.fillRect ({ gx, (float) (y + 69), gw, graphHeight }, juce::Colour (0xff0a1c17));
    small ("0", { x + 4, y + 65, 20, 13 }, axisColour, juce::Justification::centredRight);
    small ("-48", { x + 2, y + 119, 23, 13 }, axisColour, juce::Justification::centredRight);

    for (int i = 0; i < harmonicPartialCount; ++i)
    {
        // Centres each bar in its sixteenth of the width: with gw at 160 the columns are 10 pixels
        // wide and the first centre lies at gx + 5.
        const float xc = gx + ((float) i + 0.5f) * gw / 16.0f;
        const float weight = s.amplitudes[(size_t) i];
        if (weight > 0.0f)
        {
            // The 1e-12 floor keeps the logarithm finite when the level is zero. A weight of 0.5
            // at level 1 is about -6 dB, which gives a bar of roughly 51.6 of the 59 pixels.
            const float db = std::clamp (20.0f * std::log10 (std::max (weight * s.level, 1e-12f)), -48.0f, 0.0f);
            const float h = (db + 48.0f) / 48.0f * graphHeight;
            // Index 0 is partial 1, so even indices take the odd colour. A partial at or below -48
            // dB still gets one pixel, which tells it apart from the grey stub of a zero weight.
            scene.fillRect ({ xc - 3.0f, gb - h, 6.0f, std::max (h, 1.0f) }, juce::Colour (i % 2 == 0 ? oddColour : evenColour));
        }
        else
        {
            scene.fillRect ({ xc - 2.0f, gb - 1.0f, 4.0f, 1.0f }, juce::Colour (0xff31443d));
        }
        if (i == 0 || i == 3 || i == 7 || i == 11 || i == 15)
            small (juce::String (i + 1), { (int) std::nearbyint (xc) - 10, y + 130, 20, 13 }, axisColour,
                   juce::Justification::centred);
    }
    line ("PRE FOLD / MAIN / dB re 5 V / PARTIAL INDEX", 150);

    scene.fillRoundedRect (out.toFloat(), 3.0f, juce::Colour (0xff06110e));
    constexpr const char* names[] = { "MAIN", "ODD", "EVEN", "SUB" };
    // Fills a two by two grid row by row: MAIN and ODD on top, EVEN and SUB below. The outputs
    // array must come in this order.
    for (int i = 0; i < 4; ++i)
        small (juce::String (names[i]) + " " + voltageText (outputs[(size_t) i]),
               { out.getX() + 8 + 148 * (i % 2), out.getY() + 3 + 15 * (i / 2), 140, 13 }, textColour,
               juce::Justification::centredLeft);
    return scene;
}

} // namespace vemla::orvek
