// The studio and modulation effect displays: waiting lines until the pool reports, then the
// texts, meters and LFO picture of each effect.

#include "panels/displays/InstrumentDisplayFixtures.h"

#include "hosted/modulation/BlendLfoShape.h"
#include "panels/displays/ModulationEffectDisplays.h"
#include "panels/displays/StudioEffectDisplays.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
const juce::Rectangle<int> echoInfo{ 624, 32, 388, 164 }, vaultInfo{ 424, 32, 332, 164 }, triadInfo{ 12, 32, 776, 58 };
const juce::Rectangle<int> flangerInfo{ 12, 32, 616, 58 }, chorusInfo{ 400, 32, 292, 164 }, ensembleInfo{ 12, 32, 280, 164 };

// Builds a valid record from (slot, value) pairs. Slots left out keep the record's default, which
// the ensemble texts below rely on to read 0.00 V for both wet outputs.
DelayEffectSnapshot reported (std::initializer_list<std::pair<int, float>> values, std::uint32_t flags = 0)
{
    DelayEffectSnapshot s;
    // Without this the displays would show their waiting lines whatever the values hold.
    s.valid = true;
    s.flags = flags;
    for (const auto& [i, v] : values)
        s.values[(size_t) i] = v;
    return s;
}

DelayEffectSnapshot echoValues (std::uint32_t flags)
{
    // The readings stay the same for each set of flags, so a difference between the echo cases can
    // come only from the flags.
    return reported ({ { 0, 0.375f }, { 1, 0.4f }, { 2, 4200.0f }, { 3, 0.35f }, { 4, 375.0f }, { 5, 562.5f },
                       { 6, 750.0f }, { 7, 1125.0f }, { 8, 12.0f }, { 9, -5.0f }, { 10, 120.0f }, { 11, 0.3f },
                       { 12, 1.5f } },
                     flags);
}
} // namespace

TEST (StudioEffectDisplay, WaitsUntilThePoolReports)
{
    for (auto type : { ModuleType::echoAtlas, ModuleType::aetherVault, ModuleType::triadFurnace })
    {
        // A default record is one the pool has not filled. The display must then show the waiting
        // lines alone, with no meters that could be taken for silence.
        const auto scene = studioEffectDisplay (type, {}, echoInfo);
        EXPECT_EQ (scene.texts(), juce::StringArray ("AUDIO CH1 / WAITING FOR AUDIO", "LEFT normals to RIGHT / stereo outputs"));
        EXPECT_TRUE (scene.shapes().empty());
    }
    for (auto type : { ModuleType::chromeCurrent, ModuleType::velvetChoir, ModuleType::driftEnsemble })
    {
        // One box serves all three types, since only the texts and the absence of an LFO curve
        // matter here.
        const auto scene = modulationEffectDisplay (type, {}, chorusInfo);
        EXPECT_EQ (scene.texts(), juce::StringArray ("AUDIO CH1 / WAITING FOR AUDIO"));
        EXPECT_TRUE (scene.paths().empty());
    }
}

TEST (StudioEffectDisplay, EchoAtlasTexts)
{
    // The flags are tested in groups, not bit by bit. The second case turns FREE TIME into the
    // tempo and adds TIME LIMIT. The third adds FROZEN, CLEAR and LIMIT to the first line, puts
    // BASE before the feedback, and replaces the capture and wow readings with the loop length and
    // INPUT CLOSED.
    const struct
    {
        std::uint32_t flags;
        juce::StringArray lines;
    } cases[] = {
        { 0,
          { "LIVE AUDIO CH1 / RUNNING", "375.0 ms / FREE TIME", "HEAD 1   375.0 ms", "HEAD 2   562.5 ms",
            "HEAD 3   750.0 ms", "HEAD 4   1125.0 ms", "FB 40% / TONE 4200 Hz / MIX 35%",
            "CAPTURE 1.50 s / WOW 0.30 ms", "WET L 12.00 V / R -5.00 V" } },
        { 0b10 | 0b100000,
          { "LIVE AUDIO CH1 / RUNNING", "375.0 ms / 120.0 BPM", "HEAD 1   375.0 ms", "HEAD 2   562.5 ms",
            "HEAD 3   750.0 ms", "HEAD 4   1125.0 ms", "FB 40% / TONE 4200 Hz / MIX 35%",
            "CAPTURE 1.50 s / WOW 0.30 ms / TIME LIMIT", "WET L 12.00 V / R -5.00 V" } },
        { 0b1 | 0b100 | 0b10000,
          { "LIVE AUDIO CH1 / FROZEN / CLEAR / LIMIT", "375.0 ms / FREE TIME", "HEAD 1   375.0 ms",
            "HEAD 2   562.5 ms", "HEAD 3   750.0 ms", "HEAD 4   1125.0 ms", "BASE FB 40% / TONE 4200 Hz / MIX 35%",
            "LOOP 0.375 s / INPUT CLOSED", "WET L 12.00 V / R -5.00 V" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (studioEffectDisplay (ModuleType::echoAtlas, echoValues (c.flags), echoInfo).texts(), c.lines) << c.flags;

    // Heads in two columns of col = (388 - 20) / 2 = 184; the time line in the large font.
    const auto scene = studioEffectDisplay (ModuleType::echoAtlas, echoValues (0), echoInfo);
    // Head 4 sits in the right column, so its x is the box's 624, the margin of 10 and one column
    // of 184.
    EXPECT_EQ (textStarting (scene, "HEAD 4").box, juce::Rectangle<float> (624 + 10 + 184, 32 + 66, 184, 15));
    // The search goes by the start of a text, so this finds the time line and not HEAD 1, which
    // holds the same number further on.
    EXPECT_EQ (textStarting (scene, "375.0 ms").fontHeight, 13.0f);
    EXPECT_EQ (textStarting (scene, "LIVE").colour, juce::Colour (0xffe3ba7a));
    // Meters: 12 V fills the left one, -5 V half of the right one.
    const auto left = shapesIn (scene, 0xffa0dfca), right = shapesIn (scene, 0xffe3ba7a);
    // Exactly one shape may have each meter's colour. Both meters are 178 wide at a full scale of
    // 10 V: 12 V is held at 178, and -5 V counts by its size, 5 / 10 x 178 = 89.
    ASSERT_EQ (left.size(), 1u);
    ASSERT_EQ (right.size(), 1u);
    EXPECT_EQ (left[0], juce::Rectangle<float> (634, 182, 178, 5));
    EXPECT_EQ (right[0], juce::Rectangle<float> (624 + 200, 182, 89, 5));
    EXPECT_EQ (shapesIn (scene, 0xff10271f).size(), 2u);
}

TEST (StudioEffectDisplay, AetherVaultAndTriadFurnaceTexts)
{
    // Each slot has a value of its own, so two slots swapped in the display would change a line.
    // Ratios are shown as percentages: 0.7 as DIFF 70% and 1.2 as WIDTH 120%, which is not held at
    // 100%.
    const auto vault = reported ({ { 0, 12.5f }, { 1, 0.8f }, { 2, 4.2f }, { 3, 6500.0f }, { 4, 120.0f }, { 5, 0.35f },
                                   { 6, 0.4f }, { 7, 0.7f }, { 8, 0.3f }, { 9, 1.2f }, { 10, 0.5f }, { 11, -0.25f } });
    EXPECT_EQ (studioEffectDisplay (ModuleType::aetherVault, vault, vaultInfo).texts(),
               juce::StringArray ({ "LIVE AUDIO CH1 / RUNNING", "SIZE 0.80 / DECAY 4.20 s", "PRE 12.5 ms / DIFF 70%",
                                    "DAMP 6500 Hz / HP 120 Hz", "MOD 0.35 ms / 0.40 Hz", "WIDTH 120% / MIX 30%",
                                    "WET L 0.50 V / R -0.25 V" }));
    // A copy with only the flag changed. Decay, damping, high-pass and modulation give way to
    // fixed words, while size, pre-delay, diffusion, width, mix and the wet voltages stay as
    // readings.
    auto frozen = vault;
    frozen.flags = 1;
    EXPECT_EQ (studioEffectDisplay (ModuleType::aetherVault, frozen, vaultInfo).texts(),
               juce::StringArray ({ "LIVE AUDIO CH1 / FROZEN", "SIZE 0.80 / TAIL HELD", "PRE 12.5 ms / DIFF 70%",
                                    "DAMP / HP BYPASSED", "MOTION STOPPED / UNITY LOOP", "WIDTH 120% / MIX 30%",
                                    "WET L 0.50 V / R -0.25 V" }));

    // Slots 5 to 7 are the low, mid and high envelopes in volts, each feeding one text and one
    // meter.
    const auto triad = reported ({ { 0, 250.0f }, { 1, 3500.0f }, { 5, 1.234f }, { 6, 5.0f }, { 7, 0.0f } });
    auto scene = studioEffectDisplay (ModuleType::triadFurnace, triad, triadInfo);
    EXPECT_EQ (scene.texts(), juce::StringArray ({ "LIVE AUDIO CH1 / 4x / 24 SAMPLES", "SPLIT 250 / 3500 Hz",
                                                   "STEREO / ENV CV", "LOW ENV 1.23 V", "MID ENV 5.00 V",
                                                   "HIGH ENV 0.00 V" }));
    // Band offsets (776 - 20) x i / 3 = 0, 252, 504; meters (776 - 44) / 3 = 244 wide.
    EXPECT_EQ (textStarting (scene, "HIGH").box, juce::Rectangle<float> (12 + 10 + 504, 32 + 23, 210, 15));
    // 5 V is half of the full scale, so the middle meter is 244 / 2 = 122 wide. The 0 V meter
    // still exists as a shape of zero width, which is why three are counted.
    const auto meters = shapesIn (scene, 0xffa0dfca);
    ASSERT_EQ (meters.size(), 3u);
    EXPECT_EQ (meters[1], juce::Rectangle<float> (12 + 10 + 252, 32 + 44, 122, 5));
    EXPECT_EQ (meters[2].getWidth(), 0.0f);

    // The split frequencies are printed to six significant digits, without padding: 250 stays 250,
    // 123.4567 becomes 123.457, and 1234567 goes over to exponent form.
    auto limited = reported ({ { 0, 123.4567f }, { 1, 1234567.0f } }, 0b100);
    scene = studioEffectDisplay (ModuleType::triadFurnace, limited, triadInfo);
    EXPECT_TRUE (scene.texts().contains ("SPLIT 123.457 / 1.23457e+06 Hz"));
    EXPECT_TRUE (scene.texts().contains ("OUTPUT LIMIT"));
}

TEST (ModulationEffectDisplay, FlangerChorusAndEnsembleTexts)
{
    // The rate needs three decimals here, as 0.05 Hz is slow. Feedback keeps its sign, so -0.45
    // reads -45%, and the high-pass is rounded to whole hertz, 40.4 to 40.
    auto flanger = reported ({ { 0, 0.05f }, { 1, 1.25f }, { 2, 2.5f }, { 3, -0.45f }, { 4, 12000.0f }, { 6, 0.5f },
                               { 9, 1.5f }, { 10, 0.25f }, { 11, -0.5f }, { 13, 40.4f } },
                             0b100100);
    EXPECT_EQ (modulationEffectDisplay (ModuleType::chromeCurrent, flanger, flangerInfo).texts(),
               juce::StringArray ({ "LIVE CH1 / FLANGER / 0.050 Hz / LP 12.00k / HP 40 Hz / LIMIT",
                                    "DELAY L 1.25 / R 2.50 ms / FB -45% / MIX 50%",
                                    "WET L 0.25 / R -0.50 V / MOTION 1.50 V" }));

    // The feedback of 0.125 lies exactly between 12% and 13% and must come out as 12%, the even
    // one.
    auto chorus = reported ({ { 0, 0.18f }, { 1, 12.0f }, { 2, 3.5f }, { 3, 4.0f }, { 4, 0.6f }, { 6, 0.125f },
                              { 7, 0.5f }, { 8, 1.5f }, { 10, 1.0f }, { 11, 2.0f }, { 12, 0.25f } },
                            0b100000);
    const auto chorusTexts = modulationEffectDisplay (ModuleType::velvetChoir, chorus, chorusInfo).texts();
    EXPECT_EQ (chorusTexts, juce::StringArray ({ "CH1 / CHORUS / DEPTH LIMIT", "RATE 0.18 Hz / DELAY 12.0 ms",
                                                 "DEPTH 3.50 ms / 4 VOICES", "SPREAD 60% / FB 12%",
                                                 "MIX 50% / WIDTH 150%", "WET L 1.00 / R 2.00 V", "MAIN LFO" }));
    // A voice count between whole numbers is shown with one decimal.
    chorus.values[3] = 2.5f;
    EXPECT_TRUE (modulationEffectDisplay (ModuleType::velvetChoir, chorus, chorusInfo).texts().contains ("DEPTH 3.50 ms / 2.5 VOICES"));
    // A count this close to a whole number drops the decimal altogether: 3.996 reads 4, not 4.0.
    chorus.values[3] = 3.996f;
    EXPECT_TRUE (modulationEffectDisplay (ModuleType::velvetChoir, chorus, chorusInfo).texts().contains ("DEPTH 3.50 ms / 4 VOICES"));

    // The angle is rounded to whole degrees, 90.4 to 90, and the tone uses the short frequency
    // form, 8.00k.
    auto ensemble = reported ({ { 0, 5.5f }, { 1, 8.0f }, { 2, 1.25f }, { 3, 0.75f }, { 4, 0.2f }, { 5, 90.4f },
                                { 6, 1.0f }, { 7, 1.0f }, { 9, 8000.0f }, { 12, 0.5f } });
    EXPECT_EQ (modulationEffectDisplay (ModuleType::driftEnsemble, ensemble, ensembleInfo).texts(),
               juce::StringArray ({ "CH1 / VIBRATO+ENSEMBLE", "RATE 5.50 Hz / DELAY 8.0 ms", "DEPTH 1.25 ms / ENS 75%",
                                    "STEREO 90 deg / MIX 100%", "TONE 8.00k / WANDER 20%", "WET L 0.00 / R 0.00 V",
                                    "MAIN LFO" }));
}

TEST (ModulationEffectDisplay, PercentRoundsHalvesToEven)
{
    // 0.125 is exact in binary, so 12.5 is a true tie and goes down to 12, where rounding halves
    // up would give 13. For 0.135 the even neighbour is the upper one, 14. There is no limit at
    // 100%.
    const std::pair<float, const char*> cases[] = { { -0.45f, "-45%" }, { 0.125f, "12%" }, { 0.135f, "14%" },
                                                    { 0.0f, "0%" },     { 1.5f, "150%" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatPercent (value), text) << value;
}

TEST (ModulationEffectDisplay, LfoPictureAndPhaseDot)
{
    // Chorus: a pure sine whatever values[6] says; ensemble with shape 1: a triangle.
    auto chorus = reported ({ { 6, 1.0f }, { 12, 0.25f } });
    auto scene = modulationEffectDisplay (ModuleType::velvetChoir, chorus, chorusInfo);
    ASSERT_EQ (scene.paths().size(), 1u);
    const auto& curve = scene.paths()[0]->points;
    // 97 points make 96 equal steps over one cycle, so point 24 is at a quarter and point 12 at an
    // eighth.
    ASSERT_EQ (curve.size(), 97u);
    // The curve's frame worked out from chorusInfo: it starts at 478, is 202 wide and is centred
    // on y = 172.5. The ensemble box has the same top and height, so yc is used for it again
    // below.
    const float x0 = 400 + 78, width = 292 - 90, yc = 32 + 140.5f;
    EXPECT_FLOAT_EQ (curve.front().x, x0);
    EXPECT_FLOAT_EQ (curve.back().x, x0 + width);
    // Screen y grows downwards, so the positive peak is yc minus the amplitude of 9.89.
    EXPECT_NEAR (curve[24].y, yc - 9.89f, 1e-4f);                                     // the peak at a quarter
    // At an eighth of the cycle a sine has reached 0.707 of its peak and a triangle only 0.5,
    // about 7.0 against 4.9 pixels, far more than the tolerance.
    EXPECT_NEAR (curve[12].y, yc - 9.89f * (float) std::sin (juce::MathConstants<double>::pi / 4), 1e-4f); // sine, not triangle
    EXPECT_EQ (scene.paths()[0]->colour, juce::Colour (0xb2a0dfca));
    // The dot at phase 0.25 sits on the top of the curve.
    const auto dots = shapesIn (scene, 0xffe3ba7a);
    ASSERT_EQ (dots.size(), 1u);
    // Phase maps straight to x: 478 + 0.25 x 202 = 528.5.
    EXPECT_NEAR (dots[0].getCentreX(), x0 + 0.25f * width, 1e-3f);
    EXPECT_NEAR (dots[0].getCentreY(), yc - 9.89f, 1e-3f);

    auto ensemble = reported ({ { 6, 1.0f }, { 12, 1.2f } });
    scene = modulationEffectDisplay (ModuleType::driftEnsemble, ensemble, ensembleInfo);
    // This refers to points held by the scene. The assignment above replaced the chorus scene, so
    // curve must not be read from here on.
    const auto& triangle = scene.paths()[0]->points;
    const float ex0 = 12 + 78, ew = 280 - 90;
    EXPECT_NEAR (triangle[12].y, yc - 9.89f * 0.5f, 1e-3f); // a straight ramp to the peak
    // Ties the picture to the shared LFO shape function, so a change of shape there has to show
    // here too.
    EXPECT_NEAR (triangle[12].y, yc - 9.89f * blendLfoShape (0.125, 1.0), 1e-5f);
    // A phase past the end is held at the right end of the curve.
    const auto dot = shapesIn (scene, 0xffe3ba7a)[0];
    // Phase 1.2 is limited to 1, not wrapped to 0.2: the dot belongs at 90 + 190 = 280.
    EXPECT_NEAR (dot.getCentreX(), ex0 + ew, 1e-3f);
    EXPECT_NEAR (dot.getCentreY(), triangle.back().y, 1e-3f);

    // The flanger has no picture.
    EXPECT_TRUE (modulationEffectDisplay (ModuleType::chromeCurrent, ensemble, flangerInfo).paths().empty());
}
