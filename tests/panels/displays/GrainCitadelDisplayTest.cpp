// The grain citadel display: status line, level lamps, TIME and BANK rows with blink, HOLD lamp,
// captions and the toggles its buttons mirror.

#include "panels/displays/InstrumentDisplayFixtures.h"

#include "panels/displays/GrainCitadelDisplay.h"

#include <gtest/gtest.h>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr juce::uint32 rowLamp = 0xffe6cb66, armedLamp = 0xffffa15c, holdLamp = 0xfff96b53;

GrainDisplayInputs freshInputs()
{
    GrainDisplayInputs in;
    in.parameters = defaultKnobs (ModuleType::grainCitadel);
    in.information = { 96, 29, 432, 17 };
    for (int i = 0; i < 6; ++i)
        in.buttons[(size_t) i] = { 150 + 50 * i, 330, 30, 30 };
    return in;
}

// Lit lamps of one colour: those with the highlight drawn over them.
int litLamps (const DisplayScene& scene, juce::uint32 colour, float diameter)
{
    int lit = 0;
    for (const auto* s : scene.shapes())
        if (s->colour == juce::Colour (colour) && s->box.getWidth() == diameter)
            ++lit;
    return lit;
}

bool lampLit (const DisplayScene& scene, int centreX, int centreY)
{
    for (const auto* s : scene.shapes())
        if (s->colour == juce::Colour (0x6bffffff) && s->box.contains ((float) centreX - 0.5f, (float) centreY - 0.5f))
            return true;
    return false;
}
} // namespace

TEST (GrainCitadelDisplay, StatusLineTexts)
{
    GrainCitadelStatus s;
    EXPECT_EQ (grainStatusText (s, false), "GRAIN  1s STEREO 16b  REC 0%  BANK A");

    s.mode = 2;
    s.quality = 3;
    s.fill = 1.0f;
    s.hold = true;
    s.bank = 3;
    s.armed = true;
    s.failed = true;
    EXPECT_EQ (grainStatusText (s, true), "MODE > LOOP DELAY  8s MONO 8b  HOLD 100%  SAVE > D EMPTY");
    s.mode = 7; // only the low two bits count
    s.quality = 2;
    s.fill = 0.456f;
    s.hold = false;
    s.armed = false;
    s.failed = false;
    EXPECT_EQ (grainStatusText (s, false), "SPECTRAL  4s STEREO 8b  REC 46%  BANK D");
}

TEST (GrainCitadelDisplay, FreshModuleFollowsTheKnobs)
{
    auto in = freshInputs();
    in.parameters[21] = 1.0f; // MODE
    in.parameters[20] = 1.0f; // TIME
    in.parameters[26] = 2.0f; // BANK
    in.parameters[22] = 1.0f; // HOLD
    in.status.inputPeak = 9.0f; // not valid: levels stay as cached, knobs replace the rest
    const auto shown = grainStatusShown (in.status, in.parameters);
    EXPECT_EQ (grainStatusText (shown, false), "STRETCH  2s MONO 16b  HOLD 0%  BANK C");

    // Default knobs: the example line, TIME 1 and BANK A lit, HOLD dark.
    const auto model = grainCitadelDisplay (freshInputs());
    EXPECT_EQ (model.scene.texts()[0], "GRAIN  1s STEREO 16b  REC 0%  BANK A");
    EXPECT_TRUE (lampLit (model.scene, 163, 169));
    EXPECT_TRUE (lampLit (model.scene, 387, 169));
    EXPECT_FALSE (lampLit (model.scene, 312, 169));
    for (int y : { 50, 75, 100, 125 })
        EXPECT_FALSE (lampLit (model.scene, 26, y) || lampLit (model.scene, 67, y));
    EXPECT_FALSE (model.holdOn);

    // The blink's dark half turns the TIME lamp off while the recording is not full.
    auto dark = freshInputs();
    dark.blinkOn = false;
    EXPECT_FALSE (lampLit (grainCitadelDisplay (dark).scene, 163, 169));
    dark.status.valid = true;
    dark.status.fill = 1.0f;
    EXPECT_TRUE (lampLit (grainCitadelDisplay (dark).scene, 163, 169));
}

TEST (GrainCitadelDisplay, BlinkPhaseFollowsTheClock)
{
    const struct
    {
        double ms;
        bool on;
    } cases[] = { { 0.0, true }, { 249.9, true }, { 250.0, false }, { 499.0, false }, { 500.0, true }, { 1250.5, false } };
    for (const auto& c : cases)
        EXPECT_EQ (grainBlinkPhaseOn (c.ms), c.on) << c.ms;
}

TEST (GrainCitadelDisplay, LevelLampsAndMutes)
{
    const struct
    {
        float peak;
        bool muted;
        std::array<bool, 4> lit; // top to bottom
    } cases[] = {
        { 0.0f, false, { false, false, false, false } },  { 0.1f, false, { false, false, false, true } },
        { 2.5f, false, { false, true, true, true } },     { 4.49f, false, { false, true, true, true } },
        { 4.5f, false, { true, true, true, true } },      { 8.0f, true, { true, false, false, false } },
        { 0.0f, true, { true, false, false, false } },
    };
    constexpr int ys[] = { 50, 75, 100, 125 };
    for (const auto& c : cases)
    {
        auto in = freshInputs();
        in.status.valid = true;
        in.status.outputPeak = c.peak;
        in.status.outputMute = c.muted;
        const auto model = grainCitadelDisplay (in);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ (lampLit (model.scene, 67, ys[j]), c.lit[(size_t) j]) << c.peak << " lamp " << j;
            EXPECT_FALSE (lampLit (model.scene, 26, ys[j]));
        }
        EXPECT_EQ (model.outputMuted, c.muted);
    }
}

TEST (GrainCitadelDisplay, ModeSelectionSaveArmAndHold)
{
    auto in = freshInputs();
    in.status.valid = true;
    in.status.mode = 3;
    in.status.quality = 1;
    in.status.bank = 2;
    in.status.occupancy = 0b0101;
    in.status.hold = true;
    in.status.inputMute = true;
    in.modeSelectOpen = true;
    in.blinkOn = false;
    auto model = grainCitadelDisplay (in);
    EXPECT_TRUE (model.scene.texts()[0].startsWith ("MODE > SPECTRAL"));
    EXPECT_TRUE (lampLit (model.scene, 237, 169)); // the mode index, steady while selecting
    EXPECT_FALSE (lampLit (model.scene, 187, 169));
    EXPECT_TRUE (lampLit (model.scene, 312, 169));
    EXPECT_EQ (litLamps (model.scene, holdLamp, 15.0f), 1);
    EXPECT_TRUE (model.holdOn && model.inputMuted && ! model.outputMuted);
    // Dots under banks A and C, drawn as small lit lamps.
    EXPECT_EQ (shapesIn (model.scene, 0xff8cbba5).size(), 2u);
    EXPECT_EQ (shapesIn (model.scene, 0xff8cbba5)[0], juce::Rectangle<float> (385.5f, 183.5f, 3.0f, 3.0f));

    // Save armed: the BANK row turns orange and the chosen bank blinks.
    in.modeSelectOpen = false;
    in.status.armed = true;
    model = grainCitadelDisplay (in);
    EXPECT_TRUE (model.scene.texts()[0].endsWith ("SAVE > C"));
    EXPECT_EQ (litLamps (model.scene, armedLamp, 10.0f), 0); // the blink's dark half
    EXPECT_FALSE (lampLit (model.scene, 437, 169));
    in.blinkOn = true;
    model = grainCitadelDisplay (in);
    EXPECT_TRUE (lampLit (model.scene, 437, 169));
    EXPECT_EQ (litLamps (model.scene, armedLamp, 10.0f), 1);
    EXPECT_EQ (litLamps (model.scene, rowLamp, 10.0f), 1); // the TIME lamp alone keeps the yellow
}

TEST (GrainCitadelDisplay, LampDrawingAndCaptions)
{
    DisplayScene scene;
    addGrainStatusLed (scene, 26, 50, 9, false, juce::Colour (0xffff6350));
    addGrainStatusLed (scene, 312, 169, 15, true, juce::Colour (holdLamp));
    const auto shapes = scene.shapes();
    ASSERT_EQ (shapes.size(), 5u);
    EXPECT_EQ (shapes[0]->box, juce::Rectangle<float> (20.5f, 44.5f, 11.0f, 11.0f));
    EXPECT_EQ (shapes[0]->colour, juce::Colour (0xff0d1011));
    EXPECT_EQ (shapes[1]->colour, juce::Colour (0xff441a15)); // 0xff, 0x63, 0x50 x 0.27027026, truncated
    EXPECT_EQ (shapes[3]->box, juce::Rectangle<float> (304.5f, 161.5f, 15.0f, 15.0f));
    EXPECT_EQ (shapes[4]->box, juce::Rectangle<float> (304.5f + 2.7f, 161.5f + 2.7f, 6.0f, 6.0f));

    const auto model = grainCitadelDisplay (freshInputs());
    const auto texts = model.scene.texts();
    for (const char* label : { "IN", "OUT", "1", "2", "4", "8", "A", "B", "C", "D", "TIME", "TRIG", "VEMLA" })
        EXPECT_TRUE (texts.contains (label)) << label;
    // A caption sits 17 px above its button, centred on it.
    EXPECT_EQ (textStarting (model.scene, "TRIG").box, juce::Rectangle<float> (250 + 15 - 23, 313, 46, 13));
    EXPECT_EQ (textStarting (model.scene, "GRAIN").box, juce::Rectangle<float> (101, 31, 422, 13));
}
