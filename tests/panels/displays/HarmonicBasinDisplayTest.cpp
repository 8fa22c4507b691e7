// The harmonic basin display: the knob-fallback spectrum, status texts, partial bars in dB and
// the output readings.

#include "panels/displays/InstrumentDisplayFixtures.h"

#include "panels/displays/HarmonicBasinDisplay.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Both rectangles have non-zero origins, so a drawing that forgets to add the area's offset fails
// the position checks below.
const juce::Rectangle<int> info{ 326, 32, 302, 166 }, out{ 12, 32, 300, 35 };
constexpr juce::uint32 odd = 0xff79cbb7, even = 0xffd9ba79, silent = 0xff31443d;

// The empty snapshot makes harmonicSnapshotShown fall back to the knobs, and the empty readings
// leave the outputs without a voltage.
DisplayScene defaultScene (std::array<float, maxParameters> knobs)
{
    return harmonicBasinDisplay (harmonicSnapshotShown ({}, knobs, 48000.0), {}, info, out);
}
} // namespace

TEST (HarmonicBasinDisplay, DefaultKnobsWithoutEngineData)
{
    const auto scene = defaultScene (defaultKnobs (ModuleType::harmonicBasin));
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "BASE / 261.6 Hz / 0 CH");
    EXPECT_EQ (texts[1], "REQ 12 / ACTIVE 12");
    EXPECT_EQ (texts[2], "TILT 0.45 / FOCUS 0.35 / WIDTH 0.55");
    EXPECT_EQ (texts[3], "STR 0.000 / FOLD 0.12 / LVL 80%");
    EXPECT_TRUE (texts.contains ("PRE FOLD / MAIN / dB re 5 V / PARTIAL INDEX"));
    for (const char* label : { "0", "-48", "1", "4", "8", "12", "16" })
        EXPECT_TRUE (texts.contains (label)) << label;
    // The four output readings are the last texts in the scene, so they are found from the end and
    // do not depend on how many labels come before them.
    EXPECT_EQ (texts[texts.size() - 4], "MAIN -- V");
    EXPECT_EQ (texts[texts.size() - 1], "SUB -- V");
    EXPECT_TRUE (textStarting (scene, "BASE").bold);

    // Twelve coloured bars then four dim stubs.
    EXPECT_EQ (shapesIn (scene, odd).size(), 6u);
    EXPECT_EQ (shapesIn (scene, even).size(), 6u);
    const auto stubs = shapesIn (scene, silent);
    ASSERT_EQ (stubs.size(), 4u);
    // Sixteen slots share a plot 262 px wide that starts at x = 354. The centre of index 12 is 354
    // + 12.5 x 16.375 = 558.6875, and the stub reaches 2 px to either side.
    const float gw = 302 - 40, xc12 = 326 + 28 + 12.5f * gw / 16.0f;
    EXPECT_EQ (stubs[0], juce::Rectangle<float> (xc12 - 2, 32 + 127, 4, 1));
}

TEST (HarmonicBasinDisplay, KnobSpectrumAndCounts)
{
    auto knobs = defaultKnobs (ModuleType::harmonicBasin);
    // 12.5 tells the rounding rules apart: rounding halves to even would give 12, not 13.
    knobs[2] = 12.5f; // halves away from zero
    EXPECT_EQ (harmonicSnapshotShown ({}, knobs, 48000.0).partialCount, 13);

    // Only 3 partials of 6 kHz lie below 0.45 x 48 kHz = 21.6 kHz.
    knobs = defaultKnobs (ModuleType::harmonicBasin);
    // Turns a frequency into the knob's semitones above 261.62558 Hz; 6 kHz is about 54.23
    // semitones up. The partials at 6, 12 and 18 kHz fit and the one at 24 kHz does not.
    knobs[0] = 12.0f * std::log2 (6000.0f / 261.62558f);
    knobs[1] = 0.0f;
    const auto shown = harmonicSnapshotShown ({}, knobs, 48000.0);
    EXPECT_EQ (shown.activePartials, 3);
    // The amplitudes still add up to 1 with only three partials left, so dropping the high ones
    // does not lower the total.
    EXPECT_NEAR (std::accumulate (shown.amplitudes.begin(), shown.amplitudes.end(), 0.0f), 1.0f, 1e-5f);
    const auto scene = harmonicBasinDisplay (shown, {}, info, out);
    EXPECT_EQ (scene.texts()[0], "BASE / 6.00 kHz / 0 CH");
    // The requested count stays at 12 although only 3 sound. The bars follow the active count,
    // which leaves 16 - 3 = 13 stubs.
    EXPECT_EQ (scene.texts()[1], "REQ 12 / ACTIVE 3");
    EXPECT_EQ (shapesIn (scene, odd).size() + shapesIn (scene, even).size(), 3u);
    EXPECT_EQ (shapesIn (scene, silent).size(), 13u);
}

TEST (HarmonicBasinDisplay, LiveFlagsBarsAndOutputs)
{
    HarmonicSnapshot s;
    s.valid = 1;
    s.f0 = 440.0f;
    s.channels = 4;
    s.partialCount = 16;
    s.activePartials = 2;
    // Fade and sync are both set on purpose: the status line has room for one, and the fade wins
    // until it is cleared further down.
    s.fading = 1;
    s.syncHigh = 1;
    s.level = 1.0f;
    s.amplitudes[0] = 1.0f;        // 0 dB: the full height
    s.amplitudes[1] = 0.00398f;    // about -48 dB: one pixel
    // The second number decides whether a voltage is shown: with 0 the reading is a dash. The
    // -0.004 must round to 0.00 without a minus sign.
    const std::array<OutputReading, 4> outputs{ { { 1.234f, 1 }, { -0.004f, 2 }, { 0.0f, 0 }, { -5.0f, 1 } } };
    auto scene = harmonicBasinDisplay (s, outputs, info, out);
    const auto texts = scene.texts();
    EXPECT_EQ (texts[0], "LIVE CV1 / 440.0 Hz / 4 CH");
    EXPECT_EQ (texts[1], "REQ 16 / ACTIVE 2 / COUNT FADE");
    const juce::StringArray readings{ "MAIN 1.23 V", "ODD 0.00 V", "EVEN -- V", "SUB -5.00 V" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (texts[texts.size() - 4 + i], readings[i]);
    EXPECT_EQ (textStarting (scene, "SUB").box, juce::Rectangle<float> (12 + 8 + 148, 32 + 3 + 15, 140, 13));

    const float gb = 32 + 128, gx = 326 + 28, gw = 302 - 40;
    const auto oddBars = shapesIn (scene, odd), evenBars = shapesIn (scene, even);
    ASSERT_EQ (oddBars.size(), 1u);
    ASSERT_EQ (evenBars.size(), 1u);
    // The baseline is y = 160, so a full bar starts at 101 and is 59 px high.
    EXPECT_EQ (oddBars[0], juce::Rectangle<float> (gx + 0.5f * gw / 16 - 3, gb - 59, 6, 59));
    EXPECT_EQ (evenBars[0].getHeight(), 1.0f);
    // A bar at the floor starts on the baseline and covers the pixel row below it, unlike the full
    // bar, which ends there.
    EXPECT_EQ (evenBars[0].getY(), gb);

    s.fading = 0;
    EXPECT_EQ (harmonicBasinDisplay (s, outputs, info, out).texts()[1], "REQ 16 / ACTIVE 2 / SYNC HIGH");
    // A level of 0: every sounding bar at the floor, one pixel, still in its colour.
    s.level = 0.0f;
    scene = harmonicBasinDisplay (s, outputs, info, out);
    EXPECT_EQ (shapesIn (scene, odd)[0].getHeight(), 1.0f);
    EXPECT_EQ (shapesIn (scene, odd)[0].getY(), gb);
}
