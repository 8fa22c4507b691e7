/*
 * Builds the scene of a filter display from a response model, a variant whose held type decides
 * the header texts, the plot's place and dB range, the markers and the notes. makeFilterDisplay
 * writes the header, then the plot and its curves, then scales, curve names and output voltages.
 * The curves are computed from the model on each call, while the voltages arrive ready in the
 * input. The number of curve names ties the parts together: curves, captions and voltages share
 * that count and the same colours.
 */
#include "panels/displays/FilterDisplay.h"

#include "editor/KnobValueText.h"
#include "modules/dsp/FilterResponses.h"
#include "panels/displays/DisplayTexts.h"

#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr juce::uint32 headerColour = 0xffa4dec0, quietColour = 0xff8aaf9e, scaleColour = 0xff88a99c;

using Rect = juce::Rectangle<float>;


juce::String d1 (double x) { return fixedText (x, 1); }
juce::String d2 (double x) { return fixedText (x, 2); }

juce::String frequencyText (float f)
{
    return f >= 1000.0f ? d2 (f / 1000.0) + " kHz" : d1 (f) + " Hz";
}

// "+" for 0 dB and above.
juce::String bassTrebleText (float gain)
{
    // The gain is a linear amplitude and must be above 0 for the logarithm. A gain of 1 prints
    // "+0.0" and 0.5 prints "-6.0".
    const double db = 20.0 * std::log10 (gain);
    return (db >= 0.0 ? "+" : "") + d1 (db);
}

// Only exact 0, 0.5 and 1 count as pure modes; values between name the two neighbours. The twin
// filter passes its morph and 1 - morph, so 0.25 reads "LP>BP" for A and "BP>HP" for B.
juce::String morphModeText (float x)
{
    if (x == 0.0f)
        return "LP";
    if (x == 0.5f)
        return "BP";
    if (x == 1.0f)
        return "HP";
    return x < 0.5f ? "LP>BP" : "BP>HP";
}

// One header line: indented 14 on the first line, 6 below it.
void filterTextLine (DisplayScene& scene, juce::Rectangle<int> box, const juce::String& text, int y, int height,
                     float fontHeight, bool bold, juce::uint32 colour)
{
    const int indent = y == box.getY() + 4 ? 14 : 6;
    scene.text (text, Rect ((float) (box.getX() + indent), (float) y, (float) (box.getWidth() - indent - 6),
                            (float) height),
                juce::Colour (colour), fontHeight, bold);
}

// An empty line5 means the model has no fifth line, and plotGeometry relies on which models those
// are. Longer second lines use a smaller font size.
struct HeaderLines
{
    juce::String line1, line2, line3, line4, line5;
    float line2Size = 13.0f;
};

HeaderLines headerLines (const FilterResponseModel& model, bool live)
{
    HeaderLines h;
    const int channels = modelChannels (model);
    h.line1 = live ? "LIVE CH1 / " + juce::String (channels) + " CH" : juce::String ("BASE / NO AUDIO");
    h.line2 = frequencyText (primaryFrequency (model));
    const auto resonanceAndDrive = [] (float resonance, float drive)
    { return "RES " + percentText100 (resonance) + "% D " + percentText100 (drive) + "%"; };

    if (const auto* m = std::get_if<StateVariableModel> (&model))
    {
        // The drive percentage is worked back from the gain: 1 gives 0%, 5 gives 50% and 9 gives
        // 100%.
        h.line3 = "Q " + d1 (m->q) + "  DRV " + juce::String (juce::roundToInt ((m->gain - 1.0f) * 12.5f)) + "%";
        h.line4 = "SMALL SIGNAL / dB";
    }
    else if (const auto* l = std::get_if<LadderModel> (&model))
    {
        h.line3 = resonanceAndDrive (l->resonance, l->drive);
        // The wording depends on isResponseUsable, the same test that replaces the curve with "OSC
        // REGION" in the plot.
        h.line4 = (isResponseUsable (model) ? "SMALL / LVL " : "OSC / LVL ") + percentText100 (l->level) + "%";
    }
    else if (const auto* d = std::get_if<DiodeModel> (&model))
    {
        h.line3 = resonanceAndDrive (d->resonance, d->drive);
        h.line4 = "CHAR " + d2 (d->character) + " / LVL " + percentText100 (d->level) + "%";
        h.line5 = "LOW SINE FUND. / dB";
    }
    else if (const auto* t = std::get_if<TwinModel> (&model))
    {
        h.line2 = "A " + formatFrequencyShort (t->cutoffA) + " / B " + formatFrequencyShort (t->cutoffB) + " Hz";
        h.line2Size = 11.0f;
        h.line3 = resonanceAndDrive (t->resonance, t->drive);
        h.line4 = "M " + percentText100 (t->morph) + "% / SPR " + d2 (t->spread) + " oct";
        h.line5 = "SMALL SIGNAL / dB";
    }
    else if (const auto* f = std::get_if<FormantModel> (&model))
    {
        h.line2 = "ROOT " + frequencyText (f->root) + " / " + formatMorphPosition (f->vowel);
        h.line2Size = 12.0f;
        h.line3 = "F1 " + formatFrequencyShort (f->formant1) + " / F2 " + formatFrequencyShort (f->formant2)
                  + " / F3 " + formatFrequencyShort (f->formant3) + " Hz";
        h.line4 = "FOCUS " + percentText100 (f->focus) + "% / SPR " + d2 (f->spread) + " / D " + percentText100 (f->drive) + "% / LVL "
                  + percentText100 (f->level) + "%";
        h.line5 = "SMALL SIGNAL / dB";
    }
    else if (const auto* s = std::get_if<SpectralModel> (&model))
    {
        h.line2 = frequencyText (s->centre) + " / RES " + percentText100 (s->resonance) + "%";
        h.line3 = "A " + formatFrequencyShort (s->ridgeA) + " / B " + formatFrequencyShort (s->ridgeB) + " / C "
                  + formatFrequencyShort (s->ridgeC) + " Hz";
        h.line4 = "SPR " + d2 (s->spread) + " oct / TILT " + d2 (s->tilt);
        h.line5 = "SMALL / D " + percentText100 (s->drive) + "% / LVL " + percentText100 (s->level) + "% / dB";
    }
    else if (const auto* tone = std::get_if<ToneModel> (&model))
    {
        const auto& r = tone->record;
        // The tone model replaces the common first line, because it also reports whether the right
        // input is connected.
        h.line1 = live ? juce::String (r.rightUnconnected != 0 ? "MONO L>R" : "STEREO") + " / CV CH1 / "
                             + juce::String (channels) + " CH"
                       : juce::String ("BASE / NO AUDIO / CV CH1");
        h.line2 = "PIVOT " + formatFrequencyShort (r.pivotHz) + " Hz / D " + percentText100 (r.drive) + "% / MIX "
                  + percentText100 (r.mix) + "% / LVL " + percentText100 (r.level) + "%";
        h.line2Size = 11.0f;
        h.line3 = "LEFT  BASS " + bassTrebleText (r.leftLowGain) + " / TREBLE " + bassTrebleText (r.leftHighGain)
                  + " dB";
        h.line4 = "RIGHT  BASS " + bassTrebleText (r.rightLowGain) + " / TREBLE "
                  + bassTrebleText (r.rightHighGain) + " dB";
        h.line5 = "LOW/HIGH FROM MID / SMALL SIGNAL / dB";
    }
    return h;
}

// The default range of -66 to 54 dB spans 120 dB; the tone model overrides it with a narrower one.
struct PlotGeometry
{
    Rect plot;
    int lowDb = -66, highDb = 54;
};

PlotGeometry plotGeometry (const FilterResponseModel& model, juce::Rectangle<int> box)
{
    // 30 pixels on the left hold the dB labels and 8 on the right are margin, which makes the 38
    // taken off the width.
    const float x = (float) box.getX() + 30.0f, w = (float) box.getWidth() - 38.0f, y = (float) box.getY();
    if (std::holds_alternative<ToneModel> (model))
        return { Rect (x, y + 78.0f, w, 64.0f), -48, 30 };
    // These two models have no fifth header line, so their plot can start at 64 instead of 78. It
    // still ends at 126 like the 48-high one below, which lets both share the same rows
    // underneath.
    if (std::holds_alternative<StateVariableModel> (model) || std::holds_alternative<LadderModel> (model))
        return { Rect (x, y + 64.0f, w, 62.0f) };
    return { Rect (x, y + 78.0f, w, 48.0f) };
}
} // namespace

// Maps a level to a y inside the plot, with the highest level at the top. Levels outside the range
// stick to the edge. For a plot at y 100 with height 60 and a range of -66 to 54, -6 dB lies
// halfway and gives 130.
float filterPlotY (juce::Rectangle<float> plot, int lowDb, int highDb, double levelDb) noexcept
{
    const double level = juce::jlimit ((double) lowDb, (double) highDb, levelDb);
    return (float) (plot.getY() + plot.getHeight() - ((level - lowDb) / (highDb - lowDb)) * plot.getHeight());
}

// Adds items from back to front: the plot background and zero line come first, then markers, then
// curves and texts. The model must give one to four curve names, as that count divides the caption
// width and indexes arrays of four.
DisplayScene makeFilterDisplay (const FilterDisplayInput& input)
{
    DisplayScene scene;
    const auto& model = input.model;
    const auto box = input.box;
    const int bx = box.getX(), by = box.getY(), bw = box.getWidth();
    const bool tone = std::holds_alternative<ToneModel> (model);

    const auto h = headerLines (model, input.live);
    filterTextLine (scene, box, h.line1, by + 4, 12, 10.0f, true, headerColour);
    filterTextLine (scene, box, h.line2, by + 18, 15, h.line2Size, true, headerColour);
    filterTextLine (scene, box, h.line3, by + 35, 12, 10.0f, false, headerColour);
    // For the tone model this line holds the right channel's values, so it takes the same colour
    // as the left channel's line above.
    filterTextLine (scene, box, h.line4, by + 49, 12, 10.0f, false, tone ? headerColour : quietColour);
    if (h.line5.isNotEmpty())
        filterTextLine (scene, box, h.line5, by + 63, 12, 10.0f, false, quietColour);

    const auto [plot, lowDb, highDb] = plotGeometry (model, box);
    const auto plotY = [&, lo = lowDb, hi = highDb] (double db) { return filterPlotY (plot, lo, hi, db); };
    scene.fillRect (plot, juce::Colour (0xff0b1b17));
    // The 0 dB line is rounded to a whole pixel so that it stays one pixel sharp.
    if (plot.getWidth() > 0.0f)
        scene.fillRect (Rect (plot.getX(), (float) juce::roundToInt (plotY (0.0)), plot.getWidth(), 1.0f),
                        juce::Colour (0xff30463b));
    // The second number shifts each 11-high label: the top one hangs below its level, the zero one
    // is centred on it and the bottom one ends at it, so the labels stay within the plot's height.
    for (const auto& [v, s] : { std::pair{ highDb, 0 }, std::pair{ 0, 5 }, std::pair{ lowDb, 11 } })
        scene.text (signedIntegerText (v), Rect ((float) bx + 4.0f, (float) (juce::roundToInt (plotY (v)) - s), 24.0f, 11.0f),
                    juce::Colour (scaleColour), 10.0f, false, juce::Justification::centredRight);

    // The axis ends just under half the sample rate or at 20 kHz, whichever is lower: 48000 gives
    // 20000, 32000 gives 15680.
    const double fmax = std::min (0.49 * modelSampleRate (model), 20000.0);
    const bool usable = isResponseUsable (model);
    const auto names = filterCurveNames (model);
    const int n = names.size();
    // At 20 Hz or below the logarithmic span would be zero or negative and xOf could not divide by
    // it, so no curves or markers are drawn.
    if (fmax > 20.0)
    {
        const double logSpan = std::log (fmax / 20.0);
        // Equal frequency ratios take equal widths. With fmax at 20000, 200 Hz is one of three
        // decades along, a third of the width.
        const auto xOf = [&] (double f) { return (float) (plot.getX() + std::log (f / 20.0) / logSpan * plot.getWidth()); };
        std::array<std::vector<juce::Point<float>>, 4> curves;
        if (usable)
        {
            // Magnitudes are floored at 1e-12 before the logarithm, so a zero becomes -240 dB and
            // plotY then holds it at the bottom edge.
            const auto curve = computeFilterResponseCurve (model, fmax);
            for (int c = 0; c < n; ++c)
                for (int i = 0; i < curve.count; ++i)
                    curves[(size_t) c].emplace_back (
                        xOf (curve.frequencies[(size_t) i]),
                        plotY (20.0 * std::log10 (std::max (curve.magnitudes[(size_t) i][(size_t) c], 1e-12))));
        }

        // Formant and spectral models mark their three peaks even without a usable curve; the
        // others mark one frequency and only when the curve is usable.
        std::vector<float> markers;
        if (const auto* f = std::get_if<FormantModel> (&model))
            markers = { f->formant1, f->formant2, f->formant3 };
        else if (const auto* s = std::get_if<SpectralModel> (&model))
            markers = { s->ridgeA, s->ridgeB, s->ridgeC };
        else if (usable)
            markers = { primaryFrequency (model) };
        // Frequencies off the axis are skipped, since xOf does not clamp and would place the line
        // outside the plot.
        for (const float f : markers)
            if (plot.getHeight() > 0.0f && f >= 20.0f && f <= fmax)
                scene.fillRect (Rect ((float) juce::roundToInt (xOf (f)), plot.getY(), 1.0f, plot.getHeight()),
                                juce::Colour (0x33ffffff));

        // Curves come after the markers and so lie over them. Unusable models left these vectors
        // empty and add no path.
        for (int c = 0; c < n; ++c)
            if (! curves[(size_t) c].empty())
                scene.strokePath (std::move (curves[(size_t) c]), 1.2f, juce::Colour (filterCurveColours[(size_t) c]));
    }

    // The plot is split into a 28-high upper notice and a lower one with the remaining height,
    // held at 0 if the plot is shorter.
    if (! usable)
    {
        const auto p = plot.toNearestInt();
        scene.text ("OSC REGION", Rect ((float) p.getX(), (float) p.getY(), (float) p.getWidth(), 28.0f),
                    juce::Colour (0xffe6c178), 10.0f, true, juce::Justification::centred);
        scene.text ("NO STATIC CURVE",
                    Rect ((float) p.getX(), (float) p.getY() + 28.0f, (float) p.getWidth(),
                          (float) std::max (p.getHeight() - 28, 0)),
                    juce::Colour (0xffb3c9bb), 10.0f, true, juce::Justification::centred);
    }

    // The three scale texts share one box and differ only in justification. The row sits 2 below
    // the plot's end, at 142 for the tone model and 126 for the rest.
    const Rect labels (plot.getX(), (float) (by + (tone ? 144 : 128)), plot.getWidth(), 12.0f);
    const auto scale = juce::Colour (scaleColour);
    scene.text ("20", labels, scale, 10.0f, false, juce::Justification::centredLeft);
    scene.text ("Hz", labels, scale, 10.0f, false, juce::Justification::centred);
    // A shortened axis shows its real end: 15680 prints as "15.7k".
    scene.text (fmax >= 19999.0 ? juce::String ("20k") : d1 (fmax / 1000.0) + "k", labels, scale, 10.0f, false,
                juce::Justification::centredRight);

    // Multiplying before dividing spreads the rounding over the columns. With bw = 215 and four
    // names the offsets are 0, 50, 101 and 152, each column 50 wide.
    for (int c = 0; c < n; ++c)
        scene.text (names[c],
                    Rect ((float) (bx + 6 + ((bw - 12) * c) / n), (float) (by + (tone ? 161 : 145)),
                          (float) ((bw - 12) / n), 12.0f),
                    juce::Colour (filterCurveColours[(size_t) c]), 10.0f, false, juce::Justification::centred);

    const auto ob = input.outputBounds;
    scene.fillRoundedRect (ob.toFloat(), 2.0f, juce::Colour (0xff06120f));
    // These two models print notes to the right of their voltages, so the voltage column is
    // limited to 94. It ends at 98, and the notes start at 106.
    const bool besideNotes = std::holds_alternative<DiodeModel> (model) || std::holds_alternative<TwinModel> (model);
    for (int i = 0; i < n; ++i)
    {
        juce::Rectangle<int> r;
        // Four voltages form a grid of two by two, filled row by row; fewer are stacked 11 apart.
        if (n == 4)
            r = { ob.getX() + 4 + (i % 2) * (ob.getWidth() / 2), ob.getY() + 1 + (i / 2) * 17, ob.getWidth() / 2 - 8, 10 };
        else
            r = { ob.getX() + 4, ob.getY() + 1 + 11 * i, besideNotes ? 94 : ob.getWidth() - 8, 10 };
        scene.text (names[i] + " " + voltageText (input.outputs[(size_t) i]), r.toFloat(),
                    juce::Colour (filterCurveColours[(size_t) i]), 10.0f, false);
    }

    juce::StringArray notes;
    if (const auto* d = std::get_if<DiodeModel> (&model))
    {
        // The notes describe the shaper at the current drive and character. The second harmonic is
        // shown relative to the mean gain without its sign: 0.05 against 2 prints "2.5%".
        const auto gains = asymmetricDriveGains (d->drive, d->character);
        notes = { "SHAPER / LOW SINE", "DC/A " + juce::String (gains.dcTerm >= 0.0 ? "+" : "") + fixedText (gains.dcTerm, 3),
                  "H2/F " + d1 (std::abs (gains.secondHarmonic / gains.meanGain) * 100.0) + "%" };
    }
    else if (const auto* t = std::get_if<TwinModel> (&model))
        notes = { "COMPLEMENTARY MORPH", "A " + morphModeText (t->morph) + " / B " + morphModeText (1.0f - t->morph),
                  "COMMON " + frequencyScaleLabel (t->cutoff) + " Hz / LVL " + percentText100 (t->level) + "%" };
    // Models without notes leave the list empty, and nothing is added here.
    for (int i = 0; i < notes.size(); ++i)
        scene.text (notes[i], Rect ((float) ob.getX() + 106.0f, (float) (ob.getY() + 1 + 11 * i),
                                    (float) ob.getWidth() - 110.0f, 10.0f),
                    juce::Colour (0xffb8c9aa), 10.0f, false);
    return scene;
}

} // namespace vemla::orvek
