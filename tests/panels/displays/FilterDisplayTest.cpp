// The filter display's texts, scales and curves, from engine records or from the knobs.

#include "panels/displays/FilterDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;

namespace
{
DisplayScene knobDisplay (ModuleType type, std::array<float, 32> p, double rate = 48000.0)
{
    // The empty record and caches make the display fall back to the knobs. p is a copy that lives
    // until the scene is built, so callers can pass a short braced list; the knobs they leave out
    // are 0.
    auto in = filterDisplayInputFor (type, FilterDisplay{}, FilterSnapshotCaches{}, p.data(), rate);
    in.box = { 10, 60, 300, 175 };
    in.outputBounds = { 10, 240, 300, 36 };
    return makeFilterDisplay (in);
}

int countShapes (const DisplayScene& scene, juce::Colour colour)
{
    int n = 0;
    // The colour must match in full, alpha included, which keeps the faint marker lines apart from
    // other white shapes.
    for (const auto* s : scene.shapes())
        n += s->colour == colour ? 1 : 0;
    return n;
}
} // namespace

TEST (FilterDisplay, KnobFallbackTextsPerType)
{
    struct Case
    {
        ModuleType type;
        std::array<float, 32> p;
        juce::StringArray header;
    };
    // The spread of one octave is split around the twin filter's 1000 Hz: 1000 / 1.414 = 707.1 and
    // 1000 x 1.414 = 1.41k. The tone filter's tilt of 6 dB is shared in the same way, as -3.0 in
    // the bass and +3.0 in the treble.
    const Case cases[] = {
        { ModuleType::vcf, { 1000.0f, 0.5f, 0.25f },
          { "BASE / NO AUDIO", "1.00 kHz", "Q 1.0  DRV 25%", "SMALL SIGNAL / dB" } },
        { ModuleType::ladderOrvek, { 800.0f, 0.35f, 0.2f, 0.0f, 0.9f },
          { "BASE / NO AUDIO", "800.0 Hz", "RES 35% D 20%", "SMALL / LVL 90%" } },
        { ModuleType::diodeRidge, { 2500.0f, 0.5f, 0.0f, 0.25f, 0.0f, 0.7f },
          { "BASE / NO AUDIO", "2.50 kHz", "RES 50% D 0%", "CHAR 0.25 / LVL 70%", "LOW SINE FUND. / dB" } },
        { ModuleType::twinMorph, { 1000.0f, 0.4f, 0.25f, 1.0f, 0.2f, 0.0f, 0.8f },
          { "BASE / NO AUDIO", "A 707.1 / B 1.41k Hz", "RES 40% D 20%", "M 25% / SPR 1.00 oct", "SMALL SIGNAL / dB" } },
        { ModuleType::toneHorizon, { 800.0f, 6.0f, 0.0f, 0.0f, 1.0f, 1.0f },
          { "BASE / NO AUDIO / CV CH1", "PIVOT 800.0 Hz / D 0% / MIX 100% / LVL 100%",
            "LEFT  BASS -3.0 / TREBLE +3.0 dB", "RIGHT  BASS -3.0 / TREBLE +3.0 dB",
            "LOW/HIGH FROM MID / SMALL SIGNAL / dB" } },
    };
    for (const auto& c : cases)
    {
        auto texts = knobDisplay (c.type, c.p).texts();
        // The scale, legend and output texts come after the header and are cut off here.
        texts.removeRange (c.header.size(), texts.size());
        EXPECT_EQ (texts, c.header) << (int) c.type;
    }

    // Ridges and formants are marked on the plot.
    const auto spectral = knobDisplay (ModuleType::spectralDelta, { 1000.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f });
    EXPECT_EQ (spectral.texts()[1], "1.00 kHz / RES 50%");
    // With this spread the outer ridges lie an octave either side of the centre: 500, 1000 and
    // 2000 Hz. Each gets one marker line.
    EXPECT_EQ (spectral.texts()[2], "A 500.0 / B 1.00k / C 2.00k Hz");
    EXPECT_EQ (countShapes (spectral, juce::Colour (0x33ffffff)), 3);
    EXPECT_TRUE (spectral.texts().contains ("RIDGE C -- V"));
    EXPECT_TRUE (spectral.texts().contains ("MIX -- V"));
}

TEST (FilterDisplay, ScalesLegendAndOutputs)
{
    const std::array<float, 32> p{ 1000.0f, 0.5f, 0.25f };
    const auto texts = knobDisplay (ModuleType::vcf, p).texts();
    for (const char* t : { "+54", "0", "-66", "20", "Hz", "20k", "LP", "BP", "HP", "LP -- V", "BP -- V", "HP -- V" })
        EXPECT_TRUE (texts.contains (t)) << t;
    EXPECT_TRUE (knobDisplay (ModuleType::vcf, p, 44100.0).texts().contains ("20k"));
    // The frequency axis ends at 20k only if the sample rate allows it. At 32 kHz it stops at
    // 15.7k, just under half the rate.
    EXPECT_TRUE (knobDisplay (ModuleType::vcf, p, 32000.0).texts().contains ("15.7k"));
    EXPECT_TRUE (knobDisplay (ModuleType::toneHorizon, { 800.0f }).texts().contains ("+30"));

    // 120 dB over 60 pixels is half a pixel per dB. -6 dB is 60 dB below the top, so y = 100 + 30
    // = 130. Levels off the scale are held at the plot's edges.
    const juce::Rectangle<float> plot (0.0f, 100.0f, 50.0f, 60.0f);
    EXPECT_EQ (filterPlotY (plot, -66, 54, 80.0), 100.0f);
    EXPECT_EQ (filterPlotY (plot, -66, 54, -100.0), 160.0f);
    EXPECT_EQ (filterPlotY (plot, -66, 54, -6.0), 130.0f);

    // A live record: its channel count, and the outputs' voltages with the 0.005 rule.
    FilterSnapshotCaches caches;
    // The record has to win over the knobs: p has 0.25 in the morph's place, which would read A
    // LP>BP / B BP>HP, but the record gives A LP / B HP.
    caches.twinSnapshotCache = { 1000.0f, 707.0f, 1414.0f, 0.4f, 0.0f, 1.0f, 0.2f, 0.8f, 48000.0f, 2, 1 };
    auto in = filterDisplayInputFor (ModuleType::twinMorph, {}, caches, p.data(), 48000.0);
    in.box = { 10, 60, 300, 175 };
    in.outputBounds = { 10, 240, 300, 36 };
    // Only A and B get readings, so MIX stays without a voltage.
    in.outputs = { OutputReading{ -0.004f, 1 }, OutputReading{ 2.5f, 2 } };
    const auto live = makeFilterDisplay (in).texts();
    EXPECT_EQ (live[0], "LIVE CH1 / 2 CH");
    EXPECT_TRUE (live.contains ("A 0.00 V"));
    EXPECT_TRUE (live.contains ("B 2.50 V"));
    EXPECT_TRUE (live.contains ("MIX -- V"));
    EXPECT_TRUE (live.contains ("A LP / B HP"));
    EXPECT_TRUE (live.contains ("COMMON 1.00k Hz / LVL 80%"));
}

TEST (FilterDisplay, TwinModesFollowTheMorph)
{
    // The morph takes A from LP through BP to HP and B the opposite way, so they meet at BP at
    // 0.5. Between these points both neighbouring modes are named.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "A LP / B HP" }, { 0.5f, "A BP / B BP" }, { 0.25f, "A LP>BP / B BP>HP" }, { 1.0f, "A HP / B LP" }
    };
    for (const auto& [morph, text] : cases)
        EXPECT_TRUE (knobDisplay (ModuleType::twinMorph, { 1000.0f, 0.4f, morph, 1.0f, 0.2f, 0.0f, 0.8f })
                         .texts()
                         .contains (text))
            << morph;
}

TEST (FilterDisplay, ALadderBeyondItsLimitDrawsNoCurve)
{
    // Resonance and drive are both full. A small-signal curve would mean nothing for a filter that
    // oscillates by itself, so the curves and the cutoff marker are dropped and the header says
    // OSC.
    const auto oscillating = knobDisplay (ModuleType::ladderOrvek, { 1200.0f, 1.0f, 1.0f, 0.0f, 1.0f });
    EXPECT_TRUE (oscillating.texts().contains ("OSC REGION"));
    EXPECT_TRUE (oscillating.texts().contains ("NO STATIC CURVE"));
    EXPECT_EQ (oscillating.texts()[3], "OSC / LVL 100%");
    EXPECT_TRUE (oscillating.paths().empty());
    EXPECT_EQ (countShapes (oscillating, juce::Colour (0x33ffffff)), 0);

    // Only the cutoff differs from the case above, so the limit depends on it: at 5 kHz the three
    // curves and the marker are back.
    const auto stable = knobDisplay (ModuleType::ladderOrvek, { 5000.0f, 1.0f, 1.0f, 0.0f, 1.0f });
    EXPECT_FALSE (stable.texts().contains ("OSC REGION"));
    EXPECT_EQ (stable.paths().size(), 3u);
    EXPECT_EQ (countShapes (stable, juce::Colour (0x33ffffff)), 1);

    // The default settings stay stable at every cutoff.
    for (const float cutoff : { 10.0f, 200.0f, 2000.0f, 20000.0f })
        EXPECT_EQ (knobDisplay (ModuleType::ladderOrvek, { cutoff, 0.35f, 0.2f, 0.0f, 1.0f }).paths().size(), 3u)
            << cutoff;
}
